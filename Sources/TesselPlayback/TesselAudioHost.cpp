/*
 * Mixes the attached sources on the backend's audio thread, while the main thread opens, starts,
 * pauses and stops the stream. An opening runs through open, `prepareOpenedStream`, `startStream`
 * and `noteStarted`, either within `start` or in steps alternating between a worker and the main
 * thread. Source list and channel map are replaced, not edited: blocks read a raw pointer, and the
 * old object is kept until the block count has moved on. Levels travel the other way, as records
 * in a lock-free queue that is drained under `m_metersLock`. After enough silence the stream is
 * paused, though the host still counts as running.
 */
#include "TesselPlayback/TesselAudioHost.h"

#include "TesselPlayback/RtAudioBackend.h"
#include "TesselPlayback/TesselAudioDevices.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

Q_LOGGING_CATEGORY(audioHostLog, "de.dravolt.tessel.playback.host")

namespace {

// One flag per thread: `isInsideProcess` answers for the calling thread only, and is true just
// while that thread is within a block.
thread_local bool insideProcess = false;

/// Flush-to-zero and denormals-are-zero for the block, the previous mode put back afterwards.
class DenormalsOff
{
public:
    DenormalsOff()
    {
#if defined(__x86_64__) || defined(__i386__)
        // The mode applies to the whole thread, which also runs code outside `process`, so the
        // full register is saved and only the needed bits are added.
        m_saved = _mm_getcsr();
        _mm_setcsr(m_saved | 0x8040u);
#elif defined(__aarch64__)
        asm volatile("mrs %0, fpcr" : "=r"(m_saved));
        asm volatile("msr fpcr, %0" : : "r"(m_saved | (1ull << 24)));
#endif
    }
    ~DenormalsOff()
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_setcsr(m_saved);
#elif defined(__aarch64__)
        asm volatile("msr fpcr, %0" : : "r"(m_saved));
#endif
    }
    DenormalsOff(const DenormalsOff &) = delete;
    DenormalsOff &operator=(const DenormalsOff &) = delete;

private:
#if defined(__aarch64__)
    unsigned long long m_saved = 0;
#else
    unsigned m_saved = 0;
#endif
};

class InsideProcess
{
public:
    InsideProcess() { insideProcess = true; }
    ~InsideProcess() { insideProcess = false; }
    InsideProcess(const InsideProcess &) = delete;
    InsideProcess &operator=(const InsideProcess &) = delete;
};

} // namespace

TesselAudioHost::TesselAudioHost(std::unique_ptr<TesselAudioBackend> backend, QObject *parent)
    : QObject(parent)
    , m_backend(backend ? std::move(backend) : std::make_unique<RtAudioBackend>())
{
    // An empty list is published at once, so `m_sourcesOwner` is not null from here on; `attach`,
    // `detach` and `isAttached` dereference it unchecked.
    publishSources(std::make_shared<const SourceList>());
    m_idleCheck.setInterval(1000);
    connect(&m_idleCheck, &QTimer::timeout, this, &TesselAudioHost::sleepIfIdle);
}

TesselAudioHost::~TesselAudioHost()
{
    // The worker uses both the backend and this object, so it must end before either is torn down.
    if (m_opener.joinable())
        m_opener.join();
    // In this state `prepareOpenedStream` has already begun the clock, and `stop` would not end it
    // because `m_isRunning` is still false.
    if (m_opening == Opening::starting)
        m_clock.end();
    m_opening = Opening::none;
    stop();
    // `stop` returns early when the host is not running, so a stream that was opened but never
    // started is closed here.
    m_backend->close();
    m_sources.store(nullptr);
    m_map.store(nullptr);
}

bool TesselAudioHost::isInsideProcess()
{
    return insideProcess;
}

void TesselAudioHost::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    // Each change of state begins awake with a silence count of zero, so a new stream gets the
    // full silent period before it may sleep.
    m_asleep = false;
    m_silentFrames.store(0, std::memory_order_relaxed);
    if (running)
        m_idleCheck.start();
    else
        m_idleCheck.stop();
    emit isRunningChanged();
}

