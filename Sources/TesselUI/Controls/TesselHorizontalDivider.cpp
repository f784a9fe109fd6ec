#include "Controls/TesselHorizontalDivider.h"

#include <QtGui/QPainter>

TesselHorizontalDivider::TesselHorizontalDivider(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TesselHorizontalDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), colour());
}
