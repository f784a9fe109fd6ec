/*
 * Tests DMX output from the encoded bytes up to real sends: frame layouts, refused events, Art-Net
 * datagrams caught by a python3 process, and serial frames read through a pair of
 * pseudo-terminals. The player tests begin a transport clock, begin a player on it and schedule
 * events; `schedule` answers an empty optional when it accepts an event and the reason when it
 * doesn't. Connections keep a whole frame between updates, and Art-Net ones a sequence number too,
 * so many expectations depend on earlier sends.
 */
#include "LogLines.h"
#include "PlayerTestSupport.h"

#include "TesselPlayback/DMXArtNetConnection.h"
#include "TesselPlayback/DMXPlayer.h"
#include "TesselPlayback/DMXSerialConnection.h"
#include "TesselPlayback/DMXWireFrames.h"
#include "TesselPlayback/TesselTransportClock.h"
#include "TesselPlayback/TimedSendThread.h"

#include "TesselTestSupport.h"

#include <TesselCore/TCValue.h>
#include <TesselPluginAPI/Playback/PlayableEvent.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {

using namespace std::chrono_literals;

using PlaybackTesting::values;

PlayableEvent event(double time, const TCDictionary &eventValues)
{
    return PlayableEvent::eventWithObjectID(QStringLiteral("o1"), QStringLiteral("s1"), time, 1, eventValues);
}

TEST(DMXWireFrames, ArtDmxAndEnttecLayouts)
{
    DMXFrame frame{};
    // Index 511 is channel 512. The packet has 18 header bytes and 512 channel bytes, 530 in all,
    // so this value lands on byte 18 + 511 = 529.
    frame[511] = 0xFF;
    const QByteArray packet = ArtNetDMX::encodeArtDMX(0x1234, 1, frame);
    ASSERT_EQ(packet.size(), 530);
    // The explicit size 8 keeps the zero byte that ends the Art-Net id; without it the array would
    // stop at seven bytes. The universe goes out low byte first (0x34, 0x12), but the length high
    // byte first (0x02, 0x00 for 512).
    EXPECT_EQ(packet.left(18), QByteArray("Art-Net\0", 8) + QByteArray::fromHex("0050000e010034120200"));
    EXPECT_EQ(quint8(packet[529]), 0xFF);
    EXPECT_EQ(packet.mid(18, 511), QByteArray(511, '\0'));
    // The high part of the universe has seven bits on the wire: 0x8001 gives 0x01 and 0x80 & 0x7F
    // = 0x00, the same bytes as universe 1.
    const QByteArray high = ArtNetDMX::encodeArtDMX(0x8001, 255, {});
    EXPECT_EQ(quint8(high[12]), 255);
    EXPECT_EQ(quint8(high[14]), 0x01);
    EXPECT_EQ(quint8(high[15]), 0x00);

    DMXFrame one{};
    one[0] = 10;
    // The length bytes 01 02 are low byte first: 0x0201 = 513, a zero start code and 512 channels.
    // With four bytes in front and the closing e7, a frame is 518 bytes.
    const QByteArray enttec = EnttecDMXUSBPro::encodeSendDMXPacket(one);
    EXPECT_EQ(enttec, QByteArray::fromHex("7e060102000a") + QByteArray(511, '\0') + QByteArray::fromHex("e7"));
}

