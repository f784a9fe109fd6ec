/*
 * Holds an editable version of an FFT object's magnitude plane, with undo and redo. Reads come
 * from the object's original block until the first write makes a private copy. An edit clips its
 * regions or mask to the grid, then snapshots the affected rows and changes the plane under
 * m_lock; the step is recorded and the signals are emitted after the lock is released. Channel
 * planes are not edited themselves but derived from how the edited mix differs from the original
 * mix. Flushing writes the plane back to the object, and saving flushes first, then passes the
 * planes to saveHandler.
 */
#include "TesselApp/Spectral/FFTEditSession.h"

#include "TesselAudioIO/TesselWindow.h"

#include <QtCore/QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

std::span<const float> floats(const TCByteBlock &block)
{
    // The span does not own its floats, so the block has to outlive it. Bytes beyond the last
    // whole float are left out.
    return {reinterpret_cast<const float *>(block.data()), block.size() / sizeof(float)};
}

/// The largest float of the plane, NaN ignored; a plain loop the compiler vectorises.
float maximumOf(std::span<const float> values)
{
    float result = 0.0f;
    std::size_t i = 0;
#if defined(__SSE__)
    // maxps(v, best) answers best when v is NaN, so a NaN never wins, exactly as the scalar tail.
    __m128 best[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    // Sixteen floats go through four registers in each pass and the scalar loop takes the rest: of
    // 35 values, 32 are handled here and 3 below.
    for (; i + 16 <= values.size(); i += 16) {
        for (int j = 0; j < 4; ++j)
            best[j] = _mm_max_ps(_mm_loadu_ps(values.data() + i + 4 * j), best[j]);
    }
    alignas(16) float lanes[16];
    for (int j = 0; j < 4; ++j)
        _mm_store_ps(lanes + 4 * j, best[j]);
    for (const float lane : lanes)
        result = lane > result ? lane : result;
#endif
    for (; i < values.size(); ++i)
        result = values[i] > result ? values[i] : result;
    return result;
}

/// Fade length of one axis: amount × (size when relative), rounded half away from zero, at least 0.
std::uint64_t fadeLength(const FFTEditSession::Fade &fade, std::uint64_t size)
{
    // Written as a negated comparison so that a NaN amount also means no fade.
    if (!(fade.amount > 0))
        return 0;
    // A relative amount of 0.25 over 10 frames gives 2.5 and so 3 frames; an absolute amount of 10
    // stays 10 whatever the size.
    const double length = std::round(fade.amount * (fade.isRelative ? static_cast<double>(size) : 1.0));
    if (!(length > 0))
        return 0;
    // Converting a double beyond the 64-bit range is undefined, so huge lengths saturate instead.
    return length >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(length);
}

/// An integer, or a real truncated towards zero; nothing for other values and for reals that do
/// not fit (NaN included), so no conversion is undefined.
std::optional<std::int64_t> wholeNumber(const TCValue &value)
{
    if (value.isInteger())
        return value.integerValue();
    if (!value.isReal())
        return std::nullopt;
    const double real = value.realValue();
    if (!(real > -9.2e18 && real < 9.2e18))
        return std::nullopt;
    return static_cast<std::int64_t>(real);
}

} // namespace

void FFTEditSession::AlignedFree::operator()(float *p) const
{
    // The buffer comes from std::aligned_alloc in writablePlane, so it must go back through free
    // and not delete.
    std::free(p);
}

FFTEditSession::FFTEditSession(PrivateTag, std::shared_ptr<FFT> object, Shape shape)
    : m_object(std::move(object))
    , m_shape(shape)
    , m_baseMix(m_object->magnitudeData())
{
    const std::int64_t channels = static_cast<std::int64_t>(m_object->channelCount());
    // Separate channels are kept only when there are at least two and both magnitudes and phases
    // exist. Otherwise m_channelBases stays empty and channelSlice answers with the mix.
    if (channels >= 2 && !m_object->channelMagnitudeData().empty() && !m_object->channelPhaseData().empty()) {
        for (std::int64_t c = 0; c < channels; ++c) {
            m_channelBases.emplace_back(m_object->channelMagnitudeData()[static_cast<std::size_t>(c)],
                m_object->channelPhaseData()[static_cast<std::size_t>(c)]);
        }
        m_channelCount = channels;
    }
    // Phases must match the mix byte for byte in size. If they do not, m_phases stays null, which
    // makes slice return nothing and canPreview return false.
    if (!m_object->phaseData().isNull() && m_object->phaseData().size() == m_baseMix.size())
        m_phases = m_object->phaseData();
}

