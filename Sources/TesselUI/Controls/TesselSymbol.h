#pragma once

#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

#include <functional>

class QPainter;
class QRectF;

/// The bundled symbols (":/TesselUI/symbols/<name>.svg") drawn in one colour.
namespace TesselSymbol {
/// The symbol at `size` logical pixels square, tinted; cached per name, size, colour and ratio.
QPixmap pixmap(const QString &name, int size, const QColor &colour, qreal devicePixelRatio);
/// Draws the symbol into the rectangle (square, centred), optionally turned clockwise about its centre.
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &colour, qreal degrees = 0);
/// The one icon made for `key` in this run, made by `make` the first time. Qt caches what it paints
/// of an icon under that icon's identity for the whole run: an icon made afresh for every window
/// left its scaled and disabled pixmaps behind when the window went, and they held the heap's
/// pages where they lay.
QIcon sharedIcon(const QString &key, const std::function<QIcon()> &make);
/// `sharedIcon` of a bundled image file.
QIcon fileIcon(const QString &path);
} // namespace TesselSymbol
