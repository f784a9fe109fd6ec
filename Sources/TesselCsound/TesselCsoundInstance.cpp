/*
 * Runs one Csound instance through a table of API functions and carries its output into a ring of
 * float frames. Options and orchestra come first, then start() and prepareRing(); after that
 * either a render-ahead thread keeps the ring filled to its lead, or readFrames() renders on the
 * caller's thread. While the render-ahead thread exists, events are queued for it and the score
 * time is read from the ring header, so callers need not wait for a block to end. Csound's
 * messages from that thread are gathered and delivered in batches.
 */
#include "TesselCsoundInstance.h"

#include "TesselCsoundAPI.h"
#include "TesselCsoundLoader.h"
#include "TesselCsoundLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QStringDecoder>
#include <QtCore/QThread>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <new>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

// Null text and text that is not valid UTF-8 both give an empty string. Decoding is stateless, so
// a sequence cut off at the end counts as an error instead of waiting for more bytes.
QString decodedMessage(const char *text)
{
    if (!text)
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(QByteArrayView(text, qsizetype(std::strlen(text))));
    return decoder.hasError() ? QString() : decoded;
}

// Logs on the application's thread through a queued call, which holds its own copy of the text.
// Without an application there is no event loop to post to, so it logs on the spot.
void logMessageCopy(const QString &text)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        qCInfo(tesselCsoundLog, "Csound: %s", qPrintable(text));
        return;
    }
    QMetaObject::invokeMethod(
        application, [text] { qCInfo(tesselCsoundLog, "Csound: %s", qPrintable(text)); }, Qt::QueuedConnection);
}

// A C callback carries no object, so the engine is found through the host data, which is the
// `this` the constructor passed to create().
void csoundMessageCallback(CSOUND *csound, int /*attribute*/, const char *text)
{
    const TesselCsoundAPI *api = TesselCsoundLoader::load();
    if (!api)
        return;
    if (auto *engine = static_cast<TesselCsoundInstance *>(api->getHostData(csound)))
        engine->routeMessage(text);
}

// Seventeen significant digits are enough to tell any two doubles apart, at the price of long
// output: 0.1 appears as 0.10000000000000001.
QString numbersText(const std::vector<double> &numbers)
{
    QStringList parts;
    for (double number : numbers)
        parts << QString::number(number, 'g', 17);
    return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// Shared by all instances in the process, so a refused priority is logged once and not for each
// render-ahead thread.
std::atomic<bool> priorityRefusalLogged{false};

// Time base for `callStarted`. The steady clock does not jump when the system time is changed, so
// differences between two readings can be trusted as durations.
std::int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// A non-null result does not mean that Csound is there: if csoundCreate failed, `m_csound` is null
// and setOption(), compileOrchestra() and start() return false. Shared ownership is required
// because startRenderingAhead() calls shared_from_this().
std::shared_ptr<TesselCsoundInstance> TesselCsoundInstance::create()
{
    return std::shared_ptr<TesselCsoundInstance>(new TesselCsoundInstance);
}

TesselCsoundInstance::TesselCsoundInstance()
    : m_api(TesselCsoundLoader::load())
{
    if (!m_api)
        return;
#if defined(__SSE__)
    // csoundCreate turns on denormals-are-zero in the calling thread and leaves it on, which would
    // change every later float computation of that thread; the audio thread sets its own mode.
    const unsigned int floatingPointMode = _mm_getcsr();
    m_csound = m_api->create(this);
    _mm_setcsr(floatingPointMode);
#else
    m_csound = m_api->create(this);
#endif
    if (!m_csound) {
        qCWarning(tesselCsoundLog, "TesselCsoundEngine: csoundCreate failed.");
        return;
    }
    m_api->setMessageStringCallback(m_csound, &csoundMessageCallback);
}

// The render-ahead thread owns a reference while it runs, so this destructor can run on that very
// thread when it drops the last one.
TesselCsoundInstance::~TesselCsoundInstance()
{
    if (isRunning())
        stop();
    // stop() returns early for an instance that is not running, so the thread is dealt with here
    // too. After a completed stop() this call finds no thread and does nothing.
    stopRenderingAhead();
    // Destroying a std::thread that is still joinable terminates the process, and a thread that
    // joins itself would deadlock, hence the two ways out.
    if (m_aheadThread.joinable()) {
        if (std::this_thread::get_id() == m_aheadThread.get_id())
            m_aheadThread.detach();
        else
            m_aheadThread.join();
    }
    // An abandoned instance may still be inside Csound on a thread that never returned, and one with
    // too many channels would crash cleaning up: both are left as they are.
    if (m_csound && !m_abandoned.load() && !m_unsafeToCleanUp.load())
        m_api->destroy(m_csound);
    if (!m_abandoned.load())
        releaseRing();
}

// Ends the engine on a helper thread and waits at most `retireWait` for it. The semaphore is
// shared because either side may finish first and the other still needs it.
void TesselCsoundInstance::retire(std::shared_ptr<TesselCsoundInstance> engine)
{
    if (!engine)
        return;
    // A healthy instance ends within the wait, so it is gone before the caller goes on (before the
    // process exits, say); one that takes longer ends on its own.
    auto ended = std::make_shared<std::binary_semaphore>(0);
    try {
        std::thread([engine, ended]() mutable {
            pthread_setname_np(pthread_self(), "Tessel Csound end");
            engine->stop();
            engine.reset();
            ended->release();
        }).detach();
    } catch (const std::system_error &) {
        // No helper thread could be made, so the engine is stopped on the caller's thread, without
        // the time limit.
        engine->stop();
        return;
    }
    // Drops this function's reference before waiting, so that the helper's reset can be the last
    // one and the destructor runs there, within the wait.
    engine.reset();
    (void)ended->try_acquire_for(retireWait);
}

// Zero in `callStarted` means that no call is in progress. A call started at 5,000,000,000 ns and
// asked about at 5,250,000,000 ns gives 250 ms; fractions of a millisecond are cut off.
std::optional<std::chrono::milliseconds> TesselCsoundInstance::currentCallDuration() const
{
    const std::int64_t started = m_ringHeader ? m_ringHeader->callStarted.load(std::memory_order_acquire) : 0;
    if (started == 0)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::nanoseconds(steadyNanoseconds() - started));
}

