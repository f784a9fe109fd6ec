#pragma once

#include <QtGui/QColor>
#include <QtGui/QPixmap>

class QPainter;
class QRectF;

/// The bundled symbols (":/TesselUI/symbols/<name>.svg") drawn in one colour.
namespace TesselSymbol {
/// The symbol at `size` logical pixels square, tinted; cached per name, size, colour and ratio.
QPixmap pixmap(const QString &name, int size, const QColor &colour, qreal devicePixelRatio);
/// Draws the symbol into the rectangle (square, centred), optionally turned clockwise about its centre.
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &colour, qreal degrees = 0);
} // namespace TesselSymbol
