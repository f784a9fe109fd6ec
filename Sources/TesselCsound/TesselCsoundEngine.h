#pragma once

#include "TesselCsoundRing.h"

#include <QtCore/QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/types.h>

/// One Csound instance, performing in a Csound host process of its own (Sources/TesselCsoundHost): the
/// patch runs there, never in Tessel. Each engine starts its host; requests go over the host's socket and
/// Csound's output comes back through a ring in shared memory, which the audio thread reads without a
/// lock or a call. A host that crashes or stops answering is ended and reported (`endReport`); Stop
/// ends it, SIGTERM then SIGKILL, with whatever it started. Held by `std::shared_ptr`.
class TesselCsoundEngine : public std::enable_shared_from_this<TesselCsoundEngine>
{
public:
    using MessageHandler = std::function<void(const QString &)>;

    /// Starts a host and waits for it to make its instance.
    static std::shared_ptr<TesselCsoundEngine> create();
    ~TesselCsoundEngine();
    TesselCsoundEngine(const TesselCsoundEngine &) = delete;
    TesselCsoundEngine &operator=(const TesselCsoundEngine &) = delete;

    static bool isAvailable();
    static int installedVersion();
    /// The host program: beside the running executable, else where the build puts it.
    static QString hostPath();

    /// Receives Csound's messages and the engine's own notes ("Tessel: …"), on the engine's reader
    /// thread or the caller's. Must be thread-safe.
    void setOnMessage(MessageHandler handler);
    MessageHandler onMessage() const;

    bool hasInstance() const { return m_hasInstance; }
    bool setOption(const QString &option);
    bool compileOrchestra(const QString &text);
    bool start();
    bool isRunning() const { return m_running.load(std::memory_order_acquire); }
    /// Stops Csound and ends the host; never waits longer than about a second.
    void stop();
    static void retire(std::shared_ptr<TesselCsoundEngine> engine);

    static constexpr unsigned maximumChannels = 256;
    static constexpr std::chrono::milliseconds renderAheadStopWait{500};
    static constexpr std::chrono::milliseconds retireWait{250};
    /// A request that gets no answer in this time ends the host.
    static constexpr std::chrono::seconds answerLimit{10};
    static constexpr std::chrono::seconds compileAnswerLimit{60};
    /// How long the host has been inside its current Csound call, or has rendered nothing while the
    /// reader waited for it; none when idle or ended. Asked by one thread at a time.
    std::optional<std::chrono::milliseconds> currentCallDuration() const;
    /// The host was ended while Csound was inside a call that never returned.
    bool isAbandoned() const { return m_abandoned.load(std::memory_order_acquire); }
    /// How the host ended when it ended by itself (a signal, a limit, an exit): the sentence the Csound
    /// Log got. None while it lives and after Tessel ended it.
    std::optional<QString> endReport() const;
    /// Ends the host now, the way Stop does, saying why in the Csound Log.
    void end(const QString &reason);
    /// The host's process id; 0 when none was started.
    pid_t hostProcess() const;
    /// The CPU time the host may use from now on: `seconds` (the piece's length) plus a margin.
    void setCPUBudget(double seconds);

    double sampleRate() const { return isRunning() ? m_sampleRate : 0; }
    unsigned ksmps() const { return isRunning() ? m_ksmps : 0; }
    unsigned outputChannelCount() const { return isRunning() ? m_channels : 0; }
    double zeroDBFS() const { return isRunning() ? m_zeroDBFS : 0; }
    /// Csound's score time after its last block.
    double scoreTime();

    bool readScore(const QString &text);
    int createTable(const std::vector<double> &values);
    double instrumentNumberForName(const QString &name);
    /// Sent without waiting: while rendering ahead the host sends it before its next block.
    void fireInstrumentEvent(const std::vector<double> &pFields);
    /// p2 becomes max(0, time − now) in the host; answers how late the event is, in seconds.
    double fireInstrumentEvent(const std::vector<double> &pFields, double scoreTime);

    // The ring, in memory shared with the host.

    void prepareRing(unsigned leadFrames);
    void writeSilenceFrames(unsigned frames);
    bool performBlockIntoRing();
    /// Fills `channelCount` planar buffers of `frames` floats. Without a render-ahead thread
    /// (`performIfNeeded`, offline only), asks the host to render first and waits for it.
    unsigned readFrames(unsigned frames, float *const *buffers, unsigned channelCount, bool performIfNeeded);
    void oweFrames(unsigned frames) { m_owedFrames += frames; }
    std::uint64_t underrunFrameCount() const { return m_underrunFrames.load(std::memory_order_relaxed); }
    void setDebugStallMilliseconds(int milliseconds);
    bool isRenderingAhead() const { return m_aheadRunning.load(std::memory_order_acquire); }
    bool startRenderingAhead();
    void stopRenderingAhead();
    void flushAheadMessages();

    unsigned ringCapacity() const { return m_ring ? m_ring->capacity : 0; }
    unsigned ringChannels() const { return m_ring ? m_ring->channels : 0; }
    unsigned leadFrames() const { return m_ring ? m_ring->leadFrames : 0; }
    unsigned owedFrames() const { return m_owedFrames; }
    std::uint64_t ringWritten() const { return m_ring ? m_ring->written.load(std::memory_order_acquire) : 0; }
    std::uint64_t ringRead() const { return m_ring ? m_ring->read.load(std::memory_order_acquire) : 0; }

    class Connection;

private:
    TesselCsoundEngine();
    void unmapRing();

    std::shared_ptr<Connection> m_connection;
    bool m_hasInstance = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_abandoned{false};
    std::atomic<bool> m_aheadRunning{false};
    double m_sampleRate = 0;
    unsigned m_ksmps = 0;
    unsigned m_channels = 0;
    double m_zeroDBFS = 0;

    TesselCsoundRingHeader *m_ring = nullptr;
    std::size_t m_ringBytes = 0;
    unsigned m_owedFrames = 0;
    std::atomic<std::uint64_t> m_underrunFrames{0};
    mutable std::uint64_t m_lastWritten = 0;
    mutable std::int64_t m_lastProgress = 0;
};
