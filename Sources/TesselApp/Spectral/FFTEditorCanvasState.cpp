/*
 * Turns pointer, scroll and pinch input on a spectrogram into view and selection changes on a
 * shared FFTEditorState, and prepares the magnitude data that gets drawn. Geometry is derived from
 * that state and the canvas size on demand, so drawing and hit testing follow the same scroll and
 * zoom. A drag runs through dragChanged, which records anchors on the first event, and finishes in
 * dragEnded, which records the selection change and clears the anchors. Events that can arrive
 * faster than they can be applied pass through submit, which merges them into one queued update.
 * Snapshots are built on a worker thread, and a timer polls the playhead during playback.
 */
#include "TesselApp/Spectral/FFTEditorCanvasState.h"

#include "TesselApp/Spectral/FFTDisplayTransforms.h"
#include "TesselApp/Spectral/FFTEditorTexts.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFutureWatcher>
#include <QtCore/QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

namespace {

// NaN becomes 0 and everything else, infinities included, is clamped to ±4.0e18 before the cast.
// That limit lies inside the 64-bit range of about ±9.22e18, and casting a double beyond that
// range is undefined behaviour.
std::int64_t roundedToInt(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double limit = 4.0e18;
    return static_cast<std::int64_t>(std::round(std::clamp(value, -limit, limit)));
}

// A monotonic clock, so the double-click test in lassoClick is not disturbed when the system time
// is changed.
double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Tools for which a plain click in Replace mode ends in an empty selection, see dragEnded. Wand
// and Transient are left out because their press itself makes the selection.
bool isHardSelectingClickTool(FFTEditorState::Tool tool)
{
    using Tool = FFTEditorState::Tool;
    return tool == Tool::Rectangle || tool == Tool::Time || tool == Tool::Band || tool == Tool::Brush
        || tool == Tool::Partial;
}

} // namespace

// The state is held by pointer and not owned, so it has to outlive this object.
FFTEditorCanvasState::FFTEditorCanvasState(FFTEditorState &state, QObject *parent)
    : QObject(parent)
    , m_state(&state)
    , m_clock(steadySeconds)
{
    m_playheadTimer = new QTimer(this);
    // 50 ms gives about 20 polls a second. The timer is not started here; playheadStateChanged
    // does that once playback begins.
    m_playheadTimer->setInterval(50);
    connect(m_playheadTimer, &QTimer::timeout, this, &FFTEditorCanvasState::pollPlayhead);
    connect(&state, &FFTEditorState::isPlayingChanged, this, &FFTEditorCanvasState::playheadStateChanged);
}

FFTEditorCanvasState::~FFTEditorCanvasState() = default;

void FFTEditorCanvasState::setReferenceHz(double hz)
{
    if (m_referenceHz == hz)
        return;
    m_referenceHz = hz;
    emit changed();
}

// MARK: Layout and geometry

QSizeF FFTEditorCanvasState::spectrogramSize(QSizeF area)
{
    // Takes fixed margins off the area, so 800 x 600 leaves 777 x 554. The floor of 1 keeps later
    // divisions by width or height away from zero.
    return {std::max(area.width() - 22 - 1, 1.0), std::max(area.height() - 22 - 22 - 2, 1.0)};
}

void FFTEditorCanvasState::setCanvasSize(QSizeF size)
{
    if (m_canvasSize == size)
        return;
    m_canvasSize = size;
    emit canvasSizeChanged();
}

double FFTEditorCanvasState::frameTime(double frame) const
{
    return FFTEditorTexts::frameTime(m_state->session()->shape(), frame);
}

// The time between two neighbouring frames. If the shape yields no positive step the fallback is
// used, because timelineGeometry and setTimeScrollOffset divide by this value.
double FFTEditorCanvasState::secondsPerFrame() const
{
    const double hop = frameTime(1) - frameTime(0);
    return hop > 0 ? hop : 1.0 / 86;
}

// At 0.5 frames per point a width of 777 gives 388.5, rounded to 389. The result is at least 1, so
// it can serve as a divisor.
std::int64_t FFTEditorCanvasState::visibleFrameCount(double width) const
{
    return std::max<std::int64_t>(roundedToInt(m_state->resolvedFramesPerPoint(width) * width), 1);
}

// Limits the stored scroll position so that the last page ends at the last frame. With 1000
// frames, 389 of them visible and a stored position of 800, the result is 611. When everything
// fits, the result is 0.
std::int64_t FFTEditorCanvasState::firstVisibleFrame(double width) const
{
    const std::int64_t n = visibleFrameCount(width);
    return std::min(
        std::max<std::int64_t>(m_state->frameCount() - n, 0), std::max<std::int64_t>(m_state->firstVisibleFrame(), 0));
}

FFTEditorGeometry FFTEditorCanvasState::currentGeometry(QSizeF size) const
{
    const auto &shape = m_state->session()->shape();
    FFTEditorGeometry g;
    g.width = size.width();
    g.height = size.height();
    const std::int64_t first = firstVisibleFrame(size.width());
    // The second value is exclusive: code that needs the visible count subtracts the first from
    // it. It can lie past the last frame when the content is shorter than the view.
    g.visibleFrames = {first, first + visibleFrameCount(size.width())};
    g.visibleBins = m_state->visibleBins();
    g.logFrequency = m_state->logFrequency();
    g.sampleRate = shape.sampleRate;
    g.fftSize = shape.fftSize;
    g.referenceHz = m_referenceHz;
    // In log mode frequencies become semitone numbers with the reference at 69, so with a
    // reference of 440 Hz, 880 Hz maps to 81. The floor under hz avoids taking the logarithm of
    // zero.
    auto value
        = [&](double hz) { return g.logFrequency ? 69 + 12 * std::log2(std::max(hz, 0.000001) / m_referenceHz) : hz; };
    const double lo = value(m_state->axis().lowHz);
    // Keeps the window at least 0.001 high, so that mapping a value to a position never meets an
    // empty range.
    const double hi = std::max(value(m_state->axis().highHz), lo + 0.001);
    g.valueWindow = {lo, hi};
    return g;
}

