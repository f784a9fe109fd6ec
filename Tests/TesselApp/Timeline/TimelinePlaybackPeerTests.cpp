// Playback from the timeline pane's cursor reaching a real peer: an OSC strip with an event every
// second, started from a ruler click at 12 s, sends oscdump the 12 s event first and nothing earlier.
#include "../Playback/DocumentPlaybackTestSupport.h"

#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/StripSettingsContent.h"
#include "TesselApp/Timeline/TimelinePaneModel.h"
#include "TesselApp/Timeline/TimelinePlaybackTarget.h"
#include "TesselPlayback/OfflineBackend.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <QtCore/QProcess>
#include <QtCore/QThread>

using namespace PlaybackTesting;

namespace {

// Drives playback by hand: the test renders the audio and ticks the document, while a separate
// oscdump process receives the messages over UDP.
class TimelinePlaybackPeerTest : public PlaybackTest
{
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        auto offline = std::make_unique<OfflineBackend>(48000, 2);
        // The raw pointer is taken before the move, because the host owns the backend from the
        // next line on and play() still has to render through it.
        backend = offline.get();
        host = std::make_unique<TesselAudioHost>(std::move(offline));
    }
    void TearDown() override
    {
        // Players go while the host still exists; as a member of the fixture it is destroyed only
        // after TearDown.
        playback().stopPlayers();
        playback().players.clear();
        PlaybackTest::TearDown();
    }

    /// oscdump listening on `port`, once it is bound there.
    static bool startDump(QProcess &dump, int port)
    {
        // -L makes oscdump flush line by line even into a pipe; otherwise its output could sit in
        // a buffer until it ends.
        dump.start(QStringLiteral("oscdump"), {QStringLiteral("-L"), QString::number(port)});
        // A started process may not have bound its socket yet, and UDP messages sent before that
        // would be lost without an error.
        return dump.waitForStarted() && TesselTest::waitUntil([port] { return TesselTest::udpPortBound(port); });
    }
    /// Renders and ticks playback in 0.1 s blocks at wall-clock pace.
    void play(int steps)
    {
        for (int step = 0; step < steps; ++step) {
            // 4800 frames at 48000 Hz are 0.1 s, matching the sleep below, so play(30) covers
            // about 3 s of both audio and real time.
            backend->render(4800);
            playback().tickPlayback(*host);
            QCoreApplication::processEvents();
            QThread::msleep(100);
        }
    }
    /// What oscdump printed, without its time stamps; it is stopped.
    static QStringList received(QProcess &dump)
    {
        dump.waitForReadyRead(500);
        QStringList lines;
        // The text after the first space is kept, so a stamped line becomes "/tap f 12.000000".
        for (const QByteArray &line : dump.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty())
                lines << QString::fromUtf8(line).section(u' ', 1);
        dump.terminate();
        dump.waitForFinished(3000);
        return lines;
    }

    OfflineBackend *backend = nullptr;
    std::unique_ptr<TesselAudioHost> host;
};

} // namespace

TEST_F(TimelinePlaybackPeerTest, AnOSCStripPlaysFromTheCursorAndOscdumpHearsTheTwelveSecondEventFirst)
{
    ASSERT_TRUE(TesselTest::hasProgram(QStringLiteral("oscdump")));
    // The process id spreads concurrent runs over ports 45000 to 45999, for example id 12345 gives
    // 45345. The other test starts at 46000, so the two never share a port.
    const int port = 45000 + int(QCoreApplication::applicationPid() % 1000);
    QProcess dump;
    ASSERT_TRUE(startDump(dump, port));

    sequence(QStringLiteral("t"), 20);
    // Volumes are 0 to 19, one less than the object's number, so the value sent tells the event's
    // second: t13 carries 12.
    for (int i = 1; i <= 20; ++i)
        edit(doc.objectIndex().value(QStringLiteral("t") + QString::number(i)), "volume", TCValue(double(i - 1)));
    const QString strip = addPlayerStrip(QStringLiteral("osc"), QStringLiteral("t"));
    updateStrip(strip, [port](Strip &s) {
        s.oscIPAddressOverride = QStringLiteral("127.0.0.1");
        s.oscPortOverride = port;
        s.oscAddressOverride = QStringLiteral("/tap");
        s.oscValueSourceOverride = QStringLiteral("volume");
    });

    DocumentPlaybackTarget target(doc, [this] { return host.get(); });
    TimelinePaneModel pane(doc, target, nullptr);
    pane.setOfferedSize(QSizeF(1000, 600));
    // A click on the ruler at 12 s (40 points per second, no scroll), then Space.
    pane.rulerDragEnded({12 * 40, 5});
    pane.togglePlayback();
    ASSERT_TRUE(playback().isPlaying());
    EXPECT_DOUBLE_EQ(playback().playbackStartTime, 12);
    // Three seconds from 12 s reach the events at 12, 13 and 14 s, of which at least two must have
    // arrived.
    play(30);
    pane.togglePlayback();
    // Stopping puts the playhead back on the cursor rather than leaving it where playback got to.
    EXPECT_DOUBLE_EQ(pane.playheadSeconds(), 12);

    const QStringList lines = received(dump);
    ASSERT_GE(lines.size(), 2) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.first(), QStringLiteral("/tap f 12.000000")) << lines.join(u'|').toStdString();
    // The third field is the value, which equals the event's second, so anything below 12 would be
    // an event from before the cursor.
    for (const QString &line : lines)
        EXPECT_GE(line.section(u' ', 2).toDouble(), 12) << line.toStdString();
}

TEST_F(TimelinePlaybackPeerTest, TheSettingsFieldsOverridesSendTheStripsMessagesToTheirAddress)
{
    ASSERT_TRUE(TesselTest::hasProgram(QStringLiteral("oscdump")));
    const int port = 46000 + int(QCoreApplication::applicationPid() % 1000);
    QProcess dump;
    ASSERT_TRUE(startDump(dump, port));

    sequence(QStringLiteral("t"), 3);
    for (int i = 1; i <= 3; ++i)
        edit(doc.objectIndex().value(QStringLiteral("t") + QString::number(i)), "volume", TCValue(double(i)));
    const QString strip = addPlayerStrip(QStringLiteral("osc"), QStringLiteral("t"));
    // Typed into the popover's fields, as a composer does.
    DocumentStrips &strips = doc.strips();
    StripSettingsWrites::text(strips, strip, StripSetting::oscIPAddress, QStringLiteral("127.0.0.1"));
    // The port goes in as text, as the field delivers it, and must come out as a number for the
    // messages to reach oscdump.
    StripSettingsWrites::text(strips, strip, StripSetting::oscPort, QString::number(port));
    StripSettingsWrites::text(strips, strip, StripSetting::oscAddress, QStringLiteral("/strip/override"));
    StripSettingsWrites::text(strips, strip, StripSetting::oscValueSource, QStringLiteral("volume"));

    DocumentPlaybackTarget target(doc, [this] { return host.get(); });
    TimelinePaneModel pane(doc, target, nullptr);
    pane.setOfferedSize(QSizeF(1000, 600));
    pane.togglePlayback();
    ASSERT_TRUE(playback().isPlaying());
    play(40);
    pane.togglePlayback();
    const QStringList lines = received(dump);
    ASSERT_GE(lines.size(), 1) << lines.join(u'|').toStdString();
    // The address and the float type tag prove the override; the value is left open.
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("/strip/override f "))) << lines.join(u'|').toStdString();
}
