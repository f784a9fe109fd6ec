/*
 * Holds the working state of a spectral editor and tells views about it through change signals. A
 * session supplies the grid's shape, from which the frequency axis is set up and against which
 * stored selections are cut. Setters compare before they store, so an equal value raises no
 * signal. The selection setter also remembers what it replaced and steers a running solo preview,
 * while a separate path adds the history entry. Replacing the session also replaces the preview
 * engine, which has to be observed again each time.
 */
#include "TesselApp/Spectral/FFTEditorState.h"

#include "TesselApp/Spectral/FFTPreviewEngine.h"

#include <QtCore/QByteArray>

#include <algorithm>
#include <cmath>

namespace {

struct ToolInfo
{
    FFTEditorState::Tool tool;
    const char *id;
    char key;
    const char *help;
};

// Rows must stand in the order of the Tool enum, because infoOf uses the enum value as the index:
// Wand is 4 and must be the fifth row. A new tool needs its row at the matching place, and an
// entry in allTools.
const ToolInfo toolTable[] = {
    {FFTEditorState::Tool::Rectangle, "Rectangle", 'r', "Rectangle: drag a block of time and frequency"},
    {FFTEditorState::Tool::Time, "Time", 't', "Time: drag a stretch of time, every frequency"},
    {FFTEditorState::Tool::Band, "Band", 'f', "Band: drag a band of frequency, the whole piece"},
    {FFTEditorState::Tool::Brush, "Brush", 'b', "Brush: paint a freehand shape — with a feather, soft at its rim"},
    {FFTEditorState::Tool::Wand, "Wand", 'm',
        "Wand: click to select everything connected within ± dB of that level; drag sideways to widen"},
    {FFTEditorState::Tool::Partial, "Partial", 'p',
        "Partial: drag along one partial and it is followed, column by column, over that stretch of time"},
    {FFTEditorState::Tool::Transient, "Transient", 'n',
        "Transient: click near an attack to select the columns where the spectrum rises, every frequency"},
    {FFTEditorState::Tool::Bridge, "Bridge", 'd',
        "Bridge: drag from one side of a gap in a partial to the other, and the partial is drawn through it"},
    {FFTEditorState::Tool::Lasso, "Lasso", 'l',
        "Lasso: click corner by corner (Return or click the first corner to close), or drag freehand"},
};

const ToolInfo &infoOf(FFTEditorState::Tool tool)
{
    return toolTable[static_cast<int>(tool)];
}

FFTFrequencyAxis initialAxis(const FFTEditSession::Shape &shape)
{
    FFTFrequencyAxis axis;
    // Counts and rate are raised to at least 1, so an empty shape cannot make the division for
    // highHz divide by zero.
    axis.binCount = std::max<std::int64_t>(shape.binCount, 1);
    axis.sampleRate = std::max(shape.sampleRate, 1.0);
    axis.fftSize = std::max<std::int64_t>(shape.fftSize, 1);
    // Must agree with the initial value of m_logFrequency, since setLogFrequency returns early
    // when its argument equals that flag and would leave the axis as it is.
    axis.logarithmic = true;
    axis.lowHz = 20.0;
    // The frequency at index binCount, one step beyond the last bin. At 48000 Hz with 1025 bins
    // and an FFT of 2048 it is 48000 × 1025 / 2048 = 24023.4375 Hz.
    axis.highHz = axis.sampleRate * static_cast<double>(axis.binCount) / static_cast<double>(axis.fftSize);
    return axis;
}

// Cuts an inclusive range to 0…count − 1. A range wholly outside comes back with lo above hi, such
// as {12, 15} with a count of 10 giving {12, 9}, so callers must test the result with isEmpty.
FFTClosedRange clipped(FFTClosedRange range, std::int64_t count)
{
    return {std::max<std::int64_t>(range.lo, 0), std::min(range.hi, count - 1)};
}

} // namespace