namespace {

TesselAudioBackend::StreamRequest streamRequest(
    const std::optional<QString> &deviceUID, const std::optional<quint32> &bufferFrames)
{
    TesselAudioBackend::StreamRequest request;
    // The cache is dropped so that a device connected since the last listing is found, which makes
    // this call as slow as a probe. Without a uid nothing is probed and `deviceID` stays absent,
    // which means the backend's default.
    if (deviceUID) {
        TesselAudioDevices::refresh();
        request.deviceID = TesselAudioDevices::usableOutputDevice(deviceUID, TesselAudioDevices::availableOutputs());
        // A device that is gone: the system default, asked for explicitly.
        if (!request.deviceID)
            request.deviceID = TesselAudioDevices::defaultOutputDeviceID();
    }
    request.bufferFrames = bufferFrames;
    return request;
}

} // namespace

bool TesselAudioHost::needsRestart() const
{
    // A running host needs a restart when its stream has ended by itself or when another device
    // was chosen since the start. The comparison is between uids as requested, so falling back to
    // the default device does not cause a restart each time.
    return m_isRunning && (!m_backend->isStreamRunning() || outputDeviceUID != m_startedWithDeviceUID);
}

bool TesselAudioHost::start(TesselError *error)
{
    // A start on a worker ends here first: both would open the one backend.
    finishOpening(true);
    if (needsRestart())
        stop();
    if (m_isRunning)
        return true;
    m_startedWithDeviceUID = outputDeviceUID;
    const TesselAudioBackend::StreamRequest request = streamRequest(outputDeviceUID, bufferSizeFrames);
    // An earlier attempt that failed after `open` can have left the stream open, so it is closed
    // before the next one.
    m_backend->close();
    m_opened = false;
    if (!m_backend->open(request, *this, error))
        return false;
    m_opened = true;
    if (!prepareOpenedStream(error))
        return false;
    // `prepareOpenedStream` has begun the clock by now, so a stream that does not start has to end
    // it again.
    if (!startStream(error)) {
        m_clock.end();
        return false;
    }
    noteStarted();
    return true;
}

void TesselAudioHost::startInBackground(Started started)
{
    // Callers that arrive during an opening do not begin another; they wait in the list and get
    // the result of the one under way.
    if (m_opening != Opening::none) {
        m_waitingForOpening.push_back(std::move(started));
        return;
    }
    if (needsRestart())
        stop();
    // Here `started` is called before this method returns, so callers must be ready for the answer
    // at once as well as later.
    if (m_isRunning || !m_backend->opensSlowly()) {
        TesselError error;
        const bool running = start(&error);
        started(running, error);
        return;
    }
    m_startedWithDeviceUID = outputDeviceUID;
    m_opened = false;
    m_opening = Opening::opening;
    m_waitingForOpening.push_back(std::move(started));
    // Listing devices, opening a sound server's client and starting its stream take long: a worker
    // does those, the main thread what lies between, once the stream is open and not yet started.
    m_opener = std::thread([this, deviceUID = outputDeviceUID, bufferFrames = bufferSizeFrames] {
        // Device and buffer size were copied into the lambda on the main thread, so changing the
        // settings meanwhile does not race with the worker.
        const TesselAudioBackend::StreamRequest request = streamRequest(deviceUID, bufferFrames);
        m_backend->close();
        m_openerSucceeded = m_backend->open(request, *this, &m_openerError);
        // Queued to the host's thread rather than called here, because `finishOpening` joins this
        // very thread.
        QMetaObject::invokeMethod(this, [this] { finishOpening(false); }, Qt::QueuedConnection);
    });
}

// Carries an opening one step further on the host's thread. From `opening` it prepares the stream
// and hands the start to a second worker, whose queued call comes back in state `starting` to
// report the result. With `here` set, what remains is done in the caller, and no opening is
// pending on return.
void TesselAudioHost::finishOpening(bool here)
{
    // `start` may have finished the opening before the worker's queued call arrives; that call
    // then finds nothing pending and returns.
    if (m_opening == Opening::none)
        return;
    // The join also makes the worker's writes to `m_openerSucceeded` and `m_openerError` visible
    // here, so they need no lock.
    if (m_opener.joinable())
        m_opener.join();
    TesselError error = m_openerError;
    m_openerError = TesselError();
    if (m_opening == Opening::opening) {
        m_opened = m_openerSucceeded;
        if (!m_opened || !prepareOpenedStream(&error)) {
            endOpening(false, error);
            return;
        }
        // Set before the stream starts: from now on the clock is running, and the destructor
        // relies on this state to end it.
        m_opening = Opening::starting;
        if (here) {
            m_openerSucceeded = startStream(&m_openerError);
        } else {
            m_opener = std::thread([this] {
                m_openerSucceeded = startStream(&m_openerError);
                QMetaObject::invokeMethod(this, [this] { finishOpening(false); }, Qt::QueuedConnection);
            });
            return;
        }
        // Reached only with `here`: the error copied further up came from the open, this one comes
        // from the start just made.
        error = m_openerError;
        m_openerError = TesselError();
    }
    if (!m_openerSucceeded) {
        m_clock.end();
        endOpening(false, error);
        return;
    }
    noteStarted();
    endOpening(true, error);
}