TEST(DMXPlayer, RefusalsInOrder)
{
    struct Case
    {
        const char *name;
        TCDictionary values;
        QStringList missing;
    };
    const TCValue device = QStringLiteral("/dev/null");
    // Reasons come in a fixed order: channel, value, then what the chosen transport needs. A
    // channel is cut to a whole number before the range check, so 2.9 passes as 2. The transport
    // name is case-sensitive: "Artnet" is treated as serial and asks for a serial device.
    const Case cases[] = {
        {"nothing", {},
            {QStringLiteral("\"dmxChannel\""), QStringLiteral("\"dmxValue\""), QStringLiteral("\"dmxSerialDevice\"")}},
        {"channel 0", values({{"dmxChannel", 0}, {"dmxValue", 1}, {"dmxSerialDevice", device}}),
            {QStringLiteral("a \"dmxChannel\" in 1-512 (got 0)")}},
        {"channel 2.9 reads as 2", values({{"dmxChannel", 2.9}, {"dmxValue", 1}, {"dmxSerialDevice", device}}), {}},
        {"NaN value",
            values({{"dmxChannel", 1}, {"dmxValue", std::numeric_limits<double>::quiet_NaN()},
                {"dmxSerialDevice", device}}),
            {QStringLiteral("\"dmxValue\"")}},
        {"infinite value",
            values({{"dmxChannel", 1}, {"dmxValue", std::numeric_limits<double>::infinity()},
                {"dmxSerialDevice", device}}),
            {QStringLiteral("\"dmxValue\"")}},
        {"Artnet is serial", values({{"dmxChannel", 1}, {"dmxValue", 1}, {"dmxTransport", QStringLiteral("Artnet")}}),
            {QStringLiteral("\"dmxSerialDevice\"")}},
        {"artnet needs host and port",
            values({{"dmxChannel", 1}, {"dmxValue", 1}, {"dmxTransport", QStringLiteral("artnet")}}),
            {QStringLiteral("\"dmxIPAddress\""), QStringLiteral("\"dmxPort\"")}},
        {"artnet port range",
            values({{"dmxChannel", 600}, {"dmxValue", 1}, {"dmxTransport", QStringLiteral("artnet")},
                {"dmxIPAddress", QStringLiteral("")}, {"dmxPort", 70000}}),
            {QStringLiteral("a \"dmxChannel\" in 1-512 (got 600)"), QStringLiteral("\"dmxIPAddress\""),
                QStringLiteral("a \"dmxPort\" in 1-65535 (got 70000)")}},
    };
    for (const Case &item : cases)
        EXPECT_EQ(DMXPlayer::missingEventRequirements(event(0, item.values)), item.missing) << item.name;

    const auto byte = [](double value) {
        const TCValue made(value);
        return DMXPlayer::clampedByte(&made);
    };
    // Rounds 127.5 up to 128 and holds values outside 0-255 at the nearer end.
    EXPECT_EQ(byte(127.5), 128);
    EXPECT_EQ(byte(300), 255);
    EXPECT_EQ(byte(-3), 0);

    TesselTransportClock clock;
    clock.begin(2, 48000);
    DMXPlayer player(clock);
    PlaybackTesting::LogLines log;
    // A device that can't be opened is no reason for `schedule` to refuse the event; the failure
    // shows up as a log line once the update is due.
    const TCDictionary good
        = values({{"dmxChannel", 1}, {"dmxValue", 1}, {"dmxSerialDevice", QStringLiteral("/nonexistent/dmx")}});
    EXPECT_EQ(player.schedule(event(3, good)), QStringLiteral("missing a started DMX transport"));
    player.begin();
    // The transport starts at 2 s. An event 2 ms before that is refused, one 0.5 ms before it is
    // still accepted, with its delay logged as 0.000s and not as a negative number.
    EXPECT_EQ(player.schedule(event(1.998, good)), QStringLiteral("too late (now 2.00s)"));
    EXPECT_FALSE(player.schedule(event(1.9995, good)));
    EXPECT_TRUE(
        log.lines().contains(QStringLiteral("DMXPlayer: can't schedule o1 — missing a started DMX transport.")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("DMXPlayer: skipping o1 — too late (now 2.00s).")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral(
        "DMXPlayer: scheduled serial channel 1 on /nonexistent/dmx — 1 update(s), starting in 0.000s.")));
}

TEST(DMXSerialConnection, ARegularFileNamedAsTheDeviceStaysUnchanged)
{
    TesselTest::TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("notes.txt"), QByteArray("my notes\n"));
    PlaybackTesting::LogLines log;
    {
        // Errno 25 means that the path could be opened but is no terminal. The connection must
        // then count as closed, and `setChannel` must neither write into the file nor log a second
        // line. The inner scope destroys the connection before the file is read back.
        DMXSerialConnection connection(path);
        EXPECT_FALSE(connection.isOpen());
        connection.setChannel(1, 10);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("my notes\n"));
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("DMXPlayer: ")),
        QStringList{
            QStringLiteral("DMXPlayer: couldn't open serial device at %1 (errno 25 — Inappropriate ioctl for device).")
                .arg(path)});
}

