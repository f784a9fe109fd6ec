/*
 * Checks an OSC player, from the bytes of one message up to the datagrams that a separate oscdump
 * process prints. The scheduling tests begin a TesselTransportClock, build a player on it and
 * begin that too; schedule() then returns nothing when it takes an event, or the reason when it
 * refuses. The lookup test swaps in its own resolver to delay and count name lookups. The peer
 * tests play automation points in real time and compare what arrived.
 */
#include "LogLines.h"
#include "PlayerTestSupport.h"

#include "TesselPlayback/OSCPlayer.h"
#include "TesselPlayback/TesselTransportClock.h"

#include "TesselTestSupport.h"

#include <TesselCore/TCValue.h>
#include <TesselPluginAPI/Playback/PlayableEvent.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

namespace {

using namespace std::chrono_literals;

// QByteArray::fromHex skips characters that are not hex digits, so a typing slip shortens the
// expected bytes instead of raising an error here.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

using PlaybackTesting::values;

// The fixed object ID "o1" is the name that the refusal lines in the log carry.
PlayableEvent event(double time, double duration, const TCDictionary &eventValues)
{
    return PlayableEvent::eventWithObjectID(QStringLiteral("o1"), QStringLiteral("s1"), time, duration, eventValues);
}

// A message is the address, a comma with the type letter, then the value in big-endian order, with
// text ended by NULs up to a multiple of four bytes. "/tessel/test" has 12 characters and so takes
// four NULs; 2c660000 is ",f" and 3f000000 is 0.5.
TEST(OSCMessageEncoding, BytesForEachTypeAndValue)
{
    struct Case
    {
        const char *name;
        QString address;
        TCValue value;
        std::optional<QString> type;
        // Empty when the value can't be encoded as the type, which is a different result from an
        // empty byte array.
        std::optional<QByteArray> bytes;
    };
    const QByteArray a = hex("2f610000");
    // For i, halves round away from zero (-2.5 gives fffffffd, which is -3) and values out of
    // range stop at the 32-bit limits, while NaN gives no message. Text has to be a number as a
    // whole, so " 12 " passes and "12abc" does not; "0x1p-2" is 0.25.
    const Case cases[] = {
        {"float automatic", QStringLiteral("/tessel/test"), 0.5, std::nullopt,
            hex("2f74657373656c2f74657374000000002c6600003f000000")},
        {"integer", QStringLiteral("/a"), 1, QStringLiteral("i"), a + hex("2c69000000000001")},
        {"type trimmed and lowercased", QStringLiteral("/a"), 1, QStringLiteral(" I "), a + hex("2c69000000000001")},
        {"F is f", QStringLiteral("/a"), 3, QStringLiteral("F"), a + hex("2c66000040400000")},
        {"x is no type", QStringLiteral("/a"), 1, QStringLiteral("x"), std::nullopt},
        {"2.5 rounds to 3", QStringLiteral("/a"), 2.5, QStringLiteral("i"), a + hex("2c69000000000003")},
        {"-2.5 rounds to -3", QStringLiteral("/a"), -2.5, QStringLiteral("i"), a + hex("2c690000fffffffd")},
        {"3e9 clamps", QStringLiteral("/a"), 3e9, QStringLiteral("i"), a + hex("2c6900007fffffff")},
        {"-inf clamps", QStringLiteral("/a"), -std::numeric_limits<double>::infinity(), QStringLiteral("i"),
            a + hex("2c69000080000000")},
        {"NaN has no integer", QStringLiteral("/a"), std::numeric_limits<double>::quiet_NaN(), QStringLiteral("i"),
            std::nullopt},
        {"text \" 12 \" as i", QStringLiteral("/a"), QStringLiteral(" 12 "), QStringLiteral("i"),
            a + hex("2c6900000000000c")},
        {"text 12abc as i", QStringLiteral("/a"), QStringLiteral("12abc"), QStringLiteral("i"), std::nullopt},
        {"text 12abc as f", QStringLiteral("/a"), QStringLiteral("12abc"), QStringLiteral("f"), std::nullopt},
        {"text 12abc as d", QStringLiteral("/a"), QStringLiteral("12abc"), QStringLiteral("d"), std::nullopt},
        {"hexadecimal text as d", QStringLiteral("/a"), QStringLiteral("0x1p-2"), QStringLiteral("d"),
            a + hex("2c6400003fd0000000000000")},
        {"text 0.5 as f", QStringLiteral("/a"), QStringLiteral("0.5"), QStringLiteral("f"),
            a + hex("2c6600003f000000")},
        {"7 as s", QStringLiteral("/a"), 7, QStringLiteral("s"), a + hex("2c73000037000000")},
        {"7.25 as s", QStringLiteral("/a"), 7.25, QStringLiteral("s"),
            a + hex("2c730000") + QByteArray("7.25") + QByteArray(4, '\0')},
        {"1e15 as s", QStringLiteral("/a"), 1e15, QStringLiteral("s"),
            a + hex("2c730000") + QByteArray("1e+15") + QByteArray(3, '\0')},
        {"-0 as s", QStringLiteral("/a"), -0.0, QStringLiteral("s"),
            a + hex("2c730000") + QByteArray("0") + QByteArray(3, '\0')},
        {"hello automatic", QStringLiteral("/a"), QStringLiteral("hello"), std::nullopt,
            a + hex("2c730000") + QByteArray("hello") + QByteArray(3, '\0')},
        {"empty text automatic", QStringLiteral("/a"), QStringLiteral(""), QStringLiteral("auto"),
            a + hex("2c73000000000000")},
    };
    for (const Case &item : cases)
        EXPECT_EQ(OSCPlayer::encodeMessage(item.address, item.value, item.type), item.bytes) << item.name;
    // Four characters fill a block exactly, yet the text still needs a terminating NUL, which
    // brings four more bytes.
    EXPECT_EQ(OSCPlayer::oscString(QStringLiteral("abcd")).size(), 8);
}

TEST(OSCPlayer, RequirementsInOrder)
{
    struct Case
    {
        TCDictionary values;
        QStringList missing;
    };
    const TCValue address = QStringLiteral("/x");
    // The expected lists are in order: port, address, then type or value. An unknown "oscType" is
    // reported alone, even though that case has no "oscValue" either.
    const Case cases[] = {
        {{},
            {QStringLiteral("\"oscPort\""), QStringLiteral("\"oscAddress\""),
                QStringLiteral("an \"oscValue\" that can be encoded (a number or a string)")}},
        {values({{"oscPort", 0}, {"oscAddress", address}, {"oscValue", 1}}),
            {QStringLiteral("an \"oscPort\" in 1-65535 (got 0)")}},
        {values({{"oscPort", 70000}, {"oscAddress", QStringLiteral("x")}, {"oscValue", 1}}),
            {QStringLiteral("an \"oscPort\" in 1-65535 (got 70000)"),
                QStringLiteral("an \"oscAddress\" starting with \"/\" (got \"x\")")}},
        {values({{"oscPort", 9000}, {"oscAddress", address}, {"oscType", QStringLiteral("x")}}),
            {QStringLiteral("an \"oscType\" of i, f, d or s (got \"x\")")}},
        {values({{"oscPort", 9000}, {"oscAddress", address}, {"oscValue", QStringLiteral("")}}),
            {QStringLiteral("an \"oscValue\" that can be encoded (a number or a string)")}},
        {values({{"oscPort", 9000}, {"oscAddress", address}, {"oscValue", QStringLiteral("abc")},
             {"oscType", QStringLiteral("i")}}),
            {QStringLiteral("a numeric \"oscValue\" for \"oscType\" i")}},
        {values({{"oscPort", 9000}, {"oscAddress", address}, {"oscValue", QStringLiteral("0.5")},
             {"oscType", QStringLiteral("f")}}),
            {}},
    };
    for (const Case &item : cases)
        EXPECT_EQ(OSCPlayer::missingEventRequirements(event(0, 1, item.values)), item.missing);

    TesselTransportClock clock;
    clock.begin(3, 48000);
    OSCPlayer player(clock);
    PlaybackTesting::LogLines log;
    const TCDictionary good = values({{"oscPort", 9}, {"oscAddress", address}, {"oscValue", 1}});
    // The event itself is complete, so the socket that begin() has not yet started is the only
    // reason left to refuse it.
    EXPECT_EQ(player.schedule(event(4, 1, good)), QStringLiteral("missing a started OSC socket"));
    player.begin();
    // The clock began at 3 s. An event 2 ms before that is refused, but one half a millisecond
    // before it is accepted and logged as due in 0.000s, not at a negative time.
    EXPECT_EQ(player.schedule(event(2.998, 1, good)), QStringLiteral("too late (now 3.00s)"));
    EXPECT_FALSE(player.schedule(event(2.9995, 1, good)));
    EXPECT_EQ(player.schedule(event(4, 1, {})),
        QStringLiteral(
            "missing \"oscPort\", \"oscAddress\", an \"oscValue\" that can be encoded (a number or a string)"));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("OSCPlayer: skipping o1 — too late (now 3.00s).")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("OSCPlayer: scheduled /x = 1 to 127.0.0.1:9, in 0.000s.")));
}

