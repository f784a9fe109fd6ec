/*
 * Turns a grid of magnitudes into an RGBA picture, time across and frequency up. render() finds
 * the bins the value window covers through binRange(), then takes a cleared patch of an earlier
 * picture or a fresh blank buffer. Columns are mapped to frames and rows to bins up front, so the
 * pixel loop only looks up and shades. A bad size or a span without bins gives no result; unusable
 * magnitudes leave the requested columns clear.
 */
#include "ContainerKinds/SpectrogramRenderer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace SpectrogramRenderer {

namespace {
// Clamps before the cast, then rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
std::uint8_t unitByte(float unit)
{
    return static_cast<std::uint8_t>(std::clamp(unit, 0.0f, 1.0f) * 255.0f + 0.5f);
}

/// Integer or none, for values that must become an index.
std::optional<std::int64_t> index(double value)
{
    // The limit lies just under 2^63 (about 9.22e18), so the cast below is defined.
    if (!std::isfinite(value) || std::fabs(value) > 9.0e18)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}
} // namespace

// The range is half-open. With fftSize 1024 and sampleRate 8192 there are 0.125 bins per Hz, so
// 100 to 1000 Hz gives floor(12.5) = 12 and ceil(125) + 1 = 126, each cut to binCount.
std::optional<std::pair<std::int64_t, std::int64_t>> binRange(double loHz, double hiHz, const FFTSnapshot &snapshot)
{
    // The negated comparisons reject NaN as well.
    if (!std::isfinite(loHz) || !std::isfinite(hiHz) || !(loHz < hiHz) || !(snapshot.sampleRate > 0)
        || !(snapshot.fftSize > 0) || snapshot.binCount < 1)
        return std::nullopt;
    const double perHz = snapshot.fftSize / snapshot.sampleRate;
    const auto clamped = [&](double v) -> std::optional<std::int64_t> {
        if (std::isnan(v))
            return std::nullopt;
        return static_cast<std::int64_t>(std::clamp(v, 0.0, double(snapshot.binCount)));
    };
    const std::optional<std::int64_t> lo = clamped(std::floor(perHz * loHz));
    const std::optional<std::int64_t> hi = clamped(std::ceil(perHz * hiHz) + 1);
    if (!lo || !hi)
        return std::nullopt;
    std::int64_t b0 = *lo;
    const std::int64_t b1 = *hi;
    if (b0 <= 0) {
        if (b1 <= 1)
            return std::nullopt;
        b0 = 1;
    } else if (b0 >= b1) {
        // Both ends were clamped to binCount: the span lies above the last bin.
        return std::nullopt;
    }
    return std::make_pair(b0, b1);
}

