#pragma once

#include "TesselApp/Spectral/FFTEditSession.h"
#include "TesselApp/Spectral/FFTEditorSelection.h"

#include "TesselPlayback/TesselLevelMeter.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class FFTPreviewVoices;
class QThread;
class QTimer;
class TesselAudioHost;

/// The audio preview of an edit session: the edited spectrum resynthesised a few blocks ahead of
/// what is heard, through the application's audio host, looping or soloing a selection and
/// crossfading when either changes while it plays.
///
/// The public side lives on the main thread: published fields, the position readers and the meters.
/// Every piece of scheduling state lives on one worker thread, "tessel.fft-preview", which renders
/// blocks, feeds the two voices (`FFTPreviewVoices`) and drains their answers; results come back to
/// the main thread by queued calls.
class FFTPreviewEngine : public QObject
{
    Q_OBJECT

public:
    using Loop = std::pair<double, double>;
    /// A half-open range of signal samples.
    using SampleRange = std::pair<std::int64_t, std::int64_t>;

    static constexpr std::int64_t blockFrames = 16;
    static constexpr std::int64_t maxBlocksInFlight = 3;
    static constexpr double flushInterval = 0.08;
    static constexpr double crossfadeLead = 0.05;
    static constexpr double crossfadeLength = 0.015;
    static constexpr double oldVoiceStopDelay = 0.165;

    /// The host editors are given when none is named (the application installs its one host).
    static void setHostProvider(std::function<TesselAudioHost *()> provider);
    static TesselAudioHost *providedHost();

    /// Nothing when the session cannot be previewed or there is no host.
    static std::unique_ptr<FFTPreviewEngine> make(std::shared_ptr<FFTEditSession> session, TesselAudioHost *host);
    ~FFTPreviewEngine() override;

    void play(double from, std::optional<Loop> loop, std::optional<FFTEditorSelection> solo);
    /// No loop keeps the loop in force.
    void retarget(std::optional<Loop> loop, std::optional<FFTEditorSelection> solo);
    void stop();

    bool isPlaying() const { return m_isPlaying; }
    const std::optional<QString> &failureReason() const { return m_failureReason; }
    float meterLevel() const { return m_meterLevel; }
    const TesselChannelLevel &level() const { return m_level; }
    /// The preview gain, clamped to 0 … 4, as the voices' volume.
    void setGain(float gain);
    float gain() const;

    /// The spectrum time now heard, nothing while stopped or before the voice has rendered.
    std::optional<double> currentTime(bool extrapolated);
    std::vector<TesselChannelLevel> levels(double date);
    void clearMaxRecordedLevel();
    /// Whether the meters are still being fed silence after a stop.
    bool isMeterSilenceRunning() const { return m_silenceTimer != nullptr; }

    /// `samples(of:)`: a loop in seconds as signal samples, at least one hop unless at the end.
    static std::optional<SampleRange> samplesOf(
        std::optional<Loop> loop, double sampleRate, std::int64_t hop, std::int64_t total);
    /// A position carried from one loop to another, keeping its phase in the old one.
    static std::int64_t carriedOver(
        std::int64_t position, std::optional<SampleRange> from, std::optional<SampleRange> to);

    const std::shared_ptr<FFTEditSession> &session() const { return m_session; }
    int channelCount() const { return m_channelCount; }
    std::int64_t totalSamples() const { return m_total; }
    /// The voices the host mixes (for tests of the audio side).
    const std::shared_ptr<FFTPreviewVoices> &voices() const { return m_voices; }
    /// Flushes run so far (tests of the coalescing).
    int flushCount() const;
    /// Restarts without a crossfade so far.
    int restartCount() const;
    /// Waits until the worker has handled everything sent before and the voices' answers (tests).
    void waitForWorker();

signals:
    void isPlayingChanged();
    void failureReasonChanged();
    void meterLevelChanged();
    void levelChanged();
    /// The outcome of a `play` is known on the main thread (playing, or `failureReason` set).
    void startFinished();

private:
    class Scheduler;
    struct Position;

    FFTPreviewEngine(std::shared_ptr<FFTEditSession> session, TesselAudioHost &host, int channels, double hostRate);
    void setPlaying(bool playing);
    void noteStarted();
    void noteStopped();
    void drainMeters();
    void publishLevel();
    void startMeterSilence();

    std::shared_ptr<FFTEditSession> m_session;
    QPointer<TesselAudioHost> m_host;
    int m_channelCount = 1;
    double m_sampleRate = 0;
    std::int64_t m_hop = 1;
    std::int64_t m_total = 0;
    std::shared_ptr<FFTPreviewVoices> m_voices;
    std::shared_ptr<Position> m_position;
    QThread *m_thread = nullptr;
    Scheduler *m_scheduler = nullptr;

    bool m_isPlaying = false;
    std::optional<QString> m_failureReason;
    float m_meterLevel = 0;
    TesselChannelLevel m_level;
    std::mutex m_meterLock;
    std::vector<TesselLevelMeter> m_meters;
    QTimer *m_meterTimer = nullptr;
    QTimer *m_silenceTimer = nullptr;
    std::optional<double> m_renderLead;
};
