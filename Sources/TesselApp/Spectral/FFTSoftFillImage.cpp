/*
 * Paints soft mask weights into a pixel buffer and keeps the result for reuse. Each pixel takes
 * the largest weight among the frames of its column and the bins of its row. The cache collects
 * announced changes in `noteChanged`, and `image` consumes them: it returns the kept image,
 * redraws some columns of the kept pixels, or starts a new buffer. A partial redraw relies on
 * geometry and size being those of the last drawing.
 */
#include "TesselApp/Spectral/FFTSoftFillImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

double frameSpan(const FFTEditorGeometry &g)
{
    // At least 1, since callers divide by it.
    return std::max(static_cast<double>(g.visibleFrames.second - g.visibleFrames.first), 1.0);
}

/// The bin position of the value at a row edge (pitch numbers on a logarithmic axis).
double binPosition(const FFTEditorGeometry &g, double value)
{
    // Value 69 gives `referenceHz`, and each 12 above it doubles the frequency. The 0.5 added
    // below puts a bin's centre frequency mid-cell: one falling exactly on bin 10 gives 10.5, so
    // bin 10 spans 10 to 11.
    const double hz = g.logFrequency ? g.referenceHz * std::pow(2.0, (value - 69) / 12) : value;
    if (!(g.sampleRate > 0))
        return 0.5;
    return hz * static_cast<double>(g.fftSize) / g.sampleRate + 0.5;
}

} // namespace

std::pair<int, int> FFTSoftFillImage::pixelColumns(
    FFTClosedRange frames, const FFTEditorGeometry &geometry, double scale)
{
    const double span = frameSpan(geometry);
    const double lower = static_cast<double>(geometry.visibleFrames.first);
    const double w = geometry.width * scale;
    // With 100 visible frames from 0 over 200 pixels, frame 10 fills pixels 20 and 21; the result
    // is {19, 23}, half-open.
    const double lo = std::floor((static_cast<double>(frames.lo) - lower) / span * w) - 1;
    const double hi = std::ceil((static_cast<double>(frames.hi) + 1 - lower) / span * w);
    // Clamped while still double, because converting an out-of-range double to int is undefined;
    // this limit also leaves room for `h + 1`.
    constexpr double limit = 1 << 30;
    const int l = static_cast<int>(std::clamp(lo, -limit, limit));
    const int h = static_cast<int>(std::clamp(hi, -limit, limit));
    return {l, std::max(l, h + 1)};
}

FFTSoftFillImage::RowBins FFTSoftFillImage::rowBins(const FFTEditorGeometry &geometry, double scale, int height)
{
    const double top = geometry.valueWindow.second;
    const double bottom = geometry.valueWindow.first;
    const double valueSpan = std::max(top - bottom, std::numeric_limits<double>::min());
    const double H = geometry.height;
    auto value = [&](int y) {
        const double t = H < 1 ? y / scale : y / scale / H;
        return top - valueSpan * t;
    };
    RowBins rows(static_cast<std::size_t>(std::max(height, 0)));
    for (int y = 0; y < height; ++y) {
        const double a = binPosition(geometry, value(y));
        const double b = binPosition(geometry, value(y + 1));
        const double lo = std::floor(std::min(a, b));
        // Turns the row's edges into a closed bin range that is never empty: 10.2 to 12.5 gives
        // 10..12, and 10.2 to 10.7 gives just 10.
        const double hi = std::max(std::ceil(std::max(a, b)), lo + 1) - 1;
        constexpr double limit = 1e15;
        rows[static_cast<std::size_t>(y)] = {static_cast<std::int64_t>(std::clamp(lo, -limit, limit)),
            static_cast<std::int64_t>(std::clamp(hi, -limit, limit))};
    }
    return rows;
}

bool FFTSoftFillImage::render(const FFTSoftMask &mask, const FFTEditorGeometry &geometry, double scale,
    QByteArray &pixels, int width, int height, std::pair<int, int> columns)
{
    if (width < 1 || height < 1)
        return false;
    return render(mask, geometry, scale, pixels, width, height, columns, rowBins(geometry, scale, height));
}