ContainerGeometry FFTEditorCanvasState::timelineGeometry(QSizeF size) const
{
    ContainerGeometry g;
    const auto n = static_cast<double>(visibleFrameCount(size.width()));
    // 800 points showing 400 frames of 0.01 s each gives 200 pixels per second.
    g.pixelsPerSecond = size.width() / n / secondsPerFrame();
    g.scrollSeconds = frameTime(static_cast<double>(firstVisibleFrame(size.width())));
    g.size = size;
    g.valueWindow = {-80, 6};
    return g;
}

// Maps a time to an x position, which lies outside 0 to width when the time is scrolled out of
// view. A frame's time is taken at the centre of its hop within the window: with an fftSize of
// 2048, a hop of 512 and 48000 Hz, frame 0 sits at sample 768, or 0.016 s. rulerDragEnded uses the
// inverse, so the two formulas have to change together.
double FFTEditorCanvasState::timeX(double seconds, QSizeF size) const
{
    const auto &shape = m_state->session()->shape();
    const auto hop = static_cast<double>(shape.hopSize);
    const double p = hop > 0 && shape.sampleRate > 0
        ? (shape.sampleRate * seconds - (static_cast<double>(shape.fftSize) - hop) / 2) / hop
        : 0;
    const auto n = static_cast<double>(std::max<std::int64_t>(visibleFrameCount(size.width()), 1));
    return (p - static_cast<double>(firstVisibleFrame(size.width()))) / n * size.width();
}

FFTEditorCanvasState::TimeScroll FFTEditorCanvasState::timeScroll(double width) const
{
    const double spf = secondsPerFrame();
    const std::int64_t n = visibleFrameCount(width);
    const std::int64_t F = m_state->frameCount();
    TimeScroll scroll;
    scroll.visible = spf * static_cast<double>(n);
    // The total is never below the visible part, so content shorter than the view yields a
    // full-size scroll range and not one smaller than its page.
    scroll.total = std::max(scroll.visible, spf * static_cast<double>(F));
    scroll.offset = spf * static_cast<double>(std::min(std::max<std::int64_t>(F - n, 0), m_state->firstVisibleFrame()));
    return scroll;
}

// Only the lower end is limited here. A position past the end is caught by firstVisibleFrame when
// geometry is computed.
void FFTEditorCanvasState::setTimeScrollOffset(double seconds)
{
    m_state->setFirstVisibleFrame(std::max<std::int64_t>(0, roundedToInt(seconds / secondsPerFrame())));
}

FFTEditorCanvasState::FrequencyScroll FFTEditorCanvasState::frequencyScroll() const
{
    const FFTFrequencyAxis &axis = m_state->axis();
    const double pL = axis.position(axis.lowHz);
    const double pH = axis.position(axis.highHz);
    // Sorted, so the offset is the smaller position whichever way the axis runs.
    const double lo = std::min(pL, pH);
    const double hi = std::max(pL, pH);
    FrequencyScroll scroll;
    scroll.offset = lo;
    scroll.visible = std::max(hi - lo, 0.0001);
    // Slightly less than 1 counts as the whole range, so rounding in the positions does not bring
    // up the scrolling hint.
    scroll.toolTip = hi - lo >= 0.999 ? QStringLiteral("The whole frequency range fits — zoom in to scroll")
                                      : QStringLiteral("Scroll the frequency axis");
    return scroll;
}

FFTEditorCursor FFTEditorCanvasState::cursor(const FFTEditorModifiers &modifiers) const
{
    return fftEditorCursor(modifiers, m_panAnchor.has_value());
}

// Packs two flags into one number from 0 to 3, panning as 2 and a non-empty selection as 1, so a
// single comparison shows whether either has changed.
int FFTEditorCanvasState::cursorGeneration() const
{
    return 2 * (m_panAnchor ? 1 : 0) + (m_state->selection().isEmpty() ? 0 : 1);
}

// MARK: Snapshot

std::int64_t FFTEditorCanvasState::contentVersion(std::int64_t revision, bool normalise, bool peaksOnly)
{
    // The two lowest bits hold the display options and the rest holds the revision plus one.
    // Revision 4 with normalising on and peaks off gives 5 * 4 + 2 = 22. changedFrames takes the
    // number apart again and relies on this layout.
    return (revision + 1) * 4 + 2 * (normalise ? 1 : 0) + (peaksOnly ? 1 : 0);
}

// A partial range is valid only if the display options are the same and the revision moved on by
// exactly one. From 22, version 26 qualifies; 27 has another peaks flag and 30 skips a revision,
// so both give no range.
std::optional<FFTSnapshot::FrameRange> FFTEditorCanvasState::changedFrames(
    std::int64_t version, std::int64_t previous, std::optional<FFTClosedRange> lastChanged)
{
    if (version % 4 != previous % 4 || version / 4 != previous / 4 + 1 || !lastChanged)
        return std::nullopt;
    return FFTSnapshot::FrameRange{lastChanged->lo, lastChanged->hi};
}

