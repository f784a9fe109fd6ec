#pragma once

#include <TesselPluginAPI/Playback/PlayableEvent.h>

#include "TesselApp/Playback/AudioBounce.h"
#include "TesselApp/Playback/PlaybackLogs.h"
#include "TesselApp/Playback/PlaybackPreparation.h"
#include "TesselApp/Playback/PlaybackPreparationContext.h"
#include "TesselApp/Playback/PreparedLeaf.h"
#include "TesselPlayback/CsoundInstrumentID.h"
#include "TesselPlayback/FileRangeWording.h"
#include "TesselPlayback/VideoPlayer.h"

#include <TesselCore/TCValue.h>
#include <TesselPluginAPI/Playback/TesselLookaheadScheduler.h>

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include <QtCore/QObject>

class AudioFilePlayer;
class TesselAudioHost;
class TesselDocument;
class TesselPlayer;
struct AutomationPointStream;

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
    /// Play was pressed and Csound is still starting.
    bool isStartingCsound() const { return m_csoundStarting; }
    /// Play was pressed and the sound system's stream or Csound is still starting.
    bool isStarting() const { return m_hostStarting || m_csoundStarting; }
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
    /// How long one turn of a preparation may hold the main thread before the next turn goes on.
    static constexpr std::chrono::milliseconds preparationSlice{12};

    /// Cancels a pending preparation and, when some strip has a player kind, schedules one 0.2 s
    /// from now; it does nothing while playing or during a gesture, and is not retried.
    void schedulePlaybackPreparation();
    // Gathering.
    /// Brings the playable and dispatchable events up to date; cheap when nothing changed.
    void gatherIfNeeded();
    /// The events of the audible strips of the last gathering, in gathering order.
    std::vector<PlayableEvent> cachedPlayableEvents;
    /// Every gathered event, with those of inaudible audio-file and video strips.
    std::vector<PlayableEvent> cachedDispatchableEvents;
    std::optional<PlayableEventsCacheKey> cachedPlayableEventsKey;
    /// Prepared leaves per strip id, keyed by the leaf's address (always checked through its weak
    /// reference).
    using PreparedLeafMap = std::unordered_map<const TesselObject *, std::shared_ptr<PreparedLeaf>>;
    std::map<QString, PreparedLeafMap> preparedLeaves;
    /// Leaves let go when the preparation's inputs changed, freed a slice at a time ahead of the
    /// next preparation: at once, a large piece's freeze one turn.
    std::vector<PreparedLeafMap> droppedLeaves;
    /// The events a gathering put new ones in place of, freed likewise.
    std::vector<std::vector<PlayableEvent>> droppedEvents;
    /// Frees what was let go until `deadline`; true once nothing is left.
    bool freeDroppedAhead(std::chrono::steady_clock::time_point deadline);
    /// Strips whose every leaf was kept, by strip id, with where their events lie in the two lists.
    std::map<QString, std::shared_ptr<PreparedStrip>> preparedStrips;
    /// The sizes of the two lists when those records were made.
    std::pair<std::size_t, std::size_t> preparedStripsEventCounts;
    std::optional<PlaybackPreparationContext> preparedContext;
    /// Takes `context` as the preparation's; the prepared leaves it makes stale go, into
    /// `droppedLeaves` with `freeLater`.
    void adoptPreparationContext(PlaybackPreparationContext &&context, bool freeLater);
    std::unordered_map<const TesselObject *, MediaScan> mediaScans;
    QHash<QString, TesselObjectList> cachedLeaves;
    std::optional<TreeRevision> cachedLeavesRevision;

    TreeRevision treeRevision() const;
    /// The 27 playback settings as texts, for comparison only.
    QStringList playbackSettings() const;
    /// The context of a preparation now; refreshes the media scans.
    PlaybackPreparationContext playbackPreparationContext();
    /// The leaves under an object, depth first; a childless object is its own leaf. Memoised per
    /// tree revision.
    TesselObjectList leaves(const TesselObjectPtr &object);
    /// The layers of the strip that can feed playback, in order.
    QList<StripLayer> playbackLayers(const Strip &strip);
    /// The objects those layers show.
    TesselObjectList playbackLayerObjects(const Strip &strip);
    /// The leaf objects the strip plays, without repeats.
    TesselObjectList playbackLeaves(const Strip &strip);
    TesselObjectList leavesOfLayerObjects(const TesselObjectList &objects);
    /// One strip's walk over its leaves in a gathering: its events so far and the records that keep
    /// them, so that the walk can go on in a later turn.
    struct StripGathering
    {
        TesselObjectList leaves;
        std::size_t next = 0;
        bool csound = false;
        bool audible = false;
        std::vector<PlayableEvent> events;
        /// Copies of `events` for the playable list, when the strip is audible.
        std::vector<PlayableEvent> playable;
        /// The strip's record, kept when every leaf was.
        std::shared_ptr<PreparedStrip> record;
        bool everyLeafKept = true;
        /// The records of the leaves walked so far.
        PreparedLeafMap leafRecords;
        /// The strip's records of the last gathering not taken over yet; what is left of them once
        /// every leaf is walked stands for no leaf the strip plays, and is freed a slice at a time.
        PreparedLeafMap unwalkedRecords;
        std::set<std::pair<const TesselObject *, QString>> noted;
    };
    /// The walk of `strip`, showing `shown`, started: its leaf records taken from `reusing`.
    StripGathering beginStripGathering(
        const Strip &strip, const TesselObjectList &shown, bool audible, std::map<QString, PreparedLeafMap> &reusing);
    /// Walks on until `deadline` (none: to the end), `walked` counting the leaves of this turn;
    /// true once every leaf is walked.
    bool continueStripGathering(StripGathering &gathering, const Strip &strip, LeafPreparation &current,
        std::optional<std::chrono::steady_clock::time_point> deadline, std::size_t &walked);
    /// One pass over the strips: the dispatchable events, and the audible strips' ones in
    /// `playable`. The prepared leaves of `reusing` that are kept move to `kept`; the strips the
    /// gathering ahead walked (when given) are taken from it.
    std::vector<PlayableEvent> gatherPlayableEvents(const PlaybackPreparationContext &context,
        std::map<QString, PreparedLeafMap> &reusing, std::map<QString, PreparedLeafMap> &kept,
        std::vector<PlayableEvent> &playable, std::map<QString, StripGathering> *ahead = nullptr);
    /// The event of one leaf as the gathering builds it.
    PlayableEvent playableEvent(const TesselObject &leaf, const Strip &strip);
    /// A leaf prepared afresh: its event (none when muted) and the record that keeps it, when asked
    /// for and its values relied on no id that named nothing.
    struct FreshLeaf
    {
        std::optional<PlayableEvent> event;
        std::shared_ptr<PreparedLeaf> record;
    };
    /// With `preparation` set to `current`.
    FreshLeaf prepareLeaf(const TesselObjectPtr &leaf, const Strip &strip, LeafPreparation &current, bool keeping);
    /// Walks the strips a gathering now would walk, until `deadline`, as the gathering walks them;
    /// true once none is left, unless this call walked `gatheringAfterWalkLimit` leaves or more (the
    /// gathering then waits for the next call). Called again while the document stands, it goes on
    /// where it stopped, and the gathering then only puts the strips' events in place: in one turn,
    /// the walk of a large piece would hold the window.
    bool gatherAhead(std::chrono::steady_clock::time_point deadline);
    static constexpr std::size_t gatheringAfterWalkLimit = 1024;
    /// Where the gathering ahead stands: for which inputs (and which preparation context), at which
    /// strip, and the strips walked.
    struct GatheringAhead
    {
        PlayableEventsCacheKey key;
        qint64 context = 0;
        qsizetype strip = 0;
        std::map<QString, StripGathering> strips;
    };
    std::optional<GatheringAhead> gatheringAhead;
    /// Gives the leaf records of an abandoned gathering ahead back to `preparedLeaves`; what it made
    /// besides goes to the dropped lists, freed a slice per turn.
    void abandonGatheringAhead();
    /// Moves whenever `preparedContext` is replaced.
    qint64 preparedContextRevision = 0;

    // Values by player kind.
    TCDictionary playableValues(const TesselObject &event, const QString &kind, const Strip &strip);
    TCDictionary audioFileValues(const TesselObject &event, const Strip &strip);
    TCDictionary videoFileValues(const TesselObject &event, const Strip &strip);
    TCDictionary csoundValues(const TesselObject &event, const Strip &strip);
    TCDictionary midiValues(const TesselObject &event, const Strip &strip);
    TCDictionary oscValues(const TesselObject &event, const Strip &strip);
    TCDictionary dmxValues(const TesselObject &event, const Strip &strip);
    TCDictionary shellValues(const TesselObject &event, const Strip &strip);
    std::optional<QString> midiValueSourceKey(const TesselObject &event, const Strip &strip);
    void addControlValue(
        TCDictionary &values, const TesselObject &event, const std::optional<QString> &parameterKey, double quantum);
    static std::optional<TCValue> coerceOSCValue(const std::optional<TCValue> &value);
    /// The object's own number for the key combined with its automation at the object's start.
    double resolvedValue(const TesselObject &object, const QString &key);
    /// The key's automation sampled evenly over the object; none without a readable link.
    std::optional<QList<double>> parameterEnvelope(const TesselObject &object, const QString &key, double duration,
        std::optional<double> baseValue, std::optional<double> rate);
    /// The instruments the orchestra declares, parsed again only when the patch text changes.
    QList<CsoundInstrumentID> csoundDeclaredInstruments();
    /// A number, an integer or a boolean as a number; none for anything else.
    static std::optional<double> number(const TCValue &value);
    static TCValue numberList(const QList<double> &values);

    // Audibility and player kinds.
    static const QSet<QString> &kindsOverridingMute();
    bool isStripAudible(const QString &stripID) const;
    QStringList assignedPlayerKinds() const;
    QStringList playerKindsToBegin() const;
    /// The ids of the audible strips.
    QSet<QString> audibleStripIDs() const;
    void tellStripAudibility(TesselPlayer &player, const QSet<QString> &audible) const;

    // The run.
    void startPlayback(TesselAudioHost &host, double from);
    void stopPlayback(TesselAudioHost &host);
    /// Ends a run whose audio server went away, and says so naming the server.
    void stopForLostAudioServer(TesselAudioHost &host);
    void tickPlayback(TesselAudioHost &host);
    std::shared_ptr<TesselPlayer> player(const QString &kind, TesselAudioHost &host);
    void abandonPlayersBeforePlayback();
    static std::optional<FileRangeWording::Report> fileRangeReport(
        const TCDictionary &values, double eventDuration, double tolerance);
    /// Makes the players in place of the kinds' own (tests); none falls back to the kind's own.
    std::function<std::shared_ptr<TesselPlayer>(const QString &kind, TesselAudioHost &host)> playerMaker;
    std::unique_ptr<TesselLookaheadScheduler> scheduler;
    /// What the dispatchable list held when a tick last took a new gathering, kept as the
    /// gatherings since changed it: the events of the strips they prepared again or let go.
    /// The next tick passes over the events new or moved behind the playhead among those.
    struct DispatchSnapshot
    {
        qint64 build = 0;
        /// Each strip's events of then, for the strips a gathering since prepared again, added
        /// (none then) or let go.
        std::map<QString, std::vector<PlayableEvent>> replaced;
        /// The whole list of then (the strips it does not name in `replaced`), when a gathering
        /// could not tell the strips' ranges apart.
        std::optional<std::vector<PlayableEvent>> whole;
    };
    std::optional<DispatchSnapshot> dispatchSnapshot;
    /// What `scheduler->passOverEventsAmong(current, list of then, time)` would mark, from the
    /// snapshot's strips alone.
    void passOverChangedEvents(const std::vector<PlayableEvent> &current, DispatchSnapshot &then, double time);
    std::optional<QSet<QString>> audibleStripIDsAtLastTick;
    std::chrono::steady_clock::time_point lastTickHeartbeatWallTime{};
    bool hasTickedOnce = false;
    /// The host that last received the document's routing.
    QPointer<TesselAudioHost> routedHost;

    // Logs.
    QString playbackLogLine(const QString &label, const PlayableEvent &event, const QString &detail);
    QString playbackEventName(const PlayableEvent &event);
    QString playbackLayerLabel(const PlayableEvent &event);
    struct LogCounts
    {
        qint64 skipped = 0;
        qint64 warnings = 0;
        friend bool operator==(const LogCounts &, const LogCounts &) = default;
    };
    static LogCounts playbackLogCounts(const QStringList &lines);
    static bool shellLineIsAProblem(const QString &line);
    static bool logsContainProblems(const QStringList &playbackLog, const QStringList &shellOutputLog);
    bool logsContainProblems() const;

    // Output set-up.
    /// Stores the set-up in normal form, undoably ("Output Routing" or "Output Setup").
    void setOutputSetup(const OutputSetup &setup);
    void applyOutputRouting(TesselAudioHost &host);

    /// The player stored under "audioFile" when it is the audio-file player.
    AudioFilePlayer *audioFilePlayer() const;
    /// Stops every player and the playback timer.
    void stopPlayers();
    /// Stops the pending preparation.
    void stopPreparation()
    {
        pendingPlaybackPreparation.stop();
        continuedPlaybackPreparation.stop();
    }

    PlaybackLogs *logs() const { return m_logs; }

    // Bounce to disk.
    /// The audio-file events of the audible strips as one plan; `channels` none: the output set-up's
    /// width. Throws AudioBounceError::nothingToRender when no audio-file event plays.
    AudioBouncePlan audioBouncePlan(const AudioBounceOptions &options, std::optional<int> channels = std::nullopt);
    /// Renders a plan into a file; touches no document. Throws AudioBounceError.
    static AudioBounceReport renderBounce(
        const AudioBouncePlan &plan, const QString &path, const std::function<void(double)> &progress = {});
    using BounceDone = std::function<void(const std::optional<AudioBounceError> &, const AudioBounceReport &)>;
    /// Plans on the main thread, renders on a worker with a "Bouncing…" progress entry, then calls
    /// `done` on the main thread (not when the document has closed meanwhile). A plan that fails
    /// sets the error message and calls nothing.
    void bounceAudioFileEventsInBackground(const AudioBounceOptions &options, const QString &path, BounceDone done);

    double playbackTime = 0;
    double playbackStartTime = 0;
    std::map<QString, std::shared_ptr<TesselPlayer>> players;
    qint64 playersConfiguration = 0;
    QTimer *playbackTimer = nullptr;
    /// Held while a run plays: its players follow the host's clock whether or not anything sounds.
    std::shared_ptr<void> hostAwake;
    double lastClockDriftLogTime = -std::numeric_limits<double>::infinity();
    qint64 tickCountSinceHeartbeat = 0;
    qint64 playableEventsRebuildCountSinceHeartbeat = 0;
    QSet<CsoundInstrumentID> warnedInstrumentsWithoutPFieldRow;
    qint64 playableEventsBuildCount = 0;
    /// The pending debounced preparation (single shot).
    QTimer pendingPlaybackPreparation;
    /// The next slice of a preparation under way (single shot, next turn).
    QTimer continuedPlaybackPreparation;
    qint64 preparedLeafCount = 0;
    /// Leaves the gathering's walks have met, ahead or in the gathering itself.
    qint64 walkedLeafCount = 0;
    // Strip readiness.
    struct StripReadiness
    {
        qint64 ready = 0;
        qint64 total = 0;
        friend bool operator==(const StripReadiness &, const StripReadiness &) = default;
    };
    struct ReadinessCacheKey
    {
        qint64 epoch = 0;
        QList<Strip> strips;
        friend bool operator==(const ReadinessCacheKey &, const ReadinessCacheKey &) = default;
    };
    /// The edit epoch and the strips the readiness is counted for now.
    ReadinessCacheKey currentReadinessKey() const;
    static constexpr double readinessThrottleSeconds = 0.4;
    /// What the event lacks for a player kind, asked of the kind's player class; empty for other kinds.
    static QStringList missingEventRequirements(const QString &kind, const PlayableEvent &event);
    /// Recomputes `cachedReadiness` when the edit epoch or the strips changed, at most every 0.4 s;
    /// a call the throttle or a gesture holds back is made again once they let it.
    void refreshReadinessIfNeeded();
    /// What a strip row asks for as it is built: a count that is due starts at a later turn, so that
    /// building the rows (a window opening a large piece) is not held by the count's slice as well.
    void askForReadiness();
    /// An edit that can change what a strip is ready to play: the epoch moves and the readiness
    /// catches up on its own within the throttle.
    void noteReadinessEdit();
    /// The Csound patch's instruments may have changed: the gathered events are made again.
    void noteCsoundPatchChange();
    qint64 csoundPatchRevision = 0;
    /// The retry of a readiness refresh held back (single shot).
    QTimer pendingReadinessRefresh;
    /// The events to count are being prepared or counted a slice per turn; the retry takes the next.
    bool readinessWaitsForPreparation = false;
    class UnreadyTally;
    struct ReadinessCount;
    /// The count under way, while it takes more than one turn.
    std::shared_ptr<ReadinessCount> readinessCount;
    /// Works out the MIDI port's state, gathers and starts a count of the gathered events.
    ReadinessCount *beginReadinessCount(ReadinessCacheKey key);
    /// Counts on until `deadline` (none: to the end); true once every event is counted.
    bool continueReadinessCount(ReadinessCount &count, std::optional<std::chrono::steady_clock::time_point> deadline);
    double readinessNow() const;
    /// Starts the retry in `seconds` (within the throttle) unless one is due already.
    void retryReadinessRefresh(double seconds);
    /// The events of one layer that cannot play for one cause, where the count first met them: the
    /// Player Log names the event when it is alone, else the cause once for all of them.
    struct UnreadyEvents
    {
        QString layer;
        QString detail;
        qsizetype count = 0;
        /// The line that names the first of them.
        QString line;
    };
    /// Gives the Player Log the lines of the events that cannot play and it was not given yet.
    void logUnreadyEvents(const QList<UnreadyEvents> &events);
    /// What the event lacks that its values cannot say: the MIDI port, the file on disk.
    QStringList missingSetupRequirements(const QString &kind, const PlayableEvent &event) const;
    /// The MIDI port chosen for playback, as the preferences hold it.
    void setMIDIDestinationID(std::optional<qint32> destination);
    /// The port names the MIDI monitor saw last (nothing before its first look, when the port counts
    /// as there); unset, a MIDI strip's port is not asked after.
    std::function<std::optional<QStringList>()> midiPortNames;
    /// The MIDI ports or the files on disk changed: the readiness is counted again.
    void noteReadinessSetupChange();
    std::optional<qint32> midiDestinationID;
    qint64 readinessSetupRevision = 0;
    /// Why a MIDI event cannot play now, or nothing; worked out once per count.
    std::optional<QString> missingMIDIPort;
    QHash<QString, StripReadiness> cachedReadiness;
    /// A strip's counts over the events of one prepared-strip record: while a gathering keeps the
    /// record, it keeps those events, and the counts hold.
    struct RecordReadiness
    {
        std::weak_ptr<PreparedStrip> record;
        QString kind;
        StripReadiness counts;
        /// Those events that cannot play, by layer and cause.
        QList<UnreadyEvents> unready;
        qint64 setupRevision = 0;
    };
    std::map<QString, RecordReadiness> readinessByRecord;
    /// The lines of events that cannot play the Player Log was given since they last changed, so
    /// that a badge short of its total is explained once, not at every recount.
    QSet<QString> loggedUnreadyLines;
    std::optional<ReadinessCacheKey> cachedReadinessKey;
    double lastReadinessComputed = 0;
    bool hasComputedReadiness = false;
    /// Seconds on a steady clock; tests put their own clock in.
    std::function<double()> readinessClock;
    qint64 readinessRecomputeCount = 0;
    qint64 readinessEditEpoch = 0;

    /// The strip's active layer, else its first; none without layers.
    static const StripLayer *activeOrFirstLayer(const Strip &strip);

    // Selection by parameter conditions.
    /// The numeric keys of the active layer's leaves the inspector shows, sorted.
    QStringList selectableParameterKeysInActiveLayer();
    /// Selects the active layer's leaves that pass every condition; none without conditions or object.
    std::optional<qint64> selectEventsInActiveLayer(const QList<SelectionCondition> &conditions);

    // Video preview.
    /// The frames to composite at a time: the run's while playing, else the gathered video events'.
    std::vector<VideoPlayer::ActiveFrame> currentVideoFrames(double time);
    bool currentVideoFramesLackedCache();
    std::shared_ptr<VideoPlayer> previewVideoPlayer;

    int gatherIfNeededCount = 0;
    /// The preparation being built; none outside a gathering.
    std::shared_ptr<PlaybackPreparation> preparation;

