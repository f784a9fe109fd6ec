/*
 * Renders bundled SVG symbols in a single colour and keeps the results in memory. Painting asks
 * for a pixmap that matches the target's pixel ratio, then draws it centred and optionally
 * rotated. Icons are kept in a separate cache under a key given by the caller, with file icons
 * using their path as the key.
 */
#include "Controls/TesselSymbol.h"

#include <QtCore/QHash>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace TesselSymbol {

QPixmap pixmap(const QString &name, int size, const QColor &colour, qreal devicePixelRatio)
{
    // Kept for the whole run: pixmaps must not outlive the application object at exit.
    static auto &cache = *new QHash<QString, QPixmap>;
    const QString key = name + u'|' + QString::number(size) + u'|' + QString::number(colour.rgba(), 16) + u'|'
        + QString::number(devicePixelRatio);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    // Rounded up so that fractional ratios lose no detail: 15 at 1.25 is 18.75, so 19 pixels. The
    // lower limit of 1 keeps a zero size from making a null image.
    const int pixels = std::max(1, static_cast<int>(std::ceil(size * devicePixelRatio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        QSvgRenderer renderer(QStringLiteral(":/TesselUI/symbols/") + name + QStringLiteral(".svg"));
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // SourceIn keeps the alpha of the drawing and replaces its colour, so the SVG's own
        // colours don't matter.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    // The whole cache is dropped once it holds more than 512 entries. Pixmaps already handed out
    // stay valid because they share their data.
    if (cache.size() > 512)
        cache.clear();
    cache.insert(key, result);
    return result;
}

void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &colour, qreal degrees)
{
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return;
    const QPixmap image
        = pixmap(name, static_cast<int>(std::ceil(side)), colour, painter.device()->devicePixelRatioF());
    painter.save();
    painter.translate(rect.center());
    if (degrees != 0)
        painter.rotate(degrees);
    // The source rectangle is in device pixels and the target in logical units: a side of 13.2
    // fetches a symbol of size 14 and scales it down to fit.
    painter.drawPixmap(QRectF(-side / 2, -side / 2, side, side), image, QRectF(image.rect()));
    painter.restore();
}

QIcon sharedIcon(const QString &key, const std::function<QIcon()> &make)
{
    // Kept for the whole run, as the pixmaps above.
    static auto &made = *new QHash<QString, QIcon>;
    if (const auto found = made.constFind(key); found != made.constEnd())
        return *found;
    if (made.size() > 512)
        made.clear();
    // No iterator into the hash is held while `make` runs, so it may itself ask for another shared
    // icon.
    const QIcon icon = make();
    made.insert(key, icon);
    return icon;
}

QIcon fileIcon(const QString &path)
{
    // Paths share one hash with the keys of other callers, so such a key must not equal a path
    // that stands for a different icon.
    return sharedIcon(path, [&path] { return QIcon(path); });
}

} // namespace TesselSymbol
