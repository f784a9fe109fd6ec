/*
 * Drives the MIDI player against a fake output port and a fake port list, and checks the exact
 * bytes sent, the refusals and the log lines. An event goes through schedule(), which returns a
 * reason when it refuses; accepted messages reach the port later, so tests poll the recorded sends
 * before comparing. The port lister, the inspector choices and the log handler are process-wide,
 * so each test sets what it needs and puts it back. The last tests cover the destination list and
 * the monitor that posts when that list changes.
 */
#include "LogLines.h"
#include "PlayerTestSupport.h"

#include "TesselPlayback/MIDIPlayer.h"
#include "TesselPlayback/TesselMIDIDeviceMonitor.h"
#include "TesselPlayback/TesselMIDIDevices.h"
#include "TesselPlayback/TesselTransportClock.h"

#include <TesselCore/TCNotificationCenter.h>
#include <TesselPluginAPI/Playback/PlayableEvent.h>
#include <TesselPluginAPI/Registries/TesselInspectorChoiceRegistry.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<int>;

/// Records what the player sends, with the monotonic time of each send.
class RecordingPort : public MIDIOutputPort
{
public:
    // Lives apart from the port because the player takes ownership of the port: the test keeps its
    // own shared pointer and can still read the sends after the player is gone. The lock guards
    // the list of sends, which is appended to during playback while the test polls it.
    struct Shared
    {
        std::mutex lock;
        std::vector<std::pair<Bytes, std::uint64_t>> sent;
        int clients = 0;
        int opened = 0;
        std::optional<unsigned> openedIndex;
        std::vector<Bytes> bytes()
        {
            std::lock_guard guard(lock);
            std::vector<Bytes> found;
            for (const auto &entry : sent)
                found.push_back(entry.first);
            return found;
        }
    };
    explicit RecordingPort(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared))
    { }
    void createClient() override { ++m_shared->clients; }
    bool open(unsigned index) override
    {
        m_open = true;
        ++m_shared->opened;
        m_shared->openedIndex = index;
        return true;
    }
    bool isOpen() const override { return m_open; }
    void send(const std::uint8_t *bytes, std::size_t size) override
    {
        std::lock_guard guard(m_shared->lock);
        // The bytes are widened to int, so they compare directly with the expected int lists and
        // print as numbers. The time is taken under the lock, so entries and their times stay in
        // the same order.
        m_shared->sent.emplace_back(Bytes(bytes, bytes + size), TimedSendThread::monotonicTicks());
    }
    void dispose() override { m_open = false; }

private:
    std::shared_ptr<Shared> m_shared;
    bool m_open = false;
};

// Deliberately not in sorted order: a port is opened by its index in this list, where "Synth 10"
// is 1 and "Synth 9" is 2.
const QStringList ports{QStringLiteral("midi-monitor:input"), QStringLiteral("Synth 10"), QStringLiteral("Synth 9")};