// Runs on a worker thread, so it works from the session and the values passed in and touches no
// member of the canvas state.
FFTSnapshot FFTEditorCanvasState::buildSnapshot(const FFTEditSession &session, bool peaksOnly, bool normalise,
    std::int64_t version, std::optional<FFTSnapshot::FrameRange> changed, std::int64_t changedSince,
    std::optional<QString> mid, std::optional<QString> high)
{
    const auto &shape = session.shape();
    const float peak = session.peakMagnitude();
    // One buffer, copied once under the session's lock and normalised in place.
    QByteArray bytes = session.withMagnitudes([](std::span<const float> plane) {
        // Left uninitialised because the memcpy below fills the whole buffer.
        QByteArray copy(static_cast<qsizetype>(plane.size_bytes()), Qt::Uninitialized);
        std::memcpy(copy.data(), plane.data(), plane.size_bytes());
        return copy;
    });
    // Works on the private copy after the session's lock is released, which keeps the locked time
    // down to a single copy. It has to come before the bytes are moved into the block.
    if (normalise && shape.binCount > 0 && peak > 0)
        FFTDisplayTransforms::normaliseColumns(
            {reinterpret_cast<float *>(bytes.data()), static_cast<std::size_t>(bytes.size()) / sizeof(float)},
            shape.binCount, peak);
    TCByteBlock magnitudes = TCByteBlock::fromByteArray(std::move(bytes));
    if (peaksOnly && shape.binCount > 1)
        magnitudes = FFTDisplayTransforms::peaksOnly(magnitudes, shape.binCount);
    // 1000 frames with a hop of 512 at 48000 Hz last about 10.67 s. The window's extra length
    // beyond the hops is not counted.
    const double duration = shape.sampleRate > 0
        ? static_cast<double>(shape.frameCount) * static_cast<double>(shape.hopSize) / shape.sampleRate
        : 0;
    // The snapshot is given the block's raw bytes, so the block is also stored in magnitudeOwner,
    // which ties its lifetime to the snapshot.
    auto owner = std::make_shared<TCByteBlock>(std::move(magnitudes));
    FFTSnapshot snapshot(0, duration, shape.sampleRate, static_cast<double>(shape.fftSize),
        static_cast<double>(shape.hopSize), shape.binCount, shape.frameCount, owner->rawByteArray(), peak,
        std::move(mid), std::move(high), version);
    snapshot.magnitudeOwner = owner;
    snapshot.changedFrames = changed;
    snapshot.changedSinceVersion = changedSince;
    return snapshot;
}

std::optional<QString> FFTEditorCanvasState::objectColour(const char *key) const
{
    const TCValue value = m_state->session()->object()->valueForKey(QLatin1String(key));
    if (!value.isText())
        return std::nullopt;
    return value.text();
}

// Reads all inputs on the calling thread and hands the worker copies. The shared pointer keeps the
// session alive for the build even if the state moves on to another one.
void FFTEditorCanvasState::refreshSnapshot()
{
    std::shared_ptr<FFTEditSession> session = m_state->session();
    const bool peaks = m_state->peaksOnly();
    const bool normalise = m_state->normaliseColumns();
    const std::int64_t version = contentVersion(session->revision(), normalise, peaks);
    // The version of the last delivered snapshot, not of the last request. If a refresh was
    // superseded, the revision jumps by more than one and changedFrames reports no partial range,
    // so the skipped edit is not lost.
    const std::int64_t previous = m_snapshot.contentVersion;
    const auto changed = changedFrames(version, previous, session->lastChangedFrames());
    auto mid = objectColour("fftMidColour");
    auto high = objectColour("fftHighColour");
    const std::int64_t generation = ++m_refreshGeneration;
    m_refreshing = true;
    auto *watcher = new QFutureWatcher<FFTSnapshot>(this);
    // Connected before setFuture so that a build that finishes quickly is still noticed.
    connect(watcher, &QFutureWatcher<FFTSnapshot>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A newer refresh owns the snapshot now.
        if (generation != m_refreshGeneration)
            return;
        m_refreshing = false;
        m_snapshot = watcher->result();
        emit snapshotChanged();
    });
    watcher->setFuture(QtConcurrent::run([session, peaks, normalise, version, changed, previous, mid, high] {
        return buildSnapshot(*session, peaks, normalise, version, changed, previous, mid, high);
    }));
}

// MARK: Gestures

template <typename T, typename Merge, typename Flush>
void FFTEditorCanvasState::submit(Coalesced<T> &coalesced, const T &value, Merge merge, Flush flush)
{
    // Merges the value into the pending one; the first value of a batch posts the queued call and
    // later ones ride along. The call holds a reference to coalesced, so that object must live as
    // long as this one, as a member does.
    coalesced.pending = merge(coalesced.pending, value);
    // The flush passed with later values is dropped. Whatever a flush captures, such as a zoom
    // anchor, therefore comes from the first event of the batch, while the merged value covers all
    // of them.
    if (coalesced.scheduled)
        return;
    coalesced.scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [&coalesced, flush] {
            // The flag and the pending value are cleared before flush runs, so a submit made
            // during the flush starts a new batch.
            coalesced.scheduled = false;
            if (!coalesced.pending)
                return;
            const T merged = *coalesced.pending;
            coalesced.pending.reset();
            flush(merged);
        },
        Qt::QueuedConnection);
}