void TesselAudioHost::endOpening(bool running, const TesselError &error)
{
    // State and list are cleared before the callbacks run, so a callback may call
    // `startInBackground` again without changing the list being walked.
    m_opening = Opening::none;
    std::vector<Started> waiting;
    waiting.swap(m_waitingForOpening);
    for (const Started &started : waiting)
        started(running, error);
}

// Must run after the open, which makes rate and width known, and before the start, while no block
// reads the bus. The planes share one allocation: with 2 channels `m_busStorage` holds 2 *
// `maximumBlockFrames` samples and `m_bus[1]` points `maximumBlockFrames` into it.
bool TesselAudioHost::prepareOpenedStream(TesselError *error)
{
    m_sampleRate = m_backend->sampleRate();
    m_busChannels = std::max(1, m_backend->channelCount());
    m_busStorage.assign(static_cast<std::size_t>(m_busChannels) * maximumBlockFrames, 0.0f);
    m_bus.resize(static_cast<std::size_t>(m_busChannels));
    for (int c = 0; c < m_busChannels; ++c)
        m_bus[static_cast<std::size_t>(c)] = m_busStorage.data() + static_cast<std::size_t>(c) * maximumBlockFrames;
    // What the previous stream left in the carry is dropped, as its frames may have had another
    // rate.
    std::fill(std::begin(m_carryPeaks), std::end(m_carryPeaks), 0.0);
    std::fill(std::begin(m_carrySums), std::end(m_carrySums), 0.0);
    m_carryFrames = 0;
    applyOutputChannelMap();
    {
        std::lock_guard guard(m_metersLock);
        // Old records are discarded unread: their durations would be worked out with the new
        // stream's rate.
        MeterRecord *stale = nullptr;
        while ((stale = m_meterRecords.front()) != nullptr)
            m_meterRecords.dropFront();
        m_hardwareChannelCount = m_busChannels;
        m_meterSampleRate = m_sampleRate;
        resizeMeters(std::max(m_wideChannelCount, m_hardwareChannelCount));
    }
    if (!m_clock.begin(0, m_sampleRate, error))
        return false;
    m_frame.store(0, std::memory_order_release);
    return true;
}

bool TesselAudioHost::startStream(TesselError *error)
{
    // The first failure is not reported; after 150 ms a second try decides, and only its error
    // reaches the caller. The wait blocks the calling thread.
    TesselError first;
    if (m_backend->start(&first))
        return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return m_backend->start(error);
}

void TesselAudioHost::noteStarted()
{
    startFeeder();
    // Goes up once per successful start; waking from sleep leaves it alone.
    ++m_configuration;
    setRunning(true);
}

void TesselAudioHost::stop()
{
    if (!m_isRunning)
        return;
    m_clock.end();
    // No block runs once this returns, so the steps below need not reckon with the audio thread.
    m_backend->close();
    m_opened = false;
    // Joined before `m_metersLock` is taken: the feeder needs that lock to finish its round, so
    // joining while holding it could wait forever.
    stopFeeder();
    setRunning(false);
    {
        std::lock_guard guard(m_metersLock);
        drainMeterRecords();
        const double now = TesselLevelMeter::currentDate();
        for (TesselLevelMeter &meter : m_meters)
            meter.reset(now);
    }
    // With `m_opened` false this frees everything retired, whatever the cycle count.
    collectRetired();
}

void TesselAudioHost::setMasterVolume(float volume)
{
    // NaN is handled first because `std::clamp` would return it unchanged, and it would then
    // spread to every sample.
    const float clamped = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 4.0f);
    m_masterGain.store(clamped, std::memory_order_relaxed);
}