std::optional<Result> render(const Request &r)
{
    const FFTSnapshot &s = r.snapshot;
    const ContainerGeometry &g = r.geometry;
    const int w = r.width;
    const int h = r.height;
    if (w <= 0 || h <= 0)
        return std::nullopt;
    double lo = g.valueWindow.lower;
    double hi = g.valueWindow.upper;
    // A log window is in axis units and must become Hz before binRange(); otherwise its values
    // serve as Hz directly.
    if (r.scale == FFTAxisScale::log) {
        lo = fftAxisHz(r.scale, lo, r.referenceHz);
        hi = fftAxisHz(r.scale, hi, r.referenceHz);
    }
    const std::optional<std::pair<std::int64_t, std::int64_t>> bins = binRange(lo, hi, s);
    if (!bins)
        return std::nullopt;
    // A buffer shorter than promised draws nothing.
    const auto cells = static_cast<std::uint64_t>(std::max<std::int64_t>(s.frameCount, 0))
        * static_cast<std::uint64_t>(std::max<std::int64_t>(s.binCount, 0));
    const bool usable = s.frameCount > 0 && s.binCount > 0 && std::uint64_t(s.magnitudes.size()) / 4 >= cells
        && s.maxMagnitude > 0 && std::isfinite(s.maxMagnitude);

    const int c0 = std::clamp(r.columns.first, 0, w);
    const int c1 = std::clamp(r.columns.second, 0, w);
    const qsizetype bytes = qsizetype(w) * h * 4;
    QByteArray pixels;
    if (r.into && r.into->size() == bytes && !(c0 == 0 && c1 == w)) {
        pixels = *r.into;
        char *data = pixels.data(); // detaches a buffer shared with the cached image
        // The pixel loop skips rows without a bin, so old pixels would survive there if the strip
        // were not cleared.
        for (int y = 0; y < h && c1 > c0; ++y)
            std::memset(data + (qsizetype(y) * w + c0) * 4, 0, std::size_t(c1 - c0) * 4);
    } else {
        pixels = QByteArray(bytes, '\0');
    }

    if (usable && c1 > c0) {
        std::vector<std::int64_t> frames(std::size_t(c1 - c0));
        for (int x = c0; x < c1; ++x)
            frames[std::size_t(x - c0)] = s.frame(g.time(x + 0.5));
        const float *magnitudes = reinterpret_cast<const float *>(s.magnitudes.constData());
        const bool aligned = reinterpret_cast<std::uintptr_t>(magnitudes) % alignof(float) == 0;
        std::vector<float> copy;
        // Reading floats through a misaligned pointer is undefined, so such bytes are copied into
        // a vector first.
        if (!aligned) {
            copy.resize(std::size_t(cells));
            std::memcpy(copy.data(), s.magnitudes.constData(), std::size_t(cells) * sizeof(float));
            magnitudes = copy.data();
        }
        const double upper = g.valueWindow.upper;
        const double span = std::max(g.valueWindow.upper - g.valueWindow.lower, std::numeric_limits<double>::min());
        const float inverseMax = 1.0f / s.maxMagnitude;
        const auto floorDBf = float(r.floorDB);
        const bool usesContrast = r.contrast != 1;
        const auto contrast = float(r.contrast);
        const float low[3] = {float(r.low[0]), float(r.low[1]), float(r.low[2])};
        const float midF[3] = {float(r.mid[0]), float(r.mid[1]), float(r.mid[2])};
        const float high[3] = {float(r.high[0]), float(r.high[1]), float(r.high[2])};
        // Per pixel: one logarithm in single precision, the ramp, and rounding by +0.5; 0 where
        // nothing is drawn.
        const auto shade = [&](float m) -> std::uint32_t {
            if (!(m > 0))
                return 0;
            const float dB = 20.0f * log10f(m * inverseMax);
            if (!(dB > floorDBf))
                return 0;
            // With a floor of -78, 0 dB gives 1 and -39 dB gives 0.5; levels at or below the floor
            // have already returned as clear.
            float t = 1.0f - dB / floorDBf;
            if (usesContrast)
                t = std::pow(t, contrast);
            if (!(t > 0))
                t = 0;
            if (t > 1)
                t = 1;
            // Two straight segments meet at mid: t = 0.25 is halfway from low to mid, t = 0.75
            // halfway from mid to high.
            const bool lower = t < 0.5f;
            const float u = lower ? 2 * t : 2 * (t - 0.5f);
            const float *from = lower ? low : midF;
            const float *to = lower ? midF : high;
            std::uint8_t p[4];
            for (int c = 0; c < 3; ++c)
                p[c] = unitByte(from[c] + (to[c] - from[c]) * u);
            // Alpha runs from 0.15 to 1, so the faintest drawn level still shows against the clear
            // pixels.
            p[3] = unitByte(0.85f * t + 0.15f);
            std::uint32_t packed;
            // Copying bytes keeps the R, G, B, A order in memory on a machine of either byte
            // order.
            std::memcpy(&packed, p, 4);
            return packed;
        };
        std::vector<std::int64_t> rowBins(std::size_t(h), -1);
        for (int y = 0; y < h; ++y) {
            // Row centres, counted down from the top: a window of 0 to 1000 over 4 rows gives 875,
            // 625, 375 and 125.
            const double v = upper - (y + 0.5) * span / h;
            const double frequency = r.scale == FFTAxisScale::log ? fftAxisHz(r.scale, v, r.referenceHz) : v;
            const std::optional<std::int64_t> bin = index(std::round(s.fftSize * frequency / s.sampleRate));
            // Also keeps the later read inside its frame, since binRange() ends at binCount at
            // most.
            if (bin && *bin >= bins->first && *bin < bins->second)
                rowBins[std::size_t(y)] = *bin;
        }
        for (std::int64_t &f : frames)
            if (f < 0 || f >= s.frameCount)
                f = -1;
        // Blocks of columns keep the frames they read in cache while every row walks them. Columns
        // on one frame and rows on one bin repeat the pixel beside or above.
        const auto binCount = std::size_t(s.binCount);
        auto *out = reinterpret_cast<std::uint8_t *>(pixels.data());
        constexpr int block = 64;
        for (int b0 = c0; b0 < c1; b0 += block) {
            const int b1 = std::min(b0 + block, c1);
            std::int64_t previousBin = -1;
            for (int y = 0; y < h; ++y) {
                const std::int64_t bin = rowBins[std::size_t(y)];
                if (bin < 0) {
                    // Forgets the bin, so that the next drawn row is shaded and not copied from
                    // this blank one.
                    previousBin = -1;
                    continue;
                }
                std::uint8_t *row = out + (qsizetype(y) * w + b0) * 4;
                if (bin == previousBin) {
                    // A match means the row above was drawn in this block, so y is at least 1 and
                    // the source pixels are finished.
                    std::memcpy(row, row - qsizetype(w) * 4, std::size_t(b1 - b0) * 4);
                    continue;
                }
                previousBin = bin;
                // The bins of one frame lie side by side: with binCount 513, bin 10 of frame 2 is
                // element 2 * 513 + 10 = 1036.
                const float *column = magnitudes + std::size_t(bin);
                std::int64_t lastFrame = -1;
                std::uint32_t last = 0;
                for (int x = b0; x < b1; ++x) {
                    const std::int64_t f = frames[std::size_t(x - c0)];
                    if (f != lastFrame || x == b0) {
                        last = f < 0 ? 0 : shade(column[std::size_t(f) * binCount]);
                        lastFrame = f;
                    }
                    std::memcpy(row + qsizetype(x - b0) * 4, &last, 4);
                }
            }
        }
    }
    // This image only wraps the bytes; copy() gives the result storage of its own, and is null
    // when that cannot be made.
    QImage image(reinterpret_cast<const uchar *>(pixels.constData()), w, h, w * 4, QImage::Format_RGBA8888);
    Result result{pixels, image.copy()};
    if (result.image.isNull())
        return std::nullopt;
    return result;
}

} // namespace SpectrogramRenderer
