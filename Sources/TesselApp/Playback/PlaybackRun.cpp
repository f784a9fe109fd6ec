/*
 * Carries a playback run from Play to its end. A start passes through up to two waiting stages,
 * the audio host's and Csound's, each marked by a flag that a stop clears to give the start up.
 * After that a timer on this object's thread drives the run: a tick refreshes the gathered events,
 * asks the scheduler which are due and hands them to the players of their strips' kinds. Players
 * are made on demand and kept in `players`; a stop drops them except the audio file player, which
 * later runs reuse while the host's configuration stays the same.
 */
#include "TesselApp/Playback/DocumentPlayback.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselPlayback/AudioFilePlayer.h"
#include "TesselPlayback/CsoundPlayer.h"
#include "TesselPlayback/DMXPlayer.h"
#include "TesselPlayback/MIDIPlayer.h"
#include "TesselPlayback/OSCPlayer.h"
#include "TesselPlayback/ShellPlayer.h"
#include "TesselPlayback/TesselAudioHost.h"
#include "TesselPlayback/VideoPlayer.h"

#include <TesselCore/TesselError.h>

#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <functional>

Q_LOGGING_CATEGORY(documentPlaybackLog, "de.dravolt.tessel.playback")

namespace {

// The lookahead spans ten ticks (0.2 s against 20 ms), so a tick that comes a little late still
// finds its events before they are due. It is also longer than the pre-roll.
constexpr double lookaheadSeconds = 0.2;
constexpr double preRollSeconds = 0.1;
constexpr int tickMilliseconds = 20;

using Maker = std::function<std::shared_ptr<TesselPlayer>(TesselAudioHost &)>;

/// Every kind that has a player, with how it is made.
const std::map<QString, Maker> &playerMakers()
{
    // The audio file and Csound players get the host itself, the MIDI, OSC, shell and DMX players
    // just its clock, and the video player neither. For a kind that is not in this table, `player`
    // returns null unless `playerMaker` supplies one.
    static const std::map<QString, Maker> makers{
        {PlayerKindAudioFile, [](TesselAudioHost &host) { return std::make_shared<AudioFilePlayer>(host); }},
        {PlayerKindMIDI, [](TesselAudioHost &host) { return std::make_shared<MIDIPlayer>(host.clock()); }},
        {PlayerKindOSC, [](TesselAudioHost &host) { return std::make_shared<OSCPlayer>(host.clock()); }},
        {PlayerKindShell, [](TesselAudioHost &host) { return std::make_shared<ShellPlayer>(host.clock()); }},
        {PlayerKindCsound, [](TesselAudioHost &host) { return std::make_shared<CsoundPlayer>(host, host.clock()); }},
        {PlayerKindVideo, [](TesselAudioHost &) { return std::make_shared<VideoPlayer>(); }},
        {PlayerKindDMX, [](TesselAudioHost &host) { return std::make_shared<DMXPlayer>(host.clock()); }},
    };
    return makers;
}

// The first problem decides the title, even when several are reported; the alert's text lists them
// all. An empty list, or a kind without a case here, falls through to the general title at the
// end.
QString headerAlertTitle(const std::vector<CsoundHeaderProblem> &problems)
{
    if (!problems.empty()) {
        switch (problems.front().kind) {
        case CsoundHeaderProblem::Kind::doesNotCompile:
            return QStringLiteral("The Csound patch doesn't compile");
        case CsoundHeaderProblem::Kind::notInstalled:
            return QStringLiteral("Csound 6 is needed to play Csound strips");
        case CsoundHeaderProblem::Kind::noInstruments:
            return QStringLiteral("The Csound patch has no instruments");
        default:
            break;
        }
    }
    return QStringLiteral("The Csound patch doesn't match playback");
}

// A missing key and a value that `number` can't read both come back as none, so callers need a
// single check for either.
std::optional<double> readNumber(const TCDictionary &values, QStringView key)
{
    const TCValue *value = values.find(key);
    return value ? DocumentPlayback::number(*value) : std::nullopt;
}

} // namespace