bool TesselCsoundInstance::isAvailable()
{
    return TesselCsoundLoader::isAvailable();
}

int TesselCsoundInstance::installedVersion()
{
    return TesselCsoundLoader::installedVersion();
}

void TesselCsoundInstance::setOnMessage(MessageHandler handler)
{
    std::lock_guard lock(m_handlerLock);
    m_onMessage = std::move(handler);
}

// Returns a copy, so callers invoke the handler after the lock is released. A handler may
// therefore call setOnMessage() without deadlock.
TesselCsoundInstance::MessageHandler TesselCsoundInstance::onMessage() const
{
    std::lock_guard lock(m_handlerLock);
    return m_onMessage;
}

// Messages on the render-ahead thread are only gathered, and reach the handler later through
// flushAheadMessages() without a copy in the log. Those on other threads are logged and handed
// over at once, on the thread that called Csound.
void TesselCsoundInstance::routeMessage(const char *text)
{
    if (gatherAheadMessage(text))
        return;
    const QString message = decodedMessage(text);
    logMessageCopy(message);
    if (const MessageHandler handler = onMessage())
        handler(message);
}

// Options count only before start(), so a running instance refuses them. A rejected option is also
// reported to the message handler, not just to the log.
bool TesselCsoundInstance::setOption(const QString &option)
{
    if (!m_csound)
        return false;
    if (isRunning()) {
        qCWarning(
            tesselCsoundLog, "TesselCsoundEngine: ignoring -setOption: (%s) — already started.", qPrintable(option));
        return false;
    }
    const int code = m_api->setOption(m_csound, option.toUtf8().constData());
    if (code == 0)
        return true;
    qCWarning(tesselCsoundLog, "TesselCsoundEngine: -setOption: (%s) failed (code %d).", qPrintable(option), code);
    if (const MessageHandler handler = onMessage())
        handler(QStringLiteral("Tessel: Csound rejected the option \"%1\".\n").arg(option));
    return false;
}

bool TesselCsoundInstance::compileOrchestra(const QString &text)
{
    if (!m_csound)
        return false;
    const int code = m_api->compileOrc(m_csound, text.toUtf8().constData());
    // The header's nchnls is set by the compile already, and a cleanup would read past the peaks.
    noteChannelCount();
    if (code == 0)
        return true;
    qCWarning(
        tesselCsoundLog, "TesselCsoundEngine: orchestra compile failed (code %d) for:\n%s", code, qPrintable(text));
    return false;
}

