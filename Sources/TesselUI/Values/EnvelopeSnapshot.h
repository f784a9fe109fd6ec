#pragma once

#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QString>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

/// Block maxima of an envelope at every power-of-two resolution, so drawing reads a handful of bins
/// per point at any zoom. Level 0 is the finest; each further level halves the bin count (rounded
/// up). Copies share the levels.
struct EnvelopePyramid
{
    using Level = QList<float>;

    double level0BinSeconds = 0.001;
    QList<Level> levels;
    double duration = 0;

    EnvelopePyramid() = default;
    EnvelopePyramid(double level0BinSeconds, QList<Level> levels, double duration)
        : level0BinSeconds(level0BinSeconds)
        , levels(std::move(levels))
        , duration(duration)
    { }

    /// From native-order float32 samples at `sampleRate` values per second: level 0 takes the maximum of
    /// each run of round(finestBinSeconds × sampleRate) samples, and levels are added until one has at
    /// most `maxBins` bins (below 1 counts as 1). Absent data, fewer than 4 bytes or a rate not above 0
    /// give an empty pyramid.
    EnvelopePyramid(
        std::optional<QByteArrayView> data, double sampleRate, double finestBinSeconds, std::int64_t maxBins)
    {
        if (!data || !(sampleRate > 0) || data->size() < 4) {
            level0BinSeconds = finestBinSeconds >= DBL_MIN ? finestBinSeconds : DBL_MIN;
            return;
        }
        const auto sampleCount = static_cast<std::int64_t>(data->size() / 4);
        // std::round takes halves away from zero.
        double binSamples = std::round(finestBinSeconds * sampleRate);
        if (!(binSamples >= 2))
            binSamples = 1;
        // A block longer than the data is one block; the seconds still come from the asked length.
        const std::int64_t block
            = binSamples >= static_cast<double>(sampleCount) ? sampleCount : static_cast<std::int64_t>(binSamples);

        Level finest;
        if (block == 1) {
            finest.resize(sampleCount);
            std::memcpy(finest.data(), data->data(), static_cast<std::size_t>(sampleCount) * sizeof(float));
        } else {
            finest.reserve((sampleCount + block - 1) / block);
            const char *bytes = data->data();
            for (std::int64_t first = 0; first < sampleCount; first += block) {
                const std::int64_t end = std::min(sampleCount, first + block);
                float peak = 0;
                for (std::int64_t i = first; i < end; ++i) {
                    float sample;
                    std::memcpy(&sample, bytes + i * 4, sizeof sample);
                    if (sample > peak)
                        peak = sample;
                }
                finest.append(peak);
            }
        }
        levels.append(std::move(finest));

        const qsizetype limit = maxBins < 1 ? 1 : static_cast<qsizetype>(std::min<std::int64_t>(maxBins, INT32_MAX));
        while (levels.last().size() > limit) {
            const Level &below = levels.last();
            Level level;
            level.reserve((below.size() + 1) / 2);
            for (qsizetype k = 0; k < below.size(); k += 2) {
                float peak = 0;
                if (below[k] > peak)
                    peak = below[k];
                if (k + 1 < below.size() && below[k + 1] > peak)
                    peak = below[k + 1];
                level.append(peak);
            }
            levels.append(std::move(level));
        }
        level0BinSeconds = binSamples / sampleRate;
        duration = static_cast<double>(sampleCount) / sampleRate;
    }

    bool isEmpty() const { return levels.isEmpty(); }

    /// The largest value between two local times (seconds from the envelope's start), read at the
    /// finest level whose bins are wider than half the span; absent where there is nothing to show.
    std::optional<float> peak(double from, double to) const
    {
        if (!(from < to) || !(to > 0) || levels.isEmpty() || !(from < duration))
            return std::nullopt;
        qsizetype chosen = 0;
        double width = level0BinSeconds;
        while (chosen + 1 < levels.size() && 2 * width <= to - from) {
            ++chosen;
            width *= 2;
        }
        const Level &level = levels[chosen];
        const auto count = static_cast<double>(level.size());
        const double epsilon = width * 0.000001;
        const double first = std::max(0.0, std::trunc((from + epsilon) / width));
        const double end = std::min(std::trunc((to - epsilon) / width) + 1, count);
        if (first < end) {
            float result = 0;
            for (auto i = static_cast<qsizetype>(first); i < static_cast<qsizetype>(end); ++i)
                if (level[i] > result)
                    result = level[i];
            return result;
        }
        const double single = std::min(std::trunc(std::max(from, 0.0) / width), count - 1);
        return level[static_cast<qsizetype>(single)];
    }

