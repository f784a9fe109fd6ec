/*
 * Runs the timeline's time zoom and scroll, its playhead and play runs, the ruler drag and the
 * pending strip removal, reporting changes by signals. Changes of the time axis end in
 * writeTimeAxisBack, which stores zoom and scroll in the document's view state and then emits.
 * Pointer positions become times through baseGeometry and timeUnder; cursorX goes the other way.
 * Runs are started and stopped through the playback target, while the model remembers where a run
 * began, so that a stop can return there even after pauses.
 */
#include "TesselApp/Timeline/TimelinePaneModel.h"

#include "TesselApp/Timeline/StripAssembly.h"

#include "TesselApp/Canvas/AnnotationBarHeight.h"
#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/TimelinePlaybackTarget.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Infinities land on a limit, but std::clamp lets a NaN through, so code that can meet one tests
// for it before or after.
double clampedZoom(double value)
{
    return std::clamp(value, TimelinePaneModel::minimumZoom, TimelinePaneModel::maximumZoom);
}

// At 40 points per second, scrolled to 10 s and without a time shift, x = 200 gives 10 + 200 / 40
// = 15 s. The floor keeps a zero zoom from dividing by zero.
double timeUnder(const ContainerGeometry &g, double x)
{
    return g.scrollSeconds - g.timeShift + x / std::max(g.pixelsPerSecond, std::numeric_limits<double>::min());
}

} // namespace

// A stored 0 is finite and is raised to 1, whereas NaN or infinity gives the default of 40.
double TimelinePaneModel::seededZoom(double stored)
{
    return std::isfinite(stored) ? clampedZoom(stored) : 40;
}

double TimelinePaneModel::seededScroll(double stored)
{
    return std::isfinite(stored) && stored >= 0 ? stored : 0;
}

// m_valueWindows is built on a reference to m_liveZooms, so m_liveZooms must stay declared before
// it in the class.
TimelinePaneModel::TimelinePaneModel(
    TesselDocument &document, TimelinePlaybackTarget &playback, TesselPreferences *prefs, QObject *parent)
    : QObject(parent)
    , m_document(document)
    , m_playback(playback)
    , m_prefs(prefs)
    , m_valueWindows(document, m_liveZooms)
{
    const DocumentViewState &view = document.viewState();
    // Set directly rather than through the setters, so that seeding neither writes back nor emits.
    m_pixelsPerSecond = seededZoom(view.pixelsPerSecond);
    m_scrollSeconds = seededScroll(view.scrollSeconds);
    m_showStripControls = view.showStripControls;
    m_showPlaybackPanel = view.showPlaybackPanel;
    m_liveZooms.onWindowChanged = [this](const QString &stripID) { emit valueWindowChanged(stripID); };
}

// Time axis.

void TimelinePaneModel::setPixelsPerSecond(double value)
{
    // Nothing is clamped here: zoomIn and zoomOut clamp before they call.
    if (!std::isfinite(value) || value == m_pixelsPerSecond)
        return;
    m_pixelsPerSecond = value;
    writeTimeAxisBack();
}

void TimelinePaneModel::setScrollSeconds(double value)
{
    if (!std::isfinite(value) || value == m_scrollSeconds)
        return;
    m_scrollSeconds = value;
    writeTimeAxisBack();
}

void TimelinePaneModel::writeTimeAxisBack()
{
    // Both fields are stored before the signal, so a slot that reads the view state finds the new
    // pair.
    DocumentViewState &view = m_document.viewState();
    view.pixelsPerSecond = m_pixelsPerSecond;
    view.scrollSeconds = m_scrollSeconds;
    emit timeAxisChanged();
}

void TimelinePaneModel::zoomIn()
{
    setPixelsPerSecond(clampedZoom(m_pixelsPerSecond * 1.5));
}

void TimelinePaneModel::zoomOut()
{
    // Undoes one zoomIn step, 60 back to 40, unless a limit cut that step short.
    setPixelsPerSecond(clampedZoom(m_pixelsPerSecond * 2 / 3));
}

void TimelinePaneModel::scrollHorizontally(double summedDelta)
{
    // The furthest scroll puts the content's end at the right edge; content shorter than the view
    // gives 0.
    const double limit = std::max(0.0, m_document.canvas().contentExtentSeconds() - visibleSeconds());
    // At 40 points per second a delta of 80 moves 2 s earlier. The limit is applied last, so a
    // scroll that lay beyond the content is pulled back to it at the next turn.
    const double next = std::max(0.0, m_scrollSeconds - summedDelta / safeZoom());
    setScrollSeconds(std::min(limit, next));
}

