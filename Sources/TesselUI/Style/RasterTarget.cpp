/*
 * Decides whether a painter's pixels can be reached directly, and turns regions in its points into
 * device pixels. A caller first asks for a target, which checks engine, device, image and
 * transform in turn, then converts regions through it. A switch shared by the whole process can
 * refuse every target.
 */
#include "Style/RasterTarget.h"

#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>

#include <cmath>

namespace {
bool enabled = true;
}

void RasterTarget::setEnabled(bool on)
{
    enabled = on;
}

std::optional<RasterTarget> RasterTarget::of(QPainter &painter)
{
    QPaintEngine *engine = painter.paintEngine();
    if (!enabled || engine == nullptr || engine->type() != QPaintEngine::Raster || painter.hasClipping())
        return std::nullopt;
    QPaintDevice *device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image)
        return std::nullopt;
    auto *image = static_cast<QImage *>(device);
    // A shared image would copy itself under the engine on the first write.
    if (!image->isDetached()
        || (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied))
        return std::nullopt;
    const QTransform transform = painter.deviceTransform();
    // Only a whole-pixel shift and one positive scale pass, so origin and scale describe the
    // mapping completely.
    if (transform.type() > QTransform::TxScale || transform.m11() != transform.m22() || transform.m11() <= 0
        || transform.dx() != std::round(transform.dx()) || transform.dy() != std::round(transform.dy()))
        return std::nullopt;
    return RasterTarget{image, QPoint(int(transform.dx()), int(transform.dy())), transform.m11(), engine->systemClip()};
}

std::optional<QRegion> RasterTarget::deviceRegion(const QRegion &points) const
{
    QRegion pixels;
    for (const QRect &r : points) {
        const QRectF at(origin.x() + r.x() * scale, origin.y() + r.y() * scale, r.width() * scale, r.height() * scale);
        // At scale 1.5 a rectangle 2 points wide covers 3 pixels and passes, while one 3 points
        // wide covers 4.5 and makes the whole region fail.
        if (at.left() != std::round(at.left()) || at.top() != std::round(at.top())
            || at.width() != std::round(at.width()) || at.height() != std::round(at.height()))
            return std::nullopt;
        pixels += at.toRect();
    }
    pixels &= image->rect();
    // An empty clip stands for no clip, so intersecting with it would wrongly leave no pixels.
    if (!systemClip.isEmpty())
        pixels &= systemClip;
    return pixels;
}
