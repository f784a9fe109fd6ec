// The Output Setup sheet's Test on the eight-channel JACK server: the bursts leave through the
// edited routing, in channel order, at the test level, and the document's own routing is back on
// the host once the test stops.
#include "../TesselApp/Document/DocumentTestSupport.h"

#include "JackCapture.h"
#include "JackHostStart.h"
#include "TesselTestSupport.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Playback/Views/OutputSetupView.h"

#include <TesselCore/TesselError.h>
#include <TesselPlayback/OutputSetup.h>
#include <TesselPlayback/RtAudioBackend.h>
#include <TesselPlayback/TesselAudioHost.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <cstdio>

using PlaybackTesting::JackCapture;

namespace {

class OutputSetupTestOnJack : public DocumentTesting::DocumentTest
{
protected:
    TesselDocument doc;
};

TEST_F(OutputSetupTestOnJack, BurstsLeaveThroughTheEditedRoutingInOrder)
{
    // Every client of this process talks to the eight-channel server.
    const TesselTest::ScopedEnvironmentVariable server(
        "JACK_DEFAULT_SERVER", (TesselTest::jackServerName() + QStringLiteral("-8ch")).toLocal8Bit());
    const QString name = QStringLiteral("tessel-setup-%1").arg(QCoreApplication::applicationPid());
    // The document's own routing differs from the one the sheet tests.
    const OutputSetup own(4, true, QList<qint64>{2, 1, 3, 4});
    doc.viewState().setOutputSetup(own);
    const QString wav = m_folder.filePath(QStringLiteral("bursts.wav"));

    // A server without real-time scheduling skips a late client under load, which moves the bursts in
    // JACK's time; such a run is played again, and one still disturbed at the end is held to the
    // bounds widened by the frames it measured skipped. A real fault fails every run.
    bool cleanRun = false;
    qint64 skipped = 0;
    for (int attempt = 0; attempt < 6 && !cleanRun; ++attempt) {
        TesselAudioHost host(std::make_unique<RtAudioBackend>(name));
        TesselError error;
        ASSERT_TRUE(TesselTest::startOnJack(host, &error)) << error.message().toStdString();
        ASSERT_EQ(host.deviceOutputChannelCount(), 8);
        doc.playback().applyOutputRouting(host);
        JackCapture capture(name + QStringLiteral("-capture"), 8, 48000 * 5);
        ASSERT_TRUE(capture.isOpen());
        for (int c = 0; c < 8; ++c)
            ASSERT_TRUE(capture.connect(name + QStringLiteral(":outport %1").arg(c), c));

        OutputSetupView sheet(doc, &host, nullptr);
        sheet.chooseOutput(1, QStringLiteral("1"));
        sheet.chooseOutput(2, QStringLiteral("2"));
        sheet.chooseOutput(3, QStringLiteral("4"));
        sheet.chooseOutput(4, QStringLiteral("3"));
        ASSERT_EQ(sheet.edited().routedOutputs(), (QList<qint64>{1, 2, 4, 3}));

        const qint64 driftBefore = static_cast<qint64>(capture.frameTime()) - host.engineFrame();
        capture.startRecording();
        sheet.testButton()->click();
        ASSERT_EQ(sheet.testingChannel(), 1);
        EXPECT_EQ(sheet.testButton()->text(), QStringLiteral("Stop"));
        // Four steps of 0.7 s on the main thread's timer, then the sheet ends the test by itself.
        ASSERT_TRUE(TesselTest::waitUntil([&] { return capture.frames() >= 48000 * 3; }, 30000));
        capture.stopRecording();
        const qint64 drift = static_cast<qint64>(capture.frameTime()) - host.engineFrame() - driftBefore;
        if (sheet.testingChannel())
            sheet.testButton()->click();
        EXPECT_FALSE(sheet.testingChannel());
        EXPECT_EQ(host.appliedOutputChannelMap(), own.deviceChannelMap(8)) << "the document's routing is back";
        host.stop();
        ASSERT_TRUE(capture.writeWav(wav));
        cleanRun = std::abs(drift) < 256 && host.xrunCount() == 0 && capture.xruns() == 0;
        skipped = cleanRun ? 0 : std::abs(drift);
        std::printf("run %d: %lld frames skipped, %d and %d xruns\n", attempt + 1, static_cast<long long>(drift),
            int(host.xrunCount()), int(capture.xruns()));
    }

    // numpy: where each output's burst starts and the RMS of its steady part.
    const TesselTest::ProgramResult numpy
        = TesselTest::runPython(PlaybackTesting::wavFramesInPython() + PlaybackTesting::burstsInPython(8), {wav});
    ASSERT_TRUE(numpy.succeeded()) << numpy.describe();
    const QStringList lines = QString::fromUtf8(numpy.standardOutput).trimmed().split(u'\n');
    ASSERT_EQ(lines.size(), 8);
    for (int output = 4; output < 8; ++output)
        EXPECT_EQ(lines[output].split(u' ')[0].toLongLong(), -1) << "output " << output + 1 << " stays silent";
    qint64 previous = -1;
    for (const int output : {0, 1, 3, 2}) {
        SCOPED_TRACE(output + 1);
        const QStringList fields = lines[output].split(u' ');
        const qint64 start = fields[0].toLongLong();
        ASSERT_GE(start, 0) << "output " << output + 1 << " carries a burst";
        // 0.7 s apart in the engine's frames; each cycle the server skipped adds one period.
        if (previous >= 0) {
            EXPECT_GE(start - previous, 33600 - 256 - skipped);
            EXPECT_LE(start - previous, 33600 + 8 * 256 + skipped);
        }
        previous = start;
        EXPECT_NEAR(fields[1].toDouble(), -30, 0.2);
    }
}

} // namespace
