// The Csound player on the offline host with the installed Csound: onsets, pre-roll, lateness, instance
// numbers, muting, header problems, automation, and its output against Csound's own render.

#include "../PlaybackTestSupport.h"
#include "CsoundIncludeFolder.h"

#include <TesselAudioIO/TesselAudioFileReader.h>
#include <TesselCsound/TesselCsoundEngine.h>
#include <TesselPlayback/CsoundPlayer.h>
#include <TesselPlayback/CsoundPreparer.h>

#include "TesselTestSupport.h"

#include <TesselPluginAPI/Playback/PlayableEvent.h>

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

using namespace PlaybackTesting;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// The rate and ksmps here are the ones the frame arithmetic below relies on. The header is five
// lines long, which also fixes the line number expected in the compile error test.
const QString header = q("sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 1\ngk_tessel_auto_amp init 0\n");

// 1: a constant on the left; 2: a 440 Hz tone left, the automation right; 3: its own p1 on both
// channels; bell: a constant on the right.
const QString instruments = q("instr 1\n  outs a(0.5), a(0)\nendin\n"
                              "instr 2\n  outs oscili(0.5, 440), upsamp(gk_tessel_auto_amp)\nendin\n"
                              "instr 3\n  outs a(p1), a(p1)\nendin\n"
                              "instr bell\n  outs a(0), a(0.25)\nendin\n");

PlayableEvent event(const QString &id, const QString &strip, double time, double duration, const TCValue &instrument)
{
    // A null instrument leaves the key out altogether, which is how the tests build an event that
    // names no instrument.
    TCDictionary values;
    if (!instrument.isNull())
        values.insert(TCKey("csoundInstrument"), instrument);
    return PlayableEvent::eventWithObjectID(id, strip, time, duration, values);
}

PlayableEvent event(const QString &id, const QString &strip, double time, double duration, const QString &name)
{
    return event(id, strip, time, duration, TCValue(name));
}

/// A player on an offline host that keeps what it renders.
struct Rig
{
    // Sets up the host, the capture and the callbacks but does not begin playback, so a test can
    // still set options, names and the start position before it calls begin().
    explicit Rig(double rate = 48000, const QString &patch = header + instruments)
        : offline(rate, 2)
    {
        EXPECT_TRUE(offline.start());
        offline.backend->setCapturing(true);
        player = std::make_unique<CsoundPlayer>(*offline.host, offline.host->clock());
        player->patchSource = patch;
        // The lock lets messages arrive on another thread while the test reads them.
        player->onMessage = [this](const QString &text) {
            std::lock_guard lock(messagesLock);
            messages << text;
        };
        // Each report replaces the previous one, so problems holds the latest list.
        player->onHeaderProblems = [this](const std::vector<CsoundHeaderProblem> &found) { problems = found; };
    }
    // The player goes first because its callbacks write into messages and problems. Those members
    // are declared after it and would otherwise be destroyed while the player still exists.
    ~Rig() { player.reset(); }

    QString allMessages()
    {
        std::lock_guard lock(messagesLock);
        // Joined without a separator, so text that was delivered in several pieces can still be
        // found as a whole.
        return messages.join(QString());
    }
    /// Renders in device-sized blocks; with a render-ahead thread, each block waits for it to keep up.
    void render(double seconds)
    {
        for (qint64 left = std::llround(seconds * offline.backend->sampleRate()); left > 0; left -= 256) {
            const qint64 n = std::min<qint64>(left, 256);
            // An offline host can read faster than Csound renders, so the block waits until the
            // ring holds its n frames. After 2 seconds it is rendered anyway, and the missing
            // frames show up as a failed expectation instead of a hang.
            if (player->renderAheadIsRunning())
                TesselTest::waitUntil(
                    [&] { return player->csound()->ringWritten() - player->csound()->ringRead() >= quint64(n); }, 2000);
            offline.backend->render(n, 256);
        }
    }
    // Index 0 is the first frame rendered after the rig was built, so an index can be compared
    // directly with an engine frame.
    const std::vector<float> &channel(int c) const { return offline.backend->captured()[std::size_t(c)]; }
    /// The first frame from `from` on whose sample is not silence; −1 when none.
    qint64 onset(int c, qint64 from = 0) const
    {
        // A start beyond the captured frames gives -1 too, the same answer as silence.
        const std::vector<float> &samples = channel(c);
        for (std::size_t i = std::size_t(from); i < samples.size(); ++i)
            if (std::fabs(samples[i]) > 1e-6f)
                return qint64(i);
        return -1;
    }

    // The player is built from this host and its clock, so the host has to outlive it.
    OfflineHost offline;
    std::unique_ptr<CsoundPlayer> player;
    std::mutex messagesLock;
    QStringList messages;
    std::vector<CsoundHeaderProblem> problems;
};