bool TesselCsoundInstance::start()
{
    if (isRunning())
        return true;
    if (!m_csound)
        return false;
    // Must come before csoundStart: it turns off Csound's own audio input and output, so no device
    // is opened and the samples are fetched from spout.
    m_api->setHostImplementedAudioIO(m_csound, 1, 0);
    const int code = m_api->start(m_csound);
    noteChannelCount();
    if (code != 0) {
        qCWarning(tesselCsoundLog, "TesselCsoundEngine: csoundStart failed (code %d).", code);
        return false;
    }
    m_running.store(true, std::memory_order_release);
    return true;
}

// The flag is never taken back. Once it is set, no block is performed any more, and both stop()
// and the destructor leave Csound's cleanup out. Exactly `maximumChannels` is still accepted.
void TesselCsoundInstance::noteChannelCount()
{
    if (m_unsafeToCleanUp.load() || m_api->getNchnls(m_csound) <= maximumChannels)
        return;
    m_unsafeToCleanUp.store(true);
    qCWarning(tesselCsoundLog, "TesselCsoundEngine: nchnls %u is past Csound's %u; the instance is left unused.",
        m_api->getNchnls(m_csound), maximumChannels);
}

void TesselCsoundInstance::stop()
{
    // Makes concurrent callers take turns; after a full stop the second one finds the instance not
    // running and returns.
    std::lock_guard lock(m_stopLock);
    if (!isRunning())
        return;
    // The thread has to be out of performKsmps before the teardown below, which would otherwise
    // free what a block is still using.
    stopRenderingAhead();
    // stopRenderingAhead() may just have set `m_abandoned`, so the check belongs after it.
    // `m_running` keeps its value on this path.
    if (m_abandoned.load() || m_unsafeToCleanUp.load())
        return;
    m_api->stop(m_csound);
    m_api->cleanup(m_csound);
    m_api->reset(m_csound);
    m_running.store(false, std::memory_order_release);
}

double TesselCsoundInstance::sampleRate() const
{
    return isRunning() ? m_api->getSr(m_csound) : 0;
}

unsigned TesselCsoundInstance::ksmps() const
{
    return isRunning() ? m_api->getKsmps(m_csound) : 0;
}

// Gives 0 when not running, like the other getters here, which is why prepareRing() raises the
// count to at least one channel.
unsigned TesselCsoundInstance::outputChannelCount() const
{
    return isRunning() ? m_api->getNchnls(m_csound) : 0;
}

double TesselCsoundInstance::zeroDBFS() const
{
    return isRunning() ? m_api->get0dBFS(m_csound) : 0;
}

double TesselCsoundInstance::scoreTime()
{
    if (!isRunning())
        return 0;
    // With a render-ahead thread the time published after its last block is used. Taking
    // `m_performLock` instead could hold the caller up for a whole block.
    if (m_hasAheadThread.load(std::memory_order_acquire))
        return std::bit_cast<double>(m_ringHeader->scoreTimeBits.load(std::memory_order_acquire));
    std::lock_guard lock(m_performLock);
    return m_api->getScoreTime(m_csound);
}

bool TesselCsoundInstance::readScore(const QString &text)
{
    if (!isRunning())
        return false;
    const QByteArray bytes = text.toUtf8();
    int code;
    {
        // Keeps the score from being read in the middle of a block, so this may wait until the
        // current one is done.
        std::lock_guard lock(m_performLock);
        code = m_api->readScore(m_csound, bytes.constData());
    }
    if (code == 0)
        return true;
    qCWarning(tesselCsoundLog, "TesselCsoundEngine: -readScore: failed (code %d).", code);
    return false;
}