/// A clock stopped at 0 transport seconds, a fake port list, and a started player on "Synth 9".
struct Rig
{
    // The fake ports must be in place before the player begins, and destinationID is set before
    // begin() too, so the player starts with a destination it can find.
    Rig()
    {
        TesselMIDIDevices::setPortLister([] { return ports; });
        clock.begin(0, 48000);
        auto port = std::make_unique<RecordingPort>(shared);
        player = std::make_unique<MIDIPlayer>(clock, std::move(port));
        player->destinationID = TesselMIDIDevices::uniqueID(QStringLiteral("Synth 9"));
        player->begin();
    }
    ~Rig()
    {
        // The player goes first, while the fake ports are still installed. The lister is then
        // cleared so that the next test does not inherit them.
        player.reset();
        TesselMIDIDevices::setPortLister({});
    }
    /// Schedules an event and answers what was sent once `expected` messages were (or ten seconds passed).
    std::vector<Bytes> play(const TCDictionary &values, std::size_t expected, double duration = 0.1)
    {
        const auto reason = player->schedule(
            PlayableEvent::eventWithObjectID(QStringLiteral("o1"), QStringLiteral("s1"), 0, duration, values));
        // The streamed text is evaluated only when the expectation fails, which is when reason
        // holds a value, so an empty optional is never dereferenced here.
        EXPECT_FALSE(reason) << reason->toStdString();
        // The result is ignored on purpose to the caller's benefit: after a timeout the list
        // returned is too short, and the caller's comparison shows which messages did arrive.
        waitForSent(expected);
        return shared->bytes();
    }
    // Polls every millisecond and returns as soon as at least count messages are there, so a
    // passing test does not use up the ten seconds. It does not wait to see whether more follow.
    bool waitForSent(std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (shared->bytes().size() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    TesselTransportClock clock;
    std::shared_ptr<RecordingPort::Shared> shared = std::make_shared<RecordingPort::Shared>();
    std::unique_ptr<MIDIPlayer> player;
};

using PlaybackTesting::values;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(MIDIPlayer, NotesBecomeOnAndOffBytesWithChannelPitchAndVelocity)
{
    // One note event and its expected note-on; the note-off is derived from that in the loop.
    struct Case
    {
        const char *name;
        TCDictionary values;
        Bytes on;
    };
    // Channels count from 0, so 15 is the highest and gives status 0x9F. Volume maps linearly in
    // decibels from velocity 1 at the floor to 127 at the ceiling: with the default range of -80
    // to 0, -40 is halfway, 1 + 126 × 0.5 = 64. The row with its own range of -20 to 0 reaches 64
    // at -10. A floor above the ceiling is dropped for the default range.
    const Case cases[] = {
        {"channel 16 clamps to 15", values({{"pitch", 60}, {"midiChannel", 16}}), {0x9F, 60, 127}},
        {"channel -3 clamps to 0", values({{"pitch", 60}, {"midiChannel", -3}}), {0x90, 60, 127}},
        {"NaN channel counts as absent", values({{"pitch", 60}, {"midiChannel", nan}}), {0x90, 60, 127}},
        {"infinite channel clamps", values({{"pitch", 60}, {"midiChannel", inf}}), {0x9F, 60, 127}},
        {"pitch 60.5 rounds away from zero", values({{"pitch", 60.5}}), {0x90, 61, 127}},
        {"pitch 200 clamps", values({{"pitch", 200}}), {0x90, 127, 127}},
        {"pitch -2 clamps", values({{"pitch", -2}}), {0x90, 0, 127}},
        {"volume at the floor", values({{"pitch", 60}, {"volume", -80}}), {0x90, 60, 1}},
        {"volume at the midpoint", values({{"pitch", 60}, {"volume", -40}}), {0x90, 60, 64}},
        {"volume at the ceiling", values({{"pitch", 60}, {"volume", 0}}), {0x90, 60, 127}},
        {"own range", values({{"pitch", 60}, {"volume", -10}, {"velocityFloorDB", -20}, {"velocityCeilingDB", 0}}),
            {0x90, 60, 64}},
        {"reversed range falls back",
            values({{"pitch", 60}, {"volume", -40}, {"velocityFloorDB", 0}, {"velocityCeilingDB", -20}}),
            {0x90, 60, 64}},
        {"unknown kind plays as a note", values({{"pitch", 60}, {"midiMessage", QStringLiteral("xyz")}}),
            {0x90, 60, 127}},
    };
    for (const Case &item : cases) {
        Rig rig;
        const auto sent = rig.play(item.values, 2, 0.01);
        // Stops here when a message is missing, since the next lines index both entries.
        ASSERT_EQ(sent.size(), 2u) << item.name;
        EXPECT_EQ(sent[0], item.on) << item.name;
        // The note-off keeps the channel and pitch of the note-on, with status 0x80 and a fixed
        // release velocity of 64. For a note-on of 0x9F, 60, 127 it is 0x8F, 60, 64.
        EXPECT_EQ(sent[1], (Bytes{0x80 | (item.on[0] & 0x0F), item.on[1], 64})) << item.name;
    }
}

TEST(MIDIPlayer, VelocityAndBendMappings)
{
    // No volume at all means full velocity, while a NaN volume gives the lowest, 1. Velocity stops
    // at 1 because a note-on with velocity 0 counts as a note-off in MIDI. A NaN floor falls back
    // to -80, so -40 still gives 64.
    EXPECT_EQ(MIDIPlayer::velocity(std::nullopt, -80, 0), 127);
    EXPECT_EQ(MIDIPlayer::velocity(-200, -80, 0), 1);
    EXPECT_EQ(MIDIPlayer::velocity(nan, -80, 0), 1);
    EXPECT_EQ(MIDIPlayer::velocity(-40, nan, 0), 64);
    EXPECT_EQ(MIDIPlayer::bend14(-1), 0);
    EXPECT_EQ(MIDIPlayer::bend14(-5), 0);
    // No bend is 8192, the centre of the 14-bit range 0 to 16383; values outside -1 to 1 are
    // clamped.
    EXPECT_EQ(MIDIPlayer::bend14(0), 8192);
    EXPECT_EQ(MIDIPlayer::bend14(1), 16383);
    EXPECT_EQ(MIDIPlayer::bend14(inf), 16383);
}

TEST(MIDIPlayer, ControllersBendsAndProgramsWithAndWithoutAutomation)
{
    // Holds every message expected for one event, in order, and the log line that schedule()
    // writes for it.
    struct Case
    {
        const char *name;
        TCDictionary values;
        std::vector<Bytes> sent;
        QString line;
    };
    const TCArray offsets{0.0, 0.01, 0.02};
    // Status bytes carry the channel from 0 while the log counts from 1, so midiChannel 2 gives
    // 0xB2 and "ch 3". A bend is sent low seven bits first: the centre, 8192, becomes 0x00, 0x40.
    // A NaN automation point is not sent, yet the log still counts it among the three points. A
    // program change has a single data byte.
    const Case cases[] = {
        {"cc", values({{"midiMessage", QStringLiteral("cc")}, {"ctlId", 7}, {"ctlValue", 99.5}, {"midiChannel", 2}}),
            {{0xB2, 7, 100}}, QStringLiteral("MIDIPlayer: scheduled o1 — CC7=100 ch 3.")},
        {"cc clamps", values({{"midiMessage", QStringLiteral("cc")}, {"ctlId", 300}, {"ctlValue", -inf}}),
            {{0xB0, 127, 0}}, QStringLiteral("MIDIPlayer: scheduled o1 — CC127=0 ch 1.")},
        {"cc automation, the event's own value not sent",
            values({{"midiMessage", QStringLiteral("cc")}, {"ctlId", 1}, {"ctlValue", 5}, {"ctlValueOffsets", offsets},
                {"ctlValuePoints", TCArray{10.0, nan, 30.0}}}),
            {{0xB0, 1, 10}, {0xB0, 1, 30}},
            QStringLiteral("MIDIPlayer: scheduled o1 — CC1 ch 1, 3 automation points over 0.100s.")},
        {"pb", values({{"midiMessage", QStringLiteral("pb")}, {"ctlValue", 0}}), {{0xE0, 0x00, 0x40}},
            QStringLiteral("MIDIPlayer: scheduled o1 — pitch bend 0.000 ch 1.")},
        {"pb extremes",
            values({{"midiMessage", QStringLiteral("pb")}, {"ctlValue", 0}, {"ctlValueOffsets", offsets},
                {"ctlValuePoints", TCArray{-1.0, 1.0, 2.0}}}),
            {{0xE0, 0, 0}, {0xE0, 0x7F, 0x7F}, {0xE0, 0x7F, 0x7F}},
            QStringLiteral("MIDIPlayer: scheduled o1 — pitch bend ch 1, 3 automation points over 0.100s.")},
        {"pc", values({{"midiMessage", QStringLiteral("pc")}, {"ctlValue", 12.4}, {"midiChannel", 15}}), {{0xCF, 12}},
            QStringLiteral("MIDIPlayer: scheduled o1 — program change 12 ch 16.")},
    };
    for (const Case &item : cases) {
        // Declared before the rig, so it catches lines from the player's construction on and is
        // destroyed only after the player.
        PlaybackTesting::LogLines log;
        Rig rig;
        EXPECT_EQ(rig.play(item.values, item.sent.size()), item.sent) << item.name;
        EXPECT_TRUE(log.lines().contains(item.line)) << item.name << "\n" << log.lines().join(u'\n').toStdString();
    }
}

TEST(MIDIPlayer, AShortNoteLastsTenMillisecondsAndAutomationKeepsItsSpacing)
{
    Rig rig;
    // Taken before schedule(), so time spent inside that call can only lengthen the measured
    // delays and the lower bounds still hold.
    const std::uint64_t scheduled = TimedSendThread::monotonicTicks();
    const auto reason = rig.player->schedule(PlayableEvent::eventWithObjectID(
        QStringLiteral("o1"), QStringLiteral("s1"), 0.02, 0.004, values({{"pitch", 64}})));
    ASSERT_FALSE(reason);
    ASSERT_TRUE(rig.waitForSent(2));
    // The times are read from the list itself because bytes() leaves them out. Calling bytes()
    // while this guard is held would deadlock, as the mutex is not recursive.
    std::lock_guard guard(rig.shared->lock);
    ASSERT_EQ(rig.shared->sent.size(), 2u);
    // Ticks are nanoseconds, so dividing by 1e6 gives milliseconds.
    const double on = double(rig.shared->sent[0].second - scheduled) / 1e6;
    const double off = double(rig.shared->sent[1].second - scheduled) / 1e6;
    // The note-off is due ten milliseconds after the note-on's time (20 ms), not its own 4 ms: a
    // loaded machine only sends either later.
    EXPECT_GE(on, 19.9);
    EXPECT_GE(off, 29.9);
    EXPECT_LT(off - on, 100) << "a sending thread held up 90 ms at the most";
}

TEST(MIDIPlayer, RequirementsAndRefusalsInOrder)
{
    TesselMIDIDevices::setPortLister([] { return ports; });
    TesselTransportClock clock;
    // Transport time starts at 5 s, so events at 6 s lie ahead and those just below 5 s test the
    // lateness limit.
    clock.begin(5, 48000);
    auto shared = std::make_shared<RecordingPort::Shared>();
    MIDIPlayer player(clock, std::make_unique<RecordingPort>(shared));
    const auto event = [](double time, double duration, const TCDictionary &eventValues) {
        return PlayableEvent::eventWithObjectID(
            QStringLiteral("o1"), QStringLiteral("s1"), time, duration, eventValues);
    };
    PlaybackTesting::LogLines log;
    // The player has not begun, has no destination, and the event has neither duration nor pitch,
    // so all four requirements appear, in this order.
    EXPECT_EQ(player.missingRequirements(event(6, 0, {})),
        (QStringList{QStringLiteral("a started MIDI client"), QStringLiteral("a MIDI destination"),
            QStringLiteral("a duration greater than 0"), QStringLiteral("\"pitch\" (for Note On/Off)")}));
    // begin() has not been called yet, but the refusal names only the destination.
    EXPECT_EQ(player.schedule(event(6, 1, values({{"pitch", 60}}))), QStringLiteral("missing a MIDI destination"));
    player.begin();
    // An id that matches no listed port counts as having no destination, even after begin().
    player.destinationID = 12345;
    EXPECT_EQ(player.schedule(event(6, 1, values({{"pitch", 60}}))), QStringLiteral("missing a MIDI destination"));
    player.destinationID = TesselMIDIDevices::uniqueID(QStringLiteral("Synth 10"));
    EXPECT_TRUE(player.canPlay(event(6, 1, values({{"pitch", 60}}))));
    // An event 2 ms in the past is refused, while the next one, 0.5 ms late, is accepted and
    // logged as due in 0.000s.
    EXPECT_EQ(player.schedule(event(4.998, 1, values({{"pitch", 60}}))), QStringLiteral("too late (now 5.00s)"));
    EXPECT_FALSE(player.schedule(event(4.9995, 1, values({{"pitch", 60}}))));
    // The port opens on the send thread, before the note it sends.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (shared->bytes().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    // "Synth 10" has index 1 in the lister's own order; in the sorted list it would come after
    // "Synth 9", at 2. The index is recorded before the send, and the lock shared by send() and
    // bytes() makes it visible here.
    EXPECT_EQ(shared->openedIndex, 1u);

    struct Case
    {
        TCDictionary values;
        QStringList missing;
    };
    // The kind of message is named once, after the last missing key. NaN and text such as "0.5" do
    // not count as numbers, but a boolean does. An unknown kind needs a pitch like a note and is
    // named by its raw text.
    const Case cases[] = {
        {values({{"midiMessage", QStringLiteral("cc")}}),
            {QStringLiteral("\"ctlId\""), QStringLiteral("\"ctlValue\" (for Control Change)")}},
        {values({{"midiMessage", QStringLiteral("cc")}, {"ctlId", nan}, {"ctlValue", 3}}),
            {QStringLiteral("\"ctlId\" (for Control Change)")}},
        {values({{"midiMessage", QStringLiteral("pb")}, {"ctlValue", QStringLiteral("0.5")}}),
            {QStringLiteral("\"ctlValue\" (for Pitch Bend)")}},
        {values({{"midiMessage", QStringLiteral("pc")}, {"ctlValue", true}}), {}},
        {values({{"pitch", nan}}), {QStringLiteral("\"pitch\" (for Note On/Off)")}},
        {values({{"midiMessage", QStringLiteral("xyz")}}), {QStringLiteral("\"pitch\" (for xyz)")}},
    };
    for (const Case &item : cases)
        EXPECT_EQ(MIDIPlayer::missingEventRequirements(event(6, 1, item.values)), item.missing);

    // A note whose pitch is missing is logged with its values and still counts as scheduled.
    EXPECT_FALSE(player.schedule(event(6, 1, values({{"pitch", nan}}))));
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("MIDIPlayer: can't schedule o1 — missing a MIDI destination.")));
    EXPECT_TRUE(lines.contains(QStringLiteral("MIDIPlayer: skipping o1 — too late (now 5.00s).")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("MIDIPlayer: scheduled o1 — note 60 vel 127 ch 1, in 0.000s for 1.000s.")));
    // Only the start of the line is matched, up to the values, and it must occur exactly once.
    EXPECT_TRUE(
        lines.filter(QStringLiteral("MIDIPlayer: can't schedule o1 (noteOn) — missing \"pitch\" (values: {")).size()
        == 1)
        << lines.join(u'\n').toStdString();
    TesselMIDIDevices::setPortLister({});
}

