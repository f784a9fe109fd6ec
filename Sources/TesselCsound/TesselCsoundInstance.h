#pragma once

#include "TesselCsoundBlock.h"
#include "TesselCsoundRing.h"

#include <QtCore/QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <thread>
#include <vector>

struct TesselCsoundAPI;
struct CSOUND_;

/// One Csound instance with host-implemented audio, in the process that calls it: the only code that
/// calls Csound. While playing, a render-ahead thread keeps its output in a ring that the reader takes
/// without waiting; the ring may lie in memory shared with another process (`setRingPlacement`).
/// Tessel itself performs through `TesselCsoundEngine`, whose instance lives in the Csound host.
/// Held by `std::shared_ptr`; the render-ahead thread holds its own reference while it runs.
class TesselCsoundInstance : public std::enable_shared_from_this<TesselCsoundInstance>
{
public:
    using MessageHandler = std::function<void(const QString &)>;

    static std::shared_ptr<TesselCsoundInstance> create();
    ~TesselCsoundInstance();
    TesselCsoundInstance(const TesselCsoundInstance &) = delete;
    TesselCsoundInstance &operator=(const TesselCsoundInstance &) = delete;

    static bool isAvailable();
    static int installedVersion();

    /// Receives Csound's messages on whichever thread runs Csound; the render-ahead thread's arrive in
    /// batches. Must be thread-safe.
    void setOnMessage(MessageHandler handler);
    MessageHandler onMessage() const;

    bool hasInstance() const { return m_csound != nullptr; }
    bool setOption(const QString &option);
    bool compileOrchestra(const QString &text);
    bool start();
    bool isRunning() const { return m_running.load(std::memory_order_acquire); }
    /// Never waits more than `renderAheadStopWait` for the render-ahead thread; an instance still
    /// inside Csound then is abandoned, never cleaned up nor destroyed.
    void stop();
    /// Stops and releases `engine` on a thread of its own, waiting at most `retireWait` for it: the
    /// caller never waits on Csound longer.
    static void retire(std::shared_ptr<TesselCsoundInstance> engine);

    /// Csound 6 keeps its per-channel peaks in arrays of this size: a larger nchnls makes it read and
    /// write past them, so such an instance is never performed nor cleaned up.
    static constexpr unsigned maximumChannels = 256;
    static constexpr std::chrono::milliseconds renderAheadStopWait{500};
    static constexpr std::chrono::milliseconds retireWait{250};
    /// How long the Csound call in progress on the render-ahead thread has run; none when idle.
    std::optional<std::chrono::milliseconds> currentCallDuration() const;
    /// Left inside a Csound call that never returned.
    bool isAbandoned() const { return m_abandoned.load(std::memory_order_acquire); }

    double sampleRate() const;
    unsigned ksmps() const;
    unsigned outputChannelCount() const;
    double zeroDBFS() const;
    double scoreTime();

    bool readScore(const QString &text);
    /// A table of exactly `values.size()` points, not rescaled; 0 on failure.
    int createTable(const std::vector<double> &values);
    /// The number Csound gave a named instrument; ≤ 0 when it has none.
    double instrumentNumberForName(const QString &name);
    /// p2 is a delay from Csound's current score time. While rendering ahead, events wait for the
    /// render-ahead thread, which sends them before its next block: the caller never waits on Csound.
    void fireInstrumentEvent(const std::vector<double> &pFields);
    /// p2 becomes max(0, time − now); answers how late the event is, in seconds.
    double fireInstrumentEvent(const std::vector<double> &pFields, double scoreTime);
    std::optional<TesselCsoundBlock> performOneBlock();

    // The ring and its render-ahead thread.