// Has Csound make an empty table of the right length, then copies the values in. Returns the table
// number, or 0 for no values, an instance that is not running, or a failure.
int TesselCsoundInstance::createTable(const std::vector<double> &values)
{
    if (values.empty() || !isRunning())
        return 0;
    const unsigned long count = values.size();
    // Three values give "ftgen 0, 0, -3, -2, 0". Table number 0 lets Csound pick a free one, the
    // negative size permits lengths that are not a power of two, and the negative GEN number turns
    // off rescaling.
    const QByteArray code
        = QStringLiteral("itesseltable ftgen 0, 0, -%1, -2, 0\nreturn itesseltable\n").arg(count).toUtf8();
    const int number = static_cast<int>(m_api->evalCode(m_csound, code.constData()));
    // The copy goes by the table's length, not the vector's, so a longer table would make it read
    // past the end of `scratch`.
    if (number > 0 && m_api->tableLength(m_csound, number) == static_cast<long>(count)) {
        std::vector<double> scratch = values;
        m_api->tableCopyIn(m_csound, number, scratch.data());
        return number;
    }
    qCWarning(tesselCsoundLog, "TesselCsoundEngine: couldn't make a table of %lu values.", count);
    return 0;
}

double TesselCsoundInstance::instrumentNumberForName(const QString &name)
{
    if (!isRunning())
        return 0;
    const QByteArray code = QStringLiteral("return nstrnum(\"%1\")\n").arg(name).toUtf8();
    return m_api->evalCode(m_csound, code.constData());
}

// Turns an absolute score time into p2, which Csound counts from now: with the score at 12.0, an
// event for 12.5 gets 0.5 and one for 11.0 gets 0. Callers hold `m_performLock`, and must supply
// at least two fields when `at` is set. The fields are changed in place.
int TesselCsoundInstance::sendEvent(std::vector<double> &fields, std::optional<double> at)
{
    if (at)
        fields[1] = std::max(0.0, *at - m_api->getScoreTime(m_csound));
    return m_api->scoreEvent(m_csound, 'i', fields.data(), static_cast<long>(fields.size()));
}

// Runs just before a block, so p2 is worked out from the score time at which that block begins.
// Swapping the list out keeps `m_pendingLock` brief, so threads that queue events do not wait for
// Csound, and events keep their order.
void TesselCsoundInstance::sendPendingEvents()
{
    std::vector<PendingEvent> pending;
    {
        std::lock_guard lock(m_pendingLock);
        pending.swap(m_pendingEvents);
    }
    for (PendingEvent &event : pending)
        if (const int code = sendEvent(event.fields, event.at); code != 0)
            qCWarning(tesselCsoundLog, "TesselCsoundEngine: -fireInstrumentEvent: %s failed (code %d).",
                qPrintable(numbersText(event.fields)), code);
}

void TesselCsoundInstance::fireInstrumentEvent(const std::vector<double> &pFields)
{
    if (!isRunning()) {
        qCWarning(tesselCsoundLog, "TesselCsoundEngine: -fireInstrumentEvent: ignored — engine not started.");
        return;
    }
    std::vector<double> buffer = pFields;
    // Makes sure Csound gets a valid pointer and at least p1, even for an empty list.
    if (buffer.empty())
        buffer.push_back(0);
    // Returns before Csound has seen the event; a failure is logged later by sendPendingEvents().
    if (m_hasAheadThread.load(std::memory_order_acquire)) {
        std::lock_guard lock(m_pendingLock);
        m_pendingEvents.push_back({std::move(buffer), std::nullopt});
        return;
    }
    int code;
    {
        std::lock_guard lock(m_performLock);
        code = sendEvent(buffer, std::nullopt);
    }
    if (code != 0)
        qCWarning(tesselCsoundLog, "TesselCsoundEngine: -fireInstrumentEvent: %s failed (code %d).",
            qPrintable(numbersText(pFields)), code);
}

// Returns how many seconds late the event is, 0 if on time: with the score at 4.2, an event for
// 4.0 is 0.2 late. Lists without a p2 are ignored and also give 0.
double TesselCsoundInstance::fireInstrumentEvent(const std::vector<double> &pFields, double time)
{
    if (!isRunning() || pFields.size() < 2)
        return 0;
    std::vector<double> buffer = pFields;
    if (m_hasAheadThread.load(std::memory_order_acquire)) {
        // The time after the last finished block, so the lateness is an estimate; p2 itself is
        // worked out when the event is sent.
        const double now = std::bit_cast<double>(m_ringHeader->scoreTimeBits.load(std::memory_order_acquire));
        std::lock_guard lock(m_pendingLock);
        m_pendingEvents.push_back({std::move(buffer), time});
        return std::max(0.0, now - time);
    }
    double now;
    int code;
    {
        std::lock_guard lock(m_performLock);
        // Read under the same lock as the send, so no block can move the score time between the
        // two.
        now = m_api->getScoreTime(m_csound);
        code = sendEvent(buffer, time);
    }
    if (code != 0)
        qCWarning(tesselCsoundLog, "TesselCsoundEngine: -fireInstrumentEvent:atScoreTime: %s failed (code %d).",
            qPrintable(numbersText(buffer)), code);
    return std::max(0.0, now - time);
}