signals:
    /// `cachedReadiness` holds other counts than before.
    void readinessChanged();
    void isPlayingChanged();
    void autoStopSignalChanged();
    void videoPreviewTimeChanged();
    void scriptLogChanged();

private:
    void dispatch(const PlayableEvent &event, const QString &kind, TesselAudioHost &host);
    void logLine(const QString &label, const PlayableEvent &event, const QString &detail);
    void configureCsoundPlayer(class CsoundPlayer &player);
    /// Stops every player but the audio-file one, which only drops its events and stays.
    void abandonPlayers();
    /// `startPlayback` once the host plays.
    void startOnRunningHost(TesselAudioHost &host, double from);
    /// The rest of `startPlayback`, once Csound has started or was not needed.
    void runPlayback(TesselAudioHost &host, double from);
    void csoundStarted(TesselAudioHost &host, double from);
    /// Csound did not return: playback is stopped, the Csound Log and an alert say so.
    void stopForUnresponsiveCsound(TesselAudioHost &host);
    class CsoundPlayer *csoundPlayer() const;
    double latestDispatchableEnd = 0;
    /// Csound is starting on its own threads; playback has not begun.
    bool m_csoundStarting = false;
    /// The end of this run's Csound host was told in an alert.
    bool m_csoundEndReported = false;
    /// The host's stream is opening on a worker for the start counted `m_hostStarts`.
    bool m_hostStarting = false;
    quint64 m_hostStarts = 0;
    /// The host was sought to the run's start once Csound had started.
    bool m_seekedForCsound = false;
    QTimer *m_csoundStartWatch = nullptr;

    TesselDocument &m_document;
    bool m_isPlaying{false};
    qint64 m_autoStopSignal{0};
    double m_videoPreviewTime{0};
    QStringList m_scriptLog{};
    PlaybackLogs *m_logs = nullptr;
};