// Must match ksmps in the header above. An instance begins at a control period, so an onset may
// fall up to this many frames after the exact event time.
constexpr qint64 ksmps = 32;

} // namespace

TEST(CsoundPlayer, OnsetsFollowTheTransportWithAndWithoutTheAheadThread)
{
    ASSERT_TRUE(CsoundPlayer::isAvailable());
    // An empty value leaves the choice to the player, which runs no thread on the offline host;
    // true forces the thread. The list has no false, so has_value() below is also the expected
    // thread state.
    for (const std::optional<bool> ahead : {std::optional<bool>(), std::optional<bool>(true)}) {
        SCOPED_TRACE(ahead ? "render-ahead thread" : "offline host, no thread");
        Rig rig;
        rig.player->rendersAhead = ahead;
        rig.offline.host->seek(0, 0.1);
        rig.player->begin();
        ASSERT_TRUE(rig.player->isPlaying());
        EXPECT_EQ(rig.player->renderAheadIsRunning(), ahead.has_value());
        // A start at 0 with a pre-roll of 0.1 s: 4800 silent frames in front of Csound's output.
        if (!ahead) {
            EXPECT_EQ(rig.player->csound()->ringWritten(), 4800u);
        }
        ASSERT_EQ(rig.player->schedule(event(q("E1"), q("S"), 1.0, 0.25, TCValue(1LL))), std::nullopt);
        // The event goes to Csound's process as a message, which its render-ahead thread does not wait
        // for: an offline render, many times faster than real time, outruns a message held up on a busy
        // machine. One answered request after it means the event has been taken in.
        (void)rig.player->csound()->instrumentNumberForName(q("bell"));
        rig.render(1.5);
        // Transport 1.0 s is engine frame 4800 + 48000.
        const qint64 onset = rig.onset(0);
        // The window is one control period wide: the onset must not come early and may be at most
        // 32 frames late.
        EXPECT_GE(onset, 52800);
        EXPECT_LE(onset, 52800 + ksmps);
        // Frame 100 lies beyond the first control period, over which a() ramps up, so the full 0.5
        // is reached.
        EXPECT_FLOAT_EQ(rig.channel(0)[std::size_t(onset + 100)], 0.5f);
        EXPECT_EQ(rig.onset(1), -1);
        EXPECT_EQ(rig.player->underrunFrames(), 0u);
        rig.player->stop();
        EXPECT_FALSE(rig.player->isPlaying());
    }
}

TEST(CsoundPlayer, AStartLaterInTheScoreAdvancesCsoundToItFirst)
{
    Rig rig;
    // The preamble holds a score end statement, which must not end the performance: the event
    // scheduled below still has to sound.
    rig.player->scorePreamble = q("f 1 0 8 10 1\ne\n");
    // Position 5 with a pre-roll of 0.1 s puts the first engine frame at score time 4.9.
    rig.offline.host->seek(5, 0.1);
    rig.player->begin();
    ASSERT_TRUE(rig.player->isPlaying());
    // The advance "a 0 0 4.9" and one block: Csound's score time is 4.9 s plus one control period.
    EXPECT_NEAR(rig.player->csound()->scoreTime(), 4.9 + double(ksmps) / 48000, 1e-9);
    ASSERT_EQ(rig.player->schedule(event(q("E"), q("S"), 5.5, 0.1, TCValue(1LL))), std::nullopt);
    rig.render(1);
    // The event lies 5.5 - 4.9 = 0.6 s after the first frame, and 0.6 × 48000 = 28800.
    const qint64 onset = rig.onset(0);
    EXPECT_GE(onset, 28800);
    EXPECT_LE(onset, 28800 + ksmps);
}

TEST(CsoundPlayer, LatenessInstanceNumbersAndTheirWrap)
{
    Rig rig;
    rig.offline.host->seek(0, 0);
    rig.player->begin();
    rig.render(0.5);
    const double now = rig.offline.host->clock().currentTime();
    ASSERT_DOUBLE_EQ(now, 0.5);
    // 2 ms in the past is refused with the clock's time; 0.5 ms plays at once.
    EXPECT_EQ(rig.player->schedule(event(q("Late"), q("S"), now - 0.002, 0.1, TCValue(1LL))),
        std::optional<QString>(q("too late (now 0.50s)")));
    ASSERT_EQ(rig.player->schedule(event(q("Soon"), q("S"), now - 0.0005, 0.1, TCValue(1LL))), std::nullopt);
    rig.render(0.2);
    // The event time is 24 frames in the past, so the instance begins with the next blocks after
    // frame 24000; two control periods are allowed for that.
    const qint64 soon = rig.onset(0, 24000);
    EXPECT_GE(soon, 24000);
    EXPECT_LE(soon, 24000 + 2 * ksmps);

    // Instance 12 of instrument 3 is 3.000012; after 999,999 comes 1 again.
    struct Case
    {
        // The number used last: 11 makes the next instance number 12. It becomes the fraction of
        // p1 in millionths, 3 + 12 / 1000000 = 3.000012.
        int counterBefore;
        double p1;
    };
    for (const Case &c : {Case{11, 3.000012}, Case{999998, 3.999999}, Case{999999, 3.000001}}) {
        SCOPED_TRACE(c.p1);
        rig.player->setDebugInstanceCount(c.counterBefore);
        // Without a pre-roll, transport seconds times 48000 equal the engine frame, so the event
        // can be placed 2400 frames ahead of the current one.
        const qint64 at = rig.offline.host->engineFrame() + 2400;
        ASSERT_EQ(rig.player->schedule(event(q("P"), q("S"), double(at) / 48000, 0.04, TCValue(3LL))), std::nullopt);
        // 0.1 s is 4800 frames. The instance starts at 2400 and lasts 1920, so it has ended before
        // the next case begins.
        rig.render(0.1);
        // Instrument 3 plays its own p1 as a constant, so the captured sample shows the instance
        // number. Frame 200 lies after the ramp and well inside the note.
        EXPECT_NEAR(rig.channel(1)[std::size_t(at + 200)], c.p1, 1e-6);
    }
}