/// A python3 UDP listener that reports each Art-Net datagram it gets.
class ArtNetListener
{
public:
    /// Stops after `count` datagrams or when none arrives for `timeoutSeconds`. Each report carries
    /// the arrival on the monotonic clock ("t", ns), the clock `TimedSendThread::monotonicTicks` reads.
    explicit ArtNetListener(int count, double timeoutSeconds = 5)
    {
        // Port 0 lets the system choose a free port, which the script prints first. Each print is
        // flushed, because Python holds back output to a pipe and the test would wait in vain. The
        // report's "set" has only channels that aren't zero, counted from 1, so a channel set to 0
        // is missing from it.
        m_process.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral(R"(
import json, socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
s.settimeout(float(sys.argv[2]))
print(s.getsockname()[1], flush=True)
for _ in range(int(sys.argv[1])):
    try:
        data = s.recv(1024)
    except socket.timeout:
        break
    t = time.monotonic_ns()
    print(json.dumps({"t": str(t), "length": len(data), "header": data[:12].hex(), "sequence": data[12], "physical": data[13],
        "subUni": data[14], "net": data[15], "dataLength": data[16] * 256 + data[17],
        "set": {str(i + 1): b for i, b in enumerate(data[18:]) if b}}), flush=True)
)"),
                QString::number(count), QString::number(timeoutSeconds)});
        // Blocks until the port line is there, so nothing is sent before the socket is bound. If
        // python3 doesn't start, the line is empty and `port` becomes 0, which a test can check
        // before it sends.
        m_process.waitForReadyRead(5000);
        port = m_process.readLine().trimmed().toInt();
    }
    // Call it last: it waits for the script to end, after `count` datagrams or a quiet period, and
    // only then parses. The answer can hold fewer reports than `count`. `m_output` may already
    // have lines that `waitForArrivals` read.
    std::vector<QJsonObject> packets()
    {
        m_process.waitForFinished(8000);
        m_output += m_process.readAllStandardOutput();
        std::vector<QJsonObject> found;
        for (const QByteArray &line : m_output.split('\n'))
            if (!line.isEmpty())
                found.push_back(QJsonDocument::fromJson(line).object());
        return found;
    }
    /// Waits up to ten seconds until `count` datagrams have arrived; answers whether they have.
    bool waitForArrivals(qsizetype count)
    {
        QElapsedTimer clock;
        clock.start();
        // One report is one line, so line breaks count datagrams and a half-read line doesn't
        // count. The port line was already taken by the constructor. Waiting in steps of 100 ms
        // lets the loop notice the ten-second limit.
        while (m_output.count('\n') < count && clock.elapsed() < 10000) {
            m_process.waitForReadyRead(100);
            m_output += m_process.readAllStandardOutput();
        }
        return m_output.count('\n') >= count;
    }
    int port = 0;

private:
    QProcess m_process;
    QByteArray m_output;
};

TEST(DMXPlayerPeers, ArtNetFramesReachAUdpListenerAndChannelsShareOneFrame)
{
    ArtNetListener listener(3);
    ASSERT_GT(listener.port, 0);
    TesselTransportClock clock;
    clock.begin(0, 48000);
    DMXPlayer player(clock);
    player.begin();
    const auto artnet = [&](int channel, double value, double time) {
        return event(time,
            values({{"dmxChannel", channel}, {"dmxValue", value}, {"dmxTransport", QStringLiteral("artnet")},
                {"dmxIPAddress", QStringLiteral("127.0.0.1")}, {"dmxPort", listener.port}, {"dmxUniverse", 0x1234}}));
    };
    ASSERT_FALSE(player.schedule(artnet(1, 127.5, 0.02)));
    ASSERT_FALSE(player.schedule(artnet(512, 300, 0.06)));
    ASSERT_FALSE(player.schedule(artnet(2, -3, 0.1)));
    const auto packets = listener.packets();
    ASSERT_EQ(packets.size(), 3u);
    // The third update clamps -3 to 0, so its set equals the second's. A datagram still goes out,
    // with sequence 3, and the earlier channels stay because all three updates share one frame.
    const QJsonObject expectedSets[]
        = {QJsonObject{{"1", 128}}, QJsonObject{{"1", 128}, {"512", 255}}, QJsonObject{{"1", 128}, {"512", 255}}};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject &packet = packets[std::size_t(i)];
        EXPECT_EQ(packet["length"].toInt(), 530);
        EXPECT_EQ(packet["header"].toString(), QStringLiteral("4172742d4e6574000050000e"));
        EXPECT_EQ(packet["sequence"].toInt(), i + 1);
        EXPECT_EQ(packet["subUni"].toInt(), 0x34);
        EXPECT_EQ(packet["net"].toInt(), 0x12);
        EXPECT_EQ(packet["dataLength"].toInt(), 512);
        EXPECT_EQ(packet["set"].toObject(), expectedSets[i]) << i;
    }
}

