/*
 * Fills a widget of fixed height 1 with the shared divider colour, and lets mouse events through
 * to whatever lies beneath it.
 */
#include "Controls/TesselHorizontalDivider.h"

#include "Values/StripLayout.h"

#include <QtGui/QPainter>

TesselHorizontalDivider::TesselHorizontalDivider(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TesselHorizontalDivider::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), tesselDividerColour());
}
