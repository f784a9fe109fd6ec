#include "TesselApp/Functions/Views/GraphPortDot.h"

#include <Controls/TesselKitColours.h>

#include <QtGui/QPainter>

GraphPortDot::GraphPortDot(const QColor &colour, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
{
    setFixedSize(int(diameter), int(diameter));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GraphPortDot::setColour(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void GraphPortDot::paint(QPainter &painter, const QPointF &centre, const QColor &colour, const QColor &border)
{
    const double radius = diameter / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(centre, radius, radius);
    // The border lies inside the circle.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(border, 1));
    painter.drawEllipse(centre, radius - 0.5, radius - 0.5);
}

void GraphPortDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(
        painter, QRectF(rect()).center(), m_colour, TesselKitColours::faded(TesselKitColours::primary(palette()), 0.3));
}
