/*
 * Drives a document's playback through whole runs, from the start over single ticks to the stop,
 * and checks which calls reach the players and what the log then says. The fixture's clock is an
 * offline backend: rendering frames moves the time on, and a tick lets playback act on it.
 * Recording players write their calls into one shared list, from which a test reads their order
 * across the player kinds. A second backend holds each open back until the test permits it, which
 * shows the states between a start and a running stream. The last test uses playback's own players
 * instead of recording ones.
 */
#include "DocumentPlaybackTestSupport.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselPlayback/OfflineBackend.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <QtCore/QScopeGuard>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace EventCardsTesting;
using namespace PlaybackTesting;

namespace {

// Puts recording players in place of real ones and keeps hold of the backend, so that a test can
// move time by hand. A test that needs special players sets configure before its start, since
// players are made during a start.
class PlaybackRunTest : public PlaybackTest
{
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        auto offline = std::make_unique<OfflineBackend>(48000, 2);
        // The host takes ownership in the next line, so the plain pointer has to be taken first;
        // it stays valid as long as the host keeps its backend.
        backend = offline.get();
        host = std::make_unique<TesselAudioHost>(std::move(offline));
        // Called when playback needs a new player of a kind. The host argument is left unused, and
        // configure runs before the player is handed over, so a judge or a delay is in place for
        // the first call.
        playback().playerMaker = [this](const QString &kind, TesselAudioHost &) {
            auto player = std::make_shared<RecordingPlayer>(kind, &trace);
            made[kind] = player;
            if (configure)
                configure(kind, *player);
            return player;
        };
    }
    void TearDown() override
    {
        // The players write into trace, which belongs to this fixture, so playback has to let go
        // of them before the fixture's members are destroyed.
        playback().stopPlayers();
        playback().players.clear();
        PlaybackTest::TearDown();
    }
    // 48000 is the rate given to the backend in SetUp, so 0.5 s becomes 24000 frames. This moves
    // time alone; the tests follow it with tickPlayback to let playback act on it.
    void renderSeconds(double seconds) { backend->render(static_cast<qint64>(seconds * 48000)); }
    QStringList traceOf(const QString &prefix)
    {
        QStringList lines;
        for (const QString &line : trace)
            if (line.startsWith(prefix))
                lines.append(line);
        return lines;
    }

    OfflineBackend *backend = nullptr;
    std::unique_ptr<TesselAudioHost> host;
    // Shared by all recording players, so the lines of different kinds stand in the order of the
    // calls.
    QStringList trace;
    // The latest player of each kind; one made again for the same kind replaces the earlier entry.
    // Declared after trace, so these references go before the list they point into.
    std::map<QString, std::shared_ptr<RecordingPlayer>> made;
    std::function<void(const QString &, RecordingPlayer &)> configure;
};

