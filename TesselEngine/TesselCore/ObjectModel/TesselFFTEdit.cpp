/*
 * Rewrites magnitudes in place on a flat float plane, either scaling them towards a factor or
 * zeroing and damping those below a threshold. Region edits first pass through clamp, which turns
 * the inclusive rectangle into bounds that can index the plane; one-frame edits with a weight mask
 * get their cell count from maskedBins instead. Scaled cells go through scaled, and the region
 * form takes its weights from edgeDistance and fadeWeight. The harmonic edit finds its centre bins
 * with binForFrequency and hands each band to the region form. No state is kept between calls.
 */
#include "TesselFFTEdit.h"

#include "TOValueReading.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// Whether a number the edit depends on is usable; when not, the log says why nothing changed.
bool usable(double value, bool positive, const char *edit, const char *what)
{
    // Without `positive`, 0 and negative values pass, so a factor of 0 is a valid way to silence
    // cells.
    if (std::isfinite(value) && (!positive || value > 0))
        return true;
    qCWarning(lcObjectModel, "TesselFFTEdit: %s: the %s %g is not a finite number%s; nothing changed", edit, what,
        value, positive ? " above 0" : "");
    return false;
}

/// The region after the checks and the clamping; empty when a check fails.
struct ClampedRegion
{
    bool valid = false;
    std::uint64_t frameFrom = 0, lastFrame = 0, binFrom = 0, lastBin = 0, frameCount = 0;
};

// A reversed range or a start outside the plane rejects the region, while an end past the plane is
// pulled back. With 10 frames, frames 8 to 20 become 8 to 9, but 10 to 20 is refused.
ClampedRegion clamp(std::span<const float> plane, std::uint64_t binCount, const TesselFFTRegion &region)
{
    ClampedRegion clamped;
    if (binCount == 0 || plane.size() < binCount)
        return clamped;
    // The division drops a trailing partial frame, so a row of any accepted frame lies wholly
    // inside the plane. It yields at least 1 after the size check, which keeps `frames - 1` below
    // from wrapping.
    const std::uint64_t frames = plane.size() / binCount;
    if (region.frameTo < region.frameFrom || region.binTo < region.binFrom || region.frameFrom >= frames
        || region.binFrom >= binCount)
        return clamped;
    clamped.valid = true;
    clamped.frameFrom = region.frameFrom;
    clamped.lastFrame = std::min(region.frameTo, frames - 1);
    clamped.binFrom = region.binFrom;
    clamped.lastBin = std::min(region.binTo, binCount - 1);
    clamped.frameCount = frames;
    return clamped;
}

/// m × (1 + (k − 1) × w) in double; results not above 0 are stored as 0.
inline float scaled(float magnitude, double gain)
{
    const double result = static_cast<double>(magnitude) * gain;
    // The comparison is also false for NaN, so a NaN product is stored as 0 too.
    return result > 0 ? static_cast<float>(result) : 0.0f;
}

/// The weight of a cell `distance` cells from the nearest fading edge.
inline double fadeWeight(std::uint64_t distance, std::uint64_t fade)
{
    // The maximum distance is what edgeDistance answers when neither edge fades, and it means full
    // weight.
    if (fade == 0 || distance == std::numeric_limits<std::uint64_t>::max())
        return 1.0;
    // The half cell keeps the outermost weight above 0: a fade of 4 gives 0.125, 0.375, 0.625,
    // 0.875 and then 1.
    return std::min(1.0, (static_cast<double>(distance) + 0.5) / static_cast<double>(fade));
}

/// Distance to the nearest of the fading edges `from` (when `fadeFrom`) and `last` (when `fadeLast`).
inline std::uint64_t edgeDistance(
    std::uint64_t at, std::uint64_t from, std::uint64_t last, bool fadeFrom, bool fadeLast)
{
    // Callers must pass `at` within [from, last]; outside it the unsigned subtractions would wrap
    // to huge distances.
    std::uint64_t distance = std::numeric_limits<std::uint64_t>::max();
    if (fadeFrom)
        distance = at - from;
    if (fadeLast)
        distance = std::min(distance, last - at);
    return distance;
}

/// The bins of one frame a weight mask reaches: [binFrom, binFrom + count), empty when a check fails.
std::uint64_t maskedBins(std::span<const float> plane, std::uint64_t binCount, std::uint64_t frame,
    std::uint64_t binFrom, std::size_t weights)
{
    if (binCount == 0 || weights == 0 || plane.empty() || binFrom >= binCount || frame >= plane.size() / binCount)
        return 0;
    // A mask longer than the rest of the row is cut there, so it cannot spill into the next frame:
    // 10 weights from bin 95 of 100 reach 5 bins.
    return std::min<std::uint64_t>(weights, binCount - binFrom);
}

} // namespace

