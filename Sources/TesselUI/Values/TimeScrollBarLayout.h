#pragma once

#include <algorithm>
#include <optional>

/// Where a time scroll bar's thumb sits and how far it can move, for a track of width w.
struct TimeScrollBarLayout
{
    static constexpr double minimumThumbWidth = 24;
    static constexpr double minimumRowHeight = 14;

    double trackWidth = 1; ///< W
    double contentSeconds = 0; ///< T
    double scrollRange = 0; ///< M, the largest offset
    double visibleRatio = 1; ///< R
    double thumbWidth = 0;
    double travel = 0;
    double fraction = 0; ///< F

    static TimeScrollBarLayout make(double width, double offsetSeconds, double visibleSeconds, double totalSeconds)
    {
        TimeScrollBarLayout layout;
        layout.trackWidth = std::max(width, 1.0);
        layout.contentSeconds = std::max({totalSeconds, visibleSeconds, 0.001});
        layout.scrollRange = layout.contentSeconds - visibleSeconds;
        layout.visibleRatio = visibleSeconds / layout.contentSeconds;
        layout.thumbWidth = std::max(layout.trackWidth * std::min(1.0, layout.visibleRatio), minimumThumbWidth);
        layout.travel = std::max(layout.trackWidth - layout.thumbWidth, 0.0);
        layout.fraction = layout.scrollRange <= 0 ? 0 : std::clamp(offsetSeconds / layout.scrollRange, 0.0, 1.0);
        return layout;
    }

    static double rowHeight(double thickness) { return std::max(thickness, minimumRowHeight); }

    bool scrollable() const { return scrollRange > 0; }
    double thumbLeft() const { return fraction * travel; }
    double thumbOpacity() const { return scrollable() ? 0.65 : 0.3; }

    /// The offset a thumb drag of `translation` points gives from `startOffset`; none when it cannot move.
    std::optional<double> draggedOffset(double startOffset, double translation) const
    {
        if (scrollRange <= 0 || travel <= 0)
            return std::nullopt;
        return std::clamp(startOffset + translation / travel * scrollRange, 0.0, scrollRange);
    }

    /// One page back or forward for a click at x beside the thumb; none on the thumb or without range.
    std::optional<double> pagedOffset(double x, double offsetSeconds, double visibleSeconds) const
    {
        if (scrollRange <= 0)
            return std::nullopt;
        if (x < thumbLeft())
            return std::max(offsetSeconds - visibleSeconds, 0.0);
        if (x > thumbLeft() + thumbWidth)
            return std::min(offsetSeconds + visibleSeconds, scrollRange);
        return std::nullopt;
    }
};
