#pragma once

#include "TesselApp/Timeline/GuideXTracker.h"
#include "TesselApp/Timeline/InactiveStripGesture.h"
#include "TesselApp/Timeline/LiveValueZoom.h"
#include "TesselApp/Timeline/StripValueWindows.h"

#include <Values/ContainerGeometry.h>

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>

#include <optional>

class TesselDocument;
class TesselPreferences;
class TimelinePlaybackTarget;
struct Strip;

/// The timeline pane without its widgets: time zoom and scroll, the panel flags, the playhead and
/// the runs of playback, the ruler drag, the strips' value windows and the pending strip removal.
/// Zoom, scroll and the panel flags are seeded from the document's view state and written back on
/// every change (never the seed itself); those fields publish nothing and mark nothing edited.
class TimelinePaneModel : public QObject
{
    Q_OBJECT

public:
    static constexpr double rulerHeight = 22;
    static constexpr double stripHeight = 264;
    static constexpr double scrollBarRowHeight = 22;
    static constexpr double transportBarHeight = 52;
    static constexpr double collapsedControlsWidth = 22;
    static constexpr double minimumZoom = 1;
    static constexpr double maximumZoom = 100000;
    static constexpr double zoomDivisorFloor = 0.001;
    /// The zoom and scroll a session record can be trusted with.
    static double seededZoom(double stored);
    static double seededScroll(double stored);

    /// `prefs` may be none (tests): the cursor returns to the run's start and the jump key is "w".
    TimelinePaneModel(TesselDocument &document, TimelinePlaybackTarget &playback, TesselPreferences *prefs,
        QObject *parent = nullptr);

    TesselDocument &document() const { return m_document; }
    TimelinePlaybackTarget &playback() const { return m_playback; }
    GuideXTracker &guideXTracker() { return m_guides; }
    LiveValueZoomStore &liveZooms() { return m_liveZooms; }
    StripValueWindows &valueWindows() { return m_valueWindows; }

    // Time axis.
    double pixelsPerSecond() const { return m_pixelsPerSecond; }
    double scrollSeconds() const { return m_scrollSeconds; }
    void setPixelsPerSecond(double value);
    void setScrollSeconds(double value);
    void zoomIn();
    void zoomOut();
    /// The zoom-out button is disabled at 2 points per second and below.
    bool canZoomOut() const { return m_pixelsPerSecond > 2; }
    /// The summed wheel delta of one turn: positive moves toward earlier time, within the content.
    void scrollHorizontally(double summedDelta);
    /// A pinch without Alt at pane x: the time under the pointer stays there unless the scroll
    /// would go below 0.
    void pinch(double magnification, double x);
    /// An Alt-pinch's merged factors at pane y: zooms the value window of the strip under it.
    void pinchValueWindow(double factorProduct, double y);

    // Panels.
    bool showStripControls() const { return m_showStripControls; }
    bool showPlaybackPanel() const { return m_showPlaybackPanel; }
    void setShowStripControls(bool value);
    void setShowPlaybackPanel(bool value);
    void toggleStripControls() { setShowStripControls(!m_showStripControls); }
    double stripControlsWidth() const { return m_stripControlsWidth; }
    double playbackPanelWidth() const { return m_playbackPanelWidth; }
    /// The widest need the strips report; 0 changes nothing, a different width above 0 is taken.
    void reportControlsWidth(double width);
    void reportPlaybackPanelWidth(double width);

    // What the last layout offered.
    void setOfferedSize(QSizeF size);
    QSizeF offeredSize() const { return m_size; }
    /// CW: the controls column, expanded or collapsed.
    double controlsWidth() const;
    double contentWidth() const;
    double safeZoom() const;
    double visibleSeconds() const;
    double stripsAreaHeight() const;
    double totalSeconds() const;
    /// The one geometry of the ruler, the strips' start, the cursor, the guides and the pinch.
    ContainerGeometry baseGeometry() const;
    /// The cursor's x in the content area for a time, or none when it lies outside.
    std::optional<double> cursorX(double seconds) const;

