/*
 * Runs a paint once over a plain backdrop, copies the resulting pixels and lays that copy when the
 * same key comes again. A paint must first pass each gate in turn: a direct image target, a full
 * repaint, whole visible pixels and one opaque backdrop colour. Failing one, it just runs the
 * given function. The cache and the counter are shared by all callers and have no lock.
 */
#include "Style/UniformBackdropComposites.h"

#include "Style/RasterTarget.h"

#include <QtCore/QHash>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstring>

namespace {

qint64 laidCount = 0;

struct Key
{
    QByteArray look;
    QRgb backdrop;
    int format;
    double scale;
    QSize size;

    friend bool operator==(const Key &a, const Key &b)
    {
        // The cheap fields come first, so the looks are compared byte by byte only when all else
        // agrees.
        return a.backdrop == b.backdrop && a.format == b.format && a.scale == b.scale && a.size == b.size
            && a.look == b.look;
    }
    friend size_t qHash(const Key &k, size_t seed = 0)
    {
        return qHashMulti(seed, k.look, k.backdrop, k.format, k.scale, k.size.width(), k.size.height());
    }
};

/// The one colour of every pixel in `area`, when they are all one opaque colour.
std::optional<QRgb> uniformColour(const QImage &image, const QRect &area)
{
    const QRgb first = reinterpret_cast<const QRgb *>(image.constScanLine(area.top()))[area.left()];
    if (qAlpha(first) != 255)
        return std::nullopt;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y)) + area.left();
        for (int x = 0; x < area.width(); ++x)
            if (row[x] != first)
                return std::nullopt;
    }
    return first;
}

} // namespace

void UniformBackdropComposites::paint(QPainter &painter, const QRect &rect, const QRegion &dirty,
    const QByteArray &look, const std::function<void(QPainter &)> &paint)
{
    const std::optional<RasterTarget> target = RasterTarget::of(painter);
    // The subtraction leaves nothing only when all of the rect is being repainted; otherwise old
    // widget pixels could be taken for the backdrop.
    if (!target || target->systemClip.isEmpty() || !(QRegion(rect) - dirty).isEmpty()) {
        paint(painter);
        return;
    }
    const QRect whole(target->origin + rect.topLeft() * target->scale, rect.size() * target->scale);
    const std::optional<QRegion> shown = target->deviceRegion(rect);
    // Equality with the full rectangle means that neither the image edge nor the system clip cuts
    // it, which keeps the raw row access below in bounds.
    if (whole.isEmpty() || !shown || *shown != QRegion(whole)) {
        paint(painter);
        return;
    }
    QImage &image = *target->image;
    // Read before painting, because afterwards these pixels hold the widget and no longer the
    // backdrop.
    const std::optional<QRgb> backdrop = uniformColour(image, whole);
    if (!backdrop) {
        paint(painter);
        return;
    }
    const Key key{look, *backdrop, int(image.format()), target->scale, whole.size()};
    static QHash<Key, QImage> kept;
    if (const auto found = kept.constFind(key); found != kept.cend()) {
        const qsizetype bytes = qsizetype(whole.width()) * 4;
        uchar *bits = image.bits();
        for (int y = 0; y < whole.height(); ++y)
            std::memcpy(bits + (whole.top() + y) * image.bytesPerLine() + whole.left() * 4, found->constScanLine(y),
                size_t(bytes));
        ++laidCount;
        return;
    }
    paint(painter);
    // At 1024 entries the whole cache is dropped, which bounds it without tracking which entries
    // are in use.
    if (kept.size() >= 1024)
        kept.clear();
    // The copy owns its pixels, so later painting on the target leaves it unchanged.
    kept.insert(key, image.copy(whole));
}

qint64 UniformBackdropComposites::laid()
{
    return laidCount;
}