FFTEditSession::~FFTEditSession() = default;

// Checks the object and reads its shape before a session exists; an object that does not fit
// yields a null pointer, which callers have to test for.
std::shared_ptr<FFTEditSession> FFTEditSession::open(std::shared_ptr<FFT> object)
{
    if (!object || object->magnitudeData().isNull() || object->magnitudeData().isEmpty())
        return nullptr;
    const std::optional<std::int64_t> fftSizeNumber = wholeNumber(object->fftSize());
    if (!fftSizeNumber)
        return nullptr;
    const std::int64_t fftSize = *fftSizeNumber;
    const auto binCount = static_cast<std::int64_t>(object->binCount());
    // A real-input transform of even size N has N / 2 + 1 bins, so 2048 needs exactly 1025. The
    // index arithmetic of the whole session builds on this count.
    if (binCount <= 1 || fftSize < 1 || binCount != fftSize / 2 + 1)
        return nullptr;
    const auto frameCount = static_cast<std::int64_t>(object->frameCount());
    if (frameCount == 0)
        return nullptr;
    Shape shape;
    shape.frameCount = frameCount;
    shape.binCount = binCount;
    shape.fftSize = fftSize;
    // Hann applies when the object carries no window name as text.
    TesselWindowKind kind = TesselWindowHann;
    const TCValue windowName = object->windowType();
    if (windowName.isText())
        TesselWindow::kindFromName(windowName.text(), &kind);
    shape.window = kind;
    const TCValue width = object->valueForKey(u"gaussWidth");
    shape.windowWidth = width.isNumber() && width.realValue() > 0 ? width.realValue() : TesselGaussWindowDefaultWidth;
    // Without a usable hop size a quarter of the transform is assumed, for example 512 for 2048.
    shape.hopSize = wholeNumber(object->hopSize()).value_or(fftSize / 4);
    shape.sampleRate = object->sampleRate();
    // A duration longer than any source of these frames could have been (a stretched object) is not the source's.
    if (const TCValue duration = object->valueForKey(u"duration"); duration.isNumber() && shape.sampleRate > 0)
        if (const double samples = std::round(duration.realValue() * shape.sampleRate);
            samples >= 1 && samples < double(frameCount * std::max<std::int64_t>(shape.hopSize, 1) + fftSize))
            shape.sourceSamples = std::int64_t(samples);
    auto session = std::make_shared<FFTEditSession>(PrivateTag{}, std::move(object), shape);
    // The first search should find the peak cached; the job keeps the session alive until it ran.
    QThreadPool::globalInstance()->start([session] { session->peakMagnitude(); });
    return session;
}

// MARK: Reading

std::span<const float> FFTEditSession::currentPlane() const
{
    // Callers hold m_lock, because the first write replaces the block this view points into with
    // the private copy.
    const std::size_t count = m_baseMix.size() / sizeof(float);
    if (m_editedMagnitudes)
        return {m_editedMagnitudes.get(), count};
    return floats(m_baseMix);
}

// Makes the private copy on the first write and returns the same buffer afterwards; the caller
// holds m_lock. m_baseMix keeps the original values, which channelSlice and peakMagnitude still
// need.
std::span<float> FFTEditSession::writablePlane()
{
    const std::size_t count = m_baseMix.size() / sizeof(float);
    if (!m_editedMagnitudes) {
        // The size passed to aligned_alloc has to be a multiple of the alignment: 100 floats take
        // 400 bytes and are rounded up to 448. An empty plane still gets 64 bytes.
        const std::size_t bytes = (count * sizeof(float) + 63) / 64 * 64;
        auto *buffer = static_cast<float *>(std::aligned_alloc(64, std::max<std::size_t>(bytes, 64)));
        if (!buffer)
            throw std::bad_alloc();
        if (count > 0)
            std::memcpy(buffer, m_baseMix.data(), count * sizeof(float));
        m_editedMagnitudes.reset(buffer);
    }
    return {m_editedMagnitudes.get(), count};
}