void TesselAudioHost::setOutputChannelMap(std::optional<std::vector<int>> map)
{
    m_outputChannelMap = std::move(map);
    applyOutputChannelMap();
}

std::vector<int> TesselAudioHost::appliedOutputChannelMap() const
{
    return m_mapOwner ? *m_mapOwner : std::vector<int>{};
}

// Builds a complete map, one entry per bus channel, in which outputs that were given no entry play
// their own channel. A width of 4 with {1, 0} given becomes {1, 0, 2, 3}.
void TesselAudioHost::applyOutputChannelMap()
{
    const int width = std::max(1, m_busChannels);
    auto map = std::make_shared<std::vector<int>>(static_cast<std::size_t>(width));
    for (int d = 0; d < width; ++d) {
        const bool given = m_outputChannelMap && d < static_cast<int>(m_outputChannelMap->size());
        (*map)[static_cast<std::size_t>(d)] = given ? (*m_outputChannelMap)[static_cast<std::size_t>(d)] : d;
    }
    std::shared_ptr<const std::vector<int>> published = std::move(map);
    // The new pointer is stored before the old map is retired. In the other order, a block could
    // still pick up the old pointer after its cycle count was noted.
    m_map.store(published.get(), std::memory_order_release);
    if (m_mapOwner)
        retire(std::move(m_mapOwner));
    m_mapOwner = std::move(published);
    collectRetired();
}

void TesselAudioHost::publishSources(std::shared_ptr<const SourceList> list)
{
    // Same order as for the channel map: publish, then retire the old list, then move the owner
    // on.
    m_sources.store(list.get(), std::memory_order_release);
    if (m_sourcesOwner)
        retire(std::move(m_sourcesOwner));
    m_sourcesOwner = std::move(list);
    collectRetired();
}

void TesselAudioHost::attach(std::shared_ptr<RenderSource> source)
{
    if (!source || isAttached(source.get()))
        return;
    // A sleeping stream is resumed first, since a source can only be rendered while blocks run.
    wake();
    auto list = std::make_shared<SourceList>(*m_sourcesOwner);
    list->sources.push_back(std::move(source));
    publishSources(std::move(list));
}

void TesselAudioHost::detach(const RenderSource *source)
{
    if (!isAttached(source))
        return;
    // The published list may be in use by a block, so a copy is changed and swapped in. The old
    // list still holds the source until it is collected, which keeps the source alive for a block
    // that is rendering it.
    auto list = std::make_shared<SourceList>(*m_sourcesOwner);
    std::erase_if(list->sources, [source](const std::shared_ptr<RenderSource> &s) { return s.get() == source; });
    publishSources(std::move(list));
}

bool TesselAudioHost::isAttached(const RenderSource *source) const
{
    const auto &sources = m_sourcesOwner->sources;
    return std::any_of(
        sources.begin(), sources.end(), [source](const std::shared_ptr<RenderSource> &s) { return s.get() == source; });
}

// Call only after the replacement has been published; the cycle count noted here is what
// `collectRetired` compares against.
void TesselAudioHost::retire(std::shared_ptr<const void> object)
{
    m_retired.push_back({std::move(object), m_cycles.load(std::memory_order_acquire)});
}

void TesselAudioHost::collectRetired()
{
    // A block that read an old pointer had started before the swap; it has ended once the cycle
    // count moved past the value seen at the swap. Without a running stream no block is under way.
    const std::uint64_t cycles = m_cycles.load(std::memory_order_acquire);
    const bool streaming = m_opened && !m_asleep && m_backend->isStreamRunning();
    // An object retired at count 41 during a block stays until that block has raised the count to
    // 42. Nothing polls for this: collection happens at the next swap, sleep or stop.
    std::erase_if(m_retired, [&](const Retired &r) { return !streaming || cycles > r.cycle; });
}

// Sleep while idle ------------------------------------------------------------------------------

std::shared_ptr<void> TesselAudioHost::keepAwake()
{
    ++m_awakeHolds;
    wake();
    // The pointer owns nothing; its deleter only takes the hold back. The `QPointer` lets a hold
    // outlive the host.
    return std::shared_ptr<void>(this, [host = QPointer<TesselAudioHost>(this)](void *) {
        if (host)
            --host->m_awakeHolds;
    });
}

