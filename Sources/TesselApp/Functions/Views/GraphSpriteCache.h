#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <functional>

class QColor;
class QPainter;

/// Copies of the graph canvas's antialiased shapes (card bodies, shadows, wires, port dots), each
/// drawn once per look and position within a device pixel. Qt's raster engine hands larger
/// antialiased or translucent fills to its thread pool, so stroking the same shapes afresh for every
/// card, wire and repaint costs far more than copying them. The copies land on the same device pixels
/// the shapes would cover.
namespace GraphSpriteCache {

/// Paints `body` (which draws around the origin, inside `extent`) at `at`. `look` names everything
/// else the drawing depends on. Without a plain scale and translation it paints directly.
void draw(QPainter &painter, const QPointF &at, const QRectF &extent, const QByteArray &look,
    const std::function<void(QPainter &)> &body);

/// A look key from numbers and colours, in order.
QByteArray look(std::initializer_list<double> numbers, std::initializer_list<QColor> colours = {});

} // namespace GraphSpriteCache