TEST(CsoundPlayer, MutingTurnsOffSoundingAndFutureInstancesButSendsNothingForEndedOnes)
{
    Rig rig;
    // Names have to be set before begin(), which looks them up in the compiled patch.
    rig.player->instrumentNames = {q("bell")};
    rig.offline.host->seek(0, 0);
    rig.player->begin();
    ASSERT_GT(rig.player->turnOffInstrument(), 0);
    // At 0.5 s these three are in different states: the first ran from 0.05 to 0.1, the second
    // sounds from 0.2 to 2.2, and the third starts at 1.0. Each has its own strip, so they can be
    // muted one by one.
    ASSERT_EQ(rig.player->schedule(event(q("Ended"), q("C"), 0.05, 0.05, TCValue(1LL))), std::nullopt);
    ASSERT_EQ(rig.player->schedule(event(q("Sounding"), q("A"), 0.2, 2, TCValue(1LL))), std::nullopt);
    ASSERT_EQ(rig.player->schedule(event(q("Future"), q("B"), 1.0, 1, q("bell"))), std::nullopt);
    rig.render(0.5);
    // Csound logs a line when it allocates an instance, so this count shows whether a turn-off
    // ran. It can be lower than the number of turn-offs, because a finished instance may be used
    // again without a new line; hence the test for at least 1 below.
    const auto turnOffs = [&] { return rig.allMessages().count(q("new alloc for instr TesselTurnOffStrip")); };

    // The ended instance sends nothing.
    rig.player->setStripAudible(q("C"), false);
    rig.render(0.05);
    EXPECT_EQ(turnOffs(), 0);
    // Unmuting does nothing; muting the sounding instance ends it within a control period.
    rig.player->setStripAudible(q("A"), true);
    // Read before the mute call, so the frame just before it must still carry the full 0.5.
    const qint64 muted = rig.offline.host->engineFrame();
    rig.player->setStripAudible(q("A"), false);
    // The future instance is turned off one control period after it begins.
    rig.player->setStripAudible(q("B"), false);
    // Renders to about 2.05 s, past the whole planned length of the future event, so a turn-off
    // that failed would show as sound.
    rig.render(1.5);
    EXPECT_GE(turnOffs(), 1);
    const std::vector<float> &left = rig.channel(0);
    EXPECT_FLOAT_EQ(left[std::size_t(muted - 1)], 0.5f);
    // Three periods leave time for the turn-off instance to start and for the sounding one to
    // finish its block.
    EXPECT_EQ(rig.onset(0, muted + 3 * ksmps), -1);
    const std::vector<float> &right = rig.channel(1);
    const qint64 future = rig.onset(1);
    EXPECT_GE(future, 48000);
    EXPECT_LE(future, 48000 + ksmps);
    EXPECT_EQ(rig.onset(1, 48000 + 3 * ksmps), -1);
    // a() ramps over the first period; the second is the instance's last.
    EXPECT_FLOAT_EQ(right[std::size_t(future + ksmps + 8)], 0.25f);
}