// Performs one block outside the ring. No value means not running, too many channels, or that
// Csound reported the end of the score or an error.
std::optional<TesselCsoundBlock> TesselCsoundInstance::performOneBlock()
{
    if (!isRunning() || m_unsafeToCleanUp.load())
        return std::nullopt;
    std::lock_guard lock(m_performLock);
    if (m_api->performKsmps(m_csound) != 0)
        return std::nullopt;
    const double *spout = m_api->getSpout(m_csound);
    if (!spout)
        return std::nullopt;
    return TesselCsoundBlock(spout, m_api->getKsmps(m_csound), m_api->getNchnls(m_csound));
}

// The ring.

std::uint64_t TesselCsoundInstance::availableFrames() const
{
    return m_ringHeader ? m_ringHeader->available() : 0;
}

// Stores the double's bit pattern in a 64-bit atomic, so readers get a whole value without a lock.
// It calls Csound, so no other thread may be performing meanwhile; performBlockIntoRing() calls it
// with `m_performLock` held.
void TesselCsoundInstance::publishScoreTime()
{
    if (m_ringHeader)
        m_ringHeader->scoreTimeBits.store(
            std::bit_cast<std::uint64_t>(m_api->getScoreTime(m_csound)), std::memory_order_release);
}

void TesselCsoundInstance::releaseRing()
{
    if (!m_ringHeader)
        return;
    // Clears the member first, then undoes prepareRing() step by step: the header was built with
    // placement new, so its destructor is called by hand, and the memory goes back the way it
    // came, with the same alignment of 64.
    TesselCsoundRingHeader *ring = std::exchange(m_ringHeader, nullptr);
    ring->~TesselCsoundRingHeader();
    if (m_ringPlacement.release)
        m_ringPlacement.release(ring, m_ringBytes);
    else
        ::operator delete(ring, std::align_val_t(64));
    m_ringBytes = 0;
}

void TesselCsoundInstance::prepareRing(unsigned leadFrames)
{
    stopRenderingAhead();
    releaseRing();
    const unsigned channels = std::max(1u, outputChannelCount());
    // The lead is at least one block: 512 asked for with a ksmps of 1024 gives 1024.
    const unsigned lead = std::max(leadFrames, ksmps());
    // A block starts whenever fewer than `lead` frames are waiting, so filling can overshoot the
    // lead; the extra frames make room for that. A lead of 1024 gives a capacity of 17408.
    const unsigned capacity = lead + 16384;
    const std::size_t bytes = TesselCsoundRingHeader::bytesFor(capacity, channels);
    void *memory = nullptr;
    if (m_ringPlacement.place) {
        memory = m_ringPlacement.place(bytes);
    } else {
        memory = ::operator new(bytes, std::align_val_t(64), std::nothrow);
        if (memory)
            std::memset(memory, 0, bytes);
    }
    // Leaves `m_ringHeader` null: readFrames() then delivers silence and startRenderingAhead()
    // refuses.
    if (!memory) {
        qCWarning(tesselCsoundLog, "TesselCsoundEngine: couldn't make a ring of %u frames.", capacity);
        return;
    }
    m_ringHeader = new (memory) TesselCsoundRingHeader;
    m_ringBytes = bytes;
    m_ringHeader->capacity = capacity;
    m_ringHeader->channels = channels;
    m_ringHeader->leadFrames = lead;
    publishScoreTime();
    m_underrunFrames.store(0);
    m_owedFrames = 0;
}