TEST_F(PlaybackRunTest, CallOrderReuseAndAutoStop)
{
    sequence(QStringLiteral("m"), 2);
    sequence(QStringLiteral("a"), 1);
    const QString midi = addPlayerStrip(QStringLiteral("midi"), QStringLiteral("m"));
    const QString audio = addPlayerStrip(QStringLiteral("audioFile"), QStringLiteral("a"));

    playback().startPlayback(*host, 0);
    ASSERT_TRUE(playback().isPlaying());
    // Players begin by kind, audioFile before midi, although the MIDI strip was added first, while
    // m1 is scheduled before a1. m2, at 1 s, is absent: the start reaches only a little ahead of
    // the playhead.
    EXPECT_EQ(trace,
        QStringList({"audioFile:begin", "audioFile:audible:S1=1", "audioFile:audible:S2=1", "midi:begin",
            "midi:audible:S1=1", "midi:audible:S2=1",
            // the first tick tells audibility once more (nothing was sent at a tick yet)
            "audioFile:audible:S1=1", "audioFile:audible:S2=1", "midi:audible:S1=1", "midi:audible:S2=1",
            "midi:canPlay:m1", "midi:schedule:m1", "audioFile:canPlay:a1", "audioFile:schedule:a1"}));

    // A start while playing changes nothing.
    trace.clear();
    playback().startPlayback(*host, 5);
    EXPECT_TRUE(trace.isEmpty());
    EXPECT_DOUBLE_EQ(playback().playbackStartTime, 0);

    // Muting is told once at the next tick; muting and unmuting within one tick sends nothing.
    updateStrip(midi, [](Strip &s) { s.muted = true; });
    // The second tick finds the mute already told and adds no line. Both strips are told although
    // just one changed, and the audio-file player hears of the MIDI strip too.
    playback().tickPlayback(*host);
    playback().tickPlayback(*host);
    EXPECT_EQ(traceOf(QStringLiteral("audioFile:audible")),
        QStringList({"audioFile:audible:S1=0", "audioFile:audible:S2=1"}));
    trace.clear();
    updateStrip(audio, [](Strip &s) { s.muted = true; });
    updateStrip(audio, [](Strip &s) { s.muted = false; });
    // The tick goes by the difference from what was last sent, so a change undone in between
    // leaves no line.
    playback().tickPlayback(*host);
    EXPECT_TRUE(traceOf(QStringLiteral("audioFile:audible")).isEmpty());
    updateStrip(midi, [](Strip &s) { s.muted = false; });

    // Past the last end the run stops itself; only the audio-file player stays.
    renderSeconds(2);
    playback().tickPlayback(*host);
    EXPECT_FALSE(playback().isPlaying());
    EXPECT_EQ(playback().autoStopSignal(), 1);
    EXPECT_EQ(playback().players.size(), 1u);
    EXPECT_TRUE(playback().players.count(QStringLiteral("audioFile")));

    // The next start reuses it; a new host configuration makes every player anew.
    trace.clear();
    playback().startPlayback(*host, 0);
    EXPECT_FALSE(trace.contains(QStringLiteral("audioFile:begin")));
    EXPECT_TRUE(trace.contains(QStringLiteral("midi:begin")));
    playback().stopPlayback(*host);
    // Stopping the host makes the next start open the stream anew, which counts as a new
    // configuration. stopPlayback alone leaves the stream running, and then the audio-file player
    // would be reused.
    host->stop();
    trace.clear();
    playback().startPlayback(*host, 0);
    // The old player is stopped before its successor begins, and these two calls come before all
    // others of the start.
    EXPECT_EQ(trace.mid(0, 2), QStringList({"audioFile:stop", "audioFile:begin"}));

    // A start past the end stops within the start.
    playback().stopPlayback(*host);
    // The signal is a counter that grows with an automatic stop, so the check compares it with its
    // value just before the start.
    const qint64 stops = playback().autoStopSignal();
    playback().startPlayback(*host, 10);
    EXPECT_FALSE(playback().isPlaying());
    EXPECT_EQ(playback().autoStopSignal(), stops + 1);
}

/// An offline backend that opens slowly, as a sound server's does: on the host's worker, once let.
class SlowlyOpeningBackend : public OfflineBackend
{
public:
    using OfflineBackend::OfflineBackend;
    bool opensSlowly() const override { return true; }
    bool open(const StreamRequest &request, TesselAudioHost &host, TesselError *error) override
    {
        std::unique_lock lock(m_lock);
        openedOn = std::this_thread::get_id();
        // The wait gives up the lock while it sleeps, so allow can take it. The condition is a
        // count, so a permit given before the open arrives is not lost.
        m_wake.wait(lock, [this] { return m_allowed > 0; });
        // Each open uses up one permit, so a later open waits for a further allow.
        --m_allowed;
        if (failing) {
            TesselError::set(error, QStringLiteral("slow"), 9, QStringLiteral("The device went away."));
            return false;
        }
        return OfflineBackend::open(request, host, error);
    }
    /// Lets `count` opens end.
    void allow(int count = 1)
    {
        {
            const std::lock_guard guard(m_lock);
            m_allowed += count;
        }
        m_wake.notify_all();
    }

    // Written on the opening thread and read by the test once playback has started, when that open
    // is over.
    std::thread::id openedOn;
    // Set before allow is called: the lock taken there carries the value over to the worker that
    // waits in open.
    bool failing = false;

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    int m_allowed = 0;
};