bool FFTSoftFillImage::render(const FFTSoftMask &mask, const FFTEditorGeometry &geometry, double scale,
    QByteArray &pixels, int width, int height, std::pair<int, int> columns, const RowBins &rowBins)
{
    // The loops below write through a raw pointer, so the buffer and the row table must match the
    // stated size exactly.
    if (width < 1 || height < 1 || pixels.size() != qsizetype(width) * height * 4
        || rowBins.size() != static_cast<std::size_t>(height))
        return false;
    const int from = std::clamp(columns.first, 0, width);
    const int to = std::clamp(columns.second, 0, width);
    if (from >= to)
        return false;

    const double span = frameSpan(geometry);
    const double lower = static_cast<double>(geometry.visibleFrames.first);
    const double W = geometry.width;
    auto fx = [&](int x) { return W < 1 ? x / scale : x / scale / W; };
    char *bytes = pixels.data();
    const qsizetype stride = qsizetype(width) * 4;
    bool any = false;
    std::vector<const FFTSoftMask::Column *> gathered;
    for (int x = from; x < to; ++x) {
        // Cleared before looking for mask columns, so that a pixel column whose weights have gone
        // turns transparent.
        for (int y = 0; y < height; ++y)
            std::memset(bytes + y * stride + x * 4, 0, 4);
        const auto f0 = static_cast<std::int64_t>(std::floor(fx(x) * span + lower));
        // With 200 frames over 100 pixels, column 5 covers frames 10 and 11. Zoomed in, where a
        // pixel is narrower than a frame, the lower bound `f0` still leaves one frame to show.
        const auto f1 = std::max(static_cast<std::int64_t>(std::ceil(fx(x + 1) * span + lower)) - 1, f0);
        gathered.clear();
        for (auto it = mask.columns.lower_bound(f0); it != mask.columns.end() && it->first <= f1; ++it)
            gathered.push_back(&it->second);
        if (gathered.empty())
            continue;
        for (int y = 0; y < height; ++y) {
            const auto [b0, b1] = rowBins[static_cast<std::size_t>(y)];
            // Taking the maximum keeps a single weighted cell visible when many share a pixel. A
            // mask column that misses the row's bins gives `lo > hi` and adds nothing.
            float F = 0;
            for (const FFTSoftMask::Column *column : gathered) {
                const std::int64_t lo = std::max(b0, column->binFrom);
                const std::int64_t hi = std::min(b1, column->lastBin());
                for (std::int64_t b = lo; b <= hi; ++b)
                    F = std::max(F, column->weights[static_cast<std::size_t>(b - column->binFrom)]);
            }
            if (F > 0) {
                // Equal bytes in all four channels are white in premultiplied form. Weight 1 gives
                // 86.7, stored as 87, and weight 0.5 gives 43.
                const auto G = static_cast<unsigned char>(std::min(255.0, std::round(double(F) * 0.34 * 255)));
                std::memset(bytes + y * stride + x * 4, G, 4);
                any = true;
            }
        }
    }
    return any;
}

std::optional<QImage> FFTSoftFillImage::image(const QByteArray &pixels, int width, int height)
{
    if (width < 1 || height < 1 || pixels.size() != qsizetype(width) * height * 4)
        return std::nullopt;
    // Over a shared copy of the bytes: nothing is copied until the cache writes its pixels again
    // while this image still lives.
    auto *held = new QByteArray(pixels);
    // `held` keeps the bytes alive for the image, which does not own them; Qt calls the cleanup
    // function once the last image sharing the buffer is gone.
    return QImage(
        reinterpret_cast<const uchar *>(held->constData()), width, height, width * 4,
        QImage::Format_RGBA8888_Premultiplied, [](void *bytes) { delete static_cast<QByteArray *>(bytes); }, held);
}

void FFTSoftFillCache::noteChanged(FFTClosedRange frames, const FFTSoftMask *from)
{
    // A partial redraw is correct only if the kept pixels show `from`, hence the comparison with
    // the mask last drawn. Ranges merge into one that spans the gap: 10..20 and 30..40 become
    // 10..40. Once a whole redraw is due, later ranges are ignored until `image` runs.
    if (!m_needsWhole && from && m_mask && *m_mask == *from) {
        m_pending = m_pending ? FFTClosedRange{std::min(m_pending->lo, frames.lo), std::max(m_pending->hi, frames.hi)}
                              : frames;
        return;
    }
    m_pending.reset();
    m_needsWhole = true;
}

std::optional<QImage> FFTSoftFillCache::image(const FFTSoftMask &mask, const FFTEditorGeometry &geometry)
{
    // Read before the two resets, so an announcement serves one call only.
    const std::optional<FFTClosedRange> pending = m_needsWhole ? std::nullopt : m_pending;
    m_pending.reset();
    m_needsWhole = false;
    // An announced change is drawn without comparing the masks first: they differ there.
    if (!pending && m_mask && m_geometry && *m_geometry == geometry && *m_mask == mask)
        return m_cached;
    const int w = static_cast<int>(std::round(geometry.width));
    const int h = static_cast<int>(std::round(geometry.height));
    std::pair<int, int> columns;
    if (pending && m_geometry && *m_geometry == geometry && m_mask && w == m_width && h == m_height
        && !m_pixels.isEmpty()) {
        // The other columns keep their earlier pixels, and `m_rowBins` still fits because the
        // geometry is unchanged.
        columns = FFTSoftFillImage::pixelColumns(*pending, geometry, 1);
    } else {
        if (w < 1 || h < 1) {
            reset();
            return std::nullopt;
        }
        m_pixels = QByteArray(qsizetype(w) * h * 4, '\0');
        m_width = w;
        m_height = h;
        m_rowBins = FFTSoftFillImage::rowBins(geometry, 1, h);
        columns = {0, w};
    }
    // The old image lets go of the pixels first, so that drawing into them copies nothing.
    m_cached.reset();
    FFTSoftFillImage::render(mask, geometry, 1, m_pixels, m_width, m_height, columns, m_rowBins);
    ++m_renderCount;
    m_lastColumns = columns;
    // This becomes the mask that the next `noteChanged` compares with.
    m_mask = mask;
    m_geometry = geometry;
    m_cached = FFTSoftFillImage::image(m_pixels, m_width, m_height);
    return m_cached;
}

void FFTSoftFillCache::reset()
{
    // Without a mask and geometry, `image` can neither return the kept image nor redraw partially,
    // so its next drawing starts from a new buffer.
    m_mask.reset();
    m_geometry.reset();
    m_cached.reset();
    m_pixels.clear();
    m_rowBins.clear();
    m_width = 0;
    m_height = 0;
}
