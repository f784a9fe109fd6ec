#pragma once

#include "TesselApp/Timeline/LiveValueZoom.h"

#include <Values/ValueWindowPan.h>

#include <QtCore/QPointer>

#include <functional>
#include <optional>

/// One strip's value-window pan beside its live zoom: the window to show, the pan's steps and its
/// end, each committing through `onCommit` (one window per pan gesture, at its end or at the
/// next press). A pan that starts while a zoom waits commits the zoom first.
class StripValueWindowPanScope
{
public:
    using Window = ValueWindowPan::Window;

    StripValueWindowPanScope(LiveValueZoom &zoom, std::function<void(const Window &)> onCommit);

    /// The strip's committed window as the caller reads it now.
    void setCommitted(const Window &committed) { m_committed = committed; }
    /// The pan's live window, else the live zoom's, else the committed one.
    Window shownWindow() const;
    /// The pan's value offset since its press began; `press` tells a new press from this one.
    void onPan(double offset, std::int64_t press);
    void onPanEnded();
    const ValueWindowPan &pan() const { return m_pan; }

private:
    QPointer<LiveValueZoom> m_zoom;
    std::function<void(const Window &)> m_onCommit;
    std::optional<Window> m_committed;
    ValueWindowPan m_pan;
};