// Returns before anything sounds: the rest happens in the callback. The three flags cover a run
// under way and both waiting stages, so a second Play during any of them does nothing.
void DocumentPlayback::startPlayback(TesselAudioHost &host, double from)
{
    if (m_isPlaying || m_csoundStarting || m_hostStarting)
        return;
    // The sound server's stream opens on a worker; the run starts once it plays. A stop meanwhile
    // gives the start up.
    m_hostStarting = true;
    // The number tells this start from later ones. Play, Stop, Play gives starts 1 and 2; when the
    // callback of start 1 arrives, the flag is set again, but the count is 2, so it returns and
    // leaves the second start alone.
    const quint64 start = ++m_hostStarts;
    const QPointer<DocumentPlayback> self(this);
    const QPointer<TesselAudioHost> starting(&host);
    host.startInBackground([self, starting, start, from](bool running, const TesselError &error) {
        if (!self || !starting || !self->m_hostStarting || self->m_hostStarts != start)
            return;
        self->m_hostStarting = false;
        if (!running) {
            self->m_document.notices().setErrorMessage(QStringLiteral("Couldn't start playback: ") + error.message());
            return;
        }
        self->startOnRunningHost(*starting, from);
    });
}

// Prepares everything the first tick relies on: players that fit the host, fresh logs, gathered
// events. It then either goes straight to `runPlayback` or waits for Csound and gets there through
// `csoundStarted`.
void DocumentPlayback::startOnRunningHost(TesselAudioHost &host, double from)
{
    // The audio file player outlives a stop, so a player made for an earlier configuration can
    // still be here. They are stopped and dropped, and `player` makes new ones for the present
    // host.
    if (host.configuration() != playersConfiguration) {
        for (const auto &[kind, player] : players)
            if (player)
                player->stop();
        players.clear();
        playersConfiguration = host.configuration();
    }
    if (const std::optional<QString> warning
        = m_document.viewState().outputSetup().unheardChannelsWarning(host.deviceOutputChannelCount()))
        m_document.notices().setFunctionNotice(*warning);
    applyOutputRouting(host);
    host.clearAllMaxRecordedLevels();
    m_logs->clearPlaybackLog();
    warnedInstrumentsWithoutPFieldRow.clear();
    // The key records what the gathered lists were built under. It is dropped ahead of
    // `gatherIfNeeded` below, so with Csound strips lists from an earlier run are not taken as
    // current.
    if (m_document.strips().hasStripsOfPlayerKind(PlayerKindCsound))
        cachedPlayableEventsKey.reset();
    if (m_document.settings().clearLogsBeforeEachRun) {
        m_logs->clearShellOutputLog();
        m_logs->clearCsoundLog();
        m_document.csound().unpublishedCsoundLog.clear();
    }

    // Has to come before the players are made: `configureCsoundPlayer` works out the length of the
    // piece from the gathered events.
    gatherIfNeeded();
    const QList<Strip> &strips = m_document.strips().strips();
    const auto assigned = std::count_if(strips.begin(), strips.end(), [](const Strip &s) { return s.playerKind; });
    qCInfo(documentPlaybackLog, "Tessel playback: %d candidate event(s) from %d assigned strip(s).",
        static_cast<int>(cachedPlayableEvents.size()), static_cast<int>(assigned));
    if (cachedPlayableEvents.empty())
        qCInfo(documentPlaybackLog, "%s",
            "Tessel playback: nothing to play \u2014 check a strip has a player kind assigned (right-side panel), its "
            "active layer has a sequence loaded, and that sequence (or an ancestor) has what that kind needs.");

    const QStringList kinds = playerKindsToBegin();
    // Makes and configures the Csound player without beginning it, since `player` leaves that kind
    // unbegun until a run is playing. The loop below then finds it in `players` and makes no
    // second one.
    if (kinds.contains(PlayerKindCsound))
        player(PlayerKindCsound, host);
    // Every other player is made and begun before the seek: the pre-roll is only 0.1 s, and
    // opening a MIDI client or a send thread can take a good part of it.
    for (const QString &kind : kinds)
        player(kind, host);
    if (CsoundPlayer *csound = csoundPlayer()) {
        // Csound starts on threads of its own: the window answers while it does, and a start that
        // never returns is given up after the stated time.
        m_csoundStarting = true;
        m_csoundEndReported = false;
        if (!m_csoundStartWatch) {
            m_csoundStartWatch = new QTimer(this);
            m_csoundStartWatch->setSingleShot(true);
        }
        // The timer is kept between starts. Without this, each start would add one more timeout
        // handler, and the old ones would still hold the host of their own start.
        m_csoundStartWatch->disconnect();
        m_csoundStartWatch->setInterval(
            std::chrono::duration_cast<std::chrono::milliseconds>(CsoundPlayer::unresponsiveLimit));
        const QPointer<TesselAudioHost> watchedHost(&host);
        connect(m_csoundStartWatch, &QTimer::timeout, this, [this, watchedHost] {
            if (watchedHost && m_csoundStarting)
                stopForUnresponsiveCsound(*watchedHost);
        });
        m_csoundStartWatch->start();
        const QPointer<DocumentPlayback> self(this);
        // The pre-roll starts once Csound has: its start would otherwise eat into it.
        m_seekedForCsound = false;
        // The first callable queues Csound's steps on this object's thread and drops them once the
        // object is gone. The second seeks with the pre-roll and notes that it did, so that
        // `csoundStarted`, reached through the third, doesn't seek again.
        csound->beginInBackground(
            [self](std::function<void()> step) {
                if (self)
                    QMetaObject::invokeMethod(self, std::move(step), Qt::QueuedConnection);
            },
            [this, watchedHost, from] {
                if (watchedHost) {
                    watchedHost->seek(from, preRollSeconds);
                    m_seekedForCsound = true;
                }
            },
            [this, watchedHost, from] {
                if (watchedHost)
                    csoundStarted(*watchedHost, from);
            });
        return;
    }
    host.seek(from, preRollSeconds);
    // `playerMaker` may have supplied a player of another class for the Csound kind. Such a player
    // skips the background start above, and `player` has not begun it either, so it is begun here.
    if (const auto other = players.find(PlayerKindCsound); other != players.end() && other->second)
        other->second->begin();
    runPlayback(host, from);
}

