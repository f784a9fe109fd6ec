/*
 * Converts between canvas heights and continuous bin coordinates, with y and bin as inverses over
 * ordinary sizes and frequencies. A pointer position passes through bin into cell, which floors
 * and clamps it to a grid index.
 */
#include "TesselApp/Spectral/FFTEditorGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double smallestNormal = 2.2250738585072014e-308;

/// NaN counts as the lower end; the bounds keep the integer conversion defined.
std::int64_t clampedIndex(double value, std::int64_t lo, std::int64_t hi)
{
    if (std::isnan(value) || value <= static_cast<double>(lo))
        return lo;
    if (value >= static_cast<double>(hi))
        return hi;
    return static_cast<std::int64_t>(value);
}

} // namespace

double FFTEditorGeometry::y(double c) const
{
    const double bottom = valueWindow.first, top = valueWindow.second;
    const double r = std::max(top - bottom, smallestNormal);
    // Bin b spans b to b + 1, centred on its own frequency: at 48000 Hz and size 1024, bin 10 runs
    // from 445.3 to 492.2 Hz.
    const double h = fftSize >= 1 ? (c - 0.5) * sampleRate / static_cast<double>(fftSize) : 0.0;
    // The half-bin shift makes h zero or negative for c up to 0.5, where log2 has no finite value,
    // hence the floor.
    const double v = logFrequency ? 69 + 12 * std::log2(std::max(h, 0.000001) / referenceHz) : h;
    return height * (top - v) / r;
}

double FFTEditorGeometry::bin(double y) const
{
    const double bottom = valueWindow.first, top = valueWindow.second;
    const double r = std::max(top - bottom, smallestNormal);
    const double u = y / std::max(height, 1.0);
    const double v = top - u * r;
    const double h = logFrequency ? referenceHz * std::pow(2.0, (v - 69) / 12) : v;
    return sampleRate > 0 ? h * static_cast<double>(fftSize) / sampleRate + 0.5 : 0.5;
}

FFTCell FFTEditorGeometry::cell(double x, double yPoint, std::int64_t frameCount, std::int64_t binCount) const
{
    const std::int64_t n = std::max<std::int64_t>(visibleFrames.second - visibleFrames.first, 1);
    // With frames 100 to 300 across 800 points, x = 401 gives 200.25, so frame 200.
    const double frame
        = std::floor(x / std::max(width, 1.0) * static_cast<double>(n) + static_cast<double>(visibleFrames.first));
    const double b = std::floor(bin(yPoint));
    return {clampedIndex(frame, 0, std::max<std::int64_t>(frameCount - 1, 0)),
        clampedIndex(b, 0, std::max<std::int64_t>(binCount - 1, 0))};
}
