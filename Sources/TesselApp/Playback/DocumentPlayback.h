#pragma once

#include <TesselPluginAPI/Playback/PlayableEvent.h>

#include "TesselApp/Playback/PlaybackLogs.h"
#include "TesselApp/Playback/PlaybackPreparation.h"
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include <QtCore/QObject>

class AudioFilePlayer;
class TesselDocument;
class TesselPlayer;

/// Playback state of the document: the transport flags, the players of a running playback, the debounced playback
/// preparation and the logs.
class DocumentPlayback : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setIsPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(qint64 autoStopSignal READ autoStopSignal WRITE setAutoStopSignal NOTIFY autoStopSignalChanged)
    Q_PROPERTY(double videoPreviewTime READ videoPreviewTime WRITE setVideoPreviewTime NOTIFY videoPreviewTimeChanged)
    Q_PROPERTY(QStringList scriptLog READ scriptLog WRITE setScriptLog NOTIFY scriptLogChanged)

public:
    explicit DocumentPlayback(TesselDocument &document);
    ~DocumentPlayback() override;

    const bool &isPlaying() const { return m_isPlaying; }
    void setIsPlaying(const bool &value)
    {
        if (m_isPlaying == value)
            return;
        m_isPlaying = value;
        emit isPlayingChanged();
    }
    const qint64 &autoStopSignal() const { return m_autoStopSignal; }
    void setAutoStopSignal(const qint64 &value)
    {
        if (m_autoStopSignal == value)
            return;
        m_autoStopSignal = value;
        emit autoStopSignalChanged();
    }
    const double &videoPreviewTime() const { return m_videoPreviewTime; }
    void setVideoPreviewTime(const double &value)
    {
        if (m_videoPreviewTime == value)
            return;
        m_videoPreviewTime = value;
        emit videoPreviewTimeChanged();
    }
    const QStringList &scriptLog() const { return m_scriptLog; }
    void setScriptLog(const QStringList &value)
    {
        if (m_scriptLog == value)
            return;
        m_scriptLog = value;
        emit scriptLogChanged();
    }

    /// Debounce interval of the playback preparation.
    static constexpr int preparationDelayMilliseconds = 200;

    /// Cancels a pending preparation and, when some strip has a player kind, schedules one 0.2 s
    /// from now; it does nothing while playing or during a gesture, and is not retried.
    void schedulePlaybackPreparation();
    /// Rebuilds the playable events when out of date; the event building is not here yet, calls are counted.
    void gatherIfNeeded() { ++gatherIfNeededCount; }
    /// The playable events of the last gathering.
    std::vector<PlayableEvent> cachedPlayableEvents;
    /// The player stored under "audioFile" when it is the audio-file player.
    AudioFilePlayer *audioFilePlayer() const;
    /// Stops every player and the playback timer.
    void stopPlayers();
    /// Stops the pending preparation.
    void stopPreparation() { pendingPlaybackPreparation.stop(); }

    PlaybackLogs *logs() const { return m_logs; }

    // Work asked for after a video import; recorded until the extraction and the cache builder are here.
    void extractAudioFromVideoFile(const QString &nodeID) { extractAudioFromVideoFileCalls.append(nodeID); }
    void generatePreviewCaches(const QStringList &videoFileNodeIDs)
    {
        generatePreviewCachesCalls.append(videoFileNodeIDs);
    }
    QStringList extractAudioFromVideoFileCalls;
    QList<QStringList> generatePreviewCachesCalls;

    double playbackTime = 0;
    double playbackStartTime = 0;
    std::map<QString, std::shared_ptr<TesselPlayer>> players;
    qint64 playersConfiguration = 0;
    QTimer *playbackTimer = nullptr;
    double lastClockDriftLogTime = -std::numeric_limits<double>::infinity();
    qint64 tickCountSinceHeartbeat = 0;
    qint64 playableEventsRebuildCountSinceHeartbeat = 0;
    QSet<QString> warnedInstrumentsWithoutPFieldRow;
    qint64 playableEventsBuildCount = 0;
    /// The pending debounced preparation (single shot).
    QTimer pendingPlaybackPreparation;
    qint64 preparedLeafCount = 0;
    QHash<QString, qint64> cachedReadiness;
    double lastReadinessComputed = 0;
    qint64 readinessRecomputeCount = 0;
    qint64 readinessEditEpoch = 0;

    int gatherIfNeededCount = 0;
    /// The preparation being built; none outside a build (and until the builder is here).
    std::shared_ptr<PlaybackPreparation> preparation;

signals:
    void isPlayingChanged();
    void autoStopSignalChanged();
    void videoPreviewTimeChanged();
    void scriptLogChanged();

private:
    TesselDocument &m_document;
    bool m_isPlaying{false};
    qint64 m_autoStopSignal{0};
    double m_videoPreviewTime{0};
    QStringList m_scriptLog{};
    PlaybackLogs *m_logs = nullptr;
};