TEST_F(PlaybackRunTest, AStreamThatOpensSlowlyOpensOnAWorkerWhileTheMainThreadGoesOn)
{
    sequence(QStringLiteral("m"), 2);
    addPlayerStrip(QStringLiteral("midi"), QStringLiteral("m"));
    // This local hides the fixture's made. The host takes the backend over, and slow stays as the
    // way to reach it.
    auto made = std::make_unique<SlowlyOpeningBackend>(48000, 2);
    SlowlyOpeningBackend &slow = *made;
    TesselAudioHost slowHost(std::move(made));
    // Whatever fails below, no open is left waiting for the host's end.
    const auto release = qScopeGuard([&] { slow.allow(100); });

    playback().startPlayback(slowHost, 0);
    EXPECT_FALSE(playback().isPlaying());
    EXPECT_TRUE(playback().isStarting());
    EXPECT_TRUE(slowHost.isOpening());
    // A second start while the first is pending must not queue another, which shows further down
    // as one midi:begin and one configuration.
    playback().startPlayback(slowHost, 0);
    EXPECT_TRUE(trace.isEmpty()) << "nothing is begun before the stream plays";
    slow.allow();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return playback().isPlaying(); }));
    EXPECT_NE(slow.openedOn, std::this_thread::get_id());
    EXPECT_FALSE(playback().isStarting());
    EXPECT_EQ(trace.count(QStringLiteral("midi:begin")), 1) << "the second press started nothing more";
    EXPECT_EQ(slowHost.configuration(), 1);

    // A stop while the stream opens gives the start up; the host keeps its stream for the next.
    playback().stopPlayback(slowHost);
    // With the stream still running the next start would not have to wait, so the host is stopped
    // to get a pending start again.
    slowHost.stop();
    trace.clear();
    playback().startPlayback(slowHost, 0);
    EXPECT_TRUE(playback().isStarting());
    playback().stopPlayback(slowHost);
    EXPECT_FALSE(playback().isStarting());
    slow.allow();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return slowHost.isRunning(); }));
    // Gives a leftover continuation of the abandoned start the chance to run, so that the checks
    // after it would notice one.
    QCoreApplication::processEvents();
    EXPECT_FALSE(playback().isPlaying());
    EXPECT_TRUE(trace.isEmpty());
    // No permit is left at this point, so a start that opened the stream again would not be
    // playing yet.
    playback().startPlayback(slowHost, 0);
    EXPECT_TRUE(playback().isPlaying()) << "a running stream starts at once";
    playback().stopPlayback(slowHost);

    // A stream that cannot open is the start's failure, as before.
    slowHost.stop();
    slow.failing = true;
    playback().startPlayback(slowHost, 0);
    slow.allow();
    // Waits for the end of the start rather than for playing, which a failed open does not bring.
    // The notice then joins a fixed beginning with the text the backend set.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !playback().isStarting(); }));
    EXPECT_FALSE(playback().isPlaying());
    EXPECT_EQ(doc.notices().errorMessage().value_or(QString()).toStdString(),
        "Couldn't start playback: The device went away.");
}

TEST_F(PlaybackRunTest, RefusalsWarningsAndPassOver)
{
    // Four events, c1 to c4, at 0, 1, 2 and 3 s, each for instrument 1, which has no row in the
    // matrix.
    const TesselObjectPtr seq = sequence(QStringLiteral("c"), 4);
    addPlayerStrip(QStringLiteral("csound"), QStringLiteral("c"));
    doc.csound().csoundPatch().setSource(QStringLiteral("instr 1\nendin\n"));
    for (const TesselObjectPtr &event : seq->subObjects())
        put(event, "csoundInstrument", TCValue(1));
    put(seq->subObjects()[1], "name", TCValue(QStringLiteral("Bell 2")));
    put(seq->subObjects()[2], "name", TCValue(QString())); // an empty name shows the id's first 8 characters
    // Among the events that reach the player this refuses c2, shown as Bell 2, and accepts c3. The
    // returned text is what the log puts behind the dash.
    configure = [](const QString &, RecordingPlayer &player) {
        player.judge = [](const PlayableEvent &event) -> std::optional<QString> {
            if (event.time() < 1.5)
                return QStringLiteral("too late (now 1.00s)");
            return std::nullopt;
        };
    };
    doc.noteEdit();

    // Started at 1: the event at 0 is dropped silently, the one at 1 is logged; the two played
    // ones give one p-field warning.
    playback().startPlayback(*host, 1);
    // From the start at 1 s this brings the playhead to about 2.2 s, past c3.
    renderSeconds(1.2);
    playback().tickPlayback(*host);
    EXPECT_EQ(doc.playback().logs()->playbackLog(),
        QStringList({QStringLiteral("SKIPPED Bell 2 in layer1.1 at 1.00s - too late (now 1.00s)"),
            QStringLiteral("WARNING c3 in layer1.1 at 2.00s - instrument 1 has no row in the P-Field Matrix, so "
                           "only p1-p3 are sent")}));
    EXPECT_EQ(
        DocumentPlayback::playbackLogCounts(doc.playback().logs()->playbackLog()), (DocumentPlayback::LogCounts{1, 1}));
    playback().stopPlayback(*host);

    // An event moved behind the playhead during a run is passed over, not played late.
    sequence(QStringLiteral("p"), 2, 0);
    addPlayerStrip(QStringLiteral("midi"), QStringLiteral("p"));
    doc.noteEdit();
    // Players made from here on get no judge, so a missing p2 is playback's own doing.
    configure = nullptr;
    trace.clear();
    playback().startPlayback(*host, 0);
    renderSeconds(0.5);
    playback().tickPlayback(*host);
    const TesselObjectPtr moved = doc.objectIndex().value(QStringLiteral("p2"));
    // p2 goes from 1 s to 0.2 s while the playhead is at about 0.5 s. The trace was cleared before
    // the start, so the check also covers the earlier tick, which must not reach 1 s yet.
    edit(moved, "start", TCValue(0.2));
    playback().tickPlayback(*host);
    EXPECT_FALSE(trace.contains(QStringLiteral("midi:schedule:p2")));
}

