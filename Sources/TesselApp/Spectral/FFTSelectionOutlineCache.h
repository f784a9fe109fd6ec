#pragma once

#include "TesselApp/Spectral/FFTEditorSelection.h"
#include "TesselApp/Spectral/FFTSelectionOutline.h"

#include <optional>
#include <vector>

/// The outline loops of the selection around the visible frames, traced over a window three
/// visible widths wide so that scrolling and redrawing reuse them.
class FFTSelectionOutlineCache
{
public:
    /// The window for a visible half-open frame range lo..<hi, aligned to multiples of its width.
    static FFTClosedRange window(std::int64_t lo, std::int64_t hi);
    const std::vector<FFTSelectionOutline::Loop> &loops(
        const FFTEditorSelection &selection, std::int64_t lo, std::int64_t hi);
    int traceCount() const { return m_traces; }
    const std::optional<FFTClosedRange> &cachedWindow() const { return m_window; }

private:
    FFTEditorSelection m_selection;
    std::optional<FFTClosedRange> m_window;
    std::vector<FFTSelectionOutline::Loop> m_loops;
    int m_traces = 0;
};