float FFTEditSession::magnitude(std::int64_t frame, std::int64_t bin) const
{
    if (frame < 0 || bin < 0 || frame >= m_shape.frameCount || bin >= m_shape.binCount)
        return 0.0f;
    // Frames lie one after another, so frame 2, bin 3 with 1025 bins is cell 2053.
    const std::size_t index = static_cast<std::size_t>(frame * m_shape.binCount + bin);
    std::lock_guard guard(m_lock);
    const std::span<const float> plane = currentPlane();
    return index < plane.size() ? plane[index] : 0.0f;
}

// Measures the original mix, so edits do not change the answer. The result is cached under a lock
// of its own, which lets a long first scan run without holding up readers and edits that need
// m_lock.
float FFTEditSession::peakMagnitude() const
{
    std::lock_guard guard(m_peakLock);
    if (!m_measuredPeak) {
        const float peak = m_baseMix.size() < 4 ? 0.0f : maximumOf(floats(m_baseMix));
        m_measuredPeak = peak > 0 ? peak : 0.0f;
    }
    return *m_measuredPeak;
}

TCByteBlock FFTEditSession::magnitudeDataCopy() const
{
    // Copying under the lock means the result never holds a half-applied edit.
    std::lock_guard guard(m_lock);
    const std::span<const float> plane = currentPlane();
    return TCByteBlock::copy(plane.data(), plane.size_bytes());
}

TesselFFTRegion FFTEditSession::region(FFTClosedRange frames, FFTClosedRange bins) const
{
    // Bounds are pulled to the nearest valid index, so a range wholly outside shrinks to an edge
    // cell rather than vanishing: with 10 frames, 12 to 15 becomes 9 to 9. The clipped functions
    // drop such ranges instead.
    const auto clampTo = [](std::int64_t bound, std::int64_t count) {
        return static_cast<std::uint64_t>(std::max<std::int64_t>(std::min(bound, count - 1), 0));
    };
    return {clampTo(frames.lo, m_shape.frameCount), clampTo(frames.hi, m_shape.frameCount),
        clampTo(bins.lo, m_shape.binCount), clampTo(bins.hi, m_shape.binCount)};
}

// Copies frames frameFrom up to but not including frameTo, with the edited magnitudes and the
// original phases. Nothing is returned without phases or when no frame is left after clamping.
std::optional<FFTEditSession::Slice> FFTEditSession::slice(std::int64_t frameFrom, std::int64_t frameTo) const
{
    if (m_phases.isNull())
        return std::nullopt;
    // With 10 frames, a request for 8 to 20 becomes 8 to 10, which is two frames. The upper bound
    // is never below the lower one, so a reversed request ends up empty.
    const std::int64_t lower = std::min(std::max<std::int64_t>(frameFrom, 0), m_shape.frameCount);
    const std::int64_t upper = std::min(std::max(frameTo, lower), m_shape.frameCount);
    if (upper <= lower)
        return std::nullopt;
    const std::size_t offset = static_cast<std::size_t>(lower * m_shape.binCount) * sizeof(float);
    const std::size_t length = static_cast<std::size_t>((upper - lower) * m_shape.binCount) * sizeof(float);
    std::lock_guard guard(m_lock);
    const std::span<const float> plane = currentPlane();
    if (offset + length > plane.size_bytes() || offset + length > m_phases.size())
        return std::nullopt;
    Slice result;
    result.magnitudes = TCByteBlock::copy(reinterpret_cast<const char *>(plane.data()) + offset, length);
    result.phases = TCByteBlock::copy(m_phases.data() + offset, length);
    result.frameFrom = lower;
    result.frameTo = upper;
    return result;
}