namespace {

// For absolute targets, where the last one makes the earlier ones obsolete.
template <typename T> T newest(const std::optional<T> &, const T &next)
{
    return next;
}
// For deltas: 3 followed by 4 scrolls by 7.
double summed(const std::optional<double> &pending, const double &next)
{
    return pending.value_or(0) + next;
}
// For zoom factors, which compound: 0.8 followed by 0.5 zooms by 0.4.
double multiplied(const std::optional<double> &pending, const double &next)
{
    return pending.value_or(1) * next;
}

} // namespace

FFTEditorCanvasState::SelectionMode FFTEditorCanvasState::selectionMode(const FFTEditorModifiers &m)
{
    if (m.control)
        return SelectionMode::Subtract;
    // The pair must be tested before the single keys, or command with shift would be taken for
    // Add. Control wins over both.
    if (m.command && m.shift)
        return SelectionMode::Intersect;
    if (m.command)
        return SelectionMode::Add;
    if (m.shift)
        return SelectionMode::Extend;
    return SelectionMode::Replace;
}

// Converts the selection held at the press into a soft mask on first use and keeps it for the rest
// of the drag. It must be reset whenever m_dragBase changes, which dragChanged does at each press.
const FFTSoftMask &FFTEditorCanvasState::baseMask()
{
    if (!m_dragBaseMask) {
        const FFTSoftMask *soft = m_dragBase ? m_dragBase->softValue() : nullptr;
        m_dragBaseMask = soft ? *soft : FFTSoftMask::fromHard(m_dragBase ? m_dragBase->columns() : FFTColumnMap{});
    }
    return *m_dragBaseMask;
}

// Combines the current shape with the selection held at the press, not with the current selection.
// Dragging back therefore shrinks the result again, where combining with the last result would
// only accumulate.
FFTEditorSelection FFTEditorCanvasState::composed(const FFTEditorSelection &s)
{
    if (!m_dragBase)
        return s;
    const FFTEditorSelection &base = *m_dragBase;
    switch (m_dragMode) {
    case SelectionMode::Replace:
        return s;
    case SelectionMode::Subtract:
        return base.subtracting(s);
    case SelectionMode::Intersect:
        return base.intersecting(s);
    case SelectionMode::Add:
    case SelectionMode::Extend:
        break;
    }
    // A soft shape takes this path for both Add and Extend, since a rectangle or plain union could
    // not carry its strengths.
    if (const FFTSoftMask *mask = s.softValue())
        return FFTEditorSelection::soft(FFTSoftMask::strengthened(baseMask(), *mask));
    // Extend covers the gap between two rectangles: frames 10 to 20 extended by 30 to 40 become 10
    // to 40. Add would keep them as two separate areas.
    if (m_dragMode == SelectionMode::Extend && base.rectangleValue() && s.rectangleValue()) {
        const auto &a = *base.rectangleValue();
        const auto &b = *s.rectangleValue();
        return FFTEditorSelection::rectangle({std::min(a.frames.lo, b.frames.lo), std::max(a.frames.hi, b.frames.hi)},
            {std::min(a.bins.lo, b.bins.lo), std::max(a.bins.hi, b.bins.hi)});
    }
    return FFTEditorSelection::unionOf(base, s);
}

// Composes a feathered stroke step by step: m_softComposed carries over between events and only
// the touched frames are worked out again, so the cost follows the brush movement and not the
// length of the stroke.
FFTEditorSelection FFTEditorCanvasState::composedFeather(const FFTSoftMask &stroke, FFTClosedRange touched)
{
    if (!m_dragBase || m_dragMode == SelectionMode::Replace)
        return FFTEditorSelection::soft(stroke);
    const FFTSoftMask::Compose mode = m_dragMode == SelectionMode::Subtract ? FFTSoftMask::Compose::Subtract
        : m_dragMode == SelectionMode::Intersect                            ? FFTSoftMask::Compose::Intersect
                                                                            : FFTSoftMask::Compose::Add;
    const FFTSoftMask &base = baseMask();
    // The start must be right for frames the stroke has not reached. An intersection leaves
    // nothing there, while adding and subtracting leave the base as it was.
    if (!m_softComposed)
        m_softComposed = mode == FFTSoftMask::Compose::Intersect ? FFTSoftMask() : base;
    m_softComposed->recompose(touched, base, stroke, mode);
    if (m_softComposed->isEmpty())
        return FFTEditorSelection::none();
    return FFTEditorSelection::soft(*m_softComposed);
}

// Converts a radius in points to frames and bins. Across 800 points showing 400 frames, 20 points
// are 10 frames. The bin radius is half the bin span around y, so on a log axis it changes with
// the height of the pointer.
std::pair<std::int64_t, std::int64_t> FFTEditorCanvasState::brushRadius(
    const FFTEditorGeometry &geometry, double y, double points) const
{
    const double w = geometry.width;
    const auto n
        = static_cast<double>(std::max<std::int64_t>(geometry.visibleFrames.second - geometry.visibleFrames.first, 1));
    const std::int64_t frames = std::max<std::int64_t>(roundedToInt(points / std::max(w, 1.0) * n), 0);
    const double span = std::abs(geometry.bin(std::max(y - points, 0.0)) - geometry.bin(y + points));
    const std::int64_t bins = std::max<std::int64_t>(roundedToInt(span * 0.5), 0);
    return {frames, bins};
}