void TesselCsoundInstance::writeSilenceFrames(unsigned frames)
{
    if (!m_ringHeader)
        return;
    TesselCsoundRingHeader &ring = *m_ringHeader;
    const std::uint64_t written = ring.written.load(std::memory_order_relaxed);
    const std::uint64_t room = ring.capacity - availableFrames();
    // Silence that does not fit is dropped, so unread frames are not overwritten.
    const std::uint64_t count = std::min<std::uint64_t>(frames, room);
    float *samples = ring.samples();
    for (std::uint64_t i = 0; i < count; ++i) {
        // `written` counts frames without wrapping; only the slot wraps. In a ring of 17408
        // frames, frame 17408 goes to slot 0.
        float *frame = samples + ((written + i) % ring.capacity) * ring.channels;
        std::fill(frame, frame + ring.channels, 0.0f);
    }
    ring.written.store(written + count, std::memory_order_release);
}

// Writes one whole block or nothing. False can mean a full ring as well as the end of the
// performance; only the latter sets `finished`, after which this ring gets no more blocks.
bool TesselCsoundInstance::performBlockIntoRing()
{
    if (!isRunning() || !m_ringHeader || m_ringHeader->finished.load(std::memory_order_acquire)
        || m_unsafeToCleanUp.load())
        return false;
    TesselCsoundRingHeader &ring = *m_ringHeader;
    const unsigned blockFrames = m_api->getKsmps(m_csound);
    if (ring.capacity - availableFrames() < blockFrames)
        return false;
    const std::uint64_t written = ring.written.load(std::memory_order_relaxed);
    {
        std::lock_guard lock(m_performLock);
        // Set before the pending events, so that currentCallDuration() also notices a call that
        // hangs while an event is sent.
        ring.callStarted.store(steadyNanoseconds(), std::memory_order_release);
        sendPendingEvents();
        const double *spout = m_api->performKsmps(m_csound) == 0 ? m_api->getSpout(m_csound) : nullptr;
        ring.callStarted.store(0, std::memory_order_release);
        publishScoreTime();
        if (!spout) {
            ring.finished.store(1, std::memory_order_release);
            return false;
        }
        const unsigned channels = m_api->getNchnls(m_csound);
        float *samples = ring.samples();
        for (unsigned i = 0; i < blockFrames; ++i) {
            float *frame = samples + ((written + i) % ring.capacity) * ring.channels;
            // The ring keeps the channel count it was made with; channels Csound lacks are filled
            // with silence, surplus ones dropped. spout is interleaved: with 2 channels, frame 3
            // of channel 1 is spout[7].
            for (unsigned c = 0; c < ring.channels; ++c)
                frame[c] = c < channels ? static_cast<float>(spout[std::size_t(i) * channels + c]) : 0.0f;
        }
    }
    // Stored after the samples, with release order, so a reader that sees the new count also sees
    // the frames it covers.
    ring.written.store(written + blockFrames, std::memory_order_release);
    return true;
}

unsigned TesselCsoundInstance::readFrames(
    unsigned frames, float *const *buffers, unsigned channelCount, bool performIfNeeded)
{
    if (!m_ringHeader) {
        for (unsigned c = 0; c < channelCount; ++c)
            std::fill(buffers[c], buffers[c] + frames, 0.0f);
        return 0;
    }
    // Owed frames count as demand too: 512 frames with 128 owed renders until 640 are ready. The
    // loop also ends when no block can be made, so it cannot spin on a finished score.
    if (performIfNeeded)
        while (availableFrames() < std::uint64_t(frames) + m_owedFrames && performBlockIntoRing()) { }
    return TesselCsoundRing::read(*m_ringHeader, frames, buffers, channelCount, m_owedFrames, m_underrunFrames);
}

bool TesselCsoundInstance::startRenderingAhead()
{
    if (!isRunning() || !m_ringHeader || m_aheadRunning.load())
        return false;
    publishScoreTime();
    // Set before the thread exists, because its loop ends as soon as it reads false.
    m_aheadRunning.store(true, std::memory_order_release);
    // A new semaphore for each run, so a signal left over from an earlier thread cannot pass for
    // this one's end.
    m_aheadDone = std::make_unique<std::binary_semaphore>(0);
    try {
        m_aheadThread = std::thread([self = shared_from_this()] { self->renderAheadLoop(); });
    } catch (const std::system_error &) {
        m_aheadRunning.store(false);
        qCWarning(tesselCsoundLog,
            "TesselCsoundEngine: couldn't start the render-ahead thread; Csound renders on the audio thread.");
        return false;
    }
    // Stored here and by the thread itself, so the id is known whichever gets there first. Only
    // the flag set next makes callers queue events and messages be gathered.
    m_aheadThreadID.store(m_aheadThread.get_id());
    m_hasAheadThread.store(true, std::memory_order_release);
    return true;
}

