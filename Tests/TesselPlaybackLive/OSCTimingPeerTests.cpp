// OSC timing on loopback. Run alone: under a full parallel run the kernel defers loopback delivery
// to its soft-interrupt thread, which moves arrivals by several milliseconds whatever the sender does.
#include "TesselPlayback/OSCPlayer.h"
#include "TesselPlayback/TesselTransportClock.h"

#include <TesselCore/TCValue.h>
#include <TesselPluginAPI/Playback/PlayableEvent.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

PlayableEvent event(double time, double duration, const TCDictionary &eventValues)
{
    return PlayableEvent::eventWithObjectID(QStringLiteral("o1"), QStringLiteral("s1"), time, duration, eventValues);
}

// With 50 points the last offset is 49 * 0.02 = 0.98 s, so the whole curve fits in the one-second
// event the test schedules. Both arrays are filled in one pass and so have equal length.
TCDictionary automation(int port, int points)
{
    TCArray offsets, samples;
    for (int i = 0; i < points; ++i) {
        offsets.append(TCValue(i * 0.02));
        samples.append(TCValue(i * 0.5));
    }
    TCDictionary values;
    values.insert(QStringLiteral("oscPort"), port);
    values.insert(QStringLiteral("oscAddress"), QStringLiteral("/tessel/auto"));
    values.insert(QStringLiteral("oscValue"), 99);
    values.insert(QStringLiteral("oscValueOffsets"), offsets);
    values.insert(QStringLiteral("oscValuePoints"), samples);
    return values;
}

TEST(OSCPlayerPeers, ATimingReceiverSeesThePointsTwentyMillisecondsApart)
{
    // The process id spreads the ports over 48000 to 48999, so that two runs at once seldom meet:
    // pid 12345 gives 48345.
    const int port = 48000 + int(QCoreApplication::applicationPid() % 1000);
    // Arrivals at 0, 23 and 43 ms lag their slots by 0, 3 and 3 ms; the median lag is 3, so the
    // printed errors are -3, 0 and 0.
    const QString script = QStringLiteral(R"(
import socket, struct, sys
SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)
# The kernel's arrival stamps, so that the receiver's own scheduling under load does not count.
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.settimeout(5)
print("ready", flush=True)
times = []
while len(times) < 50:
    data, ancillary, flags, address = s.recvmsg(512, 64)
    for level, kind, payload in ancillary:
        if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
            seconds, nanoseconds = struct.unpack("qq", payload[:16])
            times.append(seconds * 1000000000 + nanoseconds)
# Each arrival against its slot, placed by the median so that one late first datagram moves nothing.
lags = sorted((t - times[0]) / 1e6 - 20 * i for i, t in enumerate(times))
origin = lags[len(lags) // 2]
print(" ".join("%.3f" % ((t - times[0]) / 1e6 - 20 * i - origin) for i, t in enumerate(times)), flush=True)
)");
    QProcess receiver;
    receiver.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, QString::number(port)});
    // The script prints "ready" after its bind, and a datagram sent before that would be lost.
    // Reading the line also takes it out of the buffer, which leaves only the offsets for the
    // parsing below.
    ASSERT_TRUE(receiver.waitForReadyRead(5000));
    ASSERT_TRUE(receiver.readLine().startsWith("ready"));
    TesselTransportClock clock;
    clock.begin(0, 48000);
    OSCPlayer player(clock);
    player.begin();
    ASSERT_FALSE(player.schedule(event(0.05, 1, automation(port, 50))));
    // The points take about a second and the script gives up after five seconds of silence, so
    // eight seconds cover both. A lost datagram ends the script before it prints any offsets, and
    // the count check below then fails.
    ASSERT_TRUE(receiver.waitForFinished(8000));
    const QStringList offsets = QString::fromLatin1(receiver.readAllStandardOutput()).trimmed().split(u' ');
    ASSERT_EQ(offsets.size(), 50);
    std::vector<double> errors;
    for (const QString &offset : offsets) {
        EXPECT_LT(std::fabs(offset.toDouble()), 5.0) << offsets.join(u' ').toStdString();
        errors.push_back(std::fabs(offset.toDouble()));
    }
    std::sort(errors.begin(), errors.end());
    // The size check above guarantees 50 entries. Index 25 is the upper of the two middle values,
    // and 0.99 * 49 = 48.51 truncates to 48, the second largest.
    std::printf("OSC spacing error over 50 points: median %.3f ms, p99 %.3f ms, max %.3f ms\n", errors[25],
        errors[std::size_t(0.99 * 49)], errors.back());
}

} // namespace