TEST(DMXPlayerPeers, ArtNetSequenceRunsOneTo255AndWrapsToOne)
{
    ArtNetListener listener(256);
    DMXArtNetConnection connection(QStringLiteral("127.0.0.1"), quint16(listener.port), 0);
    connection.start();
    // 256 sends give the numbers 1 to 255 and then 1 again; 0 is skipped because in Art-Net it
    // means that the sequence isn't used. The first pass sets 0 in a frame of zeros and must still
    // send, or only 255 datagrams would arrive.
    for (int i = 0; i < 256; ++i) {
        connection.setChannel(1, std::uint8_t(i));
        // UDP drops datagrams when the receiver's buffer is full, so a pause of 5 ms after every
        // 32 sends gives the script time to read.
        if (i % 32 == 31)
            std::this_thread::sleep_for(5ms);
    }
    connection.setChannel(0, 1);
    connection.setChannel(513, 1);
    const auto packets = listener.packets();
    ASSERT_EQ(packets.size(), 256u);
    EXPECT_EQ(packets[0]["sequence"].toInt(), 1);
    EXPECT_EQ(packets[254]["sequence"].toInt(), 255);
    EXPECT_EQ(packets[255]["sequence"].toInt(), 1);
}

TEST(DMXPlayerPeers, EnttecFramesReachAPseudoTerminalAt57600WithTwoStopBits)
{
    ASSERT_TRUE(TesselTest::hasProgram(QStringLiteral("socat")));
    TesselTest::TemporaryFolder folder;
    const QString a = folder.filePath(QStringLiteral("A")), b = folder.filePath(QStringLiteral("B"));
    QProcess socat;
    socat.start(QStringLiteral("socat"),
        {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0,link=") + a,
            QStringLiteral("pty,raw,echo=0,link=") + b});
    // socat makes the two links some time after it starts; this waits up to 100 × 20 ms = 2 s for
    // both.
    for (int i = 0; i < 100 && !(QFile::exists(a) && QFile::exists(b)); ++i)
        QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(a) && QFile::exists(b));
    const int reader = ::open(b.toUtf8().constData(), O_RDONLY | O_NOCTTY);
    ASSERT_GE(reader, 0);

    TesselTransportClock clock;
    clock.begin(0, 48000);
    PlaybackTesting::LogLines log;
    {
        DMXPlayer player(clock);
        player.begin();
        const auto serial = [&](const QString &device, int channel, double value) {
            return event(0.01, values({{"dmxChannel", channel}, {"dmxValue", value}, {"dmxSerialDevice", device}}));
        };
        ASSERT_FALSE(player.schedule(serial(a, 1, 10)));
        ASSERT_FALSE(player.schedule(serial(a, 3, 200)));
        ASSERT_FALSE(player.schedule(serial(QStringLiteral("/nonexistent/dmx"), 1, 1)));
        ASSERT_FALSE(player.schedule(serial(QStringLiteral("/nonexistent/dmx"), 2, 1)));
        // The updates go out in order: once the missing device is reported, the frames were written.
        ASSERT_TRUE(TesselTest::waitUntil(
            [&] { return !log.linesStartingWith(QStringLiteral("DMXPlayer: couldn't")).isEmpty(); }));

        const TesselTest::ProgramResult stty
            = TesselTest::runProgram(QStringLiteral("stty"), {QStringLiteral("-F"), a, QStringLiteral("-a")});
        EXPECT_TRUE(stty.standardOutput.contains("speed 57600 baud")) << stty.standardOutput.toStdString();
        // stty prints `-cstopb` for one stop bit and `cstopb` for two, so the pattern wants blanks
        // or the text's ends around the word; a plain search would match both.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("(^|\\s)cstopb(\\s|$)"))
                        .match(QString::fromUtf8(stty.standardOutput))
                        .hasMatch());
        player.stop();
    }
    QByteArray received;
    char buffer[2048];
    for (int i = 0; i < 50 && received.size() < 2 * 518; ++i) {
        const ssize_t got = ::read(reader, buffer, sizeof buffer);
        if (got > 0)
            received.append(buffer, got);
    }
    ::close(reader);
    socat.terminate();
    socat.waitForFinished(3000);
    ASSERT_EQ(received.size(), 2 * 518);
    EXPECT_EQ(
        received.left(518), QByteArray::fromHex("7e060102000a") + QByteArray(511, '\0') + QByteArray::fromHex("e7"));
    // The second frame still has channel 1 at 0a (10), channel 2 at 00 and the new channel 3 at c8
    // (200).
    EXPECT_EQ(received.mid(518, 8), QByteArray::fromHex("7e060102000a00c8"));
    // Two updates went to the missing device, but its failure is logged once.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("DMXPlayer: couldn't")),
        QStringList{QStringLiteral(
            "DMXPlayer: couldn't open serial device at /nonexistent/dmx (errno 2 — No such file or directory).")});
}

