/*
 * Chooses the window to show during a pan and reports finished pans through the callback, starting
 * each from the pending zoom if there is one.
 */
#include "TesselApp/Timeline/StripValueWindowPanScope.h"

StripValueWindowPanScope::StripValueWindowPanScope(LiveValueZoom &zoom, std::function<void(const Window &)> onCommit)
    : m_zoom(&zoom)
    , m_onCommit(std::move(onCommit))
{ }

StripValueWindowPanScope::Window StripValueWindowPanScope::shownWindow() const
{
    if (m_pan.live)
        return *m_pan.live;
    if (m_zoom && m_zoom->window())
        return *m_zoom->window();
    return m_committed.value_or(Window{0, 1});
}

void StripValueWindowPanScope::onPan(double offset, std::int64_t press)
{
    std::optional<Window> zoomed;
    if (m_zoom) {
        // The window is read before settle, so the pan's base does not depend on what settling
        // does to the zoom or on m_committed being updated yet.
        zoomed = m_zoom->window();
        m_zoom->settle();
    }
    const Window base = zoomed.value_or(m_committed.value_or(Window{0, 1}));
    if (const std::optional<Window> previous = m_pan.pan(offset, press, base); previous && m_onCommit)
        m_onCommit(*previous);
}

void StripValueWindowPanScope::onPanEnded()
{
    const std::optional<Window> live = m_pan.end();
    if (live && m_onCommit)
        m_onCommit(*live);
}