TEST(CsoundPlayer, NamedInstrumentsAndRequirementTexts)
{
    Rig rig;
    const PlayableEvent bell = event(q("B"), q("S"), 1, 1, q("bell"));
    const PlayableEvent nope = event(q("N"), q("S"), 1, 1, q("nope"));
    TCDictionary requested;
    // This key carries the instrument text that was asked for, without a resolved
    // csoundInstrument, so the missing requirement names 12 and the p-field matrix instead of the
    // absent key.
    requested.insert(TCKey("csoundInstrumentRequested"), TCValue(q("12")));
    const PlayableEvent unresolved = PlayableEvent::eventWithObjectID(q("U"), q("S"), 1, 0, requested);

    // Before begin() the missing engine is the only complaint about bell; whether the patch has
    // that name cannot be known yet.
    EXPECT_EQ(*rig.player->missingRequirements(bell), QStringList{q("a running Csound engine")});
    EXPECT_EQ(CsoundPlayer::missingEventRequirements(unresolved),
        (QStringList{q("a duration greater than 0"), q("instrument 12 in the patch's p-field matrix")}));
    EXPECT_EQ(CsoundPlayer::missingEventRequirements(event(q("X"), q("S"), 1, 1, TCValue())),
        QStringList{q("\"csoundInstrument\"")});
    EXPECT_EQ(rig.player->schedule(event(q("X"), q("S"), 1, 1, TCValue(1LL))),
        std::optional<QString>(q("missing a running Csound engine")));

    // The doubled nope is reported once. The last two entries are not valid instrument names and
    // appear neither in the message nor in the number table.
    rig.player->instrumentNames = {q("bell"), q("nope"), q("zzz"), q("nope"), q("9bad"), q("")};
    rig.offline.host->seek(0, 0);
    rig.player->begin();
    EXPECT_EQ(rig.allMessages().count(q("Tessel: the patch has no instrument named \"nope\", \"zzz\"; events for them "
                                        "are skipped.")),
        1);
    EXPECT_EQ(rig.player->namedInstrumentNumbers().size(), 1);
    // Csound picks the number of a named instrument itself; it has to lie clear of the instruments
    // numbered 1 to 3.
    EXPECT_GT(rig.player->namedInstrumentNumbers().value(q("bell")), 3);
    EXPECT_TRUE(rig.player->canPlay(bell));
    EXPECT_FALSE(rig.player->canPlay(nope));
    EXPECT_EQ(
        *rig.player->missingRequirements(nope), QStringList{q("an instrument named \"nope\" in the compiled patch")});
    EXPECT_EQ(rig.player->schedule(nope), std::optional<QString>(q("the patch has no instrument named \"nope\"")));
    EXPECT_EQ(rig.player->schedule(bell), std::nullopt);
    rig.player->stop();

    // A second rig with a single missing name checks the singular wording, "events for it".
    Rig one;
    one.player->instrumentNames = {q("gone")};
    one.offline.host->seek(0, 0);
    one.player->begin();
    EXPECT_TRUE(one.allMessages().contains(
        q("Tessel: the patch has no instrument named \"gone\"; events for it are skipped.")));
}

TEST(CsoundPlayer, HeaderProblemsStopPlayback)
{
    using P = CsoundHeaderProblem;
    struct Case
    {
        const char *name;
        double hostRate;
        QString patch;
        qint64 outputChannels;
        std::vector<P> problems;
    };
    const QString body = q("instr 1\n  outs a(0.5), a(0.5)\nendin\n");
    // A fraction of a hertz is no mismatch: sr = 44100.4 plays on a 44100 host. With an output
    // channel count of 0 the expected problem carries 2 and 1, not 2 and 0. A level of 32768 is
    // treated like a missing 0dbfs, since it is Csound's default, but the problem then carries the
    // written text.
    const std::vector<Case> cases{
        {"48000 on 44100", 44100, q("sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 1\n") + body, 2,
            {P::sampleRateMismatch(48000, 44100)}},
        {"44100.4 on 44100", 44100, q("sr = 44100.4\nksmps = 32\nnchnls = 2\n0dbfs = 1\n") + body, 2, {}},
        {"two channels on none", 48000, q("sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 1\n") + body, 0,
            {P::channelMismatch(2, 1)}},
        {"default 0dbfs", 48000, q("sr = 48000\nksmps = 32\nnchnls = 2\n") + body, 2, {P::defaultZeroDBFS()}},
        // Csound keeps its default for a negative level and takes 0 as it is.
        {"negative 0dbfs", 48000, q("sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = -1 ; quiet\n") + body, 2,
            {P::nonPositiveZeroDBFS(q("-1"))}},
        {"zero 0dbfs", 48000, q("sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 0\n") + body, 2,
            {P::nonPositiveZeroDBFS(q("0"))}},
        {"0dbfs at the default", 48000, q("sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 32768\n") + body, 2,
            {P::defaultZeroDBFS(q("32768"))}},
        {"no instrument", 48000, q("sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 1\n"), 2, {P::noInstruments()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.hostRate, c.patch);
        rig.player->outputChannelCount = c.outputChannels;
        rig.player->begin();
        EXPECT_EQ(rig.problems, c.problems);
        EXPECT_EQ(rig.player->patchStopsPlayback(), !c.problems.empty());
        EXPECT_EQ(rig.player->isPlaying(), c.problems.empty());
        // A refused start must not leave an engine behind.
        EXPECT_EQ(rig.player->csound() != nullptr, c.problems.empty());
    }
    // The rig's usual header asks for 48000, so a 44100 host alone is enough to cause the
    // mismatch.
    Rig rig(44100);
    rig.player->begin();
    ASSERT_EQ(rig.problems.size(), 1u);
    EXPECT_EQ(rig.problems[0].message(), q("The patch sets sr = 48000, but the audio device runs at 44100 Hz."));

    Rig empty;
    // No patch at all is reported the same way as a patch without instruments.
    empty.player->patchSource.reset();
    empty.player->begin();
    EXPECT_EQ(empty.problems, std::vector<P>{P::noInstruments()});
    EXPECT_TRUE(empty.player->patchStopsPlayback());
}

namespace {

/// Runs `work` on a thread of its own and answers whether it ended within `milliseconds`; one that
/// did not is left running, as the caller could not have stopped it either.
bool endsWithin(int milliseconds, std::function<void()> work)
{
    // Shared between the caller and the detached thread, because the thread may still be running,
    // and later set the flag, after this function has returned.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread([ended, work = std::move(work)] {
        work();
        ended->store(true);
    }).detach();
    return TesselTest::waitUntil([&] { return ended->load(); }, milliseconds);
}

} // namespace