void TimelinePaneModel::pinch(double magnification, double x)
{
    const double cw = controlsWidth();
    // Must be read before the zoom changes, as it is the time to hold in place.
    const double t0 = timeUnder(baseGeometry(), x - cw);
    const double zoom = clampedZoom((1 + magnification) * m_pixelsPerSecond);
    if (!std::isfinite(zoom))
        return;
    // With t0 = 15 s lying 200 points into the content and the zoom going from 40 to 80, the
    // scroll becomes 15 - 200 / 80 = 12.5 s.
    const double scroll = std::max(0.0, t0 - (x - cw) / std::max(zoom, zoomDivisorFloor));
    m_pixelsPerSecond = zoom;
    m_scrollSeconds = std::isfinite(scroll) ? scroll : m_scrollSeconds;
    writeTimeAxisBack();
}

void TimelinePaneModel::pinchValueWindow(double factorProduct, double y)
{
    if (!(factorProduct > 0) || !std::isfinite(factorProduct))
        return;
    // The factor is inverted because a spread of 2 has to halve the window's span to magnify the
    // strip. Live heights are used so that the strip found is the one drawn under the pointer
    // during a resize.
    m_valueWindows.zoomUnderY(y, rulerHeight, stripsAreaHeight(), m_stripsScrollOffsetY, 1 / factorProduct,
        [this](const Strip &strip) { return shownStripHeight(strip); });
}

// Panels.

void TimelinePaneModel::setShowStripControls(bool value)
{
    if (value == m_showStripControls)
        return;
    m_showStripControls = value;
    m_document.viewState().showStripControls = value;
    emit panelsChanged();
}

void TimelinePaneModel::setShowPlaybackPanel(bool value)
{
    if (value == m_showPlaybackPanel)
        return;
    m_showPlaybackPanel = value;
    m_document.viewState().showPlaybackPanel = value;
    emit panelsChanged();
}

void TimelinePaneModel::reportControlsWidth(double width)
{
    // The negated comparison refuses NaN as well as 0. A width is also taken while the controls
    // are collapsed, for when they open again.
    if (!(width > 0) || width == m_stripControlsWidth)
        return;
    m_stripControlsWidth = width;
    emit panelsChanged();
}

void TimelinePaneModel::reportPlaybackPanelWidth(double width)
{
    if (!(width > 0) || width == m_playbackPanelWidth)
        return;
    m_playbackPanelWidth = width;
    emit panelsChanged();
}

// Layout.

void TimelinePaneModel::setOfferedSize(QSizeF size)
{
    m_size = size;
}

double TimelinePaneModel::controlsWidth() const
{
    return m_showStripControls ? m_stripControlsWidth : collapsedControlsWidth;
}

double TimelinePaneModel::contentWidth() const
{
    // Before the first layout m_size is QSizeF's invalid -1 by -1; the floor of 1 keeps
    // visibleSeconds above zero.
    return std::max(m_size.width() - controlsWidth(), 1.0);
}

double TimelinePaneModel::safeZoom() const
{
    return std::max(m_pixelsPerSecond, zoomDivisorFloor);
}

double TimelinePaneModel::visibleSeconds() const
{
    return contentWidth() / safeZoom();
}

double TimelinePaneModel::stripsAreaHeight() const
{
    // The other rows take 22 + 22 + 52 = 96, so a pane 600 high leaves 504.
    return std::max(m_size.height() - rulerHeight - scrollBarRowHeight - transportBarHeight, 0.0);
}

double TimelinePaneModel::totalSeconds() const
{
    // A scroll beyond the content (a saved one, or a zoom out) widens the range, so that the
    // thumb sits where the view is and a drag brings it back.
    return std::max({visibleSeconds(), m_document.canvas().contentExtentSeconds(), m_scrollSeconds + visibleSeconds()});
}

ContainerGeometry TimelinePaneModel::baseGeometry() const
{
    ContainerGeometry g;
    g.pixelsPerSecond = m_pixelsPerSecond;
    g.scrollSeconds = m_scrollSeconds;
    g.size = QSizeF(contentWidth(), stripHeight);
    g.valueWindow = {StripValueWindows::dbWindow.first, StripValueWindows::dbWindow.second};
    return g;
}

