/*
 * Replaces the magnitudes under a soft mask with values interpolated from the unmasked cells
 * around them. The overload without a buffer holds the lock while it takes a snapshot of the
 * touched regions and heals the plane, then records the edit. The buffer overload does the
 * arithmetic in three passes: along time for each bin, along frequency for each frame, and a final
 * blend of the two estimates. The buffer is written in the last pass alone, so both directions
 * read original values.
 */
#include "TesselApp/Spectral/FFTEditSession.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// The mean log magnitude of up to three context cells, or nothing when none was taken.
struct Side
{
    double mean = 0;
    bool present = false;
};

} // namespace

void FFTEditSession::heal(const FFTSoftMask &mask, const QString &description)
{
    if (mask.regions().empty())
        return;
    std::vector<TesselFFTRegion> regions = clipped(mask.regions());
    QByteArray bytes;
    {
        // The snapshot has to come before the write and under the same lock; otherwise the
        // recorded bytes would not match the state that the edit replaced.
        std::lock_guard guard(m_lock);
        bytes = snapshot(regions);
        const std::span<float> plane = writablePlane();
        // If the plane is shorter than the shape promises, the span comes out short too, and the
        // size check in the buffer overload leaves it untouched.
        const std::size_t cells
            = std::min(static_cast<std::size_t>(m_shape.frameCount * m_shape.binCount), plane.size());
        heal(plane.first(cells), m_shape.frameCount, m_shape.binCount, mask);
    }
    record(std::move(regions), std::move(bytes), description);
}