std::int64_t arrival(const QJsonObject &packet)
{
    return packet["t"].toString().toLongLong();
}

TCDictionary artNetValues(
    int port, int channel, double value, std::initializer_list<std::pair<const char *, TCValue>> more = {})
{
    TCDictionary made = values({{"dmxChannel", channel}, {"dmxValue", value},
        {"dmxTransport", QStringLiteral("artnet")}, {"dmxIPAddress", QStringLiteral("127.0.0.1")}, {"dmxPort", port}});
    for (const auto &[key, entry] : more)
        made.insert(QString::fromLatin1(key), entry);
    return made;
}

/// A started player at transport time 0 beside a listener that waits 1 s at most for each datagram.
struct ArtNetRun
{
    explicit ArtNetRun(int count)
        : listener(count, 1)
    {
        clock.begin(0, 48000);
        player.begin();
    }
    int port() const { return listener.port; }
    ArtNetListener listener;
    // `player` is built on this clock, so the clock has to be declared first: members are built in
    // this order and destroyed in reverse.
    TesselTransportClock clock;
    DMXPlayer player{clock};
};

TEST(DMXPlayerPeers, AutomationOffsetsAreFlooredAtZeroAndInfinitePointsAreLeftOut)
{
    // The listener waits for four though three are expected: a datagram for the infinite point
    // would show up as the fourth. Its timeout of 1 s ends the wait.
    ArtNetRun run(4);
    ASSERT_GT(run.port(), 0);
    ArtNetListener &listener = run.listener;
    DMXPlayer &player = run.player;
    PlaybackTesting::LogLines log;
    const double inf = std::numeric_limits<double>::infinity();
    const auto scheduledAt = std::int64_t(TimedSendThread::monotonicTicks());
    // With points given, the plain value 5 is not sent. Offsets count from the event's start at
    // 0.05 s: 10 and 20 are due right then, the infinite point at 0.01 is dropped, and 30 follows
    // 25 ms after the start.
    ASSERT_FALSE(player.schedule(event(0.05,
        artNetValues(listener.port, 1, 5,
            {{"dmxValueOffsets", TCArray{-0.2, 0.0, 0.01, 0.025}},
                {"dmxValuePoints", TCArray{10.0, 20.0, inf, 30.0}}}))));
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("DMXPlayer: scheduled")),
        QStringList{QStringLiteral("DMXPlayer: scheduled Art-Net channel 1 to 127.0.0.1:%1 universe 0 — 3 update(s), "
                                   "starting in 0.050s.")
                        .arg(listener.port)});
    const auto packets = listener.packets();
    ASSERT_EQ(packets.size(), 3u);
    const int sent[] = {10, 20, 30};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(packets[i]["set"].toObject(), (QJsonObject{{"1", sent[i]}})) << i;
    // The -0.2 point waits for the event's start like the 0 point; the third comes 25 ms later.
    const std::int64_t start = scheduledAt + 50'000'000, third = start + 25'000'000;
    EXPECT_GE(arrival(packets[0]), start);
    EXPECT_GE(arrival(packets[1]), start);
    // With the first on time, the second comes with it, not with the third; a loaded machine that
    // held the first back tells nothing of this.
    if (arrival(packets[0]) < start + 10'000'000) {
        EXPECT_LT(arrival(packets[1]), third);
    }
    EXPECT_GE(arrival(packets[2]), third);
}

