#pragma once

#include "TesselApp/Timeline/TimelinePaneModel.h"
#include "TesselApp/Timeline/TimelinePlaybackTarget.h"

#include <Layout/KeyedChildren.h>
#include <Strips/StripViewInputs.h>

#include <Layout/NextTurn.h>

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class ContainerView;
class ControlsEdgeOverlay;
class GuideLineOverlay;
class GuideTimeLabelOverlay;
class PlaybackCursorOverlay;
class QAction;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class StripContentView;
class StripPlaybackRow;
class StripPoolOutline;
class StripSettingsPopover;
class StripView;
class StripAssembly;
class StripColumnLayout;
class TesselAudioHost;
class TesselDocument;
class TesselHorizontalDivider;
class TesselSymbolButton;
class TimeRulerView;
class TimeScrollBar;
class TimelineKeyMonitor;
class TimelineScrollCatcher;
class TimelineTransportBar;
template <typename Value> class FrameCoalescer;

/// The main editing area of the document window: the ruler row with the layer-controls toggle, the
/// strips stacked over one time axis with the playback cursor and the time guides over them, the
/// time scroll bar and the transport bar. It owns the window's live zoom, scroll and panel flags
/// (through its model) and turns every gesture into one call on the document.
class TimelinePaneView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int cursorFrameMilliseconds = 16;
    static constexpr double scrollBarThickness = 9;

    /// `host` answers the application's audio host when playback needs it (none: nothing plays).
    TimelinePaneView(TesselDocument &document, std::function<TesselAudioHost *()> host, QWidget *parent = nullptr);
    /// The same over any playback target (tests give one with a clock of their own).
    TimelinePaneView(
        TesselDocument &document, std::unique_ptr<TimelinePlaybackTarget> playback, QWidget *parent = nullptr);
    ~TimelinePaneView() override;

    /// The smallest width at which the transport bar's groups fit; 470 until a bar has measured.
    static double measuredMinimumWidth();

    TimelinePaneModel &model() { return *m_model; }
    /// The window toolbar's two time-zoom buttons.
    QAction *zoomInAction() const { return m_zoomIn; }
    QAction *zoomOutAction() const { return m_zoomOut; }
    /// Lets go of the document before it is released: nothing reaches into it afterwards. The strip
    /// views end over the turns after.
    void detachDocument();
    /// Calls `then` once the strip views a detach began to end are gone (at once when there are none).
    void whenStripsReleased(std::function<void()> then);
    /// The active strip's editable canvas, if it is shown.
    ContainerView *activeCanvas() const;
    /// The content of the active strip.
    StripContentView *activeContent() const;

    // The parts, for tests.
    QWidget *rulerRow() const { return m_rulerRow; }
    QToolButton *controlsToggle() const { return m_controlsToggle; }
    TimeRulerView *ruler() const { return m_ruler; }
    QWidget *stripsArea() const { return m_stripsArea; }
    QScrollArea *stripsScroll() const { return m_scroll; }
    StripView *stripView(const QString &stripID) const;
    StripContentView *content(const QString &stripID) const;
    StripPlaybackRow *playbackRow(const QString &stripID) const;
    StripPoolOutline *poolOutline(const QString &stripID) const;
    /// The open settings popover, if any.
    StripSettingsPopover *settingsPopover() const;
    QList<StripView *> stripViews() const;
    /// How many times a strip view took its inputs from a sync (tests: an edit of one strip must not
    /// redo them all).
    int stripRefreshes() const { return m_stripRefreshes; }
    PlaybackCursorOverlay *cursorOverlay() const { return m_cursor; }
    GuideLineOverlay *guideLines() const { return m_guideLines; }
    GuideTimeLabelOverlay *topGuideLabels() const { return m_topLabels; }
    GuideTimeLabelOverlay *bottomGuideLabels() const { return m_bottomLabels; }
    QWidget *scrollRow() const { return m_scrollRow; }
    TimeScrollBar *scrollBar() const { return m_scrollBar; }
    TimelineTransportBar *transportBar() const { return m_transport; }
    TimelineKeyMonitor &keyMonitor() const { return *m_keys; }
    QMessageBox *removalBox() const { return m_removalBox; }
    bool isCursorTimerRunning() const { return m_cursorTimer.isActive(); }
    /// The strip or layer row under a screen point, as the pool's drags find it.
    std::optional<StripDropTarget> dropTargetAt(QPointF screenPoint) const;