    /// `peak(τ, τ + m)` for τ = from, from + m, … (each τ the one before plus m), handed in order to
    /// `visit(τ, τ + m, peak)` until it returns false or a step no longer advances τ. The answers are
    /// those of one query per step; only the level is chosen once per span width instead of per query.
    template <typename Visit> void walkPeaks(double from, double m, Visit &&visit) const
    {
        const qsizetype levelCount = levels.size();
        // The chosen level serves every span in [below, above): the same doubling as the query's.
        double below = std::numeric_limits<double>::infinity();
        double above = -std::numeric_limits<double>::infinity();
        const float *bins = nullptr;
        double width = 0;
        double epsilon = 0;
        double count = 0;
        qsizetype binCount = 0;
        for (double tau = from;;) {
            const double to = tau + m;
            std::optional<float> result;
            if (tau < to && to > 0 && levelCount > 0 && tau < duration) {
                if (const double span = to - tau; !(below <= span && span < above)) {
                    qsizetype chosen = 0;
                    width = level0BinSeconds;
                    below = -std::numeric_limits<double>::infinity();
                    while (chosen + 1 < levelCount && 2 * width <= span) {
                        ++chosen;
                        below = 2 * width;
                        width *= 2;
                    }
                    above = chosen + 1 < levelCount ? 2 * width : std::numeric_limits<double>::infinity();
                    const Level &level = levels[chosen];
                    bins = level.constData();
                    binCount = level.size();
                    count = static_cast<double>(binCount);
                    epsilon = width * 0.000001;
                }
                // The query's truncations, in integers: the quotients are clamped into the level
                // before they are converted, so the indices are the same.
                const double a = (tau + epsilon) / width;
                const double b = (to - epsilon) / width; // above −1, as to > 0
                const qsizetype first = a < count ? (a > 0 ? static_cast<qsizetype>(a) : 0) : binCount;
                const qsizetype end = b < count ? static_cast<qsizetype>(b) + 1 : binCount;
                if (first < end) {
                    float peak = 0;
                    for (qsizetype i = first; i < end; ++i)
                        if (bins[i] > peak)
                            peak = bins[i];
                    result = peak;
                } else {
                    const double c = std::max(tau, 0.0) / width;
                    result = bins[c < count - 1 ? static_cast<qsizetype>(c) : binCount - 1];
                }
            }
            if (!visit(tau, to, result) || !(to > tau))
                return;
            tau = to;
        }
    }

    friend bool operator==(const EnvelopePyramid &a, const EnvelopePyramid &b)
    {
        if (a.level0BinSeconds != b.level0BinSeconds || a.duration != b.duration)
            return false;
        // Copies of one pyramid share their levels: no bin is read.
        if (a.levels.constData() == b.levels.constData() && a.levels.size() == b.levels.size())
            return true;
        return a.levels == b.levels;
    }
};

/// What the envelope container draws: where the envelope lies, its peaks and its own colour.
struct EnvelopeSnapshot
{
    double start = 0;
    double duration = 0;
    EnvelopePyramid pyramid;
    std::optional<QString> colorHex;

    EnvelopeSnapshot() = default;
    EnvelopeSnapshot(double start, double duration, EnvelopePyramid pyramid, std::optional<QString> colorHex)
        : start(start)
        , duration(duration)
        , pyramid(std::move(pyramid))
        , colorHex(std::move(colorHex))
    { }

    static const EnvelopeSnapshot &empty()
    {
        static const EnvelopeSnapshot value;
        return value;
    }

    bool isEmpty() const { return pyramid.isEmpty(); }
    std::optional<float> peak(double from, double to) const { return pyramid.peak(from, to); }

    friend bool operator==(const EnvelopeSnapshot &, const EnvelopeSnapshot &) = default;
};
