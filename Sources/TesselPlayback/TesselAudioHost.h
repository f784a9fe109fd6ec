#pragma once

#include "TesselPlayback/RenderSource.h"
#include "TesselPlayback/SingleProducerQueue.h"
#include "TesselPlayback/TesselAudioBackend.h"
#include "TesselPlayback/TesselLevelMeter.h"
#include "TesselPlayback/TesselTransportClock.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

/// The application's one audio output: a backend stream (or the offline loop), the transport clock,
/// full-width mixing of every attached `RenderSource`, master gain, meters and the output channel map.
///
/// `process` runs on the audio thread and neither allocates, frees, locks, logs nor does I/O: the
/// source list and the channel map are immutable and swapped through atomic pointers by the main
/// thread, which frees what the audio thread has let go; meter blocks go out through a fixed queue.
/// Everything else is called on the main thread.
class TesselAudioHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    /// Channels the render path meters.
    static constexpr int meteredChannels = 128;
    /// The most frames a source is asked to render at once.
    static constexpr int maximumBlockFrames = 4096;

    /// Without a backend the host plays through RtAudio with the stream name "Tessel".
    explicit TesselAudioHost(std::unique_ptr<TesselAudioBackend> backend = nullptr, QObject *parent = nullptr);
    ~TesselAudioHost() override;

    TesselAudioBackend &backend() { return *m_backend; }
    TesselTransportClock &clock() { return m_clock; }
    const TesselTransportClock &clock() const { return m_clock; }

    /// Opens and starts the stream unless it runs on the wanted device already; one retry after
    /// 0.15 s. Each full start counts one `configuration`.
    bool start(TesselError *error = nullptr);
    using Started = std::function<void(bool running, const TesselError &error)>;
    /// `start`, with the stream opened on a worker when its backend opens slowly (a sound server's
    /// client and device list), so that the main thread goes on meanwhile. `started` runs on the
    /// main thread once the stream runs or has failed: within this call when nothing had to be
    /// opened there. Calls while one opens wait for the same end.
    void startInBackground(Started started);
    /// Whether a `startInBackground` is opening the stream.
    bool isOpening() const { return m_opening != Opening::none; }
    void stop();
    bool isRunning() const { return m_isRunning; }
    /// True while the host runs on a stream its sound system took away (a server that quit):
    /// nothing plays until the host is stopped and started again.
    bool hasLostItsStream() const { return m_isRunning && m_backend->wasStreamLost(); }
    qint64 configuration() const { return m_configuration; }

    void seek(double time, double preRoll)
    {
        wake();
        m_clock.seek(time, preRoll);
    }
    double currentTime() const { return m_clock.playheadTime(); }
    double interpolatedCurrentTime() const { return m_clock.interpolatedCurrentTime(); }

    float masterVolume() const { return m_masterGain.load(std::memory_order_relaxed); }
    /// Clamped to 0 … 4 (about +12 dB).
    void setMasterVolume(float volume);
    int deviceOutputChannelCount() const { return m_busChannels; }
    double sampleRate() const { return m_sampleRate; }
    /// 0 while the stream opens on a worker.
    double outputLatencySeconds() const
    {
        return m_opening != Opening::none ? 0 : m_backend->outputLatencySeconds();
    }
    /// Device output → 0-based internal channel, −1 silent; absent is the identity. Extended with
    /// identity entries or cut to the device's width.
    void setOutputChannelMap(std::optional<std::vector<int>> map);
    /// The map in force, at the device's width.
    std::vector<int> appliedOutputChannelMap() const;

    /// Adds a source to the mix (main thread). The host keeps it alive while the audio thread may use it.
    void attach(std::shared_ptr<RenderSource> source);
    void detach(const RenderSource *source);
    bool isAttached(const RenderSource *source) const;

    /// The engine's frame counter: the first frame of the next block.
    qint64 engineFrame() const { return m_frame.load(std::memory_order_acquire); }
    /// Blocks the device reported as late.
    qint64 xrunCount() const { return m_xrunCount.load(std::memory_order_relaxed); }

    // Preferences copied in by the window; they take effect at the next start.
    std::optional<QString> outputDeviceUID;
    std::optional<quint32> bufferSizeFrames;
    std::optional<qint32> midiDestinationID;

    // Meters.
    int wideChannelCount() const { return m_wideChannelCount; }
    void setWideChannelCount(int count);
    using ExtraChannelPeaksProvider = std::function<std::vector<float>()>;
    void setExtraChannelPeaksProvider(ExtraChannelPeaksProvider provider);
    std::vector<TesselChannelLevel> currentLevels(double date = TesselLevelMeter::currentDate());
    void clearMaxRecordedLevel(int channel);
    void clearAllMaxRecordedLevels();
    int meterCount();
    /// Feeds the meters beyond the device's width from the provider (the feeder thread calls it
    /// every 1024 frames' worth of time).
    void feedExtraChannelMeters();

    /// Audio thread: one block into the device buffers.
    void process(int frames, float *const *outputs, int outputChannels);
    /// Audio thread: the device ran late.
    void noteUnderflow() { m_xrunCount.fetch_add(1, std::memory_order_relaxed); }
    /// Whether the calling thread is inside `process` (for tests of the audio-thread rules).
    static bool isInsideProcess();

    /// Frees sources and maps the audio thread has let go of.
    void collectRetired();

    /// A running stream that has sounded nothing for this long, with no hold and no source that
    /// needs it, sleeps: its blocks stop until a seek, an attach or a hold wakes it. The host
    /// stays running meanwhile and the meters read as they would on silence.
    static constexpr double secondsOfSilenceBeforeSleep = 5;
    /// Keeps the stream awake while the token lives (a playback run, whose players follow the
    /// clock whether or not anything sounds). Main thread; the token must not outlive the host.
    [[nodiscard]] std::shared_ptr<void> keepAwake();
    /// Whether the running stream sleeps.
    bool isAsleep() const { return m_asleep; }
    /// What the host's timer runs every second while the stream is awake.
    void sleepIfIdle();