std::optional<FFTEditSession::Slice> FFTEditSession::channelSlice(
    std::int64_t channel, std::int64_t frameFrom, std::int64_t frameTo) const
{
    // An index without a channel of its own falls back to the mix, which also serves
    // single-channel objects.
    if (channel < 0 || channel >= static_cast<std::int64_t>(m_channelBases.size()))
        return slice(frameFrom, frameTo);
    const std::int64_t lower = std::min(std::max<std::int64_t>(frameFrom, 0), m_shape.frameCount);
    const std::int64_t upper = std::min(std::max(frameTo, lower), m_shape.frameCount);
    if (upper <= lower)
        return std::nullopt;
    const std::size_t offset = static_cast<std::size_t>(lower * m_shape.binCount) * sizeof(float);
    const std::size_t length = static_cast<std::size_t>((upper - lower) * m_shape.binCount) * sizeof(float);
    const auto &[ownMagnitudes, ownPhases] = m_channelBases[static_cast<std::size_t>(channel)];
    if (offset + length > ownMagnitudes.size() || offset + length > ownPhases.size()
        || offset + length > m_baseMix.size())
        return std::nullopt;
    const std::size_t count = length / sizeof(float);
    std::vector<float> own(count);
    std::memcpy(own.data(), ownMagnitudes.data() + offset, length);
    const float *base = reinterpret_cast<const float *>(m_baseMix.data() + offset);
    {
        // Only the edited plane can change during the call, so the channel's own values were
        // copied before taking the lock.
        std::lock_guard guard(m_lock);
        const std::span<const float> plane = currentPlane();
        if (offset + length > plane.size_bytes())
            return std::nullopt;
        const float *edited = plane.data() + offset / sizeof(float);
        for (std::size_t i = 0; i < count; ++i) {
            const float b = base[i], e = edited[i];
            // Untouched cells skip the arithmetic and keep their exact original value.
            if (b == e)
                continue;
            // The channel follows the mix by ratio: with an own value of 0.2, a mix of 0.5 edited
            // to 0.25 gives 0.1. Where the original mix was practically zero no ratio exists, so
            // the channel takes the edited mix value itself.
            if (static_cast<double>(b) > 1e-12)
                own[i] = static_cast<float>(static_cast<double>(own[i]) * e / b);
            else if (e > 0)
                own[i] = e;
        }
    }
    Slice result;
    result.magnitudes = TCByteBlock::copy(own.data(), length);
    result.phases = ownPhases.slice(offset, length);
    result.frameFrom = lower;
    result.frameTo = upper;
    return result;
}

std::optional<FFTEditSession::ChannelPlanes> FFTEditSession::editedChannelPlanes() const
{
    if (m_channelCount <= 1)
        return std::nullopt;
    ChannelPlanes planes;
    for (std::int64_t c = 0; c < m_channelCount; ++c) {
        std::optional<Slice> s = channelSlice(c, 0, m_shape.frameCount);
        // One channel that cannot be read discards the whole result, so a caller never gets planes
        // for only some of the channels.
        if (!s)
            return std::nullopt;
        planes.magnitudes.push_back(std::move(s->magnitudes));
        planes.phases.push_back(std::move(s->phases));
    }
    return planes;
}

bool FFTEditSession::canPreview() const
{
    // With any window but the rectangular one the hop must stay below the transform size so that
    // neighbouring frames overlap: 512 of 2048 passes, 2048 of 2048 does not.
    return !m_phases.isNull() && m_shape.frameCount >= 1 && m_shape.hopSize >= 1 && m_shape.fftSize >= 1
        && (m_shape.window == TesselWindowRectangular || m_shape.hopSize < m_shape.fftSize);
}

// MARK: Snapshots and history

namespace {

/// Calls `visit(start, length)` for each row of the regions that lies inside a plane of `planeSize`
/// cells, in region and frame order: the one walk that snapshots and restores share.
template <typename Visit>
void forEachRowInside(
    const std::vector<TesselFFTRegion> &regions, std::uint64_t binCount, std::size_t planeSize, Visit &&visit)
{
    for (const TesselFFTRegion &r : regions) {
        // The bounds are unsigned, so a reversed region has to be skipped before the subtraction
        // below could wrap around.
        if (r.frameTo < r.frameFrom || r.binTo < r.binFrom)
            continue;
        const std::uint64_t row = r.binTo - r.binFrom + 1;
        for (std::uint64_t f = r.frameFrom; f <= r.frameTo; ++f) {
            const std::uint64_t start = f * binCount + r.binFrom;
            // A row that would run past the plane is left out here for both users alike, which
            // keeps the byte positions in snapshot and restore in step.
            if (start + row <= planeSize)
                visit(start, row);
        }
    }
}

} // namespace