TEST(MIDIPlayer, StopDropsQueuedNoteOffsAndSendsNothingOfItsOwn)
{
    Rig rig;
    const auto reason = rig.player->schedule(
        PlayableEvent::eventWithObjectID(QStringLiteral("o1"), QStringLiteral("s1"), 0, 0.5, values({{"pitch", 60}})));
    ASSERT_FALSE(reason);
    ASSERT_TRUE(rig.waitForSent(1));
    // The note-on has gone out, so the one message still queued is the note-off due at 0.5 s.
    EXPECT_EQ(rig.player->pendingMessageCount(), 1u);
    rig.player->stop();
    EXPECT_FALSE(rig.player->isPlaying());
    // Nothing to wait for: past the note-off's time, nothing may have been sent.
    std::this_thread::sleep_for(600ms);
    // Only the note-on is there: stop() neither sends the queued note-off early nor adds one of
    // its own.
    EXPECT_EQ(rig.shared->bytes(), (std::vector<Bytes>{{0x90, 60, 127}}));
}

TEST(MIDIPlayer, ChoicesAndDisplayNames)
{
    // The registry is shared by the whole process, so it is emptied before the test and again
    // after it.
    TesselInspectorChoiceRegistry::unregisterAll();
    MIDIPlayer::registerInspectorChoices();
    EXPECT_EQ(TesselInspectorChoiceRegistry::choicesForKey(QStringLiteral("midiMessage"), QStringLiteral("anything")),
        (QStringList{QStringLiteral("noteOn"), QStringLiteral("cc"), QStringLiteral("pb"), QStringLiteral("pc")}));
    EXPECT_EQ(MIDIPlayer::midiMessageDisplayName(QStringLiteral("pc")), QStringLiteral("Program Change"));
    // A kind without a display name is shown as it is written.
    EXPECT_EQ(MIDIPlayer::midiMessageDisplayName(QStringLiteral("xyz")), QStringLiteral("xyz"));
    TesselInspectorChoiceRegistry::unregisterAll();
}