signals:
    void isRunningChanged();

private:
    struct SourceList
    {
        std::vector<std::shared_ptr<RenderSource>> sources;
    };
    struct MeterRecord
    {
        double peaks[meteredChannels];
        double sums[meteredChannels];
        int channels;
        qint64 frames;
        double date;
    };
    struct Retired
    {
        std::shared_ptr<const void> object;
        std::uint64_t cycle;
    };

    void setRunning(bool running);
    /// Running on a stream that stopped, or on another device than the one wanted.
    bool needsRestart() const;
    /// The bus, meters, map and clock for the stream the backend opened.
    bool prepareOpenedStream(TesselError *error);
    /// Starts the opened stream, once more after 0.15 s when it refuses.
    bool startStream(TesselError *error);
    void noteStarted();
    /// Takes the worker's step in and goes on with the next: on a worker again unless `here`,
    /// where the start ends within the call. Nothing unless a start runs on a worker.
    void finishOpening(bool here);
    void endOpening(bool running, const TesselError &error);
    void publishSources(std::shared_ptr<const SourceList> list);
    void applyOutputChannelMap();
    void retire(std::shared_ptr<const void> object);
    void resizeMeters(int count);
    void drainMeterRecords();
    /// The loudest sample of the block's metered channels.
    float foldIntoCarry(int frames);
    void startFeeder();
    void stopFeeder();
    /// The loudest sample of the block, gain applied.
    float mixBlock(int frames, float *const *outputs, int outputChannels, int outputOffset);
    void wake();

    std::unique_ptr<TesselAudioBackend> m_backend;
    TesselTransportClock m_clock;
    bool m_isRunning = false;
    bool m_opened = false;
    std::optional<QString> m_startedWithDeviceUID;
    qint64 m_configuration = 0;
    double m_sampleRate = 0;

    // Shared with the audio thread.
    std::atomic<const SourceList *> m_sources{nullptr};
    std::atomic<const std::vector<int> *> m_map{nullptr};
    std::atomic<float> m_masterGain{1};
    std::atomic<qint64> m_frame{0};
    std::atomic<std::uint64_t> m_cycles{0};
    std::atomic<qint64> m_xrunCount{0};

    // Main-thread owners of what the atomics point at.
    std::shared_ptr<const SourceList> m_sourcesOwner;
    std::shared_ptr<const std::vector<int>> m_mapOwner;
    std::optional<std::vector<int>> m_outputChannelMap;
    std::vector<Retired> m_retired;

    // Audio thread only, sized at start.
    int m_busChannels = 0;
    std::vector<float> m_busStorage;
    std::vector<float *> m_bus;
    double m_carryPeaks[meteredChannels] = {};
    double m_carrySums[meteredChannels] = {};
    qint64 m_carryFrames = 0;
    SingleProducerQueue<MeterRecord, 16> m_meterRecords;

    std::mutex m_metersLock;
    std::vector<TesselLevelMeter> m_meters;
    int m_hardwareChannelCount = 0;
    int m_wideChannelCount = 0;
    double m_meterSampleRate = 0;

    std::mutex m_providerLock;
    ExtraChannelPeaksProvider m_extraChannelPeaksProvider;

    // A start on a worker: the opener thread writes each step's outcome, the main thread reads it
    // once the thread has ended.
    enum class Opening { none, opening, starting };
    Opening m_opening = Opening::none;
    std::thread m_opener;
    bool m_openerSucceeded = false;
    TesselError m_openerError;
    std::vector<Started> m_waitingForOpening;

    std::thread m_feeder;
    std::mutex m_feederLock;
    std::condition_variable m_feederWake;
    bool m_feederStop = false;

    // Sleep while idle: the audio thread counts the silent frames since the last sound.
    std::atomic<qint64> m_silentFrames{0};
    bool m_asleep = false;
    int m_awakeHolds = 0;
    QTimer m_idleCheck;
};