const std::vector<FFTEditorState::Tool> &FFTEditorState::allTools()
{
    static const std::vector<Tool> tools{Tool::Rectangle, Tool::Time, Tool::Band, Tool::Brush, Tool::Wand,
        Tool::Partial, Tool::Transient, Tool::Bridge, Tool::Lasso};
    return tools;
}

QString FFTEditorState::toolID(Tool tool)
{
    return QString::fromUtf8(infoOf(tool).id);
}

// Matches the id exactly, case included: "Wand" is found, "wand" gives nothing.
std::optional<FFTEditorState::Tool> FFTEditorState::toolFromID(const QString &id)
{
    for (const ToolInfo &info : toolTable) {
        if (id == QLatin1StringView(info.id))
            return info.tool;
    }
    return std::nullopt;
}

QChar FFTEditorState::toolKey(Tool tool)
{
    return QChar::fromLatin1(infoOf(tool).key);
}

QString FFTEditorState::toolHelp(Tool tool)
{
    // The help texts contain characters beyond ASCII, such as the ± of the wand, and so have to be
    // read as UTF-8.
    return QString::fromUtf8(infoOf(tool).help) + QStringLiteral(" (") + toolKey(tool).toUpper() + QStringLiteral(")");
}

QString FFTEditorState::descriptionOf(const HistoryEntry &entry)
{
    // Works for each alternative because they all have a description field; an alternative added
    // without one would not compile.
    return std::visit([](const auto &e) { return e.description; }, entry);
}

// The session must not be null. It is stored first because the axis, frameCount() and binCount()
// read its shape.
FFTEditorState::FFTEditorState(std::shared_ptr<FFTEditSession> session, QObject *parent)
    : QObject(parent)
    , m_session(std::move(session))
{
    m_axis = initialAxis(m_session->shape());
    m_visibleBins = m_axis.visibleBins();
    // A stored value that cannot be decoded leaves the list empty and is not overwritten here.
    if (auto list
        = decodeSavedSelections(m_session->object()->valueForKey(savedSelectionsKey), frameCount(), binCount()))
        m_savedSelections = std::move(*list);
    m_engine = FFTPreviewEngine::make(m_session, FFTPreviewEngine::providedHost());
    observeEngine();
}

// Defined here, where FFTPreviewEngine is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
FFTEditorState::~FFTEditorState() = default;

void FFTEditorState::adopt(std::shared_ptr<FFTEditSession> session)
{
    if (!session)
        return;
    if (m_engine)
        m_engine->stop();
    m_session = std::move(session);
    // The assignment destroys the former engine, so a pointer taken earlier from engine() is dead
    // by the time engineChanged is raised.
    m_engine = FFTPreviewEngine::make(m_session, FFTPreviewEngine::providedHost());
    emit engineChanged();
    setIsPlaying(false);
    observeEngine();
    emit sessionChanged();
}

void FFTEditorState::setTool(Tool tool)
{
    assign(m_tool, tool, &FFTEditorState::toolChanged);
}

void FFTEditorState::setSelection(FFTEditorSelection selection)
{
    if (selection == m_selection)
        return;
    FFTEditorSelection old = std::exchange(m_selection, std::move(selection));
    // An empty selection is not remembered. Going from A to nothing and then to B leaves A as the
    // last selection, so clearing twice or starting anew does not lose it.
    if (!old.isEmpty())
        m_lastSelection = std::move(old);
    emit selectionChanged();
    // Runs after the new selection is stored, so the plan describes that one. An emptied selection
    // does not retarget the preview.
    if (m_playingSelection && !m_selection.isEmpty() && m_isPlaying) {
        if (m_engine && m_engine->isPlaying()) {
            PlaybackPlan plan = playbackPlan();
            m_engine->retarget(plan.loop, std::move(plan.solo));
        }
        emit retargetRequested();
    }
}