TEST(TesselMIDIDevices, ListsSortedWithMadeUpNamesAndFindsPortsById)
{
    // The unnamed port at index 2 is listed as "MIDI Destination 2", numbered from 0 like the
    // rest. "synth 9" differs from "Synth 9" only in case, which tests the sorting.
    TesselMIDIDevices::setPortLister([] {
        return QStringList{QStringLiteral("Synth 10"), QStringLiteral("Synth 9"), QString(),
            QStringLiteral("Midi Through:Midi Through Port-0 14:0"), QStringLiteral("synth 9")};
    });
    std::vector<QString> names;
    for (const TesselMIDIDestination &destination : TesselMIDIDevices::availableDestinations())
        names.push_back(destination.name);
    // Numbers inside names are compared by value, so 9 comes before 10, and case does not separate
    // "synth 9" from "Synth 9".
    EXPECT_EQ(names,
        (std::vector<QString>{QStringLiteral("MIDI Destination 2"),
            QStringLiteral("Midi Through:Midi Through Port-0 14:0"), QStringLiteral("Synth 9"),
            QStringLiteral("synth 9"), QStringLiteral("Synth 10")}));
    // The trailing client and port numbers, 14:0 and 130:0, do not enter the id, so a stored
    // destination still matches when they change.
    EXPECT_EQ(TesselMIDIDevices::uniqueID(QStringLiteral("Midi Through:Midi Through Port-0 14:0")),
        TesselMIDIDevices::uniqueID(QStringLiteral("Midi Through:Midi Through Port-0 130:0")));
    // The answer is the index in the lister's order, where "Synth 9" is 1, not its place in the
    // sorted list, which is 2.
    EXPECT_EQ(TesselMIDIDevices::endpoint(TesselMIDIDevices::uniqueID(QStringLiteral("Synth 9"))), 1u);
    // A source is never in the list of ports that accept MIDI, so its id finds nothing.
    EXPECT_EQ(TesselMIDIDevices::endpoint(TesselMIDIDevices::uniqueID(QStringLiteral("Keyboard:out"))), std::nullopt);
    TesselMIDIDevices::setPortLister([] { return QStringList(); });
    EXPECT_TRUE(TesselMIDIDevices::availableDestinations().empty());
    TesselMIDIDevices::setPortLister({});
}

TEST(TesselMIDIDeviceMonitor, PostsOncePerChange)
{
    QStringList current{QStringLiteral("A")};
    // The lister captures the list by reference, so changing current below acts like plugging or
    // unplugging a port.
    TesselMIDIDevices::setPortLister([&current] { return current; });
    int posts = 0;
    const TCObserverToken token = TCNotificationCenter::defaultCenter().addObserver(
        TesselMIDIDeviceMonitor::tesselMIDISetupChanged, [&posts](const TCNotification &) { ++posts; });
    TesselMIDIDeviceMonitor monitor(0);
    // The first poll finds the ports unchanged, so it posts nothing.
    monitor.poll();
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(monitor.lastNames(), QStringList{QStringLiteral("A")});
    current.push_back(QStringLiteral("B"));
    monitor.poll();
    // The second poll sees the same names as the first and must not post again.
    monitor.poll();
    EXPECT_EQ(posts, 1);
    // Removing "A" leaves "B" alone: a port that disappears counts as a change just as an added
    // one does.
    current.removeFirst();
    monitor.poll();
    EXPECT_EQ(posts, 2);
    // Clears the lister before current goes out of scope, since it holds a reference to it.
    TesselMIDIDevices::setPortLister({});
}

} // namespace