void TesselCsoundInstance::stopRenderingAhead()
{
    // The exchange lets exactly one caller end the thread; others return at once, perhaps before
    // it has ended.
    if (!m_hasAheadThread.exchange(false))
        return;
    m_aheadRunning.store(false, std::memory_order_release);
    if (std::this_thread::get_id() == m_aheadThread.get_id()) {
        // The last reference went away on the render-ahead thread itself: it cannot join itself.
        m_aheadThread.detach();
        return;
    }
    // std::thread has no join with a time limit, so the loop's final signal is awaited first; the
    // join that follows then has little left to wait for.
    if (m_aheadDone->try_acquire_for(renderAheadStopWait)) {
        m_aheadThread.join();
        return;
    }
    // Csound has not returned from a block: no call can interrupt it safely, so the thread keeps its
    // own reference to the instance and is left behind at the lowest priority.
    m_abandoned.store(true);
    if (const int tid = m_aheadThreadTid.load(); tid != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 19);
    m_aheadThread.detach();
    qCWarning(tesselCsoundLog, "TesselCsoundEngine: Csound did not return from a block; the instance is abandoned.");
}

// Takes the message only on the render-ahead thread itself; false tells routeMessage() to deliver
// it directly.
bool TesselCsoundInstance::gatherAheadMessage(const char *text)
{
    if (!m_hasAheadThread.load(std::memory_order_acquire) || std::this_thread::get_id() != m_aheadThreadID.load())
        return false;
    const QString message = decodedMessage(text);
    std::lock_guard lock(m_messageLock);
    m_aheadMessages += message;
    return true;
}

void TesselCsoundInstance::flushAheadMessages()
{
    QString batch;
    {
        std::lock_guard lock(m_messageLock);
        if (m_aheadMessages.isEmpty())
            return;
        // Empties the store under the lock but calls the handler outside it, so a handler that
        // triggers further messages does not deadlock.
        batch.swap(m_aheadMessages);
    }
    if (const MessageHandler handler = onMessage())
        handler(batch);
}

void TesselCsoundInstance::renderAheadLoop()
{
    // The thread may start running before `startRenderingAhead` records its id.
    m_aheadThreadID.store(std::this_thread::get_id());
    m_aheadThreadTid.store(static_cast<int>(gettid()));
    pthread_setname_np(pthread_self(), "Tessel Csound");
    // Never real-time scheduling: Csound may spin. A raised nice level is as far as it goes.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10) != 0 && !priorityRefusalLogged.exchange(true))
        qCInfo(tesselCsoundLog, "TesselCsoundEngine: the render-ahead thread runs at normal priority (%s).",
            std::strerror(errno));
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastFlush = Clock::now();
    while (m_aheadRunning.load(std::memory_order_acquire)) {
        // Taking the value resets it to 0, so a requested stall happens once.
        const int stall = m_debugStallMilliseconds.exchange(0);
        if (stall > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(stall));
        bool working = false;
        // Fills up to the lead in one go. The stop flag is read before each block, so a stop waits
        // for one block at most, not for the whole lead.
        if (m_aheadRunning.load(std::memory_order_acquire) && availableFrames() < m_ringHeader->leadFrames
            && performBlockIntoRing()) {
            working = true;
            while (m_aheadRunning.load(std::memory_order_acquire) && availableFrames() < m_ringHeader->leadFrames
                && performBlockIntoRing()) { }
        }
        // Batches messages so the handler is called about ten times a second at most, however much
        // Csound prints.
        if (Clock::now() - lastFlush > std::chrono::milliseconds(100)) {
            flushAheadMessages();
            lastFlush = Clock::now();
        }
        // Nothing was rendered: the lead is reached or the score is over. The thread naps instead
        // of spinning, and stays alive after the end until it is told to stop.
        if (!working)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Delivers what came in since the last batch, before the signal that lets stopRenderingAhead()
    // go on.
    flushAheadMessages();
    m_aheadDone->release();
}