// Null when there is no player of that kind, and also when `playerMaker` supplied one of another
// class, so callers have to check the result.
CsoundPlayer *DocumentPlayback::csoundPlayer() const
{
    const auto found = players.find(PlayerKindCsound);
    return found != players.end() ? dynamic_cast<CsoundPlayer *>(found->second.get()) : nullptr;
}

void DocumentPlayback::csoundStarted(TesselAudioHost &host, double from)
{
    // A stop or the start watch may have given the start up while this call was on its way; the
    // cleared flag keeps it from starting a run nobody waits for.
    if (!m_csoundStarting)
        return;
    m_csoundStarting = false;
    if (m_csoundStartWatch)
        m_csoundStartWatch->stop();
    const CsoundPlayer *csound = csoundPlayer();
    const QList<Strip> &strips = m_document.strips().strips();
    // A patch that can't be played holds up the run only if a Csound strip would be heard. With
    // all the Csound strips muted, the other strips play as usual.
    if (csound && csound->patchStopsPlayback() && std::any_of(strips.begin(), strips.end(), [&](const Strip &s) {
            return s.playerKind == PlayerKindCsound && isStripAudible(s.id);
        })) {
        // Returning before `runPlayback` leaves `m_isPlaying` false and no timer running, so
        // dropping the players is all there is to undo.
        abandonPlayersBeforePlayback();
        return;
    }
    if (!m_seekedForCsound)
        host.seek(from, preRollSeconds);
    runPlayback(host, from);
}

// Reached from the start watch and from `tickPlayback`. During the start the whole run is given
// up; in a running one just Csound is ended. The log line and the alert are the same in both
// cases.
void DocumentPlayback::stopForUnresponsiveCsound(TesselAudioHost &host)
{
    const qint64 seconds = CsoundPlayer::unresponsiveLimit.count();
    const QString sentence = QStringLiteral("Csound did not return for %1 seconds, so Tessel ended it. The patch may "
                                            "loop without end (an igoto loop in its header, a loop in an "
                                            "instrument) or wait for something that never comes.")
                                 .arg(seconds);
    if (m_csoundStarting) {
        // Cleared before the cancel, so a `csoundStarted` that still arrives returns at its first
        // check.
        m_csoundStarting = false;
        if (CsoundPlayer *csound = csoundPlayer())
            csound->cancelBegin();
        m_logs->appendCsoundLine(QStringLiteral("Tessel: ") + sentence);
        abandonPlayersBeforePlayback();
        (void)host;
    } else {
        // Csound's host is ended; the other strips play on.
        m_logs->appendCsoundLine(QStringLiteral("Tessel: ") + sentence);
        if (CsoundPlayer *csound = csoundPlayer())
            csound->endCsound(QString());
    }
    m_document.csound().setCsoundHeaderAlertTitle(QStringLiteral("Csound stopped responding"));
    m_document.csound().setCsoundHeaderAlert(sentence);
}

