#pragma once

#include <QtGui/QColor>

#include <algorithm>

/// A closed range of points.
struct TesselClosedRange
{
    double lower = 0;
    double upper = 0;

    constexpr double clamped(double value) const { return value <= lower ? lower : (value > upper ? upper : value); }
};

// The sizes of the timeline's strips, shared by the kit's strip widgets and the timeline pane.
inline constexpr double tesselDefaultStripHeight = 264;
inline constexpr TesselClosedRange tesselStripHeightRange{60, 600};
/// The header column's default width.
inline constexpr double tesselStripControlsWidth = 168;
/// The width left for the header while it is hidden.
inline constexpr double tesselCollapsedGutter = 22;
inline constexpr double tesselHeaderRowHeight = 22;
inline constexpr double tesselStripToolbarRowHeight = 24;
inline constexpr double tesselTransportBarHeight = 52;
inline constexpr double tesselScrollBarRowHeight = 22;
/// The width of a strip's playback panel.
inline constexpr double tesselStripPlaybackPanelWidth = 104;
/// The band at a strip's bottom edge that resizes it.
inline constexpr double tesselStripResizeHandleHeight = 6;

/// The grey of the timeline's 1-point rules.
inline QColor tesselDividerColour()
{
    static const QColor colour = QColor::fromRgb(65, 65, 65);
    return colour;
}

namespace TesselIconWeight {
/// A filled toggle icon in the strip toolbar is drawn at this opacity.
inline constexpr double filledToggleOpacity = 0.7;
} // namespace TesselIconWeight

/// The width a strip header needs, reported upward and combined by maximum over every strip.
namespace ControlsMinWidthKey {
inline constexpr double defaultValue = 0;
inline double reduce(double accumulated, double next)
{
    return std::max(accumulated, next);
}
} // namespace ControlsMinWidthKey

/// Kept beside `ControlsMinWidthKey`; no strip widget reports into it.
namespace RightPanelMinWidthKey {
inline constexpr double defaultValue = 0;
inline double reduce(double accumulated, double next)
{
    return std::max(accumulated, next);
}
} // namespace RightPanelMinWidthKey
