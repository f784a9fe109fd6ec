#pragma once

#include "TesselApp/Spectral/FFTEditorCursor.h"
#include "TesselApp/Spectral/FFTEditorGeometry.h"
#include "TesselApp/Spectral/FFTEditorState.h"
#include "TesselApp/Spectral/FFTSelectionOutlineCache.h"
#include "TesselApp/Spectral/FFTSoftFillImage.h"

#include "TesselUI/Values/ContainerGeometry.h"
#include "TesselUI/Values/FFTSnapshot.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <functional>
#include <optional>

class QTimer;

/// What the spectral editor's canvas keeps of its own beside the editor state: the gesture
/// bookkeeping, the hover, the canvas size, the spectrogram snapshot and the caches, with the
/// geometries that map frames, bins and seconds onto points and every pointer gesture. Headless, so
/// the canvas widget only forwards its events. Main thread only.
class FFTEditorCanvasState : public QObject
{
    Q_OBJECT

public:
    enum class SelectionMode { Replace, Add, Extend, Subtract, Intersect };
    using Clock = std::function<double()>;

    explicit FFTEditorCanvasState(FFTEditorState &state, QObject *parent = nullptr);
    ~FFTEditorCanvasState() override;

    FFTEditorState &state() const { return *m_state; }
    double referenceHz() const { return m_referenceHz; }
    void setReferenceHz(double hz);

    // MARK: Layout and geometry

    /// The spectrogram inside a canvas area of W × H: the ruler, the scroll row, the dividers and
    /// the frequency column taken off.
    static QSizeF spectrogramSize(QSizeF area);
    QSizeF canvasSize() const { return m_canvasSize; }
    void setCanvasSize(QSizeF size);
    /// The hop in seconds, 1/86 s without one.
    double secondsPerFrame() const;
    double frameTime(double frame) const;
    std::int64_t visibleFrameCount(double width) const;
    std::int64_t firstVisibleFrame(double width) const;
    FFTEditorGeometry currentGeometry(QSizeF size) const;
    FFTEditorGeometry currentGeometry() const { return currentGeometry(m_canvasSize); }
    ContainerGeometry timelineGeometry(QSizeF size) const;
    /// The x of a time on the canvas (the playhead and the start marker).
    double timeX(double seconds, QSizeF size) const;

    struct TimeScroll
    {
        double offset = 0;
        double visible = 0;
        double total = 0;
    };
    TimeScroll timeScroll(double width) const;
    void setTimeScrollOffset(double seconds);
    struct FrequencyScroll
    {
        double offset = 0;
        double visible = 1;
        QString toolTip;
    };
    FrequencyScroll frequencyScroll() const;

    FFTEditorCursor cursor(const FFTEditorModifiers &modifiers) const;
    /// 2 while panning plus 1 while something is selected: a change re-applies the cursor.
    int cursorGeneration() const;

    // MARK: Snapshot

    static std::int64_t contentVersion(std::int64_t revision, bool normalise, bool peaksOnly);
    /// The changed frames when exactly one revision with the same switches lies between the two versions.
    static std::optional<FFTSnapshot::FrameRange> changedFrames(
        std::int64_t version, std::int64_t previous, std::optional<FFTClosedRange> lastChanged);
    /// Off the main thread: the session reads under its own lock.
    static FFTSnapshot buildSnapshot(const FFTEditSession &session, bool peaksOnly, bool normalise,
        std::int64_t version, std::optional<FFTSnapshot::FrameRange> changed, std::int64_t changedSince,
        std::optional<QString> mid, std::optional<QString> high);
    void refreshSnapshot();
    const FFTSnapshot &snapshot() const { return m_snapshot; }
    bool isRefreshing() const { return m_refreshing; }
    /// The colours the object keeps, when they are text.
    std::optional<QString> objectColour(const char *key) const;

    // MARK: Gestures

    static SelectionMode selectionMode(const FFTEditorModifiers &modifiers);
    SelectionMode dragMode() const { return m_dragMode; }
    FFTEditorSelection composed(const FFTEditorSelection &selection);
    FFTEditorSelection composedFeather(const FFTSoftMask &stroke, FFTClosedRange touched);
    std::pair<std::int64_t, std::int64_t> brushRadius(const FFTEditorGeometry &geometry, double y, double points) const;
    QString gestureDescription() const;

    /// Every pointer movement of a canvas drag, and once at its press; `modifiers` as held now.
    void dragChanged(QPointF pointer, QPointF press, const FFTEditorModifiers &modifiers);
    void dragEnded(QPointF pointer, QPointF press);
    void hoverMoved(std::optional<QPointF> pointer);
    void scrolledHorizontally(double dx);
    void scrolledVertically(double dy);
    void magnified(double magnification, QPointF at, bool option);
    void rulerDragChanged(QPointF pointer, QPointF press);
    void rulerDragEnded(QPointF pointer);
    FFTLassoPoint lassoVertex(QPointF point, const FFTEditorGeometry &geometry) const;
    QPointF drawnPoint(const FFTLassoPoint &vertex, const FFTEditorGeometry &geometry) const;
    void lassoClick(QPointF point, const FFTEditorGeometry &geometry);
    void closeLasso();