void FFTEditorState::setLassoVertices(std::vector<FFTLassoPoint> vertices)
{
    assign(m_lassoVertices, std::move(vertices), &FFTEditorState::lassoVerticesChanged);
}

void FFTEditorState::requestLassoClose()
{
    if (m_lassoVertices.empty())
        return;
    // A counter rather than a flag, so that each request is a new value and nobody has to reset
    // it.
    ++m_lassoCloseRequests;
    emit lassoCloseRequestsChanged();
}

void FFTEditorState::setSavedSelections(std::vector<FFTSavedSelection> list)
{
    assign(m_savedSelections, std::move(list), &FFTEditorState::savedSelectionsChanged);
}

void FFTEditorState::setAxis(const FFTFrequencyAxis &axis)
{
    const bool changed = !(axis == m_axis);
    m_axis = axis;
    if (changed)
        emit axisChanged();
    // Updated after axisChanged, so a handler of that signal still reads the former bins; code
    // that depends on them should listen to visibleBinsChanged.
    assign(m_visibleBins, m_axis.visibleBins(), &FFTEditorState::visibleBinsChanged);
}

void FFTEditorState::setLogFrequency(bool logarithmic)
{
    if (logarithmic == m_logFrequency)
        return;
    m_logFrequency = logarithmic;
    emit logFrequencyChanged();
    const double low = m_axis.lowHz;
    const double high = m_axis.highHz;
    FFTFrequencyAxis axis = m_axis;
    axis.logarithmic = logarithmic;
    // The Hz limits were read before the scale changed, and showing them again on the new scale
    // keeps the view in place.
    axis.show(low, high);
    setAxis(axis);
}

float FFTEditorState::appliedPreviewGain() const
{
    // NaN is replaced first because std::clamp would pass it through. It plays as silence, while a
    // stored gain of 5 plays at 4.
    return std::clamp(std::isnan(m_previewGain) ? 0.0f : m_previewGain, 0.0f, 4.0f);
}

std::optional<double> FFTEditorState::selectionFundamental() const
{
    return m_selection.centreFrequency(m_session->shape().sampleRate, m_session->shape().fftSize);
}

FFTEditorState::SnapshotKey FFTEditorState::snapshotKey() const
{
    return {m_session->revision(), m_peaksOnly, m_normaliseColumns};
}

// MARK: Saved selections

QString FFTEditorState::encodeSavedSelections(const std::vector<FFTSavedSelection> &list)
{
    return QString::fromLatin1(FFTSavedSelection::listToJSON(list).toBase64());
}