QString FFTEditorCanvasState::gestureDescription() const
{
    using Tool = FFTEditorState::Tool;
    if (m_state->selection().isEmpty())
        return QStringLiteral("Deselect");
    const Tool tool = m_state->tool();
    if (tool == Tool::Bridge)
        return QStringLiteral("Bridge");
    // Indexed by the numeric value of the tool, and prefixes by that of the selection mode, so
    // both arrays must follow the order of their enums. Index 1 in each gives "Add Select Time".
    static const char *const words[] = {"Select", "Select Time", "Select Band", "Brush", "Wand", "Select Partial",
        "Select Transient", "Bridge", "Lasso"};
    static const char *const prefixes[] = {"", "Add ", "Extend ", "Subtract ", "Intersect "};
    return QLatin1String(prefixes[static_cast<int>(m_dragMode)]) + QLatin1String(words[static_cast<int>(tool)]);
}

// Returns early for the same cell, so moving within a cell causes no repaint.
void FFTEditorCanvasState::setHover(std::optional<FFTCell> cell)
{
    if (m_hover == cell)
        return;
    m_hover = cell;
    emit hoverChanged();
    emit changed();
}

void FFTEditorCanvasState::dragChanged(QPointF pointer, QPointF press, const FFTEditorModifiers &modifiers)
{
    using Tool = FFTEditorState::Tool;
    FFTEditorState &state = *m_state;
    const FFTEditorGeometry G = currentGeometry();
    const std::int64_t F = state.frameCount();
    const std::int64_t B = state.binCount();
    const FFTCell cell = G.cell(pointer.x(), pointer.y(), F, B);

    // Once started, panning goes on until the drag ends, even if the option key is released
    // earlier.
    if ((modifiers.option && !modifiers.control) || m_panAnchor) {
        if (!m_panAnchor) {
            m_panAnchor = PanAnchor{state.firstVisibleFrame(), state.axis(), m_canvasSize};
            emit panningChanged();
        }
        // A copy for the queued update, since dragEnded may clear m_panAnchor before that runs.
        const PanAnchor anchor = *m_panAnchor;
        const std::int64_t d
            = roundedToInt((pointer.x() - press.x()) * state.resolvedFramesPerPoint(anchor.size.width()));
        const double fraction = (pointer.y() - press.y()) / std::max(anchor.size.height(), 1.0);
        // The target is absolute, counted from the press: with first frame 100, 50 points to the
        // right at 0.5 frames per point give 75. That is why keeping just the newest value loses
        // nothing.
        submit(m_panCoalescer, std::pair<std::int64_t, double>{anchor.firstFrame - d, fraction},
            newest<std::pair<std::int64_t, double>>, [this, anchor](const std::pair<std::int64_t, double> &target) {
                m_state->setFirstVisibleFrame(std::max<std::int64_t>(target.first, 0));
                m_state->clampScroll(anchor.size.width());
                m_state->panFrequency(target.second, anchor.axis);
            });
        return;
    }

    setHover(cell);
    // A missing drag anchor marks the first event of a drag. Every tool must therefore set
    // m_dragAnchor on the press, or each move would start the drag anew.
    const bool pressed = !m_dragAnchor;
    if (pressed) {
        if (m_clearFocus)
            m_clearFocus();
        m_dragMode = selectionMode(modifiers);
        // Stays empty for Replace, which makes composed return the new shape unchanged.
        m_dragBase = m_dragMode != SelectionMode::Replace ? std::optional(state.selection()) : std::nullopt;
        m_selectionAtDragStart = state.selection();
        m_hardStroke = FFTEditorSelection::none();
        m_strokeLast.reset();
        m_dragBaseMask.reset();
    }

    switch (state.tool()) {
    case Tool::Rectangle:
    case Tool::Time:
    case Tool::Band: {
        // Anchored at the press position and not at the pointer, which may already have moved by
        // the first event.
        if (pressed)
            m_dragAnchor = G.cell(press.x(), press.y(), F, B);
        // Both ends are inclusive and sorted, so a drag from frame 40 back to 25 gives 25 to 40.
        FFTClosedRange frames{std::min(m_dragAnchor->frame, cell.frame), std::max(m_dragAnchor->frame, cell.frame)};
        FFTClosedRange bins{std::min(m_dragAnchor->bin, cell.bin), std::max(m_dragAnchor->bin, cell.bin)};
        if (state.tool() == Tool::Band)
            frames = {0, std::max<std::int64_t>(F - 1, 0)};
        if (state.tool() == Tool::Time)
            bins = {0, std::max<std::int64_t>(B - 1, 0)};
        state.setSelection(composed(FFTEditorSelection::rectangle(frames, bins)));
        break;
    }
    case Tool::Brush: {
        if (state.brushFeather() <= 0) {
            if (pressed)
                m_dragAnchor = cell;
            // The stroke is extended from the previous cell to this one, so a fast movement leaves
            // no gaps between events. The whole stroke is then composed with the base each time.
            const auto [rF, rB] = brushRadius(G, pointer.y(), state.brushSize());
            const FFTCell from = m_strokeLast.value_or(cell);
            m_hardStroke = FFTEditorSelection::brushing(m_hardStroke, from, cell, rF, rB, F, B);
            m_strokeLast = cell;
            state.setSelection(composed(m_hardStroke));
            break;
        }
        if (pressed) {
            m_dragAnchor = cell;
            m_featherStroke = FFTSoftMask();
            m_softComposed.reset();
        }
        const double size = state.brushSize();
        const double feather = state.brushFeather();
        // The radius includes the feather, and the stroke is told which share of it is the plain
        // brush: size 12 with feather 4 gives a radius of 16 points and a share of 0.75.
        const auto [rF, rB] = brushRadius(G, pointer.y(), size + feather);
        const FFTCell from = m_strokeLast.value_or(cell);
        const bool firstDab = !m_strokeLast;
        m_featherStroke.stroke(from, cell, rF, rB, size / (size + feather), F, B);
        m_strokeLast = cell;
        // The frames this step can alter. Moving from frame 100 to 110 with a radius of 5 touches
        // 95 to 115, cut to the existing frames.
        const FFTClosedRange touched{std::max<std::int64_t>(std::min(from.frame, cell.frame) - rF, 0),
            std::min(std::max(from.frame, cell.frame) + rF, std::max<std::int64_t>(F - 1, 0))};
        // Copied before setSelection replaces the selection, because the fill cache is told the
        // previous mask as well.
        const std::optional<FFTSoftMask> before
            = state.selection().softValue() ? std::optional(*state.selection().softValue()) : std::nullopt;
        state.setSelection(composedFeather(m_featherStroke, touched));
        // The first dab may replace an unrelated selection, so nothing cached applies. Later steps
        // differ only in the touched frames.
        if (firstDab)
            m_softFillCache.invalidate();
        else
            m_softFillCache.noteChanged(touched, before ? &*before : nullptr);
        break;
    }
    case Tool::Wand: {
        if (!m_wandAnchor) {
            m_wandAnchor = WandAnchor{cell.frame, cell.bin, state.wandToleranceDB()};
            m_dragAnchor = cell;
            state.setSelection(composed(state.wandSelection(cell.frame, cell.bin)));
            break;
        }
        const double dx = pointer.x() - press.x();
        // Small movements within 6 points leave the tolerance alone, so a click with a slight
        // shake keeps it.
        if (std::abs(dx) <= 6)
            break;
        // Beyond the dead zone 6 points change the tolerance by 1, counted from its value at the
        // press: starting at 20, 18 points to the right give 22 and 18 to the left give 18.
        double t = m_wandAnchor->toleranceDB + (dx > 0 ? (dx - 6) / 6 : (dx + 6) / 6);
        // Rounded to tenths, so that many small moves yield the same value and the check in the
        // queued update can skip the work.
        t = static_cast<double>(roundedToInt(std::clamp(t, 0.0, 60.0) * 10)) / 10;
        submit(m_wandCoalescer, t, newest<double>, [this](double tolerance) {
            // The drag may have ended before this queued call runs, in which case the anchor is
            // gone.
            if (!m_wandAnchor || m_state->wandToleranceDB() == tolerance)
                return;
            m_state->setWandToleranceDB(tolerance);
            m_state->setSelection(composed(m_state->wandSelection(m_wandAnchor->frame, m_wandAnchor->bin)));
        });
        break;
    }
    case Tool::Partial: {
        // The frequency is fixed at the press and later moves only change the frame range. Bin 100
        // at 48000 Hz with an fftSize of 2048 is 2343.75 Hz.
        if (!m_partialAnchor) {
            const auto &shape = state.session()->shape();
            const double hz = shape.fftSize < 1
                ? 0
                : static_cast<double>(cell.bin) * shape.sampleRate / static_cast<double>(shape.fftSize);
            m_partialAnchor = PartialAnchor{cell.frame, hz};
            m_dragAnchor = cell;
        }
        const FFTClosedRange frames{
            std::min(m_partialAnchor->frame, cell.frame), std::max(m_partialAnchor->frame, cell.frame)};
        const double hz = m_partialAnchor->hz;
        submit(m_partialCoalescer, frames, newest<FFTClosedRange>, [this, hz](const FFTClosedRange &range) {
            m_state->setSelection(composed(m_state->partialSelection(hz, range)));
        });
        break;
    }
    case Tool::Transient:
        // Acts once at the press; moving on has no effect on the selection.
        if (pressed) {
            m_dragAnchor = cell;
            state.setSelection(
                composed(state.transientSelection(cell.frame, state.resolvedFramesPerPoint(m_canvasSize.width()))));
        }
        break;
    case Tool::Bridge:
        if (pressed)
            m_dragAnchor = cell;
        // Only remembers the two ends. The edit is made once, in dragEnded.
        m_bridgeDrag = std::pair{*m_dragAnchor, cell};
        break;
    case Tool::Lasso: {
        if (pressed) {
            m_dragAnchor = cell;
            m_lassoDragging = false;
            // One outline can take several clicks and drags, so mode, base and previous selection
            // are taken at its first press only. They are kept apart from the drag fields, which
            // are reset after each drag.
            if (state.lassoVertices().empty()) {
                m_lassoMode = m_dragMode;
                m_lassoBase = m_dragBase;
                m_lassoSelectionBefore = state.selection();
            }
        }
        const QPointF moved = pointer - press;
        if (std::abs(moved.x()) > 2 || std::abs(moved.y()) > 2) {
            m_lassoDragging = true;
            const FFTLassoPoint vertex = lassoVertex(pointer, G);
            std::vector<FFTLassoPoint> vertices = state.lassoVertices();
            // Skips a vertex equal to the last one, which would add an edge of no length.
            if (vertices.empty() || !(vertices.back() == vertex)) {
                vertices.push_back(vertex);
                state.setLassoVertices(std::move(vertices));
            }
        }
        break;
    }
    }
    emit changed();
}