void TesselAudioHost::sleepIfIdle()
{
    if (!m_isRunning || m_asleep || m_awakeHolds > 0 || !m_opened)
        return;
    // Silence is counted in frames, so the limit depends on the rate: 10 seconds at 48000 Hz would
    // be 480000 frames.
    const auto silent = static_cast<qint64>(secondsOfSilenceBeforeSleep * m_sampleRate);
    if (m_silentFrames.load(std::memory_order_relaxed) < silent)
        return;
    // A single source can veto the sleep although it is silent; the timer keeps running and asks
    // again at its next tick.
    for (const std::shared_ptr<RenderSource> &source : m_sourcesOwner->sources)
        if (source->needsStreamWhileSilent())
            return;
    if (!m_backend->pause()) {
        // A stream that cannot pause runs on; nothing to check until a wake.
        m_idleCheck.stop();
        return;
    }
    // Set before `collectRetired`, which takes a sleeping host as having no block under way and
    // frees everything retired.
    m_asleep = true;
    m_idleCheck.stop();
    stopFeeder();
    collectRetired();
}

void TesselAudioHost::wake()
{
    // `sleepIfIdle` stops the timer for good on a stream that cannot pause; the next attach or
    // hold starts it again here.
    if (!m_asleep) {
        if (m_isRunning && !m_idleCheck.isActive())
            m_idleCheck.start();
        return;
    }
    m_asleep = false;
    // Without this the old count would still be over the limit, and the next idle check could
    // pause the stream straight away.
    m_silentFrames.store(0, std::memory_order_relaxed);
    // Nothing rendered while it slept: the playhead is not extrapolated over the pause.
    m_clock.forgetLastAdvance();
    TesselError error;
    if (m_backend->resume(&error))
        startFeeder();
    else
        qCWarning(audioHostLog).noquote() << QStringLiteral("TesselAudioHost: the stream did not wake: ")
                + error.message();
    m_idleCheck.start();
}

// Meters ---------------------------------------------------------------------------------------

void TesselAudioHost::resizeMeters(int count)
{
    // The caller holds `m_metersLock`. Growing or shrinking happens at the end, so the meters that
    // remain keep their state.
    const double now = TesselLevelMeter::currentDate();
    while (static_cast<int>(m_meters.size()) < count)
        m_meters.emplace_back(-60, 200.0 / 17.0, 1.5, 0.3, 0.005, now);
    if (static_cast<int>(m_meters.size()) > count)
        m_meters.resize(static_cast<std::size_t>(std::max(0, count)), TesselLevelMeter());
}

void TesselAudioHost::setWideChannelCount(int count)
{
    if (count == m_wideChannelCount)
        return;
    m_wideChannelCount = count;
    // The meters cover the wider of both counts: with 2 hardware and 6 wide channels there are 6,
    // the last 4 fed by `feedExtraChannelMeters`. Pending records are drained first so that they
    // reach the meters before the resize.
    std::lock_guard guard(m_metersLock);
    drainMeterRecords();
    resizeMeters(std::max(m_hardwareChannelCount, count));
}

void TesselAudioHost::setExtraChannelPeaksProvider(ExtraChannelPeaksProvider provider)
{
    // The feeder calls the provider under this lock, so once the setter returns the old provider
    // is no longer running.
    std::lock_guard guard(m_providerLock);
    m_extraChannelPeaksProvider = std::move(provider);
}

// The caller must hold `m_metersLock`: the queue allows one consumer at a time, yet both the
// feeder and the callers of the level methods drain it.
void TesselAudioHost::drainMeterRecords()
{
    while (MeterRecord *record = m_meterRecords.front()) {
        if (record->frames > 0 && m_meterSampleRate > 0) {
            // Frames become seconds, so 480 frames at 48000 Hz count as 10 ms. The sum of squares
            // is divided by the same frame count to give the mean square.
            const double duration = static_cast<double>(record->frames) / m_meterSampleRate;
            const int count = std::min(
                {record->channels, m_hardwareChannelCount, static_cast<int>(m_meters.size()), meteredChannels});
            for (int i = 0; i < count; ++i)
                m_meters[static_cast<std::size_t>(i)].process(
                    record->peaks[i], record->sums[i] / static_cast<double>(record->frames), duration, record->date);
        }
        m_meterRecords.dropFront();
    }
}