// Sets the run's state before the first tick, and the order counts: that tick may already call
// `stopPlayback`, which does nothing unless `m_isPlaying` is set, and `player` begins a Csound
// player made during a run on the same condition.
void DocumentPlayback::runPlayback(TesselAudioHost &host, double from)
{
    scheduler = std::make_unique<TesselLookaheadScheduler>(lookaheadSeconds);
    // With no snapshot the first tick has nothing to compare with and passes no events over. With
    // no remembered audibility, reset on the next line, it tells the players which strips are
    // heard.
    dispatchSnapshot.reset();
    audibleStripIDsAtLastTick.reset();
    hostAwake = host.keepAwake();
    setIsPlaying(true);
    playbackTime = playbackStartTime = from;

    if (!playbackTimer) {
        playbackTimer = new QTimer(this);
        playbackTimer->setTimerType(Qt::PreciseTimer);
        playbackTimer->setInterval(tickMilliseconds);
    }
    playbackTimer->disconnect();
    const QPointer<TesselDocument> document(&m_document);
    const QPointer<TesselAudioHost> weakHost(&host);
    connect(playbackTimer, &QTimer::timeout, this, [this, document, weakHost] {
        if (document && weakHost)
            tickPlayback(*weakHost);
    });
    playbackTimer->start();
    // The first tick runs at once, as waiting for the timer would use up 20 ms of the 100 ms
    // pre-roll.
    tickPlayback(host);
}

// Returns the kind's player from `players`, or makes, configures, begins and stores one. It may
// run in the middle of a run, when `dispatch` meets a kind that had no player at the start. Null
// means that nothing can make this kind.
std::shared_ptr<TesselPlayer> DocumentPlayback::player(const QString &kind, TesselAudioHost &host)
{
    if (const auto found = players.find(kind); found != players.end() && found->second)
        return found->second;
    // `playerMaker` comes first and may decline with null, in which case the built-in table
    // decides.
    std::shared_ptr<TesselPlayer> made = playerMaker ? playerMaker(kind, host) : nullptr;
    if (!made) {
        const auto maker = playerMakers().find(kind);
        if (maker == playerMakers().end())
            return nullptr;
        made = maker->second(host);
    }
    // The class is tested, not the kind, so a player from `playerMaker` that has another class is
    // left without these settings.
    if (auto *audio = dynamic_cast<AudioFilePlayer *>(made.get())) {
        audio->setFadeEnabled(m_document.settings().audioFileFadesEnabled());
        audio->setFadeMilliseconds(m_document.settings().audioFileFadeMilliseconds());
    } else if (auto *midi = dynamic_cast<MIDIPlayer *>(made.get())) {
        midi->destinationID = host.midiDestinationID;
    } else if (auto *shell = dynamic_cast<ShellPlayer *>(made.get())) {
        const QPointer<PlaybackLogs> logs(m_logs);
        // The line is queued to the thread of the logs, because the lists there are not locked.
        // The guarded pointer covers logs that are gone by the time the shell writes.
        shell->setOnLine([logs](const QString &line) {
            if (logs)
                QMetaObject::invokeMethod(
                    logs, [logs, line] { logs->appendShellOutputLine(line); }, Qt::QueuedConnection);
        });
    } else if (auto *csound = dynamic_cast<CsoundPlayer *>(made.get())) {
        configureCsoundPlayer(*csound);
    }

    // The Csound player starts in `startPlayback`, off the main thread.
    if (kind != PlayerKindCsound || m_isPlaying)
        made->begin();
    if (auto *audio = dynamic_cast<AudioFilePlayer *>(made.get())) {
        // The host keeps this provider, so it holds the player weakly: a dropped player can be
        // destroyed, and the provider then answers with an empty list.
        const std::weak_ptr<TesselPlayer> weak = made;
        host.setExtraChannelPeaksProvider([weak] {
            const std::shared_ptr<TesselPlayer> held = weak.lock();
            return held ? static_cast<AudioFilePlayer *>(held.get())->takeExtraChannelPeaks() : std::vector<float>();
        });
        (void)audio;
    }
    players[kind] = made;
    // A tick reports audibility when it changes, so a player made during a run would otherwise not
    // learn which strips are muted until the next change.
    tellStripAudibility(*made, audibleStripIDs());
    return made;
}