void FFTEditorCanvasState::dragEnded(QPointF pointer, QPointF press)
{
    using Tool = FFTEditorState::Tool;
    FFTEditorState &state = *m_state;
    const QPointF translation = pointer - press;
    const bool moved = std::abs(translation.x()) > 2 || std::abs(translation.y()) > 2;
    if (m_bridgeDrag) {
        const auto [from, to] = *m_bridgeDrag;
        m_bridgeDrag.reset();
        // A click without movement makes no bridge.
        if (moved)
            state.bridge(from, to);
    }
    // Leaves early because an open outline must survive the release, and closeLasso records its
    // own selection change.
    if (state.tool() == Tool::Lasso && !m_panAnchor) {
        if (m_lassoDragging)
            closeLasso();
        else
            lassoClick(pointer, currentGeometry());
        m_lassoDragging = false;
        m_dragAnchor.reset();
        m_dragBase.reset();
        m_selectionAtDragStart.reset();
        emit changed();
        return;
    }
    // Must come before the change is recorded, so that the clearing is part of the same step and
    // gets the name "Deselect".
    if (!moved && !m_panAnchor && m_dragMode == SelectionMode::Replace && isHardSelectingClickTool(state.tool()))
        state.setSelection(FFTEditorSelection::none());
    // Empty for a drag that only panned, so panning records nothing.
    if (m_selectionAtDragStart)
        state.recordSelectionChange(*m_selectionAtDragStart, gestureDescription());
    const bool wasPanning = m_panAnchor.has_value();
    m_selectionAtDragStart.reset();
    m_dragAnchor.reset();
    m_dragBase.reset();
    m_dragBaseMask.reset();
    m_softComposed.reset();
    m_strokeLast.reset();
    m_panAnchor.reset();
    m_wandAnchor.reset();
    m_partialAnchor.reset();
    // Sent after the anchor is cleared, so a listener that asks for the cursor no longer sees a
    // pan in progress.
    if (wasPanning)
        emit panningChanged();
    emit changed();
}