// Walks the regions twice, first to count the cells and then to copy them; the caller holds
// m_lock. The bytes carry no positions, so they are meaningful only together with the same regions
// in the same order. Frames 2 to 4 with bins 10 to 19 take 3 × 10 × 4 = 120 bytes.
QByteArray FFTEditSession::snapshot(const std::vector<TesselFFTRegion> &regions) const
{
    const std::span<const float> plane = currentPlane();
    const auto binCount = static_cast<std::uint64_t>(m_shape.binCount);
    std::size_t total = 0;
    forEachRowInside(regions, binCount, plane.size(), [&](std::uint64_t, std::uint64_t row) { total += row; });
    QByteArray bytes(static_cast<qsizetype>(total * sizeof(float)), Qt::Uninitialized);
    char *out = bytes.data();
    forEachRowInside(regions, binCount, plane.size(), [&](std::uint64_t start, std::uint64_t row) {
        std::memcpy(out, plane.data() + start, row * sizeof(float));
        out += row * sizeof(float);
    });
    return bytes;
}

void FFTEditSession::restore(const std::vector<TesselFFTRegion> &regions, const QByteArray &bytes)
{
    const std::span<float> plane = writablePlane();
    const auto binCount = static_cast<std::uint64_t>(m_shape.binCount);
    std::size_t offset = 0;
    forEachRowInside(regions, binCount, plane.size(), [&](std::uint64_t start, std::uint64_t row) {
        // Leaves only the visitor, not restore itself; a row the bytes cannot fill is not written.
        if (offset + row * sizeof(float) > static_cast<std::size_t>(bytes.size()))
            return;
        std::memcpy(plane.data() + start, bytes.constData() + offset, row * sizeof(float));
        offset += row * sizeof(float);
    });
}

void FFTEditSession::trim(std::deque<Step> &steps)
{
    while (steps.size() > maximumSteps)
        steps.pop_front();
    std::size_t total = 0;
    for (const Step &step : steps)
        total += static_cast<std::size_t>(step.bytes.size()) + 32 * step.regions.size();
    // The oldest steps go first, but the newest one stays even if it exceeds the limit alone, so
    // the latest edit can still be undone.
    while (total > maximumHistoryBytes && steps.size() >= 2) {
        total -= static_cast<std::size_t>(steps.front().bytes.size()) + 32 * steps.front().regions.size();
        steps.pop_front();
    }
}

std::vector<TesselFFTRegion> FFTEditSession::clipped(std::vector<TesselFFTRegion> regions) const
{
    const auto frames = static_cast<std::uint64_t>(m_shape.frameCount);
    const auto bins = static_cast<std::uint64_t>(m_shape.binCount);
    std::vector<TesselFFTRegion> result;
    result.reserve(regions.size());
    for (TesselFFTRegion r : regions) {
        // A region starting outside the grid is dropped, while one that merely ends outside is
        // shortened: with 10 frames, 8 to 20 becomes 8 to 9.
        if (r.frameFrom >= frames || r.binFrom >= bins)
            continue;
        r.frameTo = std::min(r.frameTo, frames - 1);
        r.binTo = std::min(r.binTo, bins - 1);
        result.push_back(r);
    }
    return result;
}

bool FFTEditSession::isInsideGrid(const FFTSoftMask &mask) const
{
    // An empty column counts as not inside, which sends the mask through clipped, where such
    // columns are removed.
    return std::all_of(mask.columns.begin(), mask.columns.end(), [this](const auto &entry) {
        const FFTSoftMask::Column &column = entry.second;
        return entry.first >= 0 && entry.first < m_shape.frameCount && !column.weights.empty() && column.binFrom >= 0
            && column.lastBin() < m_shape.binCount;
    });
}

FFTSoftMask FFTEditSession::clipped(const FFTSoftMask &mask) const
{
    FFTSoftMask result;
    for (const auto &[frame, column] : mask.columns) {
        if (frame < 0 || frame >= m_shape.frameCount || column.weights.empty())
            continue;
        const std::int64_t lo = std::max<std::int64_t>(column.binFrom, 0);
        const std::int64_t hi = std::min(column.lastBin(), m_shape.binCount - 1);
        if (hi < lo)
            continue;
        FFTSoftMask::Column cut;
        cut.binFrom = lo;
        // The weights have to move with the cut: a column over bins −2 to 2 loses its first two
        // weights and starts at bin 0 with the third.
        const auto first = column.weights.begin() + (lo - column.binFrom);
        cut.weights.assign(first, first + (hi - lo + 1));
        result.columns.emplace_hint(result.columns.end(), frame, std::move(cut));
    }
    return result;
}

