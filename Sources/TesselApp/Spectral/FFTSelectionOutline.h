#pragma once

#include "TesselApp/Spectral/FFTCellRange.h"

#include <cstdint>
#include <optional>
#include <vector>

class FFTEditorSelection;

/// Traces the boundary of a selection into closed loops of cell corners for the outline and the
/// marching ants. Corner (f, b) is the low-frame, low-bin corner of cell (f, b).
namespace FFTSelectionOutline {

struct Point
{
    std::int64_t frame = 0;
    std::int64_t bin = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

/// Consecutive points differ in one coordinate; the last point equals the first.
using Loop = std::vector<Point>;

/// With a window, only the part inside it is outlined, closed along the window's edges.
std::vector<Loop> loops(const FFTEditorSelection &selection, std::optional<FFTClosedRange> frames = std::nullopt);
/// The tracer over a normalised column map.
std::vector<Loop> loops(const FFTColumnMap &map);
/// Only the corners of a closed loop.
Loop simplified(const Loop &loop);

} // namespace FFTSelectionOutline