void FFTEditorCanvasState::hoverMoved(std::optional<QPointF> pointer)
{
    // During a drag or pan dragChanged is in charge of the hover cell.
    if (m_panAnchor || m_dragAnchor)
        return;
    if (!pointer) {
        setHover(std::nullopt);
        return;
    }
    setHover(currentGeometry().cell(pointer->x(), pointer->y(), m_state->frameCount(), m_state->binCount()));
}

void FFTEditorCanvasState::scrolledHorizontally(double dx)
{
    submit(m_scrollCoalescer, dx, summed, [this](double sum) { m_state->panTime(sum, m_canvasSize.width()); });
}

void FFTEditorCanvasState::scrolledVertically(double dy)
{
    // The distance becomes a fraction of the canvas height.
    submit(m_verticalScrollCoalescer, dy, summed,
        [this](double sum) { m_state->scrollFrequency(sum / std::max(m_canvasSize.height(), 1.0)); });
}

void FFTEditorCanvasState::magnified(double magnification, QPointF at, bool option)
{
    const FFTEditorGeometry G = currentGeometry();
    const double w = m_canvasSize.width();
    if (option) {
        const double bin = G.bin(at.y());
        // A magnification of 0.25 gives a factor of 1 / 1.25 = 0.8. The bin under the pointer
        // serves as the anchor of the zoom.
        submit(m_zoomCoalescer, 1 / (magnification + 1), multiplied,
            [this, bin](double product) { m_state->zoomFrequency(product, bin); });
        return;
    }
    const auto n = static_cast<double>(G.visibleFrames.second - G.visibleFrames.first);
    // The frame under the pointer: x 400 of 800 points, showing 400 frames from 1000 on, is frame
    // 1200.
    const double frame = at.x() / std::max(w, 1.0) * n + static_cast<double>(G.visibleFrames.first);
    submit(m_zoomCoalescer, 1 / (magnification + 1), multiplied,
        [this, frame, w](double product) { m_state->zoomTime(product, frame, w); });
}

void FFTEditorCanvasState::rulerDragChanged(QPointF pointer, QPointF press)
{
    const double y0 = m_rulerDragLast ? m_rulerDragLast->y() : press.y();
    const double w = m_canvasSize.width();
    // Up to 3 points of vertical movement still count as a click, which rulerDragEnded turns into
    // a start time. The zoom anchor is the frame under the press and stays fixed for the rest of
    // the drag.
    if (!m_rulerIsZooming && std::abs(pointer.y() - press.y()) > 3) {
        m_rulerIsZooming = true;
        const FFTEditorGeometry G = currentGeometry();
        const auto n = static_cast<double>(G.visibleFrames.second - G.visibleFrames.first);
        m_rulerZoomAnchor
            = std::pair{press.x(), press.x() / std::max(w, 1.0) * n + static_cast<double>(G.visibleFrames.first)};
    }
    const double dy = pointer.y() - y0;
    if (m_rulerIsZooming && dy != 0) {
        const double frame = m_rulerZoomAnchor->second;
        // Each event contributes the movement since the last one: 10 points down give exp(-0.2),
        // about 0.82. Products of exponentials equal the exponential of the sum, so merging events
        // does not change the zoom.
        submit(m_zoomCoalescer, 1 / std::exp(0.02 * dy), multiplied,
            [this, frame, w](double product) { m_state->zoomTime(product, frame, w); });
    }
    m_rulerDragLast = pointer;
}