// At the second tick the events at 1 s also lie behind the playhead, yet they are due, because it
// passed them since the last tick. Left out are just those that were moved or added behind 0.5 s,
// so position alone cannot decide.
TEST_F(PlaybackRunTest, WhatMovedBehindThePlayheadSinceTheLastTickIsPassedOver)
{
    // Each row runs from 0 over two MIDI strips ("<row>a", "<row>b": events at 0, 1, 2 s); a
    // tick at 0.5 s, the change, then a tick at 1.2 s: which events of the row were scheduled.
    const struct
    {
        const char *what;
        std::function<void(const QString &row)> change;
        // Event names without the row's prefix, sorted. a3 and b3, at 2 s, stay out because the
        // second tick comes at 1.2 s.
        QStringList scheduled;
    } rows[] = {
        {"moved behind, the other strip untouched",
            [&](const QString &row) { edit(doc.objectIndex().value(row + QStringLiteral("a2")), "start", TCValue(0.2)); },
            {"a1", "b1", "b2"}},
        {"moved behind over two gatherings",
            [&](const QString &row) {
                // The gathering in between already holds a2 at 0.3 s, so the last change is merely
                // from 0.3 to 0.2. The event still has to count as moved, although the latest two
                // gatherings both have it behind.
                const TesselObjectPtr moved = doc.objectIndex().value(row + QStringLiteral("a2"));
                edit(moved, "start", TCValue(0.3));
                playback().gatherIfNeeded();
                edit(moved, "start", TCValue(0.2));
            },
            {"a1", "b1", "b2"}},
        {"a new event behind",
            [&](const QString &row) {
                // adopt changes the tree directly, unlike edit in the rows above, so the index is
                // reset and the edit noted by hand.
                adopt(doc.objectIndex().value(row + QStringLiteral("b")), make(row + QStringLiteral("b9"), 0.2, 0.5));
                doc.resetObjectIndex();
                doc.noteEdit();
            },
            {"a1", "a2", "b1", "b2"}},
        {"muted and back between two ticks: the strip's events are the same",
            [&](const QString &row) {
                // The gathering in between sees the strip without events. When they return, a1
                // must not be scheduled twice, and a2 must not be taken for a new event.
                updateStrip(row + QStringLiteral("A"), [](Strip &s) { s.muted = true; });
                playback().gatherIfNeeded();
                updateStrip(row + QStringLiteral("A"), [](Strip &s) { s.muted = false; });
            },
            {"a1", "a2", "b1", "b2"}},
    };
    int index = 0;
    for (const auto &row : rows) {
        // Strips of earlier rows remain in the document and play along, so each row needs its own
        // prefix to pick its lines from the trace.
        const QString name = QStringLiteral("r%1").arg(++index);
        for (const QChar strip : {u'a', u'b'}) {
            const QString id = name + strip;
            sequence(id, 3);
            const QString stripID = addPlayerStrip(QStringLiteral("midi"), id);
            // Gives the new strip an id the row can build itself, such as r1A for the sequence
            // r1a. The list is a copy, so it has to be set back as a whole.
            QList<Strip> strips = doc.strips().strips();
            for (Strip &s : strips)
                if (s.id == stripID)
                    s.id = name + QChar(strip.toUpper());
            doc.strips().setStrips(strips);
        }
        doc.noteEdit();
        trace.clear();
        playback().startPlayback(*host, 0);
        renderSeconds(0.5);
        playback().tickPlayback(*host);
        row.change(name);
        renderSeconds(0.7);
        playback().tickPlayback(*host);
        QStringList scheduled;
        // For row r1 the line midi:schedule:r1a2 becomes a2; the sorting afterwards takes the call
        // order out of the comparison.
        for (const QString &line : traceOf(QStringLiteral("midi:schedule:") + name))
            scheduled.append(line.mid(QStringLiteral("midi:schedule:").size() + name.size()));
        scheduled.sort();
        EXPECT_EQ(scheduled, row.scheduled) << row.what;
        playback().stopPlayback(*host);
    }
}