void DocumentPlayback::configureCsoundPlayer(CsoundPlayer &player)
{
    DocumentCsound &csound = m_document.csound();
    CsoundDocumentPatch &patch = csound.csoundPatch();
    player.preparer = csound.sharedCsoundPreparer();
    // Read again before the questions below, so that the missing files, the problem and the source
    // all describe the files as they are now.
    patch.reloadFromDisk();
    if (patch.missingFiles().isEmpty()) {
        if (patch.fileProblem())
            m_document.notices().setErrorMessage(*patch.fileProblem());
    } else if (!m_document.announceMissingCsoundFiles()) {
        // The log lines take the place of the announcement when the document didn't make one, so a
        // missing file is reported either way.
        for (const CsoundDocumentPatch::MissingFile &file : patch.missingFiles())
            m_logs->appendCsoundLine(QStringLiteral("Tessel: the ")
                + (file.kind == CsoundDocumentPatch::MissingFile::Kind::matrix ? QStringLiteral("p-field matrix file")
                                                                               : QStringLiteral("patch file"))
                + QStringLiteral(" \"") + file.path
                + QStringLiteral("\" can't be found \u2014 Players \u25b8 Csound Patch\u2026 \u25b8 Locate\u2026."));
    }
    const QString source = patch.source();
    player.patchSource = source.isEmpty() ? std::nullopt : std::optional<QString>(source);
    player.includeDirs = patch.effectiveIncludeDirs();
    player.patchFileURL = patch.patchFileURL();
    player.scorePreamble = patch.settings().scorePreamble;

    QStringList names;
    // Keeps the names unique and in order of first appearance, those from the patch's instrument
    // mappings before the declared ones. Numbered instruments have no name and are left out.
    const auto addName = [&](const CsoundInstrumentID &instrument) {
        if (!instrument.isNumber() && !names.contains(instrument.nameValue()))
            names.append(instrument.nameValue());
    };
    for (const CsoundInstrumentMapping &mapping : patch.instruments())
        addName(mapping.instrument);
    for (const CsoundInstrumentID &instrument : csoundDeclaredInstruments())
        addName(instrument);
    player.instrumentNames = names;

    const QPointer<TesselDocument> document(&m_document);
    // The player may call this after the document has gone, so it holds a guarded pointer and then
    // answers with no tables. The rate is noted before the tables are asked for.
    player.automationTables = [document](double sampleRate, int ksmps) {
        if (!document)
            return std::vector<CsoundAutomationTable>();
        document->csound().csoundAutomationCache.lastRate = CsoundAutomationCache::Rate(sampleRate, ksmps);
        return document->csound().csoundAutomationTables(sampleRate, ksmps);
    };
    const OutputSetup &setup = m_document.viewState().outputSetup();
    // Below two channels the output is mono, so 0 and 1 both give 1, while 2 stays 2 and 6 stays
    // 6.
    player.outputChannelCount = setup.channels < 2 ? 1 : setup.channels;
    // The latest end counts, not the end of the last event: one from 10 s lasting 4 s and one from
    // 12 s lasting 1 s give 14 s. Without events it is 0.
    double pieceEnd = 0;
    for (const PlayableEvent &event : cachedPlayableEvents)
        pieceEnd = std::max(pieceEnd, event.time() + event.duration());
    player.pieceSeconds = pieceEnd;
    csound.csoundLogLines = CsoundLogLines();
    player.onMessage = [document](const QString &text) {
        if (document)
            QMetaObject::invokeMethod(
                document, [document, text] { document->csound().collectCsoundLog(text); }, Qt::QueuedConnection);
    };
    player.onHeaderProblems = [document](const std::vector<CsoundHeaderProblem> &problems) {
        // The problems come by reference, so title and text are built now and the queued call
        // carries its own strings.
        QStringList messages;
        for (const CsoundHeaderProblem &problem : problems)
            messages.append(problem.message());
        const QString message = messages.join(QStringLiteral("\n\n"));
        const QString title = headerAlertTitle(problems);
        if (document)
            QMetaObject::invokeMethod(
                document,
                [document, title, message] {
                    document->csound().setCsoundHeaderAlertTitle(title);
                    document->csound().setCsoundHeaderAlert(message);
                },
                Qt::QueuedConnection);
    };
}