void FFTEditorCanvasState::rulerDragEnded(QPointF pointer)
{
    if (!m_rulerIsZooming) {
        const FFTEditorGeometry G = currentGeometry();
        const auto n = static_cast<double>(G.visibleFrames.second - G.visibleFrames.first);
        const double p
            = pointer.x() / std::max(m_canvasSize.width(), 1.0) * n + static_cast<double>(G.visibleFrames.first);
        const auto &shape = m_state->session()->shape();
        const auto hop = static_cast<double>(shape.hopSize);
        // Turns the frame position back into seconds, the inverse of timeX. Position 10 with an
        // fftSize of 2048, a hop of 512 and 48000 Hz gives (768 + 5120) / 48000, about 0.123 s.
        m_state->setStartTime(shape.sampleRate > 0
                ? ((static_cast<double>(shape.fftSize) - hop) * 0.5 + std::max(p, 0.0) * hop) / shape.sampleRate
                : 0);
    }
    m_rulerDragLast.reset();
    m_rulerIsZooming = false;
    m_rulerZoomAnchor.reset();
}

// Vertices are stored as fractional frames and bins, not as points, so an open outline stays on
// its content when the view is scrolled or zoomed between clicks. drawnPoint is the inverse.
FFTLassoPoint FFTEditorCanvasState::lassoVertex(QPointF point, const FFTEditorGeometry &G) const
{
    const auto n = static_cast<double>(std::max<std::int64_t>(G.visibleFrames.second - G.visibleFrames.first, 1));
    return {point.x() / std::max(G.width, 1.0) * n + static_cast<double>(G.visibleFrames.first), G.bin(point.y())};
}

QPointF FFTEditorCanvasState::drawnPoint(const FFTLassoPoint &vertex, const FFTEditorGeometry &G) const
{
    const auto n = static_cast<double>(std::max<std::int64_t>(G.visibleFrames.second - G.visibleFrames.first, 1));
    return {G.width * (vertex.frame - static_cast<double>(G.visibleFrames.first)) / n, G.y(vertex.bin)};
}

void FFTEditorCanvasState::lassoClick(QPointF point, const FFTEditorGeometry &G)
{
    const double now = m_clock();
    auto distance = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
    // A second click within 0.4 s and 8 points closes the outline without adding a vertex, since
    // the first click has already placed one there.
    if (m_lassoLastClick && now - m_lassoLastClick->time < 0.4 && distance(m_lassoLastClick->point, point) < 8) {
        m_lassoLastClick.reset();
        closeLasso();
        return;
    }
    const auto &vertices = m_state->lassoVertices();
    // Clicking near the first vertex closes the outline too, once there are at least three. The
    // distance is measured on screen, so the target has the same size at any zoom.
    if (vertices.size() > 2 && distance(drawnPoint(vertices.front(), G), point) < 8) {
        m_lassoLastClick.reset();
        closeLasso();
        return;
    }
    std::vector<FFTLassoPoint> next = vertices;
    next.push_back(lassoVertex(point, G));
    m_state->setLassoVertices(std::move(next));
    m_lassoLastClick = LassoClick{point, now};
}

void FFTEditorCanvasState::closeLasso()
{
    FFTEditorState &state = *m_state;
    // Copied first, because the next call empties the list held by the state. With two vertices or
    // fewer the outline is dropped and the selection stays as it is.
    const std::vector<FFTLassoPoint> vertices = state.lassoVertices();
    state.setLassoVertices({});
    emit changed();
    if (vertices.size() <= 2)
        return;
    const FFTEditorGeometry G = currentGeometry();
    // Captures the geometry by value and lets the polygon code convert between bins and screen
    // heights, which are not proportional on a log axis.
    const FFTEditorSelection::BinAxis axis{[G](double bin) { return G.y(bin); }, [G](double y) { return G.bin(y); }};
    const FFTEditorSelection polygon
        = FFTEditorSelection::polygon(vertices, state.frameCount(), state.binCount(), axis);
    // Takes the base out of the member, so a later outline cannot pick it up by mistake.
    const std::optional<FFTEditorSelection> base = std::exchange(m_lassoBase, std::nullopt);
    FFTEditorSelection result = polygon;
    if (base && m_lassoMode != SelectionMode::Replace) {
        // Add and Extend both fall through to the union.
        if (m_lassoMode == SelectionMode::Subtract)
            result = base->subtracting(polygon);
        else if (m_lassoMode == SelectionMode::Intersect)
            result = base->intersecting(polygon);
        else
            result = FFTEditorSelection::unionOf(*base, polygon);
    }
    state.setSelection(result);
    state.recordSelectionChange(m_lassoSelectionBefore, QStringLiteral("Lasso"));
}

// MARK: Playhead

void FFTEditorCanvasState::playheadStateChanged()
{
    if (m_state->isPlaying()) {
        m_playheadTimer->start();
        // Polled at once, so the playhead shows up without waiting for the first timer tick.
        pollPlayhead();
        return;
    }
    m_playheadTimer->stop();
    m_state->playhead().setTime(std::nullopt);
}

void FFTEditorCanvasState::pollPlayhead()
{
    // Checked again on each tick; when playback is over, the timer stops itself and the playhead
    // is cleared.
    if (!m_state->isPlaying()) {
        m_playheadTimer->stop();
        m_state->playhead().setTime(std::nullopt);
        return;
    }
    const std::optional<double> t = m_playheadSource ? m_playheadSource() : std::nullopt;
    m_state->playhead().setTime(t);
    // Without a source or a known time the view stays where it is.
    if (t)
        m_state->followPlayhead(*t, m_canvasSize.width());
}
