#pragma once

#include <algorithm>

/// The height rules of the auxiliary panel under the pool and inspector columns.
namespace AuxiliaryPanelBounds {

inline constexpr double startHeight = 220;
inline constexpr double lowest = 120;
/// What the column keeps above the panel: 64 for the rows' least share, 8 for the handle.
inline constexpr double columnReserve = 64 + 8;
/// The upper bound while the column has not been measured.
inline constexpr double unmeasuredHighest = 520;

/// The column height less the reserve, never below the lowest; 520 while unmeasured (0 or less).
constexpr double highest(double columnHeight)
{
    return columnHeight > 0 ? std::max(columnHeight - columnReserve, lowest) : unmeasuredHighest;
}

/// A height raised to the lower bound, then lowered to the upper one.
constexpr double clamped(double height, double lower, double upper)
{
    return std::min(std::max(height, lower), upper);
}

/// The height the panel shows for the stored one; the stored height itself is not changed.
constexpr double shown(double storedHeight, double columnHeight)
{
    return clamped(storedHeight, lowest, highest(columnHeight));
}

/// A handle drag: the height at its start less the downward translation, within the range.
constexpr double dragged(double startHeight, double translation, double lower, double upper)
{
    return clamped(startHeight - translation, lower, upper);
}

} // namespace AuxiliaryPanelBounds
