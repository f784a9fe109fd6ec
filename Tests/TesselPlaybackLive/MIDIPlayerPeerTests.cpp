#include "TesselPlayback/MIDIPlayer.h"
#include "TesselPlayback/TesselMIDIDeviceMonitor.h"
#include "TesselPlayback/TesselMIDIDevices.h"
#include "TesselPlayback/TesselTransportClock.h"

#include "JackMidiDump.h"
#include "JackMidiTimes.h"
#include "TesselTestSupport.h"

#include <TesselCore/TCNotificationCenter.h>
#include <TesselPluginAPI/Playback/PlayableEvent.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using PlaybackTesting::JackMidiTimes;
using PlaybackTesting::MidiDump;

using namespace std::chrono_literals;

PlayableEvent event(double time, double duration, const TCDictionary &values)
{
    return PlayableEvent::eventWithObjectID(QStringLiteral("o1"), QStringLiteral("s1"), time, duration, values);
}

TCDictionary note(int pitch, double volume, int channel)
{
    TCDictionary values;
    values.insert(QStringLiteral("pitch"), pitch);
    values.insert(QStringLiteral("volume"), volume);
    values.insert(QStringLiteral("midiChannel"), channel);
    return values;
}

struct Player
{
    explicit Player(qint32 destination)
    {
        clock.begin(0, 48000);
        player = std::make_unique<MIDIPlayer>(clock);
        player->destinationID = destination;
        player->begin();
    }
    TesselTransportClock clock;
    std::unique_ptr<MIDIPlayer> player;
};

TEST(MIDIPlayerPeers, NotesAndControllerAutomationReachJackMidiDumpAtTheirTimes)
{
    ASSERT_TRUE(TesselTest::hasProgram(QStringLiteral("jack_midi_dump")));
    MidiDump dump(QStringLiteral("tessel-dump-notes"));
    const auto destination = dump.destination();
    ASSERT_TRUE(destination) << "the dump's port never showed among the destinations";
    // The dump reads the bytes; a receiver beside it tells when each message was heard.
    JackMidiTimes times(QStringLiteral("tessel-times-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(times.isOpen());
    Player rig(destination->id);

    TCDictionary cc;
    cc.insert(QStringLiteral("midiMessage"), QStringLiteral("cc"));
    cc.insert(QStringLiteral("ctlId"), 7);
    cc.insert(QStringLiteral("ctlValue"), 0);
    cc.insert(QStringLiteral("ctlValueOffsets"), TCArray{0.0, 0.05, 0.1, 0.15, 0.2});
    cc.insert(QStringLiteral("ctlValuePoints"), TCArray{0.0, 20.0, 40.0, 60.0, 80.0});
    const std::vector<std::vector<int>> expected{{0x92, 60, 64}, {0x82, 60, 64}, {0x90, 64, 127}, {0x80, 64, 64},
        {0xB0, 7, 0}, {0xB0, 7, 20}, {0xB0, 7, 40}, {0xB0, 7, 60}, {0xB0, 7, 80}};
    const std::vector<double> seconds{0.1, 0.3, 0.5, 0.51, 0.8, 0.85, 0.9, 0.95, 1.0};

    // A message is heard at the start of the first cycle after it was sent, so each end of a gap may
    // be late by the wait before its cycle, and a little early where a client of that cycle ran late.
    // On a loaded machine a cycle can wait far longer than a period; a run where a gap misses even
    // so, or where the receiver was passed over for a cycle, is measured again (three runs at most).
    // A real fault fails every run.
    constexpr double slack = 0.001;
    std::string timing;
    std::size_t seen = 0, timed = 0;
    for (int run = 0; run < 3; ++run) {
        ASSERT_FALSE(rig.player->schedule(event(0.1, 0.2, note(60, -40, 2))));
        if (run == 0) {
            ASSERT_TRUE(times.listenBeside(destination->name)) << "the player's port never fed the dump";
        }
        ASSERT_FALSE(rig.player->schedule(event(0.5, 0.004, note(64, 0, 0))));
        ASSERT_FALSE(rig.player->schedule(event(0.8, 0.2, cc)));
        std::this_thread::sleep_for(1500ms);
        const auto all = dump.events(seen + expected.size());
        ASSERT_EQ(all.size(), seen + expected.size()) << dump.raw().toStdString();
        const std::vector<MidiDump::Event> events(all.begin() + std::ptrdiff_t(seen), all.end());
        seen = all.size();
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(events[i].bytes, expected[i]) << i;
        const std::vector<JackMidiTimes::Heard> allHeard = times.heard();
        const std::vector<JackMidiTimes::Heard> heard(allHeard.begin() + std::ptrdiff_t(timed), allHeard.end());
        timed = allHeard.size();
        if (heard.size() != expected.size()) {
            timing = "the receiver heard " + std::to_string(heard.size()) + " messages\n";
            continue;
        }
        timing.clear();
        for (std::size_t i = 1; i < heard.size(); ++i) {
            const double gap = heard[i].seconds - heard[i - 1].seconds, expectedGap = seconds[i] - seconds[i - 1];
            const double allowed = std::max(heard[i].wait, heard[i - 1].wait) + slack;
            if (std::abs(gap - expectedGap) > allowed)
                timing += "gap " + std::to_string(i) + ": " + std::to_string(gap * 1000) + " ms, not "
                    + std::to_string(expectedGap * 1000) + " ms within " + std::to_string(allowed * 1000) + "\n";
        }
        if (timing.empty())
            break;
    }
    EXPECT_TRUE(timing.empty()) << timing;
}

TEST(MIDIPlayerPeers, StopDuringANoteSendsNothingLater)
{
    MidiDump dump(QStringLiteral("tessel-dump-stop"));
    const auto destination = dump.destination();
    ASSERT_TRUE(destination);
    Player rig(destination->id);
    const auto scheduled = std::chrono::steady_clock::now();
    // A note of two seconds: the stop comes once the dump shows it began, however late it prints.
    ASSERT_FALSE(rig.player->schedule(event(0.05, 2.0, note(62, 0, 0))));
    ASSERT_EQ(dump.events(1).size(), 1u) << dump.raw().toStdString();
    rig.player->stop();
    // Nothing to wait for but the moment its note-off was due.
    std::this_thread::sleep_until(scheduled + 2300ms);
    const auto events = dump.events();
    ASSERT_EQ(events.size(), 1u) << dump.raw().toStdString();
    EXPECT_EQ(events[0].bytes, (std::vector<int>{0x90, 62, 127}));
}

TEST(MIDIPlayerPeers, TheMonitorPostsWhenAPortAppears)
{
    int posts = 0;
    const TCObserverToken token = TCNotificationCenter::defaultCenter().addObserver(
        TesselMIDIDeviceMonitor::tesselMIDISetupChanged, [&posts](const TCNotification &) { ++posts; });
    TesselMIDIDeviceMonitor monitor;
    // The worker's first look is what later looks are compared with.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return monitor.lastNames().has_value(); }, 10000));
    QElapsedTimer timer;
    timer.start();
    MidiDump dump(QStringLiteral("tessel-dump-monitor"));
    while (posts == 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(posts, 1) << monitor.lastNames()->join(QStringLiteral(", ")).toStdString();
    EXPECT_LT(timer.elapsed(), 3000);
    ASSERT_TRUE(dump.destination(1000));
}

} // namespace