void FFTEditSession::applyEdit(
    std::vector<TesselFFTRegion> regions, const QString &description, const std::function<void(std::span<float>)> &edit)
{
    QByteArray bytes;
    {
        std::lock_guard guard(m_lock);
        // The snapshot has to come before the edit, since it holds the values that undo puts back.
        bytes = snapshot(regions);
        edit(writablePlane());
    }
    // Recording emits signals, so it waits until m_lock is released; a connected slot can then
    // read the session through methods that take the lock.
    record(std::move(regions), std::move(bytes), description);
}

void FFTEditSession::record(std::vector<TesselFFTRegion> regions, QByteArray bytes, const QString &description)
{
    m_undoStack.push_back(Step{regions, std::move(bytes), description});
    // The undone steps hold bytes for a plane that this edit has changed, so they can no longer be
    // replayed.
    m_redoStack.clear();
    trim(m_undoStack);
    announceChange(regions, description);
}

void FFTEditSession::announceChange(const std::vector<TesselFFTRegion> &regions, std::optional<QString> description)
{
    m_lastOperationDescription = std::move(description);
    m_lastChangedFrames.reset();
    // Gathers one range spanning all regions: frames 3 to 5 and 9 to 12 give 3 to 12, including
    // the untouched frames between. Without regions it stays empty.
    for (const TesselFFTRegion &r : regions) {
        const FFTClosedRange frames{static_cast<std::int64_t>(r.frameFrom), static_cast<std::int64_t>(r.frameTo)};
        if (!m_lastChangedFrames)
            m_lastChangedFrames = frames;
        m_lastChangedFrames->lo = std::min(m_lastChangedFrames->lo, frames.lo);
        m_lastChangedFrames->hi = std::max(m_lastChangedFrames->hi, frames.hi);
    }
    ++m_revision;
    const bool wasUnsaved = m_hasUnsavedEdits;
    m_hasUnsavedEdits = true;
    // Both flags are set before the first signal, so slots see the finished state. Undo and redo
    // come through here too and therefore also count as unsaved changes.
    m_pendingFlush = true;
    emit lastOperationDescriptionChanged();
    emit revisionChanged(m_revision);
    emit canUndoChanged(canUndo());
    emit canRedoChanged(canRedo());
    if (!wasUnsaved)
        emit hasUnsavedEditsChanged(true);
}

// Exchanges the step's bytes with those in the plane and returns the opposite step. If an edit
// took a cell from 5 to 2, undoing writes 5 back and returns a step holding 2 for redo. Both
// halves share one lock, so no edit can come between them.
FFTEditSession::Step FFTEditSession::swapped(const Step &step)
{
    std::lock_guard guard(m_lock);
    Step result{step.regions, snapshot(step.regions), step.description};
    restore(step.regions, step.bytes);
    return result;
}

// MARK: Writing

void FFTEditSession::mutate(
    std::vector<TesselFFTRegion> regions, const QString &description, const std::function<void(std::span<float>)> &edit)
{
    // The edit may only change cells within the given regions, because undo restores nothing
    // outside them.
    applyEdit(clipped(std::move(regions)), description, edit);
}

void FFTEditSession::restoreWholeSpectrum(const TCByteBlock &plane, const QString &description)
{
    // A plane of another size is ignored, without a step or a signal.
    if (plane.size() != m_baseMix.size())
        return;
    const TesselFFTRegion whole = region({0, m_shape.frameCount - 1}, {0, m_shape.binCount - 1});
    applyEdit({whole}, description, [&plane](std::span<float> target) {
        std::memcpy(target.data(), plane.data(), std::min(plane.size(), target.size_bytes()));
    });
}