    /// Seconds of a steady clock; tests set their own.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    /// Run at each press, so that an edited number field ends its editing.
    void setClearFocus(std::function<void()> clearFocus) { m_clearFocus = std::move(clearFocus); }

    const std::optional<FFTCell> &hover() const { return m_hover; }
    const std::optional<FFTCell> &dragAnchor() const { return m_dragAnchor; }
    bool isPanning() const { return m_panAnchor.has_value(); }
    bool lassoDragging() const { return m_lassoDragging; }
    const std::optional<std::pair<FFTCell, FFTCell>> &bridgeDrag() const { return m_bridgeDrag; }
    FFTSelectionOutlineCache &outlineCache() { return m_outlineCache; }
    FFTSoftFillCache &softFillCache() { return m_softFillCache; }

    // MARK: Playhead

    /// The preview's position in seconds, unextrapolated; nothing while nothing was rendered.
    void setPlayheadSource(std::function<std::optional<double>()> source) { m_playheadSource = std::move(source); }
    /// Polls the source every 50 ms while the state plays.
    void pollPlayhead();

signals:
    /// Something the canvas draws changed (hover, drags, the lasso preview).
    void changed();
    void hoverChanged();
    void snapshotChanged();
    void canvasSizeChanged();
    void panningChanged();

private:
    struct PanAnchor
    {
        std::int64_t firstFrame = 0;
        FFTFrequencyAxis axis;
        QSizeF size;
    };
    struct WandAnchor
    {
        std::int64_t frame = 0;
        std::int64_t bin = 0;
        double toleranceDB = 0;
    };
    struct PartialAnchor
    {
        std::int64_t frame = 0;
        double hz = 0;
    };
    struct LassoClick
    {
        QPointF point;
        double time = 0;
    };

    /// The newest of several submissions within one event-loop turn, merged and delivered once.
    template <typename T> struct Coalesced
    {
        std::optional<T> pending;
        bool scheduled = false;
    };
    template <typename T, typename Merge, typename Flush>
    void submit(Coalesced<T> &coalesced, const T &value, Merge merge, Flush flush);

    const FFTSoftMask &baseMask();
    void setHover(std::optional<FFTCell> cell);
    void playheadStateChanged();

    QPointer<FFTEditorState> m_state;
    double m_referenceHz = 440;
    QSizeF m_canvasSize{900, 500};
    FFTSnapshot m_snapshot;
    std::int64_t m_refreshGeneration = 0;
    bool m_refreshing = false;

    std::optional<FFTCell> m_dragAnchor;
    std::optional<FFTEditorSelection> m_dragBase;
    SelectionMode m_dragMode = SelectionMode::Replace;
    std::optional<FFTEditorSelection> m_selectionAtDragStart;
    FFTEditorSelection m_hardStroke;
    FFTSoftMask m_featherStroke;
    std::optional<FFTCell> m_strokeLast;
    std::optional<FFTSoftMask> m_dragBaseMask;
    std::optional<FFTSoftMask> m_softComposed;
    std::optional<WandAnchor> m_wandAnchor;
    std::optional<PartialAnchor> m_partialAnchor;
    std::optional<std::pair<FFTCell, FFTCell>> m_bridgeDrag;
    std::optional<FFTEditorSelection> m_lassoBase;
    SelectionMode m_lassoMode = SelectionMode::Replace;
    std::optional<LassoClick> m_lassoLastClick;
    bool m_lassoDragging = false;
    FFTEditorSelection m_lassoSelectionBefore;
    std::optional<PanAnchor> m_panAnchor;
    std::optional<FFTCell> m_hover;
    std::optional<QPointF> m_rulerDragLast;
    bool m_rulerIsZooming = false;
    std::optional<std::pair<double, double>> m_rulerZoomAnchor;

    Coalesced<double> m_wandCoalescer;
    Coalesced<FFTClosedRange> m_partialCoalescer;
    Coalesced<double> m_scrollCoalescer;
    Coalesced<double> m_verticalScrollCoalescer;
    Coalesced<std::pair<std::int64_t, double>> m_panCoalescer;
    Coalesced<double> m_zoomCoalescer;

    FFTSelectionOutlineCache m_outlineCache;
    FFTSoftFillCache m_softFillCache;
    Clock m_clock;
    std::function<void()> m_clearFocus;
    std::function<std::optional<double>()> m_playheadSource;
    QTimer *m_playheadTimer = nullptr;
};