void FFTEditSession::heal(
    std::span<float> buffer, std::int64_t frameCount, std::int64_t binCount, const FFTSoftMask &mask)
{
    if (frameCount < 1 || binCount < 1 || buffer.size() < static_cast<std::size_t>(frameCount * binCount)
        || mask.columns.empty())
        return;
    const std::optional<FFTClosedRange> bounds = mask.binBounds();
    // The columns are ordered by frame, so the first and last keys bound the mask in time.
    // Clipping them to the buffer lets a mask hang over its edges.
    const std::int64_t f0 = std::max<std::int64_t>(mask.columns.begin()->first, 0);
    const std::int64_t f1 = std::min(mask.columns.rbegin()->first, frameCount - 1);
    const std::int64_t b0 = std::max<std::int64_t>(bounds->lo, 0);
    const std::int64_t b1 = std::min(bounds->hi, binCount - 1);
    if (f1 < f0 || b1 < b0)
        return;
    const std::int64_t width = f1 - f0 + 1, height = b1 - b0 + 1;
    const auto cellCount = static_cast<std::size_t>(width * height);
    // NaN marks a cell without an estimate in that direction. Zero could not do so, as it is the
    // valid logarithm of magnitude 1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<float> weights(cellCount, 0.0f);
    std::vector<double> timeEstimate(cellCount, nan), frequencyEstimate(cellCount, nan);
    std::vector<double> timeDistance(cellCount, 0.0), frequencyDistance(cellCount, 0.0);
    // The work arrays cover just the clipped bounding box, frame after frame. With f0 = 10, b0 = 5
    // and height 4, cell (11, 7) has index 1 * 4 + 2 = 6.
    const auto at
        = [&](std::int64_t f, std::int64_t b) { return static_cast<std::size_t>((f - f0) * height + (b - b0)); };

    for (auto it = mask.columns.lower_bound(f0); it != mask.columns.end() && it->first <= f1; ++it) {
        const FFTSoftMask::Column &column = it->second;
        for (std::int64_t b = std::max(column.binFrom, b0); b <= std::min(column.lastBin(), b1); ++b) {
            const float w = column.weights[static_cast<std::size_t>(b - column.binFrom)];
            // Cells with weight 0 stay unmasked and can serve as context. The cap at 1 keeps the
            // final blend between the old value and the estimate.
            if (w > 0)
                weights[at(it->first, b)] = std::min(w, 1.0f);
        }
    }
    const auto masked = [&](std::int64_t f, std::int64_t b) {
        return f >= f0 && f <= f1 && b >= b0 && b <= b1 && weights[at(f, b)] > 0;
    };
    // Averages and interpolation work on logarithms, and the floor of 1e-9 keeps the logarithm of
    // a silent cell finite.
    const auto logMagnitude = [&](std::int64_t f, std::int64_t b) {
        return std::log(std::max(static_cast<double>(buffer[static_cast<std::size_t>(f * binCount + b)]), 1e-9));
    };
    // Up to three cells from (f, b) on in steps of (df, db), stopping before one outside or masked.
    const auto side = [&](std::int64_t f, std::int64_t b, std::int64_t df, std::int64_t db) {
        Side s;
        int taken = 0;
        double sum = 0;
        for (; taken < 3; ++taken, f += df, b += db) {
            if (f < 0 || f >= frameCount || b < 0 || b >= binCount || masked(f, b))
                break;
            sum += logMagnitude(f, b);
        }
        // A run that touches the buffer's edge has no cell on that side, so the side stays absent
        // and does not pull the estimate towards 0.
        if (taken > 0) {
            s.mean = sum / taken;
            s.present = true;
        }
        return s;
    };
    // One run of `length` masked cells between two sides; writes each cell's estimate and distance.
    const auto estimateRun = [](const Side &before, const Side &after, std::int64_t length, auto &&write) {
        // Between means 0 and 4, a run of three cells gets 1, 2 and 3 with distances 1, 2 and 1.
        // With one side the mean is held flat and the distance grows away from it; with none,
        // nothing is written and the NaN remains.
        for (std::int64_t k = 1; k <= length; ++k) {
            if (before.present && after.present)
                write(k,
                    before.mean + (after.mean - before.mean) * static_cast<double>(k) / static_cast<double>(length + 1),
                    static_cast<double>(std::min(k, length + 1 - k)));
            else if (before.present)
                write(k, before.mean, static_cast<double>(k));
            else if (after.present)
                write(k, after.mean, static_cast<double>(length + 1 - k));
        }
    };

    for (std::int64_t b = b0; b <= b1; ++b) {
        for (std::int64_t f = f0; f <= f1;) {
            if (!masked(f, b)) {
                ++f;
                continue;
            }
            std::int64_t e = f;
            while (e + 1 <= f1 && masked(e + 1, b))
                ++e;
            const std::int64_t s = f;
            estimateRun(
                side(s - 1, b, -1, 0), side(e + 1, b, 1, 0), e - s + 1, [&](std::int64_t k, double est, double d) {
                    timeEstimate[at(s + k - 1, b)] = est;
                    timeDistance[at(s + k - 1, b)] = d;
                });
            f = e + 1;
        }
    }
    for (std::int64_t f = f0; f <= f1; ++f) {
        for (std::int64_t b = b0; b <= b1;) {
            if (!masked(f, b)) {
                ++b;
                continue;
            }
            std::int64_t e = b;
            while (e + 1 <= b1 && masked(f, e + 1))
                ++e;
            const std::int64_t s = b;
            estimateRun(
                side(f, s - 1, 0, -1), side(f, e + 1, 0, 1), e - s + 1, [&](std::int64_t k, double est, double d) {
                    frequencyEstimate[at(f, s + k - 1)] = est;
                    frequencyDistance[at(f, s + k - 1)] = d;
                });
            b = e + 1;
        }
    }
    for (std::int64_t f = f0; f <= f1; ++f) {
        for (std::int64_t b = b0; b <= b1; ++b) {
            const std::size_t i = at(f, b);
            const double w = weights[i];
            if (!(w > 0))
                continue;
            const double tEst = timeEstimate[i], fEst = frequencyEstimate[i];
            double estimate;
            if (!std::isnan(tEst) && !std::isnan(fEst)) {
                const double tD = timeDistance[i], fD = frequencyDistance[i];
                // The nearer context weighs more: 2 at distance 1 and 5 at distance 2 give (2 +
                // 2.5) / 1.5 = 3. Distances start at 1, so neither division can hit zero.
                estimate = (tEst / tD + fEst / fD) / (1 / tD + 1 / fD);
            } else if (!std::isnan(tEst)) {
                estimate = tEst;
            } else if (!std::isnan(fEst)) {
                estimate = fEst;
            } else {
                // With no context in either direction the cell keeps its value.
                continue;
            }
            float &cell = buffer[static_cast<std::size_t>(f * binCount + b)];
            // The blend is linear, not logarithmic: weight 0.5 with an estimated magnitude of 4
            // over an old 2 gives 3.
            cell = static_cast<float>(w * std::exp(estimate) + (1 - w) * static_cast<double>(cell));
        }
    }
}
