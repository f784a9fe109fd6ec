#pragma once

#include "TesselPlayback/SegmentShaper.h"

#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <QtCore/QHash>
#include <QtCore/QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class TesselAudioHost;
class TesselAudioFileReader;

/// Plays the events of "audioFile" strips: the part of each event's file that the event covers,
/// shaped (fades, volume, panning over the output setup) and placed at the exact engine frame at
/// which the event begins.
///
/// `schedule` reads and shapes only a first window of about two seconds on the calling thread, so
/// every refusal still comes from it; the player's worker shapes the rest in windows a few seconds
/// ahead of the render position. The audio thread never waits: a window that is late plays as
/// silence and is counted. Main → audio hand-over is a single-producer queue of commands, worker →
/// audio one of events and windows; what the audio thread lets go of goes back to the worker, which
/// frees it.
class AudioFilePlayer : public TesselPlayer
{
public:
    /// Source seconds `schedule` reads, so that a refusal comes from it.
    static constexpr double firstWindowSeconds = 2;
    /// Of those, the seconds `schedule` shapes itself; the worker shapes the rest.
    static constexpr double shapedHereSeconds = 0.5;
    /// How far ahead of the render position the worker keeps each segment shaped.
    static constexpr double lookaheadSeconds = 4;
    /// Strips the mute flags cover; later strips cannot be muted.
    static constexpr int maximumStrips = 256;
    /// Events sounding or queued at once.
    static constexpr int maximumEvents = 256;

    explicit AudioFilePlayer(TesselAudioHost &host);
    ~AudioFilePlayer() override;

    void begin() override;
    bool canPlay(const PlayableEvent &event) override;
    std::optional<QString> schedule(const PlayableEvent &event) override;
    void stop() override;
    bool isPlaying() const override { return m_attached; }
    std::optional<QStringList> missingRequirements(const PlayableEvent &event) override;
    void setStripAudible(const QString &stripID, bool audible) override;

    /// What the event itself lacks, in user wording.
    static QStringList missingEventRequirements(const PlayableEvent &event);

    /// An output the shaping can convert to: discrete channels in order at a rate.
    struct OutputFormat
    {
        double sampleRate = 0;
        int channels = 0;
    };
    /// None for a rate that is not finite within 1 Hz … 768 kHz or a width outside 1 … 64 channels.
    static std::optional<OutputFormat> discreteFormat(double sampleRate, int channels)
    {
        if (!(sampleRate >= 1 && sampleRate <= 768000) || channels < 1 || channels > 64)
            return std::nullopt;
        return OutputFormat{sampleRate, channels};
    }

    /// Empties the queue at once; the player stays attached. Logs how many events were still queued.
    void clearScheduledEvents();
    /// The peaks of the channels beyond the output's width since the last call, one per channel. Any
    /// thread (the host's meter feeder calls it).
    std::vector<float> takeExtraChannelPeaks();
    /// The engine frame of the next block the player renders.
    qint64 debugCurrentSample() const;
    /// Windows that arrived after their frames had been rendered.
    qint64 lateWindowCount() const;

    bool fadeEnabled() const { return m_fadeEnabled; }
    void setFadeEnabled(bool enabled) { m_fadeEnabled = enabled; }
    double fadeMilliseconds() const { return m_fadeMilliseconds; }
    void setFadeMilliseconds(double milliseconds);

    /// Waits until the worker has shaped and handed over all that the render position asks for now
    /// (tests; the worker keeps going by itself).
    void waitUntilShaped();

    class Engine;

private:
    TesselAudioFileReader *openFile(const QString &path);
    int stripNumber(const QString &stripID);

    TesselAudioHost &m_host;
    std::shared_ptr<Engine> m_engine;
    bool m_attached = false;
    bool m_fadeEnabled = true;
    double m_fadeMilliseconds = 5;
    double m_outputRate = 0;
    int m_outputChannels = 0;
    QHash<QString, std::shared_ptr<TesselAudioFileReader>> m_openFiles;
    QHash<QString, int> m_stripNumbers;
};
