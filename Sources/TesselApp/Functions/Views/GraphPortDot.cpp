/*
 * Draws a port's dot as a filled circle with a thin border, going through the sprite cache so that
 * dots of the same colours and sub-pixel position share one raster copy. The paint event only
 * supplies the centre, the stored colour and a faded palette colour to the static paint, which
 * needs no widget.
 */
#include "TesselApp/Functions/Views/GraphPortDot.h"

#include "TesselApp/Functions/Views/GraphSpriteCache.h"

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
    // The circle reaches 4 from the centre and the extent 5, which leaves room for antialiased
    // edges. Whatever changes the picture must be in the key, hence the radius and both colours.
    GraphSpriteCache::draw(painter, centre, QRectF(-radius - 1, -radius - 1, diameter + 2, diameter + 2),
        GraphSpriteCache::look({2, radius}, {colour, border}), [&](QPainter &on) {
            on.setPen(Qt::NoPen);
            on.setBrush(colour);
            on.drawEllipse(QPointF(), radius, radius);
            // The border lies inside the circle.
            on.setBrush(Qt::NoBrush);
            on.setPen(QPen(border, 1));
            // At radius 3.5 the 1-wide pen covers 3 to 4, ending on the fill's edge.
            on.drawEllipse(QPointF(), radius - 0.5, radius - 0.5);
        });
}

void GraphPortDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(
        painter, QRectF(rect()).center(), m_colour, TesselKitColours::faded(TesselKitColours::primary(palette()), 0.3));
}
