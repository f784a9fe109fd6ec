#pragma once

#include <algorithm>
#include <optional>

/// The geometry of the slim vertical scroll bar beside the spectrogram, over offset, visible and
/// total extents in one unit (offset 0 puts the thumb at the bottom), and what a drag or click makes of it.
struct FFTVerticalScrollLayout
{
    double trackLength = 1;
    double total = 0.001;
    double range = 0;
    double thumbLength = 24;
    double travel = 0;
    double position = 0;

    static constexpr double minimumThumb = 24;

    static FFTVerticalScrollLayout make(double height, double offset, double visible, double total)
    {
        FFTVerticalScrollLayout l;
        l.trackLength = std::max(height, 1.0);
        l.total = std::max(visible, total);
        if (!(l.total > 0.001))
            l.total = 0.001;
        l.range = std::max(l.total - visible, 0.0);
        const double share = visible / l.total;
        l.thumbLength = std::max(l.trackLength * std::min(share, 1.0), minimumThumb);
        l.travel = std::max(l.trackLength - l.thumbLength, 0.0);
        l.position = l.range > 0 ? std::clamp(offset / l.range, 0.0, 1.0) : 0.0;
        return l;
    }

    /// The thumb's upper end from the top of the bar.
    double thumbTop() const { return trackLength - thumbLength - travel * position; }
    double thumbOpacity() const { return range > 0 ? 0.65 : 0.3; }

    /// The offset of a drag that has moved `translation` points (downwards positive) since it began
    /// at `startOffset`; nothing when the bar cannot scroll.
    std::optional<double> dragged(double startOffset, double translation) const
    {
        if (range <= 0 || travel <= 0)
            return std::nullopt;
        return std::clamp(startOffset - translation / travel * range, 0.0, range);
    }

    /// Pages by one visible span towards a click at y; nothing on the thumb or without range.
    std::optional<double> clicked(double y, double offset, double visible) const
    {
        if (range <= 0)
            return std::nullopt;
        const double top = thumbTop();
        if (y < top)
            return std::min(offset + visible, range);
        if (y > top + thumbLength)
            return std::max(offset - visible, 0.0);
        return std::nullopt;
    }
};
