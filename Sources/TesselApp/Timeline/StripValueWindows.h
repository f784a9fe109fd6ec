#pragma once

#include "TesselApp/Strips/Strip.h"

#include <optional>

class LiveValueZoomStore;
class TesselDocument;

/// A strip's value window as the timeline shows it: the live zoom's window, else the committed one
/// in the strip, else the default of its active layer's container type. Zooms go through the
/// strip's live zoom, which commits them to the document once they settle.
class StripValueWindows
{
public:
    using Window = Strip::ValueRange;
    /// The window of the pane's base geometry, and the last fallback.
    static constexpr Window dbWindow{-60, 6};
    /// The value-zoom buttons' factors.
    static constexpr double zoomInFactor = 1 / 1.4;
    static constexpr double zoomOutFactor = 1.4;

    StripValueWindows(TesselDocument &document, LiveValueZoomStore &liveZooms);

    /// A window both finite and not inverted; anything else breaks every geometry.
    static bool isUsable(const Window &window);
    /// The strip's stored window when it is usable.
    static std::optional<Window> committedWindow(const Strip &strip);

    Window currentValueWindow(const Strip &strip) const;
    Window defaultValueWindow(const Strip &strip) const;
    /// Larger values further down: a panning strip whose flip is not switched off.
    bool isFlipped(const Strip &strip) const;

    /// Scales the current window by `factor` (never narrower than 1) about `anchorValue`, or,
    /// without one, keeping the edge at the strip's top; shown live and committed when it settles.
    void zoom(const Strip &strip, double factor, std::optional<double> anchorValue);
    /// The zoom about the value under a pointer at `y` (pane coordinates, the ruler row on top),
    /// over the strips scrolled by `scrollOffsetY`; heights come from `heightOf`.
    void zoomUnderY(double y, double rulerHeight, double stripsAreaHeight, double scrollOffsetY, double factor,
        const std::function<double(const Strip &)> &heightOf);
    /// Fits the strip's window to its events at once; the notice when there is nothing to fit.
    void birdsEye(const Strip &strip);

private:
    TesselDocument &m_document;
    LiveValueZoomStore &m_liveZooms;
};