std::optional<std::vector<FFTSavedSelection>> FFTEditorState::decodeSavedSelections(
    const TCValue &value, std::int64_t frameCount, std::int64_t binCount)
{
    if (!value.isText())
        return std::nullopt;
    // Strict decoding turns damaged text into a failure; the default mode would skip invalid
    // characters and yield other bytes.
    const auto decoded
        = QByteArray::fromBase64Encoding(value.text().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QString error;
    auto list = FFTSavedSelection::listFromJSON(*decoded, &error);
    if (!list)
        return std::nullopt;
    // An entry with nothing left inside the grid stays in the list with an empty selection, so
    // names and positions do not shift.
    for (FFTSavedSelection &entry : *list)
        entry.selection = fittedToGrid(entry.selection, frameCount, binCount);
    return list;
}

FFTEditorSelection FFTEditorState::fittedToGrid(
    const FFTEditorSelection &selection, std::int64_t frameCount, std::int64_t binCount)
{
    if (const auto *r = selection.rectangleValue()) {
        const FFTClosedRange frames = clipped(r->frames, frameCount);
        const FFTClosedRange bins = clipped(r->bins, binCount);
        // A rectangle needs something left on both axes. On a grid of 10 × 100, frames −2…5 and
        // bins 90…120 become 0…5 and 90…99, but bins 100…120 would give no selection.
        if (r->frames.isEmpty() || r->bins.isEmpty() || frames.isEmpty() || bins.isEmpty())
            return FFTEditorSelection::none();
        return FFTEditorSelection::rectangle(frames, bins);
    }
    if (const auto *spans = selection.spansValue()) {
        FFTColumnMap fitted;
        for (const auto &[frame, list] : *spans) {
            if (frame < 0 || frame >= frameCount)
                continue;
            FFTSpanList kept;
            for (const FFTClosedRange &range : list) {
                const FFTClosedRange c = clipped(range, binCount);
                if (!range.isEmpty() && !c.isEmpty())
                    kept.push_back(c);
            }
            // A frame whose ranges all fell away gets no entry, so the map holds no empty lists.
            if (!kept.empty())
                fitted[frame] = std::move(kept);
        }
        return FFTEditorSelection::spans(std::move(fitted));
    }
    if (const auto *mask = selection.softValue()) {
        FFTSoftMask fitted;
        for (const auto &[frame, column] : mask->columns) {
            if (frame < 0 || frame >= frameCount || column.weights.empty())
                continue;
            const std::int64_t from = std::max<std::int64_t>(column.binFrom, 0);
            const std::int64_t to = std::min(column.lastBin(), binCount - 1);
            if (to < from)
                continue;
            FFTSoftMask::Column kept;
            // The start moves with the cut so that the weights stay on their bins: a column
            // covering bins −2…2 is kept from bin 0 with three weights.
            kept.binFrom = from;
            for (std::int64_t b = from; b <= to; ++b) {
                const float w = column.weightAt(b);
                kept.weights.push_back(std::isnan(w) ? 0.0f : std::clamp(w, 0.0f, 1.0f));
            }
            fitted.columns.emplace(frame, std::move(kept));
        }
        return FFTEditorSelection::soft(std::move(fitted));
    }
    return selection;
}

// setSavedSelections changes only the list in memory, so this must be called afterwards for the
// change to reach the object. The callback is optional and runs once the object is up to date.
void FFTEditorState::persistSavedSelections()
{
    const auto &object = m_session->object();
    if (m_savedSelections.empty())
        object->removeObjectForKey(TCKey(savedSelectionsKey));
    else
        object->setValueForKey(TCValue(encodeSavedSelections(m_savedSelections)), TCKey(savedSelectionsKey));
    if (m_session->didFlush)
        m_session->didFlush(object->uuid());
}

// MARK: Shared helpers of the commands

TesselFFTRegion FFTEditorState::wholeSpectrum() const
{
    // Both ends are inclusive, so 100 frames give 0…99. An empty grid gives 0…0 instead of an end
    // of −1.
    return m_session->region(
        {0, std::max<std::int64_t>(frameCount() - 1, 0)}, {0, std::max<std::int64_t>(binCount() - 1, 0)});
}

void FFTEditorState::changeSelection(FFTEditorSelection selection, const QString &description)
{
    // Has to be a copy, since setSelection moves the old value out of m_selection.
    const FFTEditorSelection before = m_selection;
    setSelection(std::move(selection));
    recordSelectionChange(before, description);
}

std::int64_t FFTEditorState::truncated(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double limit = static_cast<double>(FFTLargestCellIndex);
    // Clamping comes before the cast because converting a double outside the range of the integer
    // type is undefined. For example, −2.7 becomes −2.
    return static_cast<std::int64_t>(std::trunc(std::clamp(value, -limit, limit)));
}

std::int64_t FFTEditorState::rounded(double value)
{
    return std::isfinite(value) ? truncated(std::round(value)) : 0;
}

std::int64_t FFTEditorState::widthBins() const
{
    // At least one bin: a setting of 2.9 gives 2, while 0.4 or NaN truncates to 0 and is raised to
    // 1.
    return std::max<std::int64_t>(truncated(m_seriesWidthBins), 1);
}