    // Playback.
    double playheadSeconds() const { return m_playheadSeconds; }
    double runStartSeconds() const { return m_runStartSeconds; }
    const std::optional<double> &pausedRunStart() const { return m_pausedRunStart; }
    /// The time the cursor shows: the clock while playing, else the playhead.
    double cursorSeconds() const;
    void startPlaybackFromCursor();
    void applyStopCursorBehavior(double startTime);
    void pausePlayback();
    void jumpToStart();
    void togglePlayback();
    /// Pages the view by whole visible spans counted from 0 when the playhead leaves it.
    void autoScrollForPlayback(double playhead, double visibleSeconds);
    /// Return while playing: an event (bar height + 1) × 5 points long at the moment the key went
    /// down; false when the document made none (the caller beeps).
    bool tapDuringPlayback(double latencySeconds);
    /// The jump-to-start key: the preference's first character, or "w".
    QChar jumpToStartKey() const;

    // The ruler drag, in the ruler's coordinates.
    void rulerDragChanged(QPointF start, QPointF location);
    void rulerDragEnded(QPointF location);
    bool rulerIsZooming() const { return m_rulerIsZooming; }
    int focusRequestToken() const { return m_focusRequestToken; }

    // Value windows.
    double stripsScrollOffsetY() const { return m_stripsScrollOffsetY; }
    void setStripsScrollOffsetY(double value) { m_stripsScrollOffsetY = value; }
    void setLiveStripHeight(const QString &stripID, std::optional<double> height);
    double shownStripHeight(const Strip &strip) const;
    StripValueWindows::Window currentValueWindow(const Strip &strip) const
    {
        return m_valueWindows.currentValueWindow(strip);
    }

    // The strips' own pane state.
    /// The strip whose settings popover is open.
    const std::optional<QString> &stripSettingsStripID() const { return m_stripSettingsStripID; }
    void setStripSettingsStripID(const std::optional<QString> &stripID);
    /// The strip being dragged to a new place; the reorder delegates write it directly.
    std::optional<QString> &draggingStripID() { return m_draggingStripID; }
    void setDraggingStripID(const std::optional<QString> &stripID);
    /// The text of the options popover's new-key field.
    QString stripOptionsDraftKey;
    /// The drag over a strip that is not the active one, shared by every strip's catcher.
    InactiveStripPaneState &inactiveStrip() { return m_inactiveStrip; }
    /// Tells the strips that the shared drag state changed.
    void notifyStripStateChanged() { emit stripStateChanged(); }

    // Strip removal.
    const std::optional<QString> &stripPendingRemoval() const { return m_stripPendingRemoval; }
    void requestStripRemoval(const QString &stripID);
    QString pendingRemovalName() const;
    QString removalTitle() const;
    static QString removalMessage();
    void confirmRemoval();
    void cancelRemoval();

signals:
    void timeAxisChanged();
    void panelsChanged();
    void playheadChanged();
    void focusRequested();
    void pendingRemovalChanged();
    void valueWindowChanged(const QString &stripID);
    void stripHeightsChanged();
    void stripStateChanged();

private:
    void writeTimeAxisBack();
    void placePlayhead(double seconds);

    TesselDocument &m_document;
    TimelinePlaybackTarget &m_playback;
    QPointer<TesselPreferences> m_prefs;
    GuideXTracker m_guides;
    LiveValueZoomStore m_liveZooms;
    StripValueWindows m_valueWindows;

    double m_pixelsPerSecond = 40;
    double m_scrollSeconds = 0;
    bool m_showStripControls = true;
    bool m_showPlaybackPanel = true;
    double m_stripControlsWidth = 168;
    double m_playbackPanelWidth = 104;
    QSizeF m_size;

    double m_playheadSeconds = 0;
    double m_runStartSeconds = 0;
    std::optional<double> m_pausedRunStart;

    std::optional<QPointF> m_rulerDragLast;
    bool m_rulerIsZooming = false;
    struct Anchor
    {
        double x = 0;
        double time = 0;
    };
    std::optional<Anchor> m_rulerZoomAnchor;
    int m_focusRequestToken = 0;

    double m_stripsScrollOffsetY = 0;
    QHash<QString, double> m_liveStripHeights;
    std::optional<QString> m_stripPendingRemoval;
    std::optional<QString> m_stripSettingsStripID;
    std::optional<QString> m_draggingStripID;
    InactiveStripPaneState m_inactiveStrip;
};