TEST(DMXPlayerPeers, UniversesShareAConnectionOnlyByTheirWholeNumber)
{
    // No "dmxUniverse" is universe 0 (one frame, one sequence); 300 and 300 + 32768 send the same
    // port-address bytes but are two connections, each with its own frame and sequence.
    ArtNetRun run(5);
    ASSERT_GT(run.port(), 0);
    ArtNetListener &listener = run.listener;
    DMXPlayer &player = run.player;
    PlaybackTesting::LogLines log;
    // Each update uses its own channel, so a value in the wrong frame would show in the received
    // sets.
    ASSERT_FALSE(player.schedule(event(0.01, artNetValues(listener.port, 1, 11))));
    ASSERT_FALSE(player.schedule(event(0.04, artNetValues(listener.port, 2, 22, {{"dmxUniverse", 0}}))));
    ASSERT_FALSE(player.schedule(event(0.07, artNetValues(listener.port, 3, 33, {{"dmxUniverse", 300}}))));
    ASSERT_FALSE(player.schedule(event(0.10, artNetValues(listener.port, 4, 44, {{"dmxUniverse", 300 + 32768}}))));
    ASSERT_FALSE(player.schedule(event(0.13, artNetValues(listener.port, 5, 55, {{"dmxUniverse", 300}}))));
    EXPECT_TRUE(log.lines().contains(
        QStringLiteral("DMXPlayer: scheduled Art-Net channel 1 to 127.0.0.1:%1 universe 0 — 1 update(s), "
                       "starting in 0.010s.")
            .arg(listener.port)));
    const auto packets = listener.packets();
    ASSERT_EQ(packets.size(), 5u);
    struct Expected
    {
        int sequence, subUni, net;
        QJsonObject set;
    };
    // 300 is 0x012C, so the low byte is 0x2C and the high one 0x01; 33068 is 0x812C and loses its
    // top bit. The last update returns to 300 and finds channel 3 but not channel 4, with sequence
    // 2.
    const Expected expected[] = {
        {1, 0, 0, {{"1", 11}}},
        {2, 0, 0, {{"1", 11}, {"2", 22}}},
        {1, 0x2C, 0x01, {{"3", 33}}},
        {1, 0x2C, 0x01, {{"4", 44}}},
        {2, 0x2C, 0x01, {{"3", 33}, {"5", 55}}},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(packets[i]["sequence"].toInt(), expected[i].sequence) << i;
        EXPECT_EQ(packets[i]["subUni"].toInt(), expected[i].subUni) << i;
        EXPECT_EQ(packets[i]["net"].toInt(), expected[i].net) << i;
        EXPECT_EQ(packets[i]["set"].toObject(), expected[i].set) << i;
    }
}

TEST(DMXPlayerPeers, AnUpdateDueAfterStopSendsNothingAndTheNextRunStartsAfresh)
{
    // One more than the two expected, so that an update sent in spite of `stop` would be reported.
    ArtNetRun run(3);
    ASSERT_GT(run.port(), 0);
    ArtNetListener &listener = run.listener;
    DMXPlayer &player = run.player;
    ASSERT_FALSE(player.schedule(event(0, artNetValues(listener.port, 1, 11))));
    // Without this wait, `stop` could come before the first update was sent.
    ASSERT_TRUE(listener.waitForArrivals(1));
    const double due = run.clock.currentTime() + 0.1;
    ASSERT_FALSE(player.schedule(event(due, artNetValues(listener.port, 2, 22))));
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    // The pause stays below the listener's limit of 1 s, so the script is still listening when the
    // next run sends.
    std::this_thread::sleep_for(200ms); // past the stopped update's deadline
    player.begin();
    ASSERT_FALSE(player.schedule(event(0, artNetValues(listener.port, 3, 33))));
    const auto packets = listener.packets();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0]["sequence"].toInt(), 1);
    EXPECT_EQ(packets[0]["set"].toObject(), (QJsonObject{{"1", 11}}));
    // A fresh connection: sequence 1 and an all-zero frame but for the new channel.
    EXPECT_EQ(packets[1]["sequence"].toInt(), 1);
    EXPECT_EQ(packets[1]["set"].toObject(), (QJsonObject{{"3", 33}}));
}

} // namespace