std::optional<double> TimelinePaneModel::cursorX(double seconds) const
{
    const ContainerGeometry g = baseGeometry();
    const double x = (seconds + g.timeShift - g.scrollSeconds) * g.effectivePixelsPerSecond();
    // Both edges count as inside, and the negated test turns a NaN into none.
    if (!(x >= 0 && x <= contentWidth()))
        return std::nullopt;
    return x;
}

// Playback.

double TimelinePaneModel::cursorSeconds() const
{
    return m_playback.isPlaying() ? m_playback.interpolatedCurrentTime() : m_playheadSeconds;
}

void TimelinePaneModel::placePlayhead(double seconds)
{
    // While a run plays, cursorSeconds goes on reporting the clock, not this value.
    m_playheadSeconds = seconds;
    // Forgetting the pause makes the next start a new run with its own start to return to.
    m_pausedRunStart.reset();
    m_playback.setVideoPreviewTime(seconds);
    emit playheadChanged();
}

void TimelinePaneModel::startPlaybackFromCursor()
{
    if (m_playback.isPlaying())
        return;
    // Resuming keeps the first start: play from 5, pause at 8, resume and stop, and the cursor
    // returns to 5, not 8.
    if (!m_pausedRunStart)
        m_runStartSeconds = m_playheadSeconds;
    m_pausedRunStart.reset();
    m_playback.startPlayback(m_playheadSeconds);
    emit playheadChanged();
}

void TimelinePaneModel::applyStopCursorBehavior(double startTime)
{
    // A resume has cleared the pause, so the remembered start applies; startTime counts only if a
    // pause is still on record.
    const double start = m_pausedRunStart ? startTime : m_runStartSeconds;
    const bool returns
        = !m_prefs || m_prefs->playbackCursorBehavior() == TesselPreferences::PlaybackCursorBehavior::returnToStart;
    placePlayhead(returns ? start : m_playback.currentTime());
}

void TimelinePaneModel::pausePlayback()
{
    if (!m_playback.isPlaying())
        return;
    m_playback.stopPlayback();
    m_playheadSeconds = m_playback.currentTime();
    // startPlaybackFromCursor and applyStopCursorBehavior test only whether this is set, not its
    // value.
    m_pausedRunStart = m_playheadSeconds;
    m_playback.setVideoPreviewTime(m_playheadSeconds);
    emit playheadChanged();
}

void TimelinePaneModel::jumpToStart()
{
    // The stop behaviour is skipped because the playhead goes to 0 whatever the preference says.
    if (m_playback.isPlaying())
        m_playback.stopPlayback();
    placePlayhead(0);
    setScrollSeconds(0);
}

void TimelinePaneModel::togglePlayback()
{
    if (m_playback.isPlaying()) {
        // Read before the stop, so that the value is the ending run's.
        const double startTime = m_playback.playbackStartTime();
        m_playback.stopPlayback();
        applyStopCursorBehavior(startTime);
        return;
    }
    startPlaybackFromCursor();
}

void TimelinePaneModel::autoScrollForPlayback(double playhead, double visible)
{
    if (!(visible > 0) || !std::isfinite(playhead))
        return;
    // The right edge is exclusive: a playhead exactly there already turns the page.
    if (m_scrollSeconds <= playhead && playhead < m_scrollSeconds + visible)
        return;
    // With 10 s visible, a playhead at 27.5 scrolls to floor(2.75) * 10 = 20.
    setScrollSeconds(std::max(0.0, std::floor(playhead / visible) * visible));
}

bool TimelinePaneModel::tapDuringPlayback(double latencySeconds)
{
    // The latency moves the event back to the key press; a negative one counts as 0.
    const double time = std::max(0.0, m_playback.currentTime() - std::max(0.0, latencySeconds));
    const StripLayer *active = m_document.strips().activeLayer();
    const double h = annotationBarHeight(active ? active->containerType : QString(), m_document.canvas().events());
    // A bar height of 15 at 40 points per second gives 16 * 5 / 40 = 2 s.
    const double duration = (h + 1) * 5 / std::max(m_pixelsPerSecond, 1.0);
    return m_playback.tapEventDuringPlayback(time, duration);
}

QChar TimelinePaneModel::jumpToStartKey() const
{
    const QString key = m_prefs ? m_prefs->jumpToStartShortcutKey() : QString();
    return key.isEmpty() ? QChar(u'w') : key.front();
}

// Ruler drag.