std::uint64_t TesselFFTEdit::binForFrequency(double hz, double sampleRate, std::uint64_t fftSize)
{
    // Written as a negation so that a NaN rate is caught as well; the quotient test below does the
    // same for a NaN frequency.
    if (!(sampleRate > 0) || fftSize == 0)
        return 0;
    // For 440 Hz at a rate of 44100 and an fftSize of 2048 this is about 20.43, so bin 20.
    const double quotient = static_cast<double>(fftSize) * hz / sampleRate;
    if (!(quotient > 0))
        return 0;
    const double rounded = std::round(quotient);
    // The constant is 2^64. Converting a double that large, or infinity, to a 64-bit integer is
    // undefined, so the result saturates instead.
    if (rounded >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
}

void TesselFFTEdit::scaleMagnitudes(std::span<float> plane, std::uint64_t binCount, const TesselFFTRegion &region,
    float factor, std::uint64_t fadeFrames, std::uint64_t fadeBins)
{
    if (!usable(factor, false, "scaleMagnitudes", "factor"))
        return;
    const ClampedRegion r = clamp(plane, binCount, region);
    if (!r.valid)
        return;
    const std::uint64_t frames = r.lastFrame - r.frameFrom + 1;
    const std::uint64_t bins = r.lastBin - r.binFrom + 1;
    // A fade counts only when twice its length is below the extent (so 2 × fade cannot overflow).
    const std::uint64_t frameFade = fadeFrames < frames && 2 * fadeFrames < frames ? fadeFrames : 0;
    const std::uint64_t binFade = fadeBins < bins && 2 * fadeBins < bins ? fadeBins : 0;
    // Only edges inside the spectrum fade.
    const bool fadeFirstFrame = r.frameFrom > 0;
    // The clamped end is compared, so a region that reached past the last frame ends at the border
    // and does not fade there.
    const bool fadeLastFrame = r.lastFrame != r.frameCount - 1;
    const bool fadeLowBin = r.binFrom > 0;
    const bool fadeHighBin = r.lastBin != binCount - 1;
    // The gain is 1 + step × weight, so weight 0 leaves a cell as it is and weight 1 applies the
    // whole factor. A factor of 0.5 at weight 0.5 gives 0.75.
    const double step = static_cast<double>(factor) - 1.0;

    for (std::uint64_t f = r.frameFrom; f <= r.lastFrame; ++f) {
        const double frameWeight
            = fadeWeight(edgeDistance(f, r.frameFrom, r.lastFrame, fadeFirstFrame, fadeLastFrame), frameFade);
        float *row = plane.data() + f * binCount;
        // Without a bin fade the gain is the same across the row, so it is worked out once per
        // frame.
        if (binFade == 0 || (!fadeLowBin && !fadeHighBin)) {
            const double gain = 1.0 + step * frameWeight;
            for (std::uint64_t b = r.binFrom; b <= r.lastBin; ++b)
                row[b] = scaled(row[b], gain);
            continue;
        }
        for (std::uint64_t b = r.binFrom; b <= r.lastBin; ++b) {
            const double binWeight
                = fadeWeight(edgeDistance(b, r.binFrom, r.lastBin, fadeLowBin, fadeHighBin), binFade);
            // The smaller weight wins where both fades meet: a corner cell with 0.125 and 0.375
            // gets 0.125, not their product.
            row[b] = scaled(row[b], 1.0 + step * std::min(frameWeight, binWeight));
        }
    }
}

void TesselFFTEdit::scaleHarmonicSeries(std::span<float> plane, std::uint64_t binCount, double fundamentalHz,
    double sampleRate, std::uint64_t fftSize, std::uint64_t harmonics, std::uint64_t widthBins, std::uint64_t frameFrom,
    std::uint64_t frameTo, float factor)
{
    // A fundamental that is NaN, 0 or negative ends here without a log entry; of the fundamentals,
    // just an infinite one gets as far as the logged check.
    if (!(fundamentalHz > 0) || harmonics == 0)
        return;
    // Half a rate that is no number never stops the series, and every harmonic lands on bin 0.
    if (!usable(sampleRate, true, "scaleHarmonicSeries", "sample rate")
        || !usable(fundamentalHz, true, "scaleHarmonicSeries", "fundamental")
        || !usable(factor, false, "scaleHarmonicSeries", "factor"))
        return;
    const double nyquist = sampleRate / 2;
    for (std::uint64_t n = 1; n <= harmonics; ++n) {
        const double hz = static_cast<double>(n) * fundamentalHz;
        // The frequencies rise with n, so no later harmonic could fall below the limit again. At a
        // rate of 44100 a fundamental of 8000 Hz scales 8000 and 16000 and stops at 24000.
        if (hz >= nyquist)
            break;
        const std::uint64_t centre = binForFrequency(hz, sampleRate, fftSize);
        // Both ends saturate instead of wrapping: centre 3 with a width of 5 gives bins 0 to 8. An
        // upper end past the last bin is left for clamp to cut.
        const std::uint64_t low = centre > widthBins ? centre - widthBins : 0;
        const std::uint64_t high = centre > std::numeric_limits<std::uint64_t>::max() - widthBins
            ? std::numeric_limits<std::uint64_t>::max()
            : centre + widthBins;
        // No fades are passed, so the bands have hard edges. A bin that lies in two overlapping
        // bands is scaled twice: a factor of 0.5 leaves it at 0.25.
        scaleMagnitudes(plane, binCount, TesselFFTRegion{frameFrom, frameTo, low, high}, factor);
    }
}

void TesselFFTEdit::scaleMagnitudes(std::span<float> plane, std::uint64_t binCount, std::uint64_t frame,
    std::uint64_t binFrom, std::span<const float> weights, float factor)
{
    if (!usable(factor, false, "scaleMagnitudes", "factor"))
        return;
    const std::uint64_t count = maskedBins(plane, binCount, frame, binFrom, weights.size());
    float *row = plane.data() + frame * binCount + binFrom;
    const double step = static_cast<double>(factor) - 1.0;
    // A select instead of a branch, so the loop vectorises; cells of weight ≤ 0 (or NaN) keep their value.
    for (std::uint64_t i = 0; i < count; ++i) {
        const float weight = weights[i];
        // With a factor of 0, a weight of 0.25 keeps 0.75 of the magnitude, and a weight of 3
        // counts as 1 and leaves 0.
        const float result = scaled(row[i], 1.0 + step * std::min(static_cast<double>(weight), 1.0));
        row[i] = weight > 0 ? result : row[i];
    }
}

void TesselFFTEdit::gateMagnitudes(std::span<float> plane, std::uint64_t binCount, std::uint64_t frame,
    std::uint64_t binFrom, std::span<const float> weights, float threshold)
{
    const std::uint64_t count = maskedBins(plane, binCount, frame, binFrom, weights.size());
    float *row = plane.data() + frame * binCount + binFrom;
    for (std::uint64_t i = 0; i < count; ++i) {
        const float weight = weights[i];
        // Both comparisons are false for NaN, so a NaN weight, magnitude or threshold leaves the
        // cell alone. A weight of 0.25 turns a magnitude below the threshold into 0.75 of itself.
        if (weight > 0 && row[i] < threshold)
            row[i] *= 1.0f - std::min(weight, 1.0f);
    }
}

void TesselFFTEdit::gateMagnitudes(std::span<float> plane, std::uint64_t binCount, std::uint64_t frame,
    std::uint64_t binFrom, std::span<const float> weights, std::span<const float> thresholds)
{
    const std::uint64_t count = maskedBins(plane, binCount, frame, binFrom, weights.size());
    // The sum cannot overflow, because maskedBins keeps binFrom + count within binCount. The
    // thresholds need to reach the end of the mask, not the end of the row.
    if (count == 0 || thresholds.size() < binFrom + count)
        return;
    float *row = plane.data() + frame * binCount + binFrom;
    // Shifted by binFrom so that `bound[i]` and `row[i]` speak of the same bin; `weights` already
    // starts there.
    const float *bound = thresholds.data() + binFrom;
    for (std::uint64_t i = 0; i < count; ++i) {
        const float weight = weights[i];
        if (weight > 0 && row[i] < bound[i])
            row[i] *= 1.0f - std::min(weight, 1.0f);
    }
}

void TesselFFTEdit::gateMagnitudes(
    std::span<float> plane, std::uint64_t binCount, const TesselFFTRegion &region, float threshold)
{
    const ClampedRegion r = clamp(plane, binCount, region);
    if (!r.valid)
        return;
    for (std::uint64_t f = r.frameFrom; f <= r.lastFrame; ++f) {
        float *row = plane.data() + f * binCount;
        // A magnitude equal to the threshold stays, and so does a NaN, because the comparison is
        // strict.
        for (std::uint64_t b = r.binFrom; b <= r.lastBin; ++b)
            row[b] = row[b] < threshold ? 0.0f : row[b];
    }
}

void TesselFFTEdit::gateMagnitudes(
    std::span<float> plane, std::uint64_t binCount, const TesselFFTRegion &region, std::span<const float> thresholds)
{
    const ClampedRegion r = clamp(plane, binCount, region);
    // The clamped last bin is what counts: a region up to bin 999 on a plane of 100 bins needs 100
    // thresholds, not 1000.
    if (!r.valid || thresholds.size() <= r.lastBin)
        return;
    for (std::uint64_t f = r.frameFrom; f <= r.lastFrame; ++f) {
        float *row = plane.data() + f * binCount;
        for (std::uint64_t b = r.binFrom; b <= r.lastBin; ++b)
            row[b] = row[b] < thresholds[b] ? 0.0f : row[b];
    }
}
