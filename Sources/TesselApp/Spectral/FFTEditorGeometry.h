#pragma once

#include "TesselApp/Spectral/FFTCellRange.h"

#include <cstdint>
#include <utility>

/// The canvas of the spectral editor for one layout: its size, the frames across its width and the
/// vertical value window (Hz on a linear scale, pitch numbers on a logarithmic one). Converts between
/// view coordinates (y down from the top), continuous bin coordinates and grid cells.
struct FFTEditorGeometry
{
    double width = 0;
    double height = 0;
    /// Half-open.
    std::pair<std::int64_t, std::int64_t> visibleFrames{0, 1};
    std::pair<std::int64_t, std::int64_t> visibleBins{0, 1};
    bool logFrequency = false;
    double sampleRate = 48000;
    std::int64_t fftSize = 1024;
    /// Bottom and top of the canvas.
    std::pair<double, double> valueWindow{0, 1};
    double referenceHz = 440;

    double y(double bin) const;
    double bin(double y) const;
    /// The grid cell under a view point, always inside the grid.
    FFTCell cell(double x, double y, std::int64_t frameCount, std::int64_t binCount) const;

    friend bool operator==(const FFTEditorGeometry &, const FFTEditorGeometry &) = default;
};
