/*
 * Bridges a gap in a partial by painting a ridge of magnitude between two cells of the spectrum.
 * Each end is first measured in its own frame for fractional bin, level and half width, and the
 * ridge then glides from one to the other. Measuring only reads the plane; the painting goes
 * through applyEdit as a single undo step. A call that returns 0 has left the plane and the
 * history untouched.
 */
#include "TesselApp/Spectral/FFTEditSession.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::optional<FFTEditSession::PartialEnd> FFTEditSession::partialEnd(
    std::int64_t frame, std::int64_t bin, std::int64_t reach, std::int64_t maxHalfWidth) const
{
    const std::int64_t bins = m_shape.binCount;
    if (frame < 0 || frame >= m_shape.frameCount || bins < 1)
        return std::nullopt;
    // Starting from 0 with a strict comparison means a silent neighbourhood yields no end, and the
    // lowest bin wins a tie.
    float best = 0;
    std::int64_t p = bin;
    for (std::int64_t b = bin - reach; b <= bin + reach; ++b) {
        if (b < 0 || b >= bins)
            continue;
        const float m = magnitude(frame, b);
        if (m > best) {
            best = m;
            p = b;
        }
    }
    if (!(best > 0))
        return std::nullopt;
    const auto logLevel
        = [&](std::int64_t b) { return std::log(std::max(static_cast<double>(magnitude(frame, b)), 1e-12)); };
    // Fits a parabola through three log levels to place the peak between bins: -1, 0, -0.5 give
    // den -1.5 and offset +0.17, towards the louder neighbour. At the grid's edge the missing
    // neighbour reads as 0 and is floored to 1e-12, keeping the log finite.
    const double below = logLevel(p - 1), centre = logLevel(p), above = logLevel(p + 1);
    const double den = below - 2 * centre + above;
    const double offset = std::fabs(den) <= 1e-12 ? 0.0 : std::clamp((below - above) * 0.5 / den, -0.5, 0.5);
    PartialEnd end;
    end.bin = static_cast<double>(p) + offset;
    end.level = best;
    const float quarter = end.level * 0.25f;
    std::int64_t count = 0;
    // Widens while either side still holds a quarter of the peak, about 12 dB down, so a lopsided
    // peak takes its wider side.
    for (std::int64_t d = 1;; ++d) {
        const bool lower = p - d >= 0 && p - d < bins && magnitude(frame, p - d) >= quarter;
        const bool upper = p + d >= 0 && p + d < bins && magnitude(frame, p + d) >= quarter;
        if (!lower && !upper)
            break;
        count = d;
        if (count >= std::max<std::int64_t>(maxHalfWidth, 1))
            break;
    }
    end.halfWidth = std::max<std::int64_t>(std::min(count, std::max<std::int64_t>(maxHalfWidth, 1)), 1);
    return end;
}

std::int64_t FFTEditSession::bridge(FFTCell from, FFTCell to, std::int64_t maxHalfWidth, const QString &description)
{
    const FFTCell lo = from.frame <= to.frame ? from : to;
    const FFTCell hi = from.frame <= to.frame ? to : from;
    const std::int64_t gap = hi.frame - lo.frame;
    // Only frames strictly between the ends are painted: frames 10 and 14 paint 11 to 13 and
    // return 3.
    if (gap < 2)
        return 0;
    const std::optional<PartialEnd> lowEnd = partialEnd(lo.frame, lo.bin, 3, maxHalfWidth);
    const std::optional<PartialEnd> highEnd = partialEnd(hi.frame, hi.bin, 3, maxHalfWidth);
    if (!lowEnd && !highEnd)
        return 0;
    // An end without a measurable peak keeps its own bin and borrows the other's level and width.
    const PartialEnd low
        = lowEnd ? *lowEnd : PartialEnd{static_cast<double>(lo.bin), highEnd->level, highEnd->halfWidth};
    const PartialEnd high
        = highEnd ? *highEnd : PartialEnd{static_cast<double>(hi.bin), lowEnd->level, lowEnd->halfWidth};
    const std::int64_t width = std::max(low.halfWidth, high.halfWidth);
    const std::int64_t lowest
        = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(std::min(low.bin, high.bin))) - width);
    const std::int64_t highest
        = std::min(m_shape.binCount - 1, static_cast<std::int64_t>(std::ceil(std::max(low.bin, high.bin))) + width);
    if (highest < lowest)
        return 0;
    const TesselFFTRegion r = region({lo.frame + 1, hi.frame - 1}, {lowest, highest});
    const double lowLog = std::log(std::max(static_cast<double>(low.level), 1e-12));
    const double highLog = std::log(std::max(static_cast<double>(high.level), 1e-12));
    const std::int64_t bins = m_shape.binCount;
    applyEdit({r}, description, [&](std::span<float> plane) {
        for (auto f = static_cast<std::int64_t>(r.frameFrom); f <= static_cast<std::int64_t>(r.frameTo); ++f) {
            const double g = static_cast<double>(f - lo.frame) / static_cast<double>(gap);
            // Interpolating logs makes the fade even in dB: halfway between 1 and 0.01 is 0.1.
            const double level = std::exp(lowLog + (highLog - lowLog) * g);
            const double centre = low.bin + (high.bin - low.bin) * g;
            for (auto b = static_cast<std::int64_t>(r.binFrom); b <= static_cast<std::int64_t>(r.binTo); ++b) {
                const auto index = static_cast<std::size_t>(f * bins + b);
                if (index >= plane.size())
                    continue;
                // Dividing by width + 1 keeps the outermost bin above zero: with width 1, a
                // neighbour one bin away gets half the level.
                const double x = std::fabs(static_cast<double>(b) - centre) / static_cast<double>(width + 1);
                const double shape = x < 1 ? (std::cos(std::numbers::pi * x) + 1) / 2 : 0.0;
                // Taking the maximum means louder existing content survives; the ridge never
                // lowers a cell.
                plane[index] = std::max(plane[index], static_cast<float>(shape * level));
            }
        }
    });
    return gap - 1;
}