void FFTEditSession::moveStep(std::deque<Step> &from, std::deque<Step> &to, const QString &prefix)
{
    if (from.empty())
        return;
    Step step = std::move(from.back());
    from.pop_back();
    to.push_back(swapped(step));
    // The prefix goes only into the announced text. The stored step keeps its plain description,
    // so repeated undo and redo do not pile up prefixes.
    announceChange(step.regions, prefix + step.description);
}

void FFTEditSession::setLastOperationDescription(std::optional<QString> description)
{
    if (m_lastOperationDescription == description)
        return;
    m_lastOperationDescription = std::move(description);
    emit lastOperationDescriptionChanged();
}

void FFTEditSession::setHasUnsavedEdits(bool unsaved)
{
    if (m_hasUnsavedEdits == unsaved)
        return;
    // This leaves m_pendingFlush alone, so clearing the unsaved mark does not cancel a flush that
    // is still due.
    m_hasUnsavedEdits = unsaved;
    emit hasUnsavedEditsChanged(unsaved);
}

void FFTEditSession::undo()
{
    moveStep(m_undoStack, m_redoStack, QStringLiteral("Undo "));
}

void FFTEditSession::redo()
{
    // Redo appends without trimming: the step was within the bounds when it was made.
    moveStep(m_redoStack, m_undoStack, QString());
}

// Writes the plane into the object and tells whether there was anything to write. The edits still
// count as unsaved afterwards, since only save or setHasUnsavedEdits clears that mark.
bool FFTEditSession::flushToObject()
{
    if (!m_pendingFlush)
        return false;
    m_object->setMagnitudeData(magnitudeDataCopy());
    m_object->setIsEdited(true);
    // Cleared before the callback runs, so a flush requested from within it finds nothing left to
    // do.
    m_pendingFlush = false;
    if (didFlush)
        didFlush(m_object->uuid());
    return true;
}

bool FFTEditSession::save()
{
    // Flushing first means the object receives the edits even when there is no handler or the
    // handler fails.
    flushToObject();
    const TCByteBlock copy = magnitudeDataCopy();
    if (!saveHandler)
        return false;
    const std::optional<TCByteBlock> phases = m_phases.isNull() ? std::nullopt : std::optional(m_phases);
    // On failure the unsaved mark, the last saved snapshot and the description all stay as they
    // were, so saving can be tried again.
    if (!saveHandler(copy, phases, editedChannelPlanes()))
        return false;
    m_lastSavedSnapshot = copy;
    const bool wasUnsaved = m_hasUnsavedEdits;
    m_hasUnsavedEdits = false;
    m_lastOperationDescription = QStringLiteral("Saved");
    emit lastOperationDescriptionChanged();
    if (wasUnsaved)
        emit hasUnsavedEditsChanged(false);
    return true;
}

// MARK: Region edits

void FFTEditSession::editRegions(std::vector<TesselFFTRegion> regions, const QString &description,
    const std::function<void(std::span<float>, const TesselFFTRegion &)> &edit)
{
    regions = clipped(std::move(regions));
    // Nothing inside the grid means no step, so an edit that misses the spectrum leaves the
    // history alone.
    if (regions.empty())
        return;
    // The regions are passed as a copy because the lambda still reads the local list while the
    // edit runs.
    applyEdit(regions, description, [&](std::span<float> plane) {
        for (const TesselFFTRegion &r : regions)
            edit(plane, r);
    });
}

void FFTEditSession::editColumns(const FFTSoftMask &mask, const QString &description,
    const std::function<void(std::span<float>, std::uint64_t, const FFTSoftMask::Column &)> &edit)
{
    // Most masks lie inside the grid already: they are used as they are, without a copy.
    std::optional<FFTSoftMask> cutStorage;
    // Points either at the caller's mask or at cutStorage. Both outlive the lambda, since
    // applyEdit runs it before returning.
    const FFTSoftMask *cut = &mask;
    if (!isInsideGrid(mask)) {
        cutStorage = clipped(mask);
        cut = &*cutStorage;
    }
    std::vector<TesselFFTRegion> regions = cut->regions();
    if (regions.empty())
        return;
    applyEdit(std::move(regions), description, [&](std::span<float> plane) {
        for (const auto &[frame, column] : cut->columns)
            edit(plane, static_cast<std::uint64_t>(frame), column);
    });
}

