#include "ContainerKinds/SpectrogramRenderer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace SpectrogramRenderer {

namespace {
std::uint8_t byte(double unit)
{
    return static_cast<std::uint8_t>(std::round(std::clamp(unit, 0.0, 1.0) * 255));
}

/// Integer or none, for values that must become an index.
std::optional<std::int64_t> index(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 9.0e18)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}
} // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> binRange(double loHz, double hiHz, const FFTSnapshot &snapshot)
{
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
        if (!aligned) {
            copy.resize(std::size_t(cells));
            std::memcpy(copy.data(), s.magnitudes.constData(), std::size_t(cells) * sizeof(float));
            magnitudes = copy.data();
        }
        const double upper = g.valueWindow.upper;
        const double span = std::max(g.valueWindow.upper - g.valueWindow.lower, std::numeric_limits<double>::min());
        const double maxMagnitude = s.maxMagnitude;
        const double floorDB = r.floorDB;
        auto *out = reinterpret_cast<std::uint8_t *>(pixels.data());
        for (int y = 0; y < h; ++y) {
            const double v = upper - (y + 0.5) * span / h;
            const double frequency = r.scale == FFTAxisScale::log ? fftAxisHz(r.scale, v, r.referenceHz) : v;
            const std::optional<std::int64_t> bin = index(std::round(s.fftSize * frequency / s.sampleRate));
            if (!bin || *bin < bins->first || *bin >= bins->second)
                continue;
            for (int x = c0; x < c1; ++x) {
                const std::int64_t f = frames[std::size_t(x - c0)];
                if (f < 0 || f >= s.frameCount)
                    continue;
                const double m = magnitudes[std::size_t(f) * std::size_t(s.binCount) + std::size_t(*bin)];
                if (!(m > 0))
                    continue;
                const double dB = 20 * std::log10(m / maxMagnitude);
                if (!(dB > floorDB))
                    continue;
                double t = 1 - dB / floorDB;
                if (r.contrast != 1)
                    t = std::pow(t, r.contrast);
                if (!(t > 0))
                    t = 0;
                if (t > 1)
                    t = 1;
                const RGB &from = t < 0.5 ? r.low : r.mid;
                const RGB &to = t < 0.5 ? r.mid : r.high;
                const double u = t < 0.5 ? 2 * t : 2 * (t - 0.5);
                std::uint8_t *p = out + (qsizetype(y) * w + x) * 4;
                for (int c = 0; c < 3; ++c)
                    p[c] = byte(from[std::size_t(c)] + (to[std::size_t(c)] - from[std::size_t(c)]) * u);
                p[3] = byte(0.85 * t + 0.15);
            }
        }
    }
    QImage image(reinterpret_cast<const uchar *>(pixels.constData()), w, h, w * 4, QImage::Format_RGBA8888);
    Result result{pixels, image.copy()};
    if (result.image.isNull())
        return std::nullopt;
    return result;
}

} // namespace SpectrogramRenderer
