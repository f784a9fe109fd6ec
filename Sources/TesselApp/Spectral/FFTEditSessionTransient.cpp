/*
 * Finds the run of frames that forms an onset near a given frame. It sums, per frame, how much the
 * bins rise over the previous frame, starts at the largest sum, spreads to adjoining frames that
 * reach a share of it, and widens the result by thickness. Without a rise in the search range
 * there is no result.
 */
#include "TesselApp/Spectral/FFTEditSession.h"

#include <algorithm>

std::optional<FFTClosedRange> FFTEditSession::transientFrames(
    std::int64_t near, std::int64_t search, double tolerance, std::int64_t thickness) const
{
    const std::int64_t bins = m_shape.binCount, frames = m_shape.frameCount;
    if (bins < 1 || frames < 2)
        return std::nullopt;
    const std::int64_t s = std::max<std::int64_t>(search, 0);
    // The range starts at frame 1 because each frame is compared with the one before it.
    const std::int64_t first = std::max<std::int64_t>(near - s, 1);
    const std::int64_t last = std::min(near + s, frames - 1);
    if (last < first)
        return std::nullopt;
    std::vector<double> flux(static_cast<std::size_t>(last - first + 1), 0.0);
    withMagnitudes([&](std::span<const float> plane) {
        for (std::int64_t f = first; f <= last; ++f) {
            if (static_cast<std::size_t>((f + 1) * bins) > plane.size())
                break;
            const float *previous = plane.data() + (f - 1) * bins;
            const float *current = plane.data() + f * bins;
            double sum = 0;
            // Falling bins add 0, so a decay does not hide an onset: from 1 and 4 to 3 and 1 the
            // sum is 2, not -1.
            for (std::int64_t b = 0; b < bins; ++b)
                sum += std::max(0.0, static_cast<double>(current[b]) - static_cast<double>(previous[b]));
            flux[static_cast<std::size_t>(f - first)] = sum;
        }
        return 0;
    });
    const auto strongest = std::max_element(flux.begin(), flux.end());
    const double peak = *strongest;
    if (!(peak > 0))
        return std::nullopt;
    const double threshold = std::clamp(tolerance, 0.0, 1.0) * peak;
    const auto k = static_cast<std::int64_t>(strongest - flux.begin());
    // The test against 0 matters at tolerance 0, where the threshold is 0 and frames without a
    // rise would otherwise join.
    const auto joins = [&](std::int64_t i) {
        const double value = flux[static_cast<std::size_t>(i)];
        return value >= threshold && value > 0;
    };
    std::int64_t start = k, end = k;
    while (start > 0 && joins(start - 1))
        --start;
    while (end + 1 < static_cast<std::int64_t>(flux.size()) && joins(end + 1))
        ++end;
    const std::int64_t t = std::max<std::int64_t>(thickness, 0);
    // start and end are relative to first: with first 10, start 2, end 3 and thickness 1 the
    // result is frames 11 to 14.
    return FFTClosedRange{std::max<std::int64_t>(0, first + start - t), std::min(frames - 1, first + end + t)};
}
