/*
 * Averages the magnitudes of a selection bin by bin, and gates regions or masks against one
 * threshold per bin. noiseProfile reads the plane through withMagnitudes and fills the bins that
 * the selection misses from measured ones, so its result has a value for each bin. Both gate
 * overloads need a vector of that length and pass the plane on to TesselFFTEdit::gateMagnitudes,
 * one region or one mask column at a time.
 */
#include "TesselApp/Spectral/FFTEditSession.h"

#include <algorithm>

std::optional<std::vector<float>> FFTEditSession::noiseProfile(const FFTEditorSelection &selection) const
{
    const std::int64_t bins = m_shape.binCount;
    if (bins < 1 || selection.isEmpty())
        return std::nullopt;
    std::vector<double> sums(static_cast<std::size_t>(bins), 0.0);
    std::vector<std::int64_t> counts(static_cast<std::size_t>(bins), 0);
    const FFTColumnMap columns = selection.columns();
    withMagnitudes([&](std::span<const float> plane) {
        // The integer division drops an incomplete last frame, so a row that passes the frame
        // check can be read in full.
        const std::int64_t frames = static_cast<std::int64_t>(plane.size()) / bins;
        for (const auto &[frame, list] : columns) {
            if (frame < 0 || frame >= frames)
                continue;
            const float *row = plane.data() + frame * bins;
            for (const FFTClosedRange &range : list) {
                for (std::int64_t b = std::max<std::int64_t>(range.lo, 0); b <= std::min(range.hi, bins - 1); ++b) {
                    sums[static_cast<std::size_t>(b)] += row[b];
                    // Each bin keeps its own count, because a selection may cover different frames
                    // at different bins.
                    ++counts[static_cast<std::size_t>(b)];
                }
            }
        }
        return 0;
    });
    std::vector<std::int64_t> measured;
    for (std::int64_t b = 0; b < bins; ++b) {
        if (counts[static_cast<std::size_t>(b)] > 0)
            measured.push_back(b);
    }
    if (measured.empty())
        return std::nullopt;
    std::vector<float> profile(static_cast<std::size_t>(bins), 0.0f);
    for (const std::int64_t b : measured)
        profile[static_cast<std::size_t>(b)] = static_cast<float>(
            sums[static_cast<std::size_t>(b)] / static_cast<double>(counts[static_cast<std::size_t>(b)]));
    std::size_t next = 0; // index into measured of the first measured bin above j
    // Both j and next only move forward, so filling the gaps takes a single sweep over the bins.
    for (std::int64_t j = 0; j < bins; ++j) {
        while (next < measured.size() && measured[next] <= j)
            ++next;
        if (counts[static_cast<std::size_t>(j)] > 0)
            continue;
        const bool hasLow = next > 0, hasHigh = next < measured.size();
        // A gap is bridged by a straight line: with bin 2 at 1 and bin 6 at 3, bin 3 gets 1 + 1/4
        // * 2 = 1.5. Below the first and above the last measured bin the nearest value is held.
        if (hasLow && hasHigh) {
            const std::int64_t lo = measured[next - 1], hi = measured[next];
            const float vLo = profile[static_cast<std::size_t>(lo)], vHi = profile[static_cast<std::size_t>(hi)];
            profile[static_cast<std::size_t>(j)]
                = vLo + static_cast<float>(j - lo) / static_cast<float>(hi - lo) * (vHi - vLo);
        } else if (hasHigh) {
            profile[static_cast<std::size_t>(j)] = profile[static_cast<std::size_t>(measured[next])];
        } else {
            profile[static_cast<std::size_t>(j)] = profile[static_cast<std::size_t>(measured[next - 1])];
        }
    }
    return profile;
}

void FFTEditSession::gate(
    std::vector<TesselFFTRegion> regions, const std::vector<float> &thresholds, const QString &description)
{
    // The thresholds are indexed by bin, so a vector of another length ends the call before an
    // edit is started.
    if (static_cast<std::int64_t>(thresholds.size()) != m_shape.binCount)
        return;
    const auto binCount = static_cast<std::uint64_t>(m_shape.binCount);
    editRegions(std::move(regions), description, [&](std::span<float> plane, const TesselFFTRegion &r) {
        TesselFFTEdit::gateMagnitudes(plane, binCount, r, thresholds);
    });
}

void FFTEditSession::gate(const FFTSoftMask &mask, const std::vector<float> &thresholds, const QString &description)
{
    if (static_cast<std::int64_t>(thresholds.size()) != m_shape.binCount)
        return;
    const auto binCount = static_cast<std::uint64_t>(m_shape.binCount);
    editColumns(mask, description, [&](std::span<float> plane, std::uint64_t frame, const FFTSoftMask::Column &c) {
        TesselFFTEdit::gateMagnitudes(
            plane, binCount, frame, static_cast<std::uint64_t>(c.binFrom), c.weights, thresholds);
    });
}
