/*
 * Keeps the last traced loops until the selection changes or the view, plus one frame each side,
 * leaves their window.
 */
#include "TesselApp/Spectral/FFTSelectionOutlineCache.h"

#include <algorithm>

FFTClosedRange FFTSelectionOutlineCache::window(std::int64_t lo, std::int64_t hi)
{
    // For 250..<350 the width is 100, the aligned start 200 and the window 100..400; a start of
    // -50 aligns to -100.
    const std::int64_t c = std::max<std::int64_t>(hi - lo, 1);
    // Floor division, also below 0.
    const std::int64_t q = lo >= 0 ? lo / c : -((-lo + c - 1) / c);
    const std::int64_t a = c * q;
    return {a - c, a + 2 * c};
}

const std::vector<FFTSelectionOutline::Loop> &FFTSelectionOutlineCache::loops(
    const FFTEditorSelection &selection, std::int64_t lo, std::int64_t hi)
{
    if (m_window && selection == m_selection && m_window->contains(lo - 1) && m_window->contains(hi + 1))
        return m_loops;
    m_selection = selection;
    m_window = window(lo, hi);
    m_loops = FFTSelectionOutline::loops(selection, m_window);
    ++m_traces;
    return m_loops;
}