void FFTEditSession::scale(std::vector<TesselFFTRegion> regions, float factor, Fade fade, const QString &description)
{
    const auto binCount = static_cast<std::uint64_t>(m_shape.binCount);
    editRegions(std::move(regions), description, [&](std::span<float> plane, const TesselFFTRegion &r) {
        // Sizes are taken after clipping, so a relative fade follows the visible part: a region of
        // 20 frames cut to 8 with an amount of 0.5 fades over 4.
        const std::uint64_t frames = r.frameTo >= r.frameFrom ? r.frameTo - r.frameFrom + 1 : 0;
        const std::uint64_t bins = r.binTo >= r.binFrom ? r.binTo - r.binFrom + 1 : 0;
        TesselFFTEdit::scaleMagnitudes(plane, binCount, r, factor, fadeLength(fade, frames), fadeLength(fade, bins));
    });
}

// Zeroes every cell of the regions that is neither a peak nor directly beside one, so each peak
// keeps its flanks: 0, 2, 5, 3, 1 becomes 0, 2, 5, 3, 0.
void FFTEditSession::keepPeaks(std::vector<TesselFFTRegion> regions, const QString &description)
{
    const auto binCount = static_cast<std::uint64_t>(m_shape.binCount);
    std::vector<float> row(binCount);
    editRegions(std::move(regions), description, [&](std::span<float> plane, const TesselFFTRegion &r) {
        if (r.frameTo < r.frameFrom || r.binTo < r.binFrom)
            return;
        const auto isPeak = [&](std::int64_t i) {
            if (i <= 0 || i >= static_cast<std::int64_t>(binCount))
                return false;
            const float v = row[static_cast<std::size_t>(i)];
            const float above
                = i + 1 < static_cast<std::int64_t>(binCount) ? row[static_cast<std::size_t>(i + 1)] : 0.0f;
            // On a run of equal values only the lowest bin counts as the peak.
            return v > 0 && row[static_cast<std::size_t>(i - 1)] < v && !(above > v);
        };
        for (std::uint64_t f = r.frameFrom; f <= r.frameTo; ++f) {
            if ((f + 1) * binCount > plane.size())
                continue;
            float *cells = plane.data() + f * binCount;
            // The whole frame is copied, not just the region's bins, so peaks are judged by
            // original values and one just outside the region still protects its neighbour inside.
            std::copy(cells, cells + binCount, row.begin());
            const std::uint64_t last = std::min(r.binTo, binCount - 1);
            for (std::uint64_t k = r.binFrom; k <= last; ++k) {
                const auto i = static_cast<std::int64_t>(k);
                if (!isPeak(i - 1) && !isPeak(i) && !isPeak(i + 1))
                    cells[k] = 0.0f;
            }
        }
    });
}

void FFTEditSession::gate(std::vector<TesselFFTRegion> regions, float threshold, const QString &description)
{
    const auto binCount = static_cast<std::uint64_t>(m_shape.binCount);
    editRegions(std::move(regions), description, [&](std::span<float> plane, const TesselFFTRegion &r) {
        TesselFFTEdit::gateMagnitudes(plane, binCount, r, threshold);
    });
}

void FFTEditSession::scale(const FFTSoftMask &mask, float factor, const QString &description)
{
    const auto binCount = static_cast<std::uint64_t>(m_shape.binCount);
    editColumns(mask, description, [&](std::span<float> plane, std::uint64_t frame, const FFTSoftMask::Column &c) {
        // The cast of binFrom is valid because editColumns passes on only columns inside the grid,
        // where it is not negative.
        TesselFFTEdit::scaleMagnitudes(
            plane, binCount, frame, static_cast<std::uint64_t>(c.binFrom), c.weights, factor);
    });
}

void FFTEditSession::gate(const FFTSoftMask &mask, float threshold, const QString &description)
{
    const auto binCount = static_cast<std::uint64_t>(m_shape.binCount);
    // Each column brings its own first bin and weights, so the gated bins can differ from frame to
    // frame, unlike in the region version.
    editColumns(mask, description, [&](std::span<float> plane, std::uint64_t frame, const FFTSoftMask::Column &c) {
        TesselFFTEdit::gateMagnitudes(
            plane, binCount, frame, static_cast<std::uint64_t>(c.binFrom), c.weights, threshold);
    });
}