std::vector<TesselChannelLevel> TesselAudioHost::currentLevels(double date)
{
    std::lock_guard guard(m_metersLock);
    drainMeterRecords();
    std::vector<TesselChannelLevel> levels;
    levels.reserve(m_meters.size());
    for (const TesselLevelMeter &meter : m_meters)
        levels.push_back(meter.level(date));
    return levels;
}

int TesselAudioHost::meterCount()
{
    std::lock_guard guard(m_metersLock);
    return static_cast<int>(m_meters.size());
}

void TesselAudioHost::clearMaxRecordedLevel(int channel)
{
    std::lock_guard guard(m_metersLock);
    drainMeterRecords();
    if (channel >= 0 && channel < static_cast<int>(m_meters.size()))
        m_meters[static_cast<std::size_t>(channel)].clearMaxRecorded();
}

void TesselAudioHost::clearAllMaxRecordedLevels()
{
    std::lock_guard guard(m_metersLock);
    drainMeterRecords();
    for (TesselLevelMeter &meter : m_meters)
        meter.clearMaxRecorded();
}

// Runs on the feeder thread. The provider is called before `m_metersLock` is taken, so a slow one
// does not hold up readers of the levels.
void TesselAudioHost::feedExtraChannelMeters()
{
    std::vector<float> peaks;
    {
        std::lock_guard guard(m_providerLock);
        if (m_extraChannelPeaksProvider)
            peaks = m_extraChannelPeaksProvider();
    }
    std::lock_guard guard(m_metersLock);
    drainMeterRecords();
    if (m_meterSampleRate <= 0)
        return;
    // Matches the interval of the feeder's wait, so each round stands for the time that is meant
    // to pass between two rounds.
    const double duration = 1024.0 / m_meterSampleRate;
    const int extra = static_cast<int>(m_meters.size()) - m_hardwareChannelCount;
    for (int e = 0; e < extra; ++e) {
        // A channel the provider gave no peak for is fed 0, so it does not stay at its last level.
        const float value = e < static_cast<int>(peaks.size()) ? peaks[static_cast<std::size_t>(e)] : 0.0f;
        m_meters[static_cast<std::size_t>(m_hardwareChannelCount + e)].process(&value, 1, duration);
    }
}

void TesselAudioHost::startFeeder()
{
    // Ends a feeder that is still running; assigning to a joinable `std::thread` would terminate
    // the process.
    stopFeeder();
    {
        std::lock_guard guard(m_feederLock);
        m_feederStop = false;
    }
    const auto interval = std::chrono::duration<double>(1024.0 / std::max(1.0, m_sampleRate));
    m_feeder = std::thread([this, interval] {
        std::unique_lock lock(m_feederLock);
        while (!m_feederStop) {
            // At 48000 Hz a round comes about every 21.3 ms. The lock is released for the feeding
            // itself, so `stopFeeder` can set the flag in the meantime.
            m_feederWake.wait_for(lock, interval);
            if (m_feederStop)
                break;
            lock.unlock();
            feedExtraChannelMeters();
            lock.lock();
        }
    });
}

void TesselAudioHost::stopFeeder()
{
    {
        // The flag is set under the lock so that the notification cannot fall between the feeder's
        // check and its wait and be missed.
        std::lock_guard guard(m_feederLock);
        m_feederStop = true;
    }
    m_feederWake.notify_all();
    if (m_feeder.joinable())
        m_feeder.join();
}

// Audio thread ---------------------------------------------------------------------------------

float TesselAudioHost::foldIntoCarry(int frames)
{
    // Adds a block's peaks and sums of squares to the carry, then tries to hand the carry over as
    // one record. It does not lock or allocate, as it runs within the audio block.
    float loudest = 0;
    const int channels = std::min(m_busChannels, meteredChannels);
    for (int c = 0; c < channels; ++c) {
        const float *samples = m_bus[static_cast<std::size_t>(c)];
        float peak = 0;
        double sum = 0;
        for (int i = 0; i < frames; ++i) {
            const float x = samples[i];
            peak = std::max(peak, std::abs(x));
            sum += static_cast<double>(x) * x;
        }
        m_carryPeaks[c] = std::max(m_carryPeaks[c], static_cast<double>(peak));
        m_carrySums[c] += sum;
        loudest = std::max(loudest, peak);
    }
    m_carryFrames += frames;
    // While the queue is full the carry keeps accumulating.
    MeterRecord *record = m_meterRecords.reserve();
    // Two blocks of 512 frames with peaks 0.3 and 0.5 that meet a full queue leave later as one
    // record of at least 1024 frames and a peak of at least 0.5, so no loud moment is lost.
    if (record == nullptr)
        return loudest;
    std::memcpy(record->peaks, m_carryPeaks, sizeof m_carryPeaks);
    std::memcpy(record->sums, m_carrySums, sizeof m_carrySums);
    record->channels = channels;
    record->frames = m_carryFrames;
    // The time is noted here because the record may be drained much later.
    record->date = TesselTransportClock::wallClockNow();
    m_meterRecords.commit();
    std::fill(m_carryPeaks, m_carryPeaks + channels, 0.0);
    std::fill(m_carrySums, m_carrySums + channels, 0.0);
    m_carryFrames = 0;
    return loudest;
}