TEST_F(PlaybackRunTest, PlayersAreBegunBeforeThePreRollRuns)
{
    sequence(QStringLiteral("m"), 1);
    addPlayerStrip(QStringLiteral("midi"), QStringLiteral("m"));
    host->start();
    std::atomic<bool> running{true};
    // Stands in for the sound device: 256 frames at 48000 a second last 5333 microseconds, so the
    // host's clock keeps pace with real time while the main thread is busy in startPlayback.
    // Sleeping until a running deadline keeps small delays from adding up.
    std::thread device([&] {
        auto next = std::chrono::steady_clock::now();
        while (running.load()) {
            backend->render(256, 256);
            next += std::chrono::microseconds(5333);
            std::this_thread::sleep_until(next);
        }
    });
    TesselAudioHost *clockHost = host.get();
    configure = [clockHost](const QString &, RecordingPlayer &player) {
        // The clock runs on for 150 ms while the player begins. Were the pre-roll counted from
        // before that, the event at 0 could already be behind when it is judged.
        player.beginDelay = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
        player.judge = [clockHost](const PlayableEvent &event) -> std::optional<QString> {
            if (clockHost->currentTime() > event.time() + 0.001)
                return QStringLiteral("too late");
            return std::nullopt;
        };
    };
    playback().startPlayback(*host, 0);
    // The thread has to be joined before the first ASSERT, because leaving the test with it still
    // joinable would end the program.
    running = false;
    device.join();
    EXPECT_TRUE(doc.playback().logs()->playbackLog().isEmpty())
        << doc.playback().logs()->playbackLog().join(u'\n').toStdString();
    ASSERT_EQ(made.at(QStringLiteral("midi"))->scheduled.size(), 1u);
}

TEST_F(PlaybackRunTest, ACsoundHeaderProblemStopsOnlyAnAudibleCsoundStrip)
{
    // Without a maker playback makes its own players, so this start meets Csound itself.
    playback().playerMaker = nullptr;
    sequence(QStringLiteral("c"), 1);
    const QString csound = addPlayerStrip(QStringLiteral("csound"), QStringLiteral("c"));
    // The header asks for a rate of 44100, whereas the fixture's host runs at 48000.
    doc.csound().csoundPatch().setSource(QStringLiteral("sr = 44100\nksmps = 32\nnchnls = 2\n0dbfs = 1\ninstr 1\nendin\n"));
    playback().startPlayback(*host, 0);
    EXPECT_FALSE(playback().isPlaying());
    // Csound starts in the background; its refusal arrives a few turns later.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return doc.csound().csoundHeaderAlert().isValid(); }, 30000));
    EXPECT_EQ(doc.csound().csoundHeaderAlertTitle(), QStringLiteral("The Csound patch doesn't match playback"));
    EXPECT_TRUE(doc.csound().csoundHeaderAlert().toString().contains(QStringLiteral("44100")));
    EXPECT_TRUE(playback().players.empty());

    // The patch still has the wrong rate. Muted, its strip takes no part in the start, so the
    // mismatch holds nothing up and no csound player is made.
    updateStrip(csound, [](Strip &s) { s.muted = true; });
    sequence(QStringLiteral("m"), 1);
    addPlayerStrip(QStringLiteral("shell"), QStringLiteral("m"));
    playback().startPlayback(*host, 0);
    EXPECT_TRUE(playback().isPlaying());
    EXPECT_FALSE(playback().players.count(QStringLiteral("csound")));
    playback().stopPlayback(*host);
}

} // namespace
