/*
 * Keeps rendered images of small vector shapes and copies them to the painter instead of stroking
 * the shapes again. A draw splits its position into whole pixels and a remainder, looks up an
 * image by the look plus that remainder, scale and extent, and renders it through the body when
 * absent. The cache is one function-local static shared by all callers, costed in bytes.
 */
#include "TesselApp/Functions/Views/GraphSpriteCache.h"

#include <QtCore/QCache>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>
#include <cstring>

namespace {

// Enough for every wire of a large graph at once; older copies are dropped first.
constexpr qsizetype budgetBytes = 48 * 1024 * 1024;

QCache<QByteArray, QImage> &sprites()
{
    static QCache<QByteArray, QImage> made(budgetBytes);
    return made;
}

// Appends the raw bytes, so values that differ in the last bit make different keys.
void append(QByteArray &key, double value)
{
    key.append(reinterpret_cast<const char *>(&value), sizeof value);
}

} // namespace

// The key has no separators or shape names, so shapes that could share numbers and colours need a
// distinguishing number of their own.
QByteArray GraphSpriteCache::look(std::initializer_list<double> numbers, std::initializer_list<QColor> colours)
{
    QByteArray key;
    key.reserve(int(8 * (numbers.size() + colours.size()) + 48));
    for (const double number : numbers)
        append(key, number);
    for (const QColor &colour : colours) {
        const QRgb rgba = colour.rgba();
        key.append(reinterpret_cast<const char *>(&rgba), sizeof rgba);
    }
    return key;
}

void GraphSpriteCache::draw(QPainter &painter, const QPointF &at, const QRectF &extent, const QByteArray &look,
    const std::function<void(QPainter &)> &body)
{
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    // Rotation, shear, mirroring or unequal scales cannot be served by a copy made for one
    // positive scale.
    if (device.type() > QTransform::TxScale || scale <= 0 || device.m22() != scale) {
        painter.save();
        painter.translate(at);
        body(painter);
        painter.restore();
        return;
    }
    // The drawing's position splits into whole device pixels, where the copy goes, and the part
    // of a pixel, which the copy is drawn at.
    const QPointF onDevice = device.map(at);
    const QPointF whole(std::floor(onDevice.x()), std::floor(onDevice.y()));
    // At scale 2, a device x of 20.5 gives whole 20 and phase 0.5. An extent from -5 to 5 then
    // spans -9.5 to 10.5, rounded outwards to -10 and 11: an image 21 pixels wide, placed at
    // device x 10.
    const QPointF phase = onDevice - whole;
    const int left = int(std::floor(extent.left() * scale + phase.x()));
    const int top = int(std::floor(extent.top() * scale + phase.y()));
    const int right = int(std::ceil(extent.right() * scale + phase.x()));
    const int bottom = int(std::ceil(extent.bottom() * scale + phase.y()));
    if (right <= left || bottom <= top)
        return;

    QByteArray key = look;
    for (const double number :
        {phase.x(), phase.y(), scale, extent.left(), extent.top(), extent.right(), extent.bottom()})
        append(key, number);
    const QImage *sprite = sprites().object(key);
    if (!sprite) {
        auto *made = new QImage(right - left, bottom - top, QImage::Format_ARGB32_Premultiplied);
        made->setDevicePixelRatio(scale);
        made->fill(Qt::transparent);
        {
            QPainter on(made);
            on.setRenderHints(painter.renderHints());
            // The image's pixel ratio already scales this painter, so the pixel offset is divided
            // back into logical units.
            on.translate((phase - QPointF(left, top)) / scale);
            body(on);
        }
        sprite = made;
        // QCache owns the image from here and deletes it at once when it refuses it, so the
        // pointer must not be used after a failed insert.
        if (!sprites().insert(key, made, made->sizeInBytes()))
            sprite = nullptr;
        if (!sprite) {
            // Larger than the whole budget: drawn directly.
            painter.save();
            painter.translate(at);
            body(painter);
            painter.restore();
            return;
        }
    }
    const QPointF target = device.inverted().map(whole + QPointF(left, top));
    painter.drawImage(target, *sprite);
}