float TesselAudioHost::mixBlock(int frames, float *const *outputs, int outputChannels, int outputOffset)
{
    const std::size_t bytes = static_cast<std::size_t>(frames) * sizeof(float);
    // Cleared for each block, or the previous block's samples would still be in the bus when the
    // sources render.
    for (int c = 0; c < m_busChannels; ++c)
        std::memset(m_bus[static_cast<std::size_t>(c)], 0, bytes);
    const qint64 first = m_frame.load(std::memory_order_relaxed);
    if (const SourceList *list = m_sources.load(std::memory_order_acquire))
        for (const std::shared_ptr<RenderSource> &source : list->sources)
            source->render(first, frames, m_bus.data(), m_busChannels);
    const float gain = m_masterGain.load(std::memory_order_relaxed);
    if (gain != 1.0f)
        for (int c = 0; c < m_busChannels; ++c) {
            float *samples = m_bus[static_cast<std::size_t>(c)];
            for (int i = 0; i < frames; ++i)
                samples[i] *= gain;
        }
    // Measured after the master gain and before the channel map, so the meters show bus channels
    // at their final volume, wherever they are sent.
    const float loudest = foldIntoCarry(frames);
    const std::vector<int> *map = m_map.load(std::memory_order_acquire);
    for (int d = 0; d < outputChannels; ++d) {
        float *out = outputs[d] + outputOffset;
        int source = d;
        if (map != nullptr)
            source = d < static_cast<int>(map->size()) ? (*map)[static_cast<std::size_t>(d)] : d;
        // An entry outside the bus silences its output: on a stereo bus {1, -1} sends channel 1 to
        // output 0 and nothing to output 1.
        if (source >= 0 && source < m_busChannels)
            std::memcpy(out, m_bus[static_cast<std::size_t>(source)], bytes);
        else
            std::memset(out, 0, bytes);
    }
    // Moves on only after rendering, so each block starts where the last one ended: from 1024, a
    // block of 512 leaves 1536.
    m_frame.store(first + frames, std::memory_order_release);
    m_clock.advance(frames, TesselTransportClock::wallClockNow());
    return loudest;
}

void TesselAudioHost::process(int frames, float *const *outputs, int outputChannels)
{
    const InsideProcess inside;
    const DenormalsOff denormals;
    float loudest = 0;
    // Without a bus there is nothing to mix, but the outputs are still zeroed so that the device
    // does not play what was in its buffers.
    if (m_busChannels < 1) {
        for (int d = 0; d < outputChannels; ++d)
            std::memset(outputs[d], 0, static_cast<std::size_t>(std::max(0, frames)) * sizeof(float));
    } else {
        // The bus holds `maximumBlockFrames` per channel, so longer requests are split. If that
        // were 4096, 5000 frames would be mixed as 4096 at offset 0 and 904 at offset 4096.
        for (int done = 0; done < frames;) {
            const int n = std::min(maximumBlockFrames, frames - done);
            loudest = std::max(loudest, mixBlock(n, outputs, outputChannels, done));
            done += n;
        }
    }
    // Only this thread writes the count while the stream runs.
    m_silentFrames.store(
        loudest > 0 ? 0 : m_silentFrames.load(std::memory_order_relaxed) + std::max(0, frames), std::memory_order_relaxed);
    // Must stay last: it tells `collectRetired` that this call no longer uses the source list or
    // map it read. It counts calls, not the pieces mixed within one.
    m_cycles.fetch_add(1, std::memory_order_acq_rel);
}
