/*
 * Paints a round button with a white cross sized from its diameter and a fill that darkens while
 * pressed; clicks are left to QAbstractButton.
 */
#include "TesselApp/Functions/Views/GraphRemoveButton.h"

#include <QtGui/QPainter>

GraphRemoveButton::GraphRemoveButton(int diameter, Fill fill, QWidget *parent)
    : QAbstractButton(parent)
    , m_fill(std::move(fill))
{
    setFixedSize(diameter, diameter);
    setCursor(Qt::ArrowCursor);
}

void GraphRemoveButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The fill must hold a callable, since calling an empty std::function throws.
    QColor fill = m_fill(palette());
    if (isDown())
        fill = fill.darker(120);
    painter.setBrush(fill);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawEllipse(circle);
    // A diameter of 16 gives a circle 15 wide, an inset of 4.8 and a cross 5.4 across.
    const double inset = circle.width() * 0.32;
    const QRectF mark = circle.adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(Qt::white, std::max(1.2, circle.width() / 9), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(mark.topLeft(), mark.bottomRight());
    painter.drawLine(mark.topRight(), mark.bottomLeft());
}