TEST(CsoundPlayer, HostileHeadersAreRefusedWithTheirReasonOrPlayed)
{
    using Kind = CsoundHeaderProblem::Kind;
    struct Case
    {
        const char *name;
        QString header;
        std::optional<Kind> problem;
        const char *detail;
    };
    // Rows that test something other than the rate share this valid start, so that only one
    // setting in them is out of order.
    const QString rate = q("sr = 48000\nksmps = 32\n");
    const std::vector<Case> cases{
        {"ten thousand channels", rate + q("nchnls = 10000\n0dbfs = 1\n"), Kind::channels, ""},
        {"one channel past Csound's peaks", rate + q("nchnls = 257\n0dbfs = 1\n"), Kind::channels, ""},
        {"0dbfs 0", rate + q("nchnls = 2\n0dbfs = 0\n"), Kind::nonPositiveZeroDBFS,
            "0dbfs = 0, but 0dbfs must be positive"},
        {"0dbfs -1", rate + q("nchnls = 2\n0dbfs = -1\n"), Kind::nonPositiveZeroDBFS,
            "0dbfs = -1, but 0dbfs must be positive"},
        {"a rate of a billion", q("sr = 1000000000\nksmps = 100000\nnchnls = 2\n0dbfs = 1\n"), Kind::sampleRate, ""},
        {"a table Csound refuses", rate + q("nchnls = 2\n0dbfs = 1\ngi1 ftgen 1, 0, 2^30, 10, 1\n"),
            Kind::doesNotCompile, ""},
        {"exitnow in the header", rate + q("nchnls = 2\n0dbfs = 1\nexitnow\n"), Kind::doesNotCompile, "exitnow"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(48000, c.header + q("instr 1\n  outs a(0.1), a(0.1)\nendin\n"));
        // A header can keep Csound busy without end, so begin() runs under a time limit and the
        // test fails instead of hanging.
        ASSERT_TRUE(endsWithin(20000, [&] { rig.player->begin(); }));
        ASSERT_EQ(rig.problems.size(), c.problem ? 1u : 0u) << rig.allMessages().toStdString();
        EXPECT_EQ(rig.player->patchStopsPlayback(), c.problem.has_value());
        EXPECT_EQ(rig.player->isPlaying(), !c.problem);
        if (c.problem) {
            EXPECT_EQ(rig.problems[0].kind, *c.problem);
            EXPECT_TRUE(rig.problems[0].message().contains(QString::fromUtf8(c.detail)))
                << rig.problems[0].message().toStdString();
        } else {
            rig.render(0.1);
        }
        ASSERT_TRUE(endsWithin(5000, [&] { rig.player->stop(); }));
    }
    // The refused start says why in Csound's words.
    Rig table(48000, rate + q("nchnls = 2\n0dbfs = 1\ngi1 ftgen 1, 0, 2^30, 10, 1\ninstr 1\nendin\n"));
    table.player->begin();
    ASSERT_EQ(table.problems.size(), 1u);
    ASSERT_TRUE(table.problems[0].detail);
    // The detail can span several lines; its first one must also be found among the messages shown
    // to the user.
    EXPECT_TRUE(table.allMessages().contains(table.problems[0].detail->section(u'\n', 0, 0)))
        << table.problems[0].message().toStdString();
}

TEST(CsoundPlayer, ABlockThatNeverReturnsHoldsNeitherSchedulingNorStop)
{
    // In instrument 1 kn starts at 0 and only grows, so the loop condition stays true and the
    // control period in which the instance starts does not finish.
    Rig rig(48000,
        header
            + q("instr 1\n  kn = 0\n  while kn >= 0 do\n    kn += 1\n  od\nendin\n"
                "instr 2\n  outs a(0.1), a(0.1)\nendin\n"));
    // With the thread, Csound computes away from the caller of render(), which can therefore keep
    // reading while Csound is stuck.
    rig.player->rendersAhead = true;
    rig.player->begin();
    ASSERT_TRUE(rig.player->isPlaying());
    ASSERT_TRUE(rig.player->renderAheadIsRunning());
    // Once the lead is rendered the render-ahead thread may still be inside a block of its own, a
    // short one.
    ASSERT_TRUE(TesselTest::waitUntil(
        [&] { return rig.player->csound()->ringWritten() - rig.player->csound()->ringRead() >= 2048; }, 10000));
    // The duration is empty when no call is in progress, which counts as 0 here. A healthy block
    // must stay below the 300 ms used further down as the sign of a stuck one.
    EXPECT_LT(rig.player->csoundCallDuration().value_or(std::chrono::milliseconds(0)), std::chrono::milliseconds(300));
    EXPECT_EQ(rig.player->schedule(event(q("loop"), q("S"), 0.01, 1, TCValue(1LL))), std::nullopt);
    // The audio thread reads on, in silence, while Csound is inside the block that started the loop.
    ASSERT_TRUE(TesselTest::waitUntil(
        [&] {
            // Reading drains the ring and so makes room for the render-ahead thread to go on to
            // the block with the loop.
            rig.offline.backend->render(256, 256);
            const auto inside = rig.player->csoundCallDuration();
            return inside && *inside > std::chrono::milliseconds(300);
        },
        10000));
    // Both calls share the 200 ms, so neither can be waiting for the block to return.
    EXPECT_TRUE(endsWithin(200, [&] {
        rig.player->schedule(event(q("next"), q("S"), 0.5, 1, TCValue(2LL)));
        rig.player->setStripAudible(q("S"), false);
    }));
    // Keeps the engine alive past stop(), so that its state can still be asked for afterwards.
    const std::shared_ptr<TesselCsoundEngine> engine = rig.player->csound();
    EXPECT_TRUE(endsWithin(2000, [&] { rig.player->stop(); }));
    EXPECT_FALSE(rig.player->isPlaying());
    // stop() does not wait for the stuck call; it gives the engine up and marks it as abandoned.
    EXPECT_TRUE(engine->isAbandoned());
}

TEST(CsoundPlayer, CompilesOnceTakesThePreparedEngineAndReportsCompileErrors)
{
    Rig rig;
    rig.player->prepare();
    const std::optional<qint64> serial = rig.player->engineSerial();
    ASSERT_TRUE(serial);
    // A second prepare() keeps the compiled engine, as the unchanged serial shows. After stop()
    // the next one has to compile a new engine, with a higher serial.
    rig.player->prepare();
    EXPECT_EQ(rig.player->engineSerial(), serial);
    EXPECT_FALSE(rig.player->usedPreparedCsound());
    rig.player->stop();
    rig.player->prepare();
    EXPECT_GT(*rig.player->engineSerial(), *serial);
    rig.player->stop();

    // The document's preparer compiled the same patch ahead: its engine is taken.
    auto preparer = std::make_shared<CsoundPreparer>();
    // The preparer gets the same source as the player, with no path and no include folders. The
    // count of 1 checked below shows that begin() took this engine and caused no second compile.
    preparer->prepare({*rig.player->patchSource, std::nullopt, {}});
    rig.player->preparer = preparer;
    rig.player->begin();
    EXPECT_TRUE(rig.player->usedPreparedCsound());
    EXPECT_TRUE(rig.player->isPlaying());
    EXPECT_EQ(preparer->compileCount(), 1);
    rig.player->stop();

    Rig broken(48000, header + q("instr 1\n  a1 oscili 0.5, 440\n  foo bar\n  outs a1, a1\nendin\n"));
    broken.player->begin();
    ASSERT_EQ(broken.problems.size(), 1u);
    EXPECT_EQ(broken.problems[0].kind, CsoundHeaderProblem::Kind::doesNotCompile);
    ASSERT_TRUE(broken.problems[0].detail);
    EXPECT_TRUE(broken.problems[0].message().contains(q("Line 8: unexpected \"bar\"")))
        << broken.problems[0].message().toStdString();
    EXPECT_TRUE(broken.player->patchStopsPlayback());
    EXPECT_FALSE(broken.player->isPlaying());
    EXPECT_TRUE(broken.allMessages().contains(q("error:")));
}

// Gives these tests a suite name of their own while keeping the temporary include folder of the
// base fixture.
class CsoundPlayerIncludes : public CsoundIncludeFolder
{ };

TEST_F(CsoundPlayerIncludes, APatchThatGrowsPastTheLimitIsNeverHandedToCsound)
{
    // 31 levels, each including the next twice.
    for (int level = 0; level < 31; ++level)
        write(QStringLiteral("l%1.orc").arg(level),
            level < 30 ? QStringLiteral("#include \"l%1.orc\"\n#include \"l%1.orc\"\n").arg(level + 1).toUtf8()
                       : QByteArray("; the leaf\n"));
    // The files form levels 0 to 30, so full expansion would bring in the leaf 2^30 times.
    Rig rig(48000, header + q("#include \"l0.orc\"\n") + instruments);
    // The patch is passed as text without a path, so the folder has to be listed for its includes
    // to be found.
    rig.player->includeDirs = {folder.path()};
    rig.player->begin();
    // The problem has no detail because Csound was not asked and so gave no error text. The reason
    // comes as the first message instead.
    EXPECT_EQ(rig.problems, std::vector<CsoundHeaderProblem>{CsoundHeaderProblem::doesNotCompile(std::nullopt)});
    ASSERT_FALSE(rig.messages.isEmpty());
    EXPECT_EQ(rig.messages.first(), CsoundPreparer::tooLargeMessage());
    EXPECT_FALSE(rig.player->isPlaying());
    EXPECT_EQ(CsoundPlayer::probeRate(*rig.player->patchSource, std::nullopt, rig.player->includeDirs), std::nullopt);
}

TEST(CsoundPlayer, ProbeRateReadsTheHeaderOfAPatchThatRuns)
{
    EXPECT_EQ(CsoundPlayer::probeRate(header + instruments, std::nullopt, {}), (CsoundPlayer::Rate{48000, 32}));
    // The patch sets kr and not ksmps, so the control period is derived: 44100 / 441 = 100.
    EXPECT_EQ(
        CsoundPlayer::probeRate(q("sr = 44100\nkr = 441\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n"), std::nullopt, {}),
        (CsoundPlayer::Rate{44100, 100}));
    EXPECT_EQ(CsoundPlayer::probeRate(q("instr 1\n  nonsense here\nendin\n"), std::nullopt, {}), std::nullopt);
    EXPECT_TRUE(CsoundPlayer::isInstalled(6));
    // 2^40 does not fit into 32 bits and would turn into 0 if it were narrowed on the way, so this
    // also checks that the full value is compared.
    EXPECT_FALSE(CsoundPlayer::isInstalled(qint64(1) << 40));
}

TEST(CsoundPlayer, ABeginSlowedWhileTheHostRendersKeepsTheOnsetAtItsFrame)
{
    Rig rig;
    rig.offline.host->seek(0, 0.1);
    // The host renders in real time on its own thread, as a device would.
    std::atomic<bool> running{true};
    std::thread device([&] {
        auto next = std::chrono::steady_clock::now();
        while (running.load()) {
            rig.offline.backend->render(256, 256);
            // 256 frames at 48000 Hz last about 5333 microseconds. Adding to a fixed schedule
            // keeps the average rate right even when one round wakes up late.
            next += std::chrono::microseconds(5333);
            std::this_thread::sleep_until(next);
        }
    });
    // The 100 ms delay equals about 4800 frames, during which the device thread keeps moving the
    // engine clock.
    rig.player->setDebugBeginDelayMilliseconds(100);
    rig.player->begin();
    // Less the 4800 frames of pre-roll this is the transport frame at the end of the start. The
    // event goes half a second after that, rounded down to a control period, but not before 48000:
    // for a value of 4800 the sum is 24000, so 48000 is used.
    const qint64 attachedAt = rig.offline.host->engineFrame();
    // At 1.0 s, or later on a machine so loaded that the start took most of that second.
    const qint64 frame = std::max<qint64>(48000, (attachedAt - 4800 + 24000) / ksmps * ksmps);
    ASSERT_EQ(rig.player->schedule(event(q("E"), q("S"), double(frame) / 48000, 0.2, TCValue(1LL))), std::nullopt);
    // Waits until half a second after the event's start, by which time the note of 0.2 s is over.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return rig.offline.host->engineFrame() > 4800 + frame + 24000; }, 10000));
    running = false;
    // The capture is still being written by the device thread until it has ended, so join before
    // the samples are read.
    device.join();
    // The slow start moved the clock by about 4800 frames; the onset still lands at the event's frame.
    EXPECT_GT(attachedAt, 2400);
    const qint64 onset = rig.onset(0);
    EXPECT_GE(onset, 4800 + frame);
    EXPECT_LE(onset, 4800 + frame + ksmps);
}

TEST(CsoundPlayer, AutomationToneAndCsoundsOwnRenderCheckedByThePeers)
{
    TesselTest::TemporaryFolder folder;
    Rig rig;
    rig.player->automationTables = [](double rate, int k) {
        EXPECT_EQ(rate, 48000);
        EXPECT_EQ(k, ksmps);
        // At one value per control period of 32 frames, 3000 values last 2 s, longer than the 1.7
        // s rendered, so the table does not run out during the tone.
        return std::vector<CsoundAutomationTable>{{q("amp"), 0, std::vector<double>(3000, 0.25)}};
    };
    rig.offline.host->seek(0, 0.1);
    rig.player->begin();
    EXPECT_TRUE(rig.allMessages().contains(q("Tessel: automation sent to Csound as gk_tessel_auto_amp.")));
    ASSERT_EQ(rig.player->schedule(event(q("Tone"), q("S"), 0.5, 1, TCValue(2LL))), std::nullopt);
    rig.render(1.7);
    // The automation is on from the first frame of the tone's instance.
    const qint64 start = rig.onset(1);
    ASSERT_GE(start, 4800 + 24000);
    ASSERT_LE(start, 4800 + 24000 + ksmps);
    const qint64 onset = rig.onset(0);

    // Csound's own render of the same orchestra and score, from the onset on.
    const QString csd = folder.write(q("ref.csd"),
        (q("<CsoundSynthesizer>\n<CsInstruments>\n") + header + instruments
            + q("</CsInstruments>\n<CsScore>\ni 2 0.5 1\n</CsScore>\n</CsoundSynthesizer>\n"))
            .toUtf8());
    const QString reference = folder.filePath(q("ref.wav"));
    // The -f option writes floating-point samples; with 16-bit ones rounding alone would exceed
    // the 1e-6 allowed below.
    const TesselTest::ProgramResult made
        = TesselTest::runProgram(q("csound"), {q("-f"), q("-W"), q("-o"), reference, csd});
    ASSERT_TRUE(made.succeeded()) << made.describe();
    std::unique_ptr<TesselAudioFileReader> reader = TesselAudioFileReader::open(reference);
    ASSERT_TRUE(reader);
    std::vector<std::vector<float>> planes;
    ASSERT_TRUE(reader->read(0, reader->frames(), planes));
    qint64 referenceOnset = 0;
    // Uses the same silence threshold as Rig::onset, so both onsets are found by the same rule.
    while (referenceOnset < qint64(planes[0].size()) && std::fabs(planes[0][std::size_t(referenceOnset)]) <= 1e-6f)
        ++referenceOnset;
    // The reference starts its note at 0.5 s, frame 24000, and has no pre-roll. Both sides
    // therefore measure the distance from the start of the instance to its first audible sample.
    EXPECT_EQ(referenceOnset - 24000, onset - start);
    // The tone's first sample is sin(0) = 0, so its onset is one frame in and the reference ends
    // before a whole second after it: compare what both hold.
    const qint64 compared
        = std::min({qint64(48000), qint64(planes[0].size()) - referenceOnset, qint64(rig.channel(0).size()) - onset});
    EXPECT_GE(compared, 47999);
    double worst = 0;
    qint64 worstAt = 0;
    for (qint64 i = 0; i < compared; ++i) {
        const double difference
            = std::fabs(rig.channel(0)[std::size_t(onset + i)] - planes[0][std::size_t(referenceOnset + i)]);
        if (difference > worst) {
            worst = difference;
            worstAt = i;
        }
    }
    EXPECT_LE(worst, 1e-6) << "at " << worstAt << ": " << rig.channel(0)[std::size_t(onset + worstAt)] << " played, "
                           << planes[0][std::size_t(referenceOnset + worstAt)] << " rendered";

    // numpy: the left channel is a 440 Hz tone of amplitude 0.5, the right the automation's 0.25.
    const QString played = folder.filePath(q("played.f32"));
    QFile file(played);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Leaves out 480 frames, 10 ms, at each end, so the start and end of the note do not disturb
    // the measured level and spectrum. Left and right are written in turn, which the script reads
    // as two columns.
    for (qint64 i = start + 480; i < start + 48000 - 480; ++i)
        for (int c = 0; c < 2; ++c)
            file.write(reinterpret_cast<const char *>(&rig.channel(c)[std::size_t(i)]), sizeof(float));
    // Closing writes out what is still buffered before Python opens the file.
    file.close();
    // 47040 frames give spectrum steps of 48000 / 47040, about 1.02 Hz, so the peak can miss 440
    // slightly even for a perfect tone; the 1.5 Hz margin covers that.
    const TesselTest::ProgramResult checked = TesselTest::runPython(q(R"(
import sys, numpy as np
x = np.fromfile(sys.argv[1], '<f4').reshape(-1, 2)
left, right = x[:, 0].astype(float), x[:, 1].astype(float)
spectrum = np.abs(np.fft.rfft(left * np.hanning(len(left))))
peak = np.argmax(spectrum) * 48000.0 / len(left)
assert abs(peak - 440) < 1.5, peak
assert abs(left.max() - 0.5) < 1e-3, left.max()
assert abs(right.mean() - 0.25) < 1e-7 and right.std() < 1e-7, (right.mean(), right.std())
print('ok')
)"),
        {played});
    EXPECT_TRUE(checked.succeeded()) << checked.describe();
}