TEST(OSCPlayer, NameLookupsWaitBrieflyAndAFailureIsKeptForThePlayersLife)
{
    // Atomic because the resolver increments it on a pool thread while the test reads it.
    std::atomic<int> lookups = 0;
    OSCPlayer::setResolver([&lookups](const QString &host, quint16 port, bool numericOnly) -> std::optional<int> {
        // Attempts limited to numeric addresses go straight to the real socket code and are not
        // counted, so the counter shows name lookups alone.
        if (numericOnly)
            return OSCPlayer::connectedSocket(host, port, true);
        ++lookups;
        if (host == u"slow.test") {
            // Longer than the 50 ms that schedule() waits, so the first call for this host has to
            // come back without an answer.
            std::this_thread::sleep_for(200ms);
            return OSCPlayer::connectedSocket(QStringLiteral("127.0.0.1"), port, true);
        }
        return std::nullopt;
    });
    TesselTransportClock clock;
    clock.begin(0, 48000);
    OSCPlayer player(clock);
    player.begin();
    const auto at = [](const char *host) {
        return event(1, 1,
            values({{"oscIPAddress", QString::fromLatin1(host)}, {"oscPort", 9}, {"oscAddress", QStringLiteral("/x")},
                {"oscValue", 1}}));
    };
    // A lookup that outlasts the brief wait refuses the event "(yet)" until the answer is in.
    const auto scheduleOnceAnswered = [&](const char *host) {
        QElapsedTimer lookup;
        lookup.start();
        std::optional<QString> refusal = player.schedule(at(host));
        // Retries for at most ten seconds. A refusal still standing then is returned and fails the
        // caller's check, and any reason other than "(yet)" fails inside the loop.
        while (refusal && lookup.elapsed() < 10000) {
            EXPECT_EQ(*refusal, QStringLiteral("can't reach %1:9 (yet)").arg(QLatin1String(host)));
            std::this_thread::sleep_for(20ms);
            refusal = player.schedule(at(host));
        }
        return refusal;
    };
    EXPECT_FALSE(player.schedule(at("127.0.0.1")));
    EXPECT_FALSE(player.schedule(at("::1")));
    EXPECT_EQ(lookups, 0);
    EXPECT_EQ(player.schedule(at("slow.test")), QStringLiteral("can't reach slow.test:9 (yet)"));
    EXPECT_FALSE(scheduleOnceAnswered("slow.test"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(player.schedule(at("nowhere.test")), QStringLiteral("can't reach nowhere.test:9 (yet)"));
    EXPECT_EQ(player.schedule(at("nowhere.test")), QStringLiteral("can't reach nowhere.test:9 (yet)"));
    // Each waits briefly (50 ms), never for the lookup itself; the bound leaves a loaded machine room.
    EXPECT_LT(timer.elapsed(), 1000);
    // The lookup runs on a pool thread, which a loaded machine may start late.
    EXPECT_TRUE(TesselTest::waitUntil([&] { return lookups >= 2; }));
    // The lookup has been made by now and its failure is kept: the refusal has the same text, and
    // the count stays at one for slow.test plus one for nowhere.test.
    EXPECT_EQ(player.schedule(at("nowhere.test")), QStringLiteral("can't reach nowhere.test:9 (yet)"));
    EXPECT_EQ(lookups, 2) << "one lookup for the player's life";
    // The resolver is shared by the class and refers to a local counter, so it must be taken out
    // before this test returns. An empty function brings the real one back.
    OSCPlayer::setResolver({});

    // The real resolver finds localhost; on a busy machine its lookup too may outlast the brief wait.
    EXPECT_FALSE(scheduleOnceAnswered("localhost"));
    EXPECT_EQ(player.pendingDatagramCount(), 4u);
    player.stop();
    EXPECT_EQ(player.pendingDatagramCount(), 0u);
}

/// oscdump on a free UDP port, listening once constructed.
class OscDump
{
public:
    // Waits until the port is bound, because a UDP datagram sent before that would be lost without
    // an error.
    explicit OscDump(int port)
    {
        m_process.start(QStringLiteral("oscdump"), {QStringLiteral("-L"), QString::number(port)});
        m_process.waitForStarted();
        EXPECT_TRUE(TesselTest::waitUntil([port] { return TesselTest::udpPortBound(port); }, 10000)) << "oscdump listens";
    }
    // Asks the process to end and gives it up to three seconds, since destroying a QProcess that
    // still runs kills it.
    ~OscDump()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    // Returns everything printed since the start, not just what is new, so callers can poll it
    // until the list is long enough.
    QStringList lines()
    {
        // Reads from the process without an event loop and paces the polling. A timeout does no
        // harm: the earlier output is parsed again.
        m_process.waitForReadyRead(200);
        m_output += m_process.readAllStandardOutput();
        QStringList found;
        // Drops the part of the line up to the first space, so what remains begins with the OSC
        // address.
        for (const QByteArray &line : m_output.split('\n'))
            if (!line.isEmpty())
                found.push_back(QString::fromUtf8(line).section(u' ', 1));
        return found;
    }

private:
    QProcess m_process;
    // Kept as raw bytes between calls, so that a line split over two reads is joined again.
    QByteArray m_output;
};

// Points lie 20 ms apart and rise by 0.5, so point 3 is 1.5 at 0.06 s. The plain "oscValue" of 99
// is none of the point values and would stand out if it were sent.
TCDictionary automation(int port, int points)
{
    TCArray offsets, samples;
    for (int i = 0; i < points; ++i) {
        offsets.append(TCValue(i * 0.02));
        samples.append(TCValue(i * 0.5));
    }
    return values({{"oscPort", port}, {"oscAddress", QStringLiteral("/tessel/auto")}, {"oscValue", 99},
        {"oscValueOffsets", offsets}, {"oscValuePoints", samples}});
}

TEST(OSCPlayerPeers, OscdumpReceivesEveryAutomationPoint)
{
    ASSERT_TRUE(TesselTest::hasProgram(QStringLiteral("oscdump")));
    // The process ID keeps test runs side by side apart, and the other peer test starts from
    // 49000, so the two ranges can't overlap.
    const int port = 47000 + int(QCoreApplication::applicationPid() % 1000);
    OscDump dump(port);
    TesselTransportClock clock;
    clock.begin(0, 48000);
    OSCPlayer player(clock);
    player.begin();
    ASSERT_FALSE(player.schedule(event(0.05, 1, automation(port, 50))));
    QStringList expected;
    // Multiples of 0.5 are exact in a float, so six decimals can be compared as text; the third
    // line ends in "f 1.000000".
    for (int i = 0; i < 50; ++i)
        expected.push_back(QStringLiteral("/tessel/auto f %1").arg(i * 0.5, 0, 'f', 6));
    // The result is left unchecked because the comparison that follows shows which lines are
    // missing or out of order.
    TesselTest::waitUntil([&] { return dump.lines().size() >= expected.size(); }, 20000);
    EXPECT_EQ(dump.lines(), expected);
}

TEST(OSCPlayerPeers, StopDropsEveryPointNotYetSent)
{
    const int port = 49000 + int(QCoreApplication::applicationPid() % 1000);
    OscDump dump(port);
    TesselTransportClock clock;
    clock.begin(0, 48000);
    QElapsedTimer sinceStart;
    sinceStart.start();
    OSCPlayer player(clock);
    player.begin();
    // A point each 20 ms for 2 s: the stop comes once three have arrived, and before the last even
    // on a machine that holds this thread up for a second.
    ASSERT_FALSE(player.schedule(event(0, 2, automation(port, 100))));
    ASSERT_TRUE(TesselTest::waitUntil([&] { return dump.lines().size() >= 3; }, 10000));
    player.stop();
    // Read after stop() returns, so it is a late estimate of the stop and the bound below errs on
    // the generous side. At 400 ms, points 0 to 20 are due, which makes 21, and the bound allows
    // 23.
    const qint64 stoppedAt = sinceStart.elapsed();
    // Nothing to wait for but the moment the last point was due.
    while (sinceStart.elapsed() < 2300)
        std::this_thread::sleep_for(10ms);
    // The last point was due at 99 × 20 = 1980 ms, so by 2300 ms one that outlived the stop would
    // have been sent.
    const qsizetype received = dump.lines().size();
    EXPECT_GE(received, 3);
    EXPECT_LE(received, stoppedAt / 20 + 3) << "stopped after " << stoppedAt << " ms";
    EXPECT_LT(received, 100);
}

} // namespace