// One step of the run, in a fixed order: trouble with the stream or Csound, audibility, gathering,
// dispatch, and last the check for the end. Two of these steps can call `stopPlayback`, which
// resets the scheduler, so nothing that needs it may follow them.
void DocumentPlayback::tickPlayback(TesselAudioHost &host)
{
    ++tickCountSinceHeartbeat;
    const auto now = std::chrono::steady_clock::now();
    const double sinceHeartbeat = std::chrono::duration<double>(now - lastTickHeartbeatWallTime).count();
    if (!hasTickedOnce || sinceHeartbeat >= 1.0) {
        qCDebug(documentPlaybackLog,
            "tickPlayback: heartbeat \u2014 %lld call(s), %lld playableEvents() rebuild(s) in the last %.2fs",
            static_cast<long long>(tickCountSinceHeartbeat),
            static_cast<long long>(playableEventsRebuildCountSinceHeartbeat), hasTickedOnce ? sinceHeartbeat : 0.0);
        hasTickedOnce = true;
        lastTickHeartbeatWallTime = now;
        tickCountSinceHeartbeat = 0;
        playableEventsRebuildCountSinceHeartbeat = 0;
    }
    if (!scheduler)
        return;
    if (host.hasLostItsStream()) {
        stopForLostAudioServer(host);
        return;
    }
    if (const CsoundPlayer *csound = csoundPlayer()) {
        // Measures a call into Csound that is still going on. Since the start is over by now,
        // `stopForUnresponsiveCsound` ends Csound alone and the tick goes on for the other strips.
        const std::optional<std::chrono::milliseconds> inside = csound->csoundCallDuration();
        if (inside && *inside > CsoundPlayer::unresponsiveLimit)
            stopForUnresponsiveCsound(host);
        else if (!m_csoundEndReported)
            if (const std::optional<QString> ended = csound->csoundEnded()) {
                // The Csound Log has the sentence already; the other strips play on.
                m_csoundEndReported = true;
                QString sentence = *ended;
                // The prefix marks Tessel's own lines in the log and is 8 characters long with its
                // space; the alert shows the sentence without it.
                if (sentence.startsWith(QLatin1StringView("Tessel: ")))
                    sentence.remove(0, 8);
                m_document.csound().setCsoundHeaderAlertTitle(QStringLiteral("Csound stopped"));
                m_document.csound().setCsoundHeaderAlert(sentence);
                m_document.csound().flushCsoundLog();
            }
    }
    const double time = host.currentTime();
    playbackTime = time;
    if (AudioFilePlayer *audio = audioFilePlayer(); audio && time - lastClockDriftLogTime >= 1.0) {
        lastClockDriftLogTime = time;
        const qint64 player = audio->debugCurrentSample();
        const qint64 clock = host.clock().engineSampleTime(host.clock().currentTime());
        qCDebug(documentPlaybackLog,
            "AudioFilePlayer: clock check \u2014 player.currentSample=%lld clock.engineSampleTime(now)=%lld drift=%lld",
            static_cast<long long>(player), static_cast<long long>(clock), static_cast<long long>(player - clock));
    }

    const QSet<QString> audible = audibleStripIDs();
    if (!audibleStripIDsAtLastTick || *audibleStripIDsAtLastTick != audible) {
        for (const auto &[kind, player] : players)
            if (player)
                tellStripAudibility(*player, audible);
        audibleStripIDsAtLastTick = audible;
    }

    gatherIfNeeded();
    const std::vector<PlayableEvent> &current = cachedDispatchableEvents;
    // The build count changes when the lists were gathered anew. The scheduler then hears about
    // the changed events before it is asked what is due, so an edit during playback is settled
    // before anything is dispatched.
    if (!dispatchSnapshot || dispatchSnapshot->build != playableEventsBuildCount) {
        if (dispatchSnapshot)
            passOverChangedEvents(current, *dispatchSnapshot, time);
        // `passOverChangedEvents` moves events out of the old snapshot, so it is spent and has to
        // be replaced here.
        dispatchSnapshot.emplace();
        dispatchSnapshot->build = playableEventsBuildCount;
        latestDispatchableEnd = 0;
        // Events from 3 s lasting 2 s and from 4 s lasting 0.5 s end at 5 s and 4.5 s, so the run
        // stops itself at the first tick past 5 s. Without events the end is 0.
        for (const PlayableEvent &event : current)
            latestDispatchableEnd = std::max(latestDispatchableEnd, event.time() + event.duration());
    }

    const std::vector<PlayableEvent> due = scheduler->dueEventsAmong(current, time);
    if (!due.empty()) {
        QHash<QString, QString> kinds;
        for (const Strip &strip : m_document.strips().strips())
            if (strip.playerKind)
                kinds.insert(strip.id, *strip.playerKind);
        for (const PlayableEvent &event : due) {
            const auto kind = kinds.constFind(event.stripID());
            // An event whose strip is gone or has no player kind is dropped here without a log
            // line.
            if (kind != kinds.cend())
                dispatch(event, *kind, host);
        }
    }

    // The clock is read again because dispatching may have taken time. The signal is raised here
    // and not in `stopPlayback`, which sets a run that reached its end apart from one that was
    // stopped.
    if (host.currentTime() > latestDispatchableEnd) {
        setAutoStopSignal(m_autoStopSignal + 1);
        stopPlayback(host);
    }
}