signals:
    void measuredMinimumWidthChanged(double width);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Pinch
    {
        double factor = 1;
        double y = 0;
    };

    void buildRows();
    void scheduleSync();
    void syncStrips();
    StripView *makeStripView(const QString &id);
    /// Puts a strip's view at `index` of the body's column.
    void placeMadeStrip(int index, StripView *view);
    /// Puts a strip near the view into the strips body, out of the column's holder.
    void bringNear(StripView *view);
    /// Hands a strip view, its playback row, its outline and its content their inputs.
    void refreshStripView(StripView *view, const Strip &strip);
    /// Scrolls a strip the last sync added (one more than before, the others kept) into view.
    void revealAddedStrip(const QList<QString> &ids);
    void revealPendingStrip();
    StripViewCallbacks stripCallbacks(const QString &stripID);
    void findWidestControls();
    void refreshContents();
    /// The strips viewport in the strips body's coordinates; none while the pane is not shown.
    std::optional<QRect> shownStripsRect() const;
    bool isShown(const QWidget &content, const QRect &shown) const;
    void refreshStaleShown();
    void refreshSettingsPopover();
    void placeStripsArea();
    /// The overlays over the strips body: its size, above every strip.
    void placeBodyOverlays();
    void refreshTimeAxis();
    void refreshPanels();
    void refreshCursor();
    void refreshGuides();
    void followPlaying();
    void cursorFrame();
    void showRemoval();
    void setPoolHover(const std::optional<StripPoolHover> &hover);
    /// Lays the pool-drop reporters behind the strip and its layer rows.
    void reportDropTargets(StripView *view, const Strip &strip);

    class StripsDisposal;

    QPointer<TesselDocument> m_document;
    QPointer<StripsDisposal> m_disposal;
    std::unique_ptr<TimelinePlaybackTarget> m_playback;
    TimelinePaneModel *m_model = nullptr;
    QList<QMetaObject::Connection> m_connections;

    QVBoxLayout *m_rows = nullptr;
    QWidget *m_rulerRow = nullptr;
    QToolButton *m_controlsToggle = nullptr;
    TimeRulerView *m_ruler = nullptr;
    QWidget *m_stripsArea = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_stripsBody = nullptr;
    StripColumnLayout *m_stripsLayout = nullptr;
    ControlsEdgeOverlay *m_stripsEdge = nullptr;
    PlaybackCursorOverlay *m_cursor = nullptr;
    GuideLineOverlay *m_guideLines = nullptr;
    GuideTimeLabelOverlay *m_topLabels = nullptr;
    GuideTimeLabelOverlay *m_bottomLabels = nullptr;
    QWidget *m_scrollRow = nullptr;
    QWidget *m_scrollSpacer = nullptr;
    TimeScrollBar *m_scrollBar = nullptr;
    ControlsEdgeOverlay *m_scrollEdge = nullptr;
    TesselHorizontalDivider *m_divider = nullptr;
    TimelineTransportBar *m_transport = nullptr;
    QAction *m_zoomIn = nullptr;
    QAction *m_zoomOut = nullptr;

    KeyedChildren<QString, StripView> m_strips;
    /// The document's strips at the last sync, in order.
    QList<QString> m_syncedStripIDs;
    /// The document's strips in order, as the strip drags reorder them.
    QStringList m_stripOrder;
    /// The strips whose views missed a sync while far from the view.
    QSet<QString> m_staleStrips;
    /// The first of the document's strips, at the last sync, that had no view yet.
    qsizetype m_firstUnmade = 0;
    /// The strips shown near the view, as the last look found them.
    QList<QPointer<StripView>> m_nearViews;
    int m_stripRefreshes = 0;
    /// The added strip being scrolled into view.
    QPointer<StripView> m_revealing;
    QHash<QString, QPointer<StripContentView>> m_contents;
    QHash<QString, QPointer<StripPlaybackRow>> m_playbackRows;
    QHash<QString, QPointer<StripPoolOutline>> m_outlines;
    std::unique_ptr<StripAssembly> m_assembly;
    QPointer<StripSettingsPopover> m_settingsPopover;
    QHash<QString, double> m_reportedControlsWidths;
    double m_widestControls = ControlsMinWidthKey::defaultValue;
    /// Whether the next sync looks at every strip made, or only makes those still to make.
    bool m_syncEvery = true;
    std::optional<StripPoolHover> m_poolHover;
    NextTurn m_sync{this, [this] { syncStrips(); }};
    /// The strips a sync left out of view are looked at again once the layout has placed them.
    NextTurn m_staleShown{this, [this] { refreshStaleShown(); }};

    TimelineScrollCatcher *m_catcher = nullptr;
    std::shared_ptr<FrameCoalescer<double>> m_scrollCoalescer;
    std::shared_ptr<FrameCoalescer<Pinch>> m_pinchCoalescer;
    std::unique_ptr<TimelineKeyMonitor> m_keys;
    QTimer m_cursorTimer;
    std::optional<QPointF> m_rulerPress;
    QPointer<QMessageBox> m_removalBox;
    bool m_shownOnce = false;
};
