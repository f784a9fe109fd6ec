/*
 * Plays the channel test through eight JACK ports, records them all, and measures each burst's
 * start and level with numpy and sox rather than with the player's own code. Each attempt builds a
 * new host and capture client, and a run disturbed by skipped cycles is repeated, with three
 * attempts at most. The analysis uses the last recording written, even a disturbed one, so the
 * spacing check allows for skipped periods and the sox level is checked only after a clean run.
 */
#include "JackCapture.h"

#include "TesselPlayback/OutputChannelTest.h"
#include "TesselPlayback/RtAudioBackend.h"
#include "TesselPlayback/TesselAudioHost.h"

#include "TesselTestSupport.h"
#include "JackHostStart.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>

using namespace PlaybackTesting;

TEST(EightChannels, ChannelTestBurstsInOrderAtMinusThirtyDBFS)
{
    // Every client of this process talks to the eight-channel server.
    const TesselTest::ScopedEnvironmentVariable server(
        "JACK_DEFAULT_SERVER", (TesselTest::jackServerName() + QStringLiteral("-8ch")).toLocal8Bit());
    const QString name = QStringLiteral("tessel-eight-%1").arg(QCoreApplication::applicationPid());
    TesselTest::TemporaryFolder folder;
    const QString wav = folder.filePath(QStringLiteral("bursts.wav"));
    bool cleanRun = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        TesselAudioHost host(std::make_unique<RtAudioBackend>(name));
        TesselError error;
        ASSERT_TRUE(TesselTest::startOnJack(host, &error)) << error.message().toStdString();
        ASSERT_EQ(host.deviceOutputChannelCount(), 8);
        // Room for seven seconds against a wait of six: the eighth burst starts 7 * 0.7 = 4.9 s
        // after the first and lasts about half a second, which leaves slack for a late start.
        JackCapture capture(name + QStringLiteral("-capture"), 8, 48000 * 7);
        ASSERT_TRUE(capture.isOpen());
        for (int c = 0; c < 8; ++c)
            ASSERT_TRUE(capture.connect(name + QStringLiteral(":outport %1").arg(c), c));
        OutputChannelTest test(host);
        // A server without real-time scheduling skips a client that is late; each skipped cycle moves
        // the server's frame time ahead of the engine's count, and such a run is measured again.
        const qint64 driftBefore = static_cast<qint64>(capture.frameTime()) - host.engineFrame();
        capture.startRecording();
        ASSERT_TRUE(test.start({0, 1, 2, 3, 4, 5, 6, 7}, -30));
        ASSERT_TRUE(TesselTest::waitUntil([&] { return capture.frames() >= 48000 * 6; }, 30000));
        capture.stopRecording();
        const qint64 drift = static_cast<qint64>(capture.frameTime()) - host.engineFrame() - driftBefore;
        test.stop();
        host.stop();
        ASSERT_TRUE(capture.writeWav(wav));
        // One skipped period of 256 frames already fails this bound; a smaller drift can come from
        // reading the two counters at slightly different moments.
        cleanRun = std::abs(drift) < 256 && host.xrunCount() == 0 && capture.xruns() == 0;
        if (cleanRun)
            break;
    }
    const TesselTest::ProgramResult numpy = TesselTest::runPython(wavFramesInPython() + burstsInPython(8), {wav});
    ASSERT_TRUE(numpy.succeeded()) << numpy.describe();
    const QStringList lines = QString::fromUtf8(numpy.standardOutput).trimmed().split(u'\n');
    ASSERT_EQ(lines.size(), 8);
    qint64 previous = -1;
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        const QStringList fields = lines[c].split(u' ');
        const qint64 start = fields[0].toLongLong();
        // 0.7 s apart in the engine's frames; each cycle the server skipped adds one period.
        if (previous >= 0) {
            // 0.7 * 48000 = 33600. One skipped cycle gives 33856, still a remainder of 0, while a
            // burst misplaced by a few frames fails.
            EXPECT_GE(start - previous, 33600);
            EXPECT_EQ((start - previous - 33600) % 256, 0);
        }
        previous = start;
        EXPECT_NEAR(fields[1].toDouble(), -30, 0.2);
        // sox numbers channels from 1, hence c + 1. Skipping 0.02 s and keeping 0.46 s stays clear
        // of both ends of the burst.
        const TesselTest::ProgramResult sox = TesselTest::runProgram(QStringLiteral("sox"),
            {wav, QStringLiteral("-n"), QStringLiteral("remix"), QString::number(c + 1), QStringLiteral("trim"),
                QString::number(static_cast<double>(start) / 48000 + 0.02, 'f', 6), QStringLiteral("0.46"),
                QStringLiteral("stat")});
        if (!cleanRun)
            continue; // sox reads the burst with its gaps.
        ASSERT_TRUE(sox.succeeded()) << sox.describe();
        const QString report = QString::fromUtf8(sox.standardError);
        const qsizetype at = report.indexOf(QStringLiteral("RMS     amplitude:"));
        ASSERT_GE(at, 0) << report.toStdString();
        // The label is 18 characters long and a linear amplitude follows it: 0.0316 converts to
        // about -30 dB.
        EXPECT_NEAR(20 * std::log10(report.mid(at + 18).trimmed().section(u'\n', 0, 0).toDouble()), -30, 0.2);
    }
}
