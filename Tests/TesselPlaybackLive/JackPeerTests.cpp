/*
 * Checks the host's output and its level meters against recordings made by a separate JACK client
 * and measured by outside programs. Both tests use the same rig: start the host and connect its
 * two ports to the capture, record while something plays, stop, write a WAV file and hand it to
 * numpy. The burst test also asks sox for a second opinion, and the meter test compares the host's
 * own readings with numpy's figures for the same sine.
 */
#include "../TesselPlayback/PlaybackTestSupport.h"
#include "JackCapture.h"

#include "TesselPlayback/OutputChannelTest.h"
#include "TesselPlayback/RtAudioBackend.h"

#include "TesselTestSupport.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace PlaybackTesting;

namespace {

// A steady sine on one channel. It keeps no running phase: each sample is computed from its
// absolute frame number, so blocks of any size join without a jump.
class SineSource : public RenderSource
{
public:
    // The step is the phase advance per frame in radians and assumes 48000 Hz; 997 Hz gives about
    // 0.1305.
    SineSource(int channel, float amplitude, double hertz)
        : m_channel(channel)
        , m_amplitude(amplitude)
        , m_step(2 * std::numbers::pi * hertz / 48000)
    { }
    // Adds to the bus instead of overwriting it, so whatever is already mixed there survives. A
    // bus too narrow for the channel is left untouched.
    void render(qint64 firstFrame, int frames, float *const *bus, int channels) override
    {
        if (m_channel >= channels)
            return;
        for (int i = 0; i < frames; ++i)
            bus[m_channel][i]
                += m_amplitude * static_cast<float>(std::sin(m_step * static_cast<double>(firstFrame + i)));
    }

private:
    int m_channel;
    float m_amplitude;
    double m_step;
};

// Member order matters: name is declared first because the initialisers of host and capture both
// read it, and capture is destroyed before host. The process id in the name keeps test processes
// running side by side apart.
struct Live
{
    Live()
        : name(QStringLiteral("tessel-peer-%1").arg(QCoreApplication::applicationPid()))
        , host(std::make_unique<RtAudioBackend>(name))
        , capture(name + QStringLiteral("-capture"), 2, 48000 * 4)
    { }
    // The host starts first because its output ports must exist before they can be connected; a
    // failure at any step skips the rest and returns false.
    bool start()
    {
        return host.start() && capture.connect(name + QStringLiteral(":outport 0"), 0)
            && capture.connect(name + QStringLiteral(":outport 1"), 1);
    }
    QString name;
    TesselAudioHost host;
    JackCapture capture;
};

} // namespace

TEST(JackPeers, ChannelTestBurstsAtMinusThirtyDBFSByNumpyAndSox)
{
    TesselTest::TemporaryFolder folder;
    const QString wav = folder.filePath(QStringLiteral("bursts.wav"));
    // A run in which the non-real-time server skipped a late cycle is measured again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A new rig for each attempt, so the xrun counts and the recording start afresh.
        Live live;
        ASSERT_TRUE(live.start());
        OutputChannelTest test(live.host);
        live.capture.startRecording();
        ASSERT_TRUE(test.start({0, 1}, -30));
        // Two seconds cover both bursts: the second starts 0.7 s after the first and ends about
        // 1.2 s after it.
        ASSERT_TRUE(TesselTest::waitUntil([&] { return live.capture.frames() >= 48000 * 2; }, 20000));
        live.capture.stopRecording();
        test.stop();
        live.host.stop();
        ASSERT_TRUE(live.capture.writeWav(wav));
        if (live.host.xrunCount() == 0 && live.capture.xruns() == 0)
            break;
    }

    // numpy: the first sounding frame of each channel and the RMS of the burst's steady part.
    const TesselTest::ProgramResult numpy = TesselTest::runPython(wavFramesInPython() + QStringLiteral(R"(
for c in range(2):
    nz = np.nonzero(x[:, c])[0]
    start = nz[0]
    steady = x[start + 960:start + 24000 - 960, c]
    print(c, start, 10 * np.log10(np.mean(steady.astype(np.float64) ** 2)))
)"),
        {wav});
    ASSERT_TRUE(numpy.succeeded()) << numpy.describe();
    const QStringList lines = QString::fromUtf8(numpy.standardOutput).trimmed().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    const QStringList left = lines[0].split(u' ');
    const QStringList right = lines[1].split(u' ');
    // Each line holds channel, first sounding frame and level in dB, so field 1 is the start and
    // field 2 the level.
    EXPECT_EQ(right[1].toLongLong() - left[1].toLongLong(), 33600) << "bursts in channel order, 0.7 s apart";
    EXPECT_NEAR(left[2].toDouble(), -30, 0.2);
    EXPECT_NEAR(right[2].toDouble(), -30, 0.2);

    // sox: the RMS of the left burst's steady part.
    const double start = left[1].toDouble() / 48000;
    // 0.46 s is 22080 frames, the same window numpy measured: 24000 less 960 at each end.
    const TesselTest::ProgramResult sox = TesselTest::runProgram(QStringLiteral("sox"),
        {wav, QStringLiteral("-n"), QStringLiteral("remix"), QStringLiteral("1"), QStringLiteral("trim"),
            QString::number(start + 0.02, 'f', 6), QStringLiteral("0.46"), QStringLiteral("stat")});
    ASSERT_TRUE(sox.succeeded()) << sox.describe();
    const QString report = QString::fromUtf8(sox.standardError);
    const qsizetype at = report.indexOf(QStringLiteral("RMS     amplitude:"));
    ASSERT_GE(at, 0) << report.toStdString();
    const double rms = report.mid(at + 18).trimmed().section(u'\n', 0, 0).toDouble();
    EXPECT_NEAR(20 * std::log10(rms), -30, 0.2);
}

TEST(JackPeers, MetersAgreeWithNumpy)
{
    Live live;
    ASSERT_TRUE(live.start());
    // An amplitude of 0.5 should read about -6.02 dB at its peak and -9.03 dB RMS.
    live.host.attach(std::make_shared<SineSource>(0, 0.5f, 997));
    live.capture.startRecording();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return live.capture.frames() >= 48000 * 2; }, 20000));
    // Read while the sine is still sounding, before the host is stopped.
    const std::vector<TesselChannelLevel> levels = live.host.currentLevels();
    live.capture.stopRecording();
    live.host.stop();
    TesselTest::TemporaryFolder folder;
    const QString wav = folder.filePath(QStringLiteral("sine.wav"));
    ASSERT_TRUE(live.capture.writeWav(wav));
    // Dropping the first second removes the onset, and dropping zero samples keeps silence from
    // pulling the RMS down.
    const TesselTest::ProgramResult numpy = TesselTest::runPython(wavFramesInPython() + QStringLiteral(R"(
x = x[:, 0].astype(np.float64)
x = x[48000:]
x = x[x != 0]
print(20 * np.log10(np.max(np.abs(x))), 10 * np.log10(np.mean(x ** 2)))
)"),
        {wav});
    ASSERT_TRUE(numpy.succeeded()) << numpy.describe();
    const QStringList numbers = QString::fromUtf8(numpy.standardOutput).trimmed().split(u' ');
    ASSERT_GE(levels.size(), 2u);
    EXPECT_NEAR(levels[0].maxRecordedDB, numbers[0].toDouble(), 0.05);
    EXPECT_NEAR(levels[0].rmsDB, numbers[1].toDouble(), 0.1);
    // The source writes to channel 0 only, so channel 1 stays silent and must read exactly -60.
    EXPECT_EQ(levels[1].maxRecordedDB, -60);
}