void TimelinePaneModel::rulerDragChanged(QPointF start, QPointF location)
{
    const double lastY = m_rulerDragLast ? m_rulerDragLast->y() : start.y();
    const ContainerGeometry g = baseGeometry();
    // Only vertical travel beyond 3 starts the zoom, and it then lasts until the drag ends. The
    // anchor is fixed once, so rounding or clamping in later steps cannot make it drift.
    if (!m_rulerIsZooming && std::fabs(location.y() - start.y()) > 3) {
        m_rulerIsZooming = true;
        m_rulerZoomAnchor = Anchor{start.x(), timeUnder(g, start.x())};
    }
    if (m_rulerIsZooming) {
        // Measured from the previous location, so crossing the threshold causes no jump: from y
        // 100 through 102 to 104, the first zoom step is 2, a factor of about 1.04.
        const double dy = location.y() - lastY;
        double zoom = m_pixelsPerSecond;
        if (dy != 0)
            zoom = clampedZoom(m_pixelsPerSecond * std::exp(0.02 * dy));
        double scroll = m_scrollSeconds;
        if (m_rulerZoomAnchor)
            scroll = std::max(0.0, m_rulerZoomAnchor->time - m_rulerZoomAnchor->x / std::max(zoom, zoomDivisorFloor));
        if (std::isfinite(zoom) && std::isfinite(scroll) && (zoom != m_pixelsPerSecond || scroll != m_scrollSeconds)) {
            m_pixelsPerSecond = zoom;
            m_scrollSeconds = scroll;
            writeTimeAxisBack();
        }
    }
    m_rulerDragLast = location;
}

void TimelinePaneModel::rulerDragEnded(QPointF location)
{
    // A drag that never became a zoom acts as a click at the release point, even after sideways
    // travel.
    if (!m_rulerIsZooming) {
        const double t = timeUnder(baseGeometry(), location.x());
        if (t >= 0 && std::isfinite(t))
            placePlayhead(t);
        ++m_focusRequestToken;
        emit focusRequested();
    }
    m_rulerDragLast.reset();
    m_rulerIsZooming = false;
    m_rulerZoomAnchor.reset();
}

// Strip heights.

void TimelinePaneModel::setLiveStripHeight(const QString &stripID, std::optional<double> height)
{
    if (height)
        m_liveStripHeights.insert(stripID, *height);
    else
        m_liveStripHeights.remove(stripID);
    emit stripHeightsChanged();
}

double TimelinePaneModel::shownStripHeight(const Strip &strip) const
{
    return m_liveStripHeights.value(strip.id, strip.height);
}

// Removal.

void TimelinePaneModel::requestStripRemoval(const QString &stripID)
{
    m_stripPendingRemoval = stripID;
    emit pendingRemovalChanged();
}

// The fallback serves both when nothing is pending and when the strip has gone since the request.
QString TimelinePaneModel::pendingRemovalName() const
{
    // As its header names it: an unnamed strip by its place ("strip 3").
    if (m_stripPendingRemoval)
        if (const Strip *strip = m_document.strips().strip(*m_stripPendingRemoval))
            return StripAssembly::title(*strip, m_document.strips().strips());
    return QStringLiteral("this strip");
}

QString TimelinePaneModel::removalTitle() const
{
    return QStringLiteral("Remove \"") + pendingRemovalName() + QStringLiteral("\"?");
}

QString TimelinePaneModel::removalMessage()
{
    return QStringLiteral("This removes every layer in the strip. The objects loaded into them stay in the document.");
}

void TimelinePaneModel::confirmRemoval()
{
    // The request is cleared before the strip is removed, so a second confirm does nothing.
    if (const std::optional<QString> id = std::exchange(m_stripPendingRemoval, std::nullopt)) {
        m_document.strips().removeStrip(*id);
        emit pendingRemovalChanged();
    }
}

void TimelinePaneModel::cancelRemoval()
{
    if (m_stripPendingRemoval) {
        m_stripPendingRemoval.reset();
        emit pendingRemovalChanged();
    }
}

void TimelinePaneModel::setStripSettingsStripID(const std::optional<QString> &stripID)
{
    if (m_stripSettingsStripID == stripID)
        return;
    m_stripSettingsStripID = stripID;
    emit stripStateChanged();
}

// Writes through the reference from draggingStripID() bypass this signal; notifyStripStateChanged
// can send it.
void TimelinePaneModel::setDraggingStripID(const std::optional<QString> &stripID)
{
    if (m_draggingStripID == stripID)
        return;
    m_draggingStripID = stripID;
    emit stripStateChanged();
}
