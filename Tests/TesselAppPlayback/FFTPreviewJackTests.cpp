// The spectral preview through the fixture's JACK server: a capture client records what the
// preview plays and numpy reads the recording.
#include "../TesselApp/Spectral/Support/SpectralFixtures.h"
#include "JackCapture.h"
#include "TesselApp/Spectral/FFTEditorState.h"
#include "TesselApp/Spectral/FFTPreviewEngine.h"
#include "TesselPlayback/RtAudioBackend.h"
#include "TesselPlayback/TesselAudioHost.h"

#include "TesselTestSupport.h"
#include "JackHostStart.h"

#include <TesselCore/TesselError.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

namespace {

/// numpy's reading of a recording: the loudest frequency and the RMS in dBFS of the left channel
/// over [from, to) seconds.
QString analyse(const QString &path, double from, double to)
{
    const QString script = QStringLiteral(R"(
import sys, struct, numpy as np
path, a, b = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
data = open(path, 'rb').read()
# A float WAV: find the "fmt " and "data" chunks.
pos, rate, channels, samples = 12, 0, 0, None
while pos + 8 <= len(data):
    kind, size = data[pos:pos+4], struct.unpack('<I', data[pos+4:pos+8])[0]
    body = data[pos+8:pos+8+size]
    if kind == b'fmt ':
        channels, rate = struct.unpack('<HI', body[2:8])
    elif kind == b'data':
        samples = np.frombuffer(body, dtype='<f4').reshape(-1, channels)
    pos += 8 + size + (size & 1)
x = samples[int(a * rate):int(b * rate), 0].astype(np.float64)
# A cycle the capture missed on a loaded machine is a run of exact zeros: it is left out.
zero = np.concatenate(([0], (x == 0).astype(np.int8), [0]))
edges = np.flatnonzero(np.diff(zero))
keep = np.ones(len(x), bool)
for start, end in zip(edges[0::2], edges[1::2]):
    if end - start >= 32:
        keep[start:end] = False
x = x[keep]
if len(x) == 0 or not np.any(x):
    print('silent 0 -inf'); sys.exit()
spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x))))
peak = np.argmax(spectrum) * rate / len(x)
print('sound %.1f %.2f' % (peak, 20 * np.log10(np.sqrt(np.mean(x * x)))))
)");
    const auto analysed = TesselTest::runProgram(QStringLiteral(TESSEL_SYSTEM_PYTHON),
        {QStringLiteral("-c"), script, path, QString::number(from), QString::number(to)});
    return QString::fromUtf8(analysed.standardOutput.trimmed());
}

} // namespace

TEST(FFTPreviewOnJack, TheStateSoundsItsSessionAndASoloChangeSilencesIt)
{
    const QString streamName = QStringLiteral("tessel-fft-preview-%1").arg(QCoreApplication::applicationPid());
    TesselAudioHost host(std::make_unique<RtAudioBackend>(streamName));
    TesselError error;
    ASSERT_TRUE(TesselTest::startOnJack(host, &error)) << error.message().toStdString();
    const double rate = host.sampleRate();
    PlaybackTesting::JackCapture capture(QStringLiteral("tessel-fft-capture-%1").arg(QCoreApplication::applicationPid()),
        2, static_cast<int>(rate * 30));
    ASSERT_TRUE(capture.isOpen());
    ASSERT_TRUE(capture.connect(streamName + QStringLiteral(":outport 0"), 0));
    ASSERT_TRUE(capture.connect(streamName + QStringLiteral(":outport 1"), 1));

    FFTPreviewEngine::setHostProvider([&host] { return &host; });
    FFTEditorState state(SpectralTest::sineSession(rate, 3));
    ASSERT_TRUE(state.engine());
    // Frames 20 … 200 looped (about 0.1 … 1.1 s), soloed with every bin.
    state.setSelection(FFTEditorSelection::rectangle({20, 200}, {0, state.binCount() - 1}));
    capture.startRecording();
    state.togglePlay();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return state.isPlaying(); }, 3000))
        << state.notice().value_or(QString()).toStdString();
    // Times are the recording's, in the server's frames: on a loaded machine they run behind the wall
    // clock. The preview sounds once it plays; the loop comes round within 1.5 s of that.
    const auto recorded = [&] { return double(capture.frames()) / rate; };
    const auto recordedUntil = [&](double seconds) {
        return TesselTest::waitUntil([&] { return recorded() >= seconds; }, 60000);
    };
    const double playing = recorded();
    ASSERT_TRUE(recordedUntil(playing + 1.5));
    ASSERT_TRUE(TesselTest::waitUntil([&] { return state.engine()->currentTime(true).has_value(); }, 10000));
    const double heard = *state.engine()->currentTime(true);
    EXPECT_GE(heard, 20 * 256 / rate - 0.01);
    EXPECT_LE(heard, 201 * 256 / rate + 0.06);
    // Selecting a band far above the sine keeps the preview running but silences it, from its flush.
    state.setSelection(FFTEditorSelection::rectangle({20, 200}, {400, 500}));
    ASSERT_TRUE(TesselTest::waitUntil([&] { return state.engine()->flushCount() > 0; }, 30000));
    const double flushed = recorded();
    ASSERT_TRUE(recordedUntil(flushed + 1.0));
    EXPECT_TRUE(state.isPlaying());
    EXPECT_EQ(state.engine()->flushCount(), 1);
    state.togglePlay();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !state.isPlaying(); }, 3000));
    capture.stopRecording();
    FFTPreviewEngine::setHostProvider({});

    TesselTest::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("preview.wav"));
    ASSERT_TRUE(capture.writeWav(path));
    // The 0.5 sine: 1 kHz at −9 dBFS RMS while the loop plays; nothing once the band moved away.
    const QStringList loud = analyse(path, playing + 0.5, playing + 1.4).split(u' ');
    ASSERT_EQ(loud.size(), 3) << loud.join(u' ').toStdString();
    EXPECT_EQ(loud[0], QStringLiteral("sound"));
    EXPECT_NEAR(loud[1].toDouble(), 1000, 3);
    EXPECT_NEAR(loud[2].toDouble(), 20 * std::log10(0.5 / std::sqrt(2.0)), 0.5);
    const QStringList quiet = analyse(path, flushed + 0.5, flushed + 0.9).split(u' ');
    ASSERT_EQ(quiet.size(), 3);
    EXPECT_TRUE(quiet[0] == QStringLiteral("silent") || quiet[2].toDouble() < -90) << quiet.join(u' ').toStdString();
    host.stop();
}