// Rebuilds the events as they were at the last snapshot and gives them to the scheduler beside the
// current ones. The snapshot holds either the whole old list with the replaced strips on top, or
// just the old events of the replaced strips.
void DocumentPlayback::passOverChangedEvents(
    const std::vector<PlayableEvent> &current, DispatchSnapshot &then, double time)
{
    // A key names its strip: the events of the strips no gathering touched are those of then.
    std::vector<PlayableEvent> previous;
    const auto addReplaced = [&] {
        for (auto &[strip, events] : then.replaced)
            previous.insert(
                previous.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    };
    if (then.whole) {
        previous.reserve(then.whole->size());
        // Strips found in `replaced` take their events from there, the rest from the whole list.
        // With strips A and B in the list and A replaced, B comes from `whole` and A from
        // `replaced`, so no strip is counted twice.
        for (PlayableEvent &event : *then.whole)
            if (!then.replaced.contains(event.stripID()))
                previous.push_back(std::move(event));
        addReplaced();
        scheduler->passOverEventsAmong(current, previous, time);
        return;
    }
    if (then.replaced.empty())
        return;
    std::vector<PlayableEvent> changed;
    // Just the events whose start has passed need settling. At 5 s, a replaced strip with events
    // at 4 s and 6 s contributes the one at 4 s; the other is left to come due in the ordinary
    // way.
    for (const PlayableEvent &event : current)
        if (event.time() < time && then.replaced.contains(event.stripID()))
            changed.push_back(event);
    if (changed.empty())
        return;
    addReplaced();
    scheduler->passOverEventsAmong(changed, previous, time);
}

// Hands one event to its player, or logs why not. The checks go from what the event lacks, through
// where it lies in its file, to the player's own refusal, and the first that fails ends it, so an
// event gets one SKIPPED line at most.
void DocumentPlayback::dispatch(const PlayableEvent &event, const QString &kind, TesselAudioHost &host)
{
    const std::shared_ptr<TesselPlayer> target = player(kind, host);
    if (!target)
        return;
    if (!target->canPlay(event)) {
        const std::optional<QStringList> missing = target->missingRequirements(event);
        logLine(QStringLiteral("SKIPPED"), event,
            missing && !missing->isEmpty() ? QStringLiteral("missing ") + missing->join(QStringLiteral(", "))
                                           : QStringLiteral("missing what that player needs"));
        return;
    }
    const std::optional<FileRangeWording::Report> report = fileRangeReport(event.values(), event.duration(), 0.001);
    if (report && report->entirelyPastEnd) {
        logLine(QStringLiteral("SKIPPED"), event, report->text);
        return;
    }
    if (const std::optional<QString> reason = target->schedule(event)) {
        // Events that began before the place where Play started may be refused without a line.
        // From 10 s, a refused event at 9.5 s stays quiet while one at 10 s is logged; the small
        // margin absorbs rounding.
        if (event.time() < playbackStartTime - 1e-6)
            return;
        logLine(QStringLiteral("SKIPPED"), event, *reason);
        return;
    }
    // Comes after scheduling, so the warning about a file that is too short appears just for
    // events the player accepted.
    if (report)
        logLine(QStringLiteral("WARNING"), event, report->text);
    const TCValue noRow = event.values().value(u"csoundNoPFieldRow");
    if (noRow.isBoolean() && noRow.boolValue()) {
        if (const std::optional<CsoundInstrumentID> instrument
            = CsoundInstrumentID::fromValue(event.values().value(u"csoundInstrument"));
            instrument && !warnedInstrumentsWithoutPFieldRow.contains(*instrument)) {
            // Remembered until the next start, so an instrument with hundreds of notes warns once
            // per run.
            warnedInstrumentsWithoutPFieldRow.insert(*instrument);
            logLine(QStringLiteral("WARNING"), event,
                QStringLiteral("instrument ") + instrument->description()
                    + QStringLiteral(" has no row in the P-Field Matrix, so only p1-p3 are sent"));
        }
    }
}

void DocumentPlayback::logLine(const QString &label, const PlayableEvent &event, const QString &detail)
{
    const QString line = playbackLogLine(label, event, detail);
    m_logs->appendPlaybackLine(line);
    qCInfo(documentPlaybackLog, "Tessel playback: %s", qUtf8Printable(line));
}

// Compares the stretch of the file an event uses with the file's length. None means that there is
// nothing to compare: no audio or video offset among the values, or no usable length. Values with
// both offsets are treated as audio.
std::optional<FileRangeWording::Report> DocumentPlayback::fileRangeReport(
    const TCDictionary &values, double eventDuration, double tolerance)
{
    QString durationKey;
    QString offsetKey;
    QString nameKey;
    if (values.contains(u"audioFileOffset")) {
        durationKey = QStringLiteral("audioFileDuration");
        offsetKey = QStringLiteral("audioFileOffset");
        nameKey = QStringLiteral("audioFileName");
    } else if (values.contains(u"videoFileOffset")) {
        durationKey = QStringLiteral("videoFileDuration");
        offsetKey = QStringLiteral("videoFileOffset");
        nameKey = QStringLiteral("videoFileName");
    } else {
        return std::nullopt;
    }
    const std::optional<double> fileDuration = readNumber(values, durationKey);
    // Written as "not greater than zero" so that a length that is not a number is turned away
    // along with zero and negative ones.
    if (!fileDuration || !(*fileDuration > 0) || !(eventDuration > 0))
        return std::nullopt;
    const double offset = readNumber(values, offsetKey).value_or(0);
    const TCValue name = values.value(nameKey);
    // With offset 8 s, an event of 4 s and a file of 10 s, the stretch runs from 8 to 12 s and so
    // reaches 2 s past the end.
    return FileRangeWording::report(offset, offset + eventDuration, *fileDuration,
        name.isText() ? name.text() : QStringLiteral("its source file"), tolerance);
}

void DocumentPlayback::stopForLostAudioServer(TesselAudioHost &host)
{
    const QString server = host.backend().serverName();
    stopPlayback(host);
    // Stopped, the host opens a new stream at the next Play, on the server once it is back.
    host.stop();
    const QString name = server.isEmpty() ? QStringLiteral("the audio server")
                                          : QStringLiteral("the ") + server + QStringLiteral(" audio server");
    qCWarning(documentPlaybackLog, "Playback stopped: %s went away.", qUtf8Printable(name));
    m_document.notices().setErrorMessage(QStringLiteral("Playback stopped: ") + name
        + QStringLiteral(" quit or dropped Tessel. Press Play once it runs again."));
}

// Ends whichever stage the run is in: waiting for the host, waiting for Csound, or playing. With
// none of these it does nothing, so a needless stop does no harm.
void DocumentPlayback::stopPlayback(TesselAudioHost &host)
{
    Q_UNUSED(host);
    if (m_hostStarting) {
        // No player has been made for this start yet. The host's callback finds the flag cleared
        // and goes no further.
        m_hostStarting = false;
        return;
    }
    if (m_csoundStarting) {
        m_csoundStarting = false;
        if (m_csoundStartWatch)
            m_csoundStartWatch->stop();
        if (CsoundPlayer *csound = csoundPlayer())
            csound->cancelBegin();
        abandonPlayersBeforePlayback();
        return;
    }
    if (!m_isPlaying)
        return;
    if (playbackTimer) {
        playbackTimer->stop();
        // A tick can reach this point from within the timer's own timeout signal, so the timer is
        // deleted later, once control is back in the event loop.
        playbackTimer->deleteLater();
        playbackTimer = nullptr;
    }
    abandonPlayers();
    scheduler.reset();
    dispatchSnapshot.reset();
    audibleStripIDsAtLastTick.reset();
    hostAwake.reset();
    setIsPlaying(false);
    m_document.csound().flushCsoundLog();
}

// Silences the players and drops them, with one exception: the audio file player just loses its
// scheduled events and stays for the next run, until `startOnRunningHost` finds another host
// configuration.
void DocumentPlayback::abandonPlayers()
{
    for (const auto &[kind, player] : players) {
        if (!player)
            continue;
        if (kind == PlayerKindAudioFile) {
            if (auto *audio = dynamic_cast<AudioFilePlayer *>(player.get()))
                audio->clearScheduledEvents();
            else
                player->stop();
        } else {
            player->stop();
        }
    }
    // Erasing hands back the next entry, which keeps the loop valid while the map shrinks.
    for (auto it = players.begin(); it != players.end();)
        it = it->first == PlayerKindAudioFile ? std::next(it) : players.erase(it);
    // The Csound player has just been dropped and the next run needs a new one, so the preparation
    // begins now rather than at the next Play.
    m_document.csound().prepareCsoundInBackground();
}

// For starts given up before `runPlayback`: there is no timer or scheduler to take down, but the
// messages Csound left so far still have to reach the log.
void DocumentPlayback::abandonPlayersBeforePlayback()
{
    abandonPlayers();
    m_document.csound().flushCsoundLog();
}