    /// Where rings are made: `place` answers zeroed memory of the given size (null: not made), `release`
    /// gives it back. Without one they are made on the heap.
    struct RingPlacement
    {
        std::function<void *(std::size_t bytes)> place;
        std::function<void(void *memory, std::size_t bytes)> release;
    };
    void setRingPlacement(RingPlacement placement) { m_ringPlacement = std::move(placement); }
    void prepareRing(unsigned leadFrames);
    TesselCsoundRingHeader *ring() const { return m_ringHeader; }
    std::size_t ringBytes() const { return m_ringBytes; }
    void writeSilenceFrames(unsigned frames);
    bool performBlockIntoRing();
    /// Fills `channelCount` planar buffers of `frames` floats. Without a render-ahead thread
    /// (`performIfNeeded`), renders on the calling thread first. Answers the frames copied.
    unsigned readFrames(unsigned frames, float *const *buffers, unsigned channelCount, bool performIfNeeded);
    /// The reader's own call: the next `frames` frames that reach the ring are dropped unheard, because
    /// the time they belong to has already played.
    void oweFrames(unsigned frames) { m_owedFrames += frames; }
    std::uint64_t underrunFrameCount() const { return m_underrunFrames.load(std::memory_order_relaxed); }
    void setDebugStallMilliseconds(int milliseconds) { m_debugStallMilliseconds.store(milliseconds); }
    int debugStallMilliseconds() const { return m_debugStallMilliseconds.load(); }
    bool isRenderingAhead() const { return m_aheadRunning.load(std::memory_order_acquire); }
    /// False when the thread could not be started (Csound then renders on the audio thread).
    bool startRenderingAhead();
    void stopRenderingAhead();
    void flushAheadMessages();

    unsigned ringCapacity() const { return m_ringHeader ? m_ringHeader->capacity : 0; }
    unsigned ringChannels() const { return m_ringHeader ? m_ringHeader->channels : 0; }
    unsigned leadFrames() const { return m_ringHeader ? m_ringHeader->leadFrames : 0; }
    unsigned owedFrames() const { return m_owedFrames; }
    std::uint64_t ringWritten() const
    {
        return m_ringHeader ? m_ringHeader->written.load(std::memory_order_acquire) : 0;
    }
    std::uint64_t ringRead() const { return m_ringHeader ? m_ringHeader->read.load(std::memory_order_acquire) : 0; }

    /// Called by Csound's message callback.
    void routeMessage(const char *text);

private:
    TesselCsoundInstance();
    /// Marks the instance past `maximumChannels` as never to be performed nor cleaned up.
    void noteChannelCount();
    bool gatherAheadMessage(const char *text);
    void renderAheadLoop();
    std::uint64_t availableFrames() const;
    void sendPendingEvents();
    void releaseRing();
    void publishScoreTime();
    int sendEvent(std::vector<double> &fields, std::optional<double> at);

    struct PendingEvent
    {
        std::vector<double> fields;
        std::optional<double> at;
    };

    const TesselCsoundAPI *m_api = nullptr;
    CSOUND_ *m_csound = nullptr;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_abandoned{false};
    std::atomic<bool> m_unsafeToCleanUp{false};
    std::mutex m_performLock;
    std::mutex m_stopLock;
    std::mutex m_pendingLock;
    std::vector<PendingEvent> m_pendingEvents;
    std::atomic<int> m_aheadThreadTid{0};

    RingPlacement m_ringPlacement;
    TesselCsoundRingHeader *m_ringHeader = nullptr;
    std::size_t m_ringBytes = 0;
    unsigned m_owedFrames = 0;
    std::atomic<bool> m_aheadRunning{false};
    std::atomic<int> m_debugStallMilliseconds{0};
    std::atomic<std::uint64_t> m_underrunFrames{0};
    std::unique_ptr<std::binary_semaphore> m_aheadDone;
    std::thread m_aheadThread;
    std::atomic<std::thread::id> m_aheadThreadID{};
    std::atomic<bool> m_hasAheadThread{false};

    std::mutex m_messageLock;
    QString m_aheadMessages;
    mutable std::mutex m_handlerLock;
    MessageHandler m_onMessage;
};
