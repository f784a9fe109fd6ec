#pragma once

#include <cstdint>
#include <span>

/// A rectangle of a spectrum plane; both ranges are inclusive.
struct TesselFFTRegion
{
    std::uint64_t frameFrom = 0;
    std::uint64_t frameTo = 0;
    std::uint64_t binFrom = 0;
    std::uint64_t binTo = 0;
};

/// The magnitude edits of the spectral editor, in place on a magnitude plane (floats, frame-major:
/// frame f, bin b at element f × binCount + b; the frame count is size / binCount). Each operation
/// checks its preconditions first and does nothing when one fails; a region reaching past the
/// plane is clamped to it. Scaling computes m × (1 + (k − 1) × w) in double and stores results
/// not above 0 as 0. A factor that is not finite, or a sample rate that is not a finite number
/// above 0, changes nothing and is logged. Nothing allocates; nothing knows of objects, undo or phases.
class TesselFFTEdit
{
public:
    /// fftSize × hz / sampleRate rounded to the nearest bin, halves away from zero; 0 when the rate
    /// is not above 0, fftSize is 0 or the quotient is not above 0.
    static std::uint64_t binForFrequency(double hz, double sampleRate, std::uint64_t fftSize);

    /// Scales a region by `factor`, with linear fades of `fadeFrames` and `fadeBins` at the edges
    /// that lie inside the spectrum. A fade counts only when twice its length is below the
    /// region's extent; a cell d cells from a fading edge gets the weight (d + 0.5) / fade, at most 1.
    static void scaleMagnitudes(std::span<float> plane, std::uint64_t binCount, const TesselFFTRegion &region,
        float factor, std::uint64_t fadeFrames = 0, std::uint64_t fadeBins = 0);

    /// Scales the bands of half-width `widthBins` around the harmonics n × f0 (n = 1 … harmonics) in
    /// frames `frameFrom` … `frameTo`, stopping at the first harmonic that reaches half the rate.
    static void scaleHarmonicSeries(std::span<float> plane, std::uint64_t binCount, double fundamentalHz,
        double sampleRate, std::uint64_t fftSize, std::uint64_t harmonics, std::uint64_t widthBins,
        std::uint64_t frameFrom, std::uint64_t frameTo, float factor);

    /// Scales bins binFrom … of one frame through `weights` (one per bin from binFrom): a weight
    /// of 0 or less leaves its bin alone, weights above 1 count as 1.
    static void scaleMagnitudes(std::span<float> plane, std::uint64_t binCount, std::uint64_t frame,
        std::uint64_t binFrom, std::span<const float> weights, float factor);

    /// Soft gate of one frame: a bin with a weight above 0 whose magnitude is below the threshold
    /// is multiplied by 1 − min(weight, 1); one at or above it stays.
    static void gateMagnitudes(std::span<float> plane, std::uint64_t binCount, std::uint64_t frame,
        std::uint64_t binFrom, std::span<const float> weights, float threshold);
    /// The same with per-bin thresholds indexed by absolute bin; does nothing when they do not
    /// reach the last bin the weights cover.
    static void gateMagnitudes(std::span<float> plane, std::uint64_t binCount, std::uint64_t frame,
        std::uint64_t binFrom, std::span<const float> weights, std::span<const float> thresholds);

    /// Hard gate of a region: magnitudes below the threshold become 0, the others stay.
    static void gateMagnitudes(
        std::span<float> plane, std::uint64_t binCount, const TesselFFTRegion &region, float threshold);
    /// The same with per-bin thresholds indexed by absolute bin; does nothing when they do not
    /// reach the region's (clamped) last bin.
    static void gateMagnitudes(std::span<float> plane, std::uint64_t binCount, const TesselFFTRegion &region,
        std::span<const float> thresholds);
};
