/*
 * Checks the preview's audio file export and the renderer that supplies its samples. The expected
 * samples come from running the inverse transform directly over a session's magnitudes and phases,
 * or from a source generated with sox that is analysed, exported and read back. Written files are
 * judged by outside programs, and a test that cannot do without them skips itself when they are
 * missing. Two rules recur: a failed export must leave an existing file untouched, and the length
 * is the frame count times the hop unless a plausible source duration is stored.
 */
#include "Support/SpectralFixtures.h"

#include "TesselApp/Spectral/FFTPreviewExport.h"
#include "TesselApp/Spectral/FFTPreviewRenderer.h"

#include "TesselAudioIO/TesselISTFT.h"
#include "TesselAudioIO/TesselSTFT.h"

#include "AudioPeerReads.h"
#include "TesselTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace SpectralTest;
using namespace TesselTest;

TEST(FFTPreviewExport, ChunksAndRendererSlices)
{
    // The values fit 64 hops with a minimum of 4096 samples: 64 * 512 = 32768, while 64 * 32 =
    // 2048 is raised to 4096. A hop of 0 gets the minimum too, so a chunk is never empty.
    EXPECT_EQ(FFTPreviewExport::chunkSize(512), 32768);
    EXPECT_EQ(FFTPreviewExport::chunkSize(32), 4096);
    EXPECT_EQ(FFTPreviewExport::chunkSize(64), 4096);
    EXPECT_EQ(FFTPreviewExport::chunkSize(0), 4096);

    // Any slice of the renderer equals the same samples of the whole inverse transform.
    auto session = sineSession(48000, 0.3);
    ASSERT_TRUE(session);
    const auto &shape = session->shape();
    const TCByteBlock whole = TesselISTFT::samplesFromMagnitudes(session->magnitudeDataCopy().toByteArray(),
        session->slice(0, shape.frameCount)->phases.toByteArray(), std::uint64_t(shape.frameCount),
        std::uint32_t(shape.binCount), 1024, 256, TesselWindowHann);
    const auto all = floatsOf(whole);
    const FFTPreviewRenderer renderer{session, std::nullopt};
    // The slices cover a start at 0, bounds that are no multiple of the 256-sample hop, and a
    // start before the signal. The renderer has to give the same samples wherever a slice is cut,
    // because the export and the preview work in pieces.
    for (const auto &[from, to] : {std::pair{0, 4096}, {3000, 7000}, {-100, 50}, {10000, 14000}}) {
        const auto part = renderer.render(from, to, 0);
        ASSERT_EQ(part.size(), std::size_t(to - from));
        for (int i = 0; i < to - from; ++i) {
            const int index = from + i;
            // Outside the signal the renderer fills with zeros and keeps the requested length:
            // from -100 to 50 gives 150 samples, the first 100 of them 0.
            const float expected = index >= 0 && std::size_t(index) < all.size() ? all[std::size_t(index)] : 0.0f;
            ASSERT_NEAR(part[std::size_t(i)], expected, 1e-5) << from << " + " << i;
        }
    }
    // A solo selection of nothing audible silences everything.
    const FFTPreviewRenderer muted{session, FFTEditorSelection::rectangle({0, 1}, {0, 0})};
    for (float v : muted.render(8000, 9000, 0))
        ASSERT_EQ(v, 0.0f);
}

TEST(FFTPreviewExport, WritesTwentyFourBitFilesThePeersRead)
{
    if (!hasProgram(QStringLiteral("soxi")) || !hasProgram(QStringLiteral("ffprobe")))
        GTEST_SKIP() << "soxi and ffprobe are needed";
    QTemporaryDir dir;
    auto session = sineSession(44100);
    ASSERT_TRUE(session);
    const QString wav = dir.filePath(QStringLiteral("preview.wav"));
    std::vector<double> fractions;
    // The result is an optional error, so false means the file was written. The callback collects
    // the progress fractions.
    ASSERT_FALSE(FFTPreviewExport::write(session, wav, [&](double f) { fractions.push_back(f); }));
    const std::int64_t total = session->shape().frameCount * 256;
    // One report for each chunk of 64 * 256 = 16384 samples, rounded up for a last partial chunk;
    // that one must report exactly 1.
    EXPECT_EQ(fractions.size(), std::size_t((total + 16383) / 16384));
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_EQ(runProgram(QStringLiteral("soxi"), {QStringLiteral("-b"), wav}).standardOutput.trimmed(), "24");
    EXPECT_EQ(runProgram(QStringLiteral("soxi"), {QStringLiteral("-r"), wav}).standardOutput.trimmed(), "44100");
    EXPECT_EQ(runProgram(QStringLiteral("soxi"), {QStringLiteral("-c"), wav}).standardOutput.trimmed(), "1");
    EXPECT_EQ(runProgram(QStringLiteral("soxi"), {QStringLiteral("-s"), wav}).standardOutput.trimmed(),
        QByteArray::number(total));

    // numpy decodes the 24-bit samples and finds the inverse transform of the planes, and 1 kHz.
    const auto &shape = session->shape();
    const auto whole = floatsOf(TesselISTFT::samplesFromMagnitudes(session->magnitudeDataCopy().toByteArray(),
        session->slice(0, shape.frameCount)->phases.toByteArray(), std::uint64_t(shape.frameCount),
        std::uint32_t(shape.binCount), 1024, 256, TesselWindowHann));
    // The last frame reaches 768 samples past the exported length, since (n - 1) * 256 + 1024 = n
    // * 256 + 768. The expected signal is cut to what the file holds.
    const std::vector<float> played(
        whole.begin(), whole.begin() + std::min<std::size_t>(whole.size(), std::size_t(total)));

    // Every name the panel offers gives 24-bit samples that sox, FFmpeg and libsndfile all decode alike.
    for (const auto &[name, codec] :
        {std::pair{"preview.wav", "pcm_s24le"}, {"preview.aiff", "pcm_s24be"}, {"preview.AIF", "pcm_s24be"}}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        // The WAV file already exists from the progress check above and is not written twice.
        if (path != wav) {
            ASSERT_FALSE(FFTPreviewExport::write(session, path));
        }
        const auto probe = runProgram(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                QStringLiteral("stream=codec_name"), QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), path});
        EXPECT_EQ(probe.standardOutput.trimmed(), codec);
        EXPECT_EQ(runProgram(QStringLiteral("soxi"), {QStringLiteral("-b"), path}).standardOutput.trimmed(), "24");
        expectPeersRead(path, 1, played, 1e-4f);
    }
    writeFloatFile(dir.filePath(QStringLiteral("expected.f32")), played);
    // The script joins three little-endian bytes into one integer and subtracts 2^24 from values
    // of 2^23 and above to restore the sign: 0xFFFFFF becomes -1. It prints three results: equal
    // length, samples within 1e-4, and a spectral peak within 1 Hz of 1000. The window keeps the
    // sine's energy close to its peak.
    const auto result = runPython(
        QStringLiteral("import sys, wave, numpy as np\n"
                       "w = wave.open(sys.argv[1]); raw = np.frombuffer(w.readframes(w.getnframes()), dtype=np.uint8)\n"
                       "b = raw.reshape(-1, 3).astype(np.int32); v = b[:,0] | (b[:,1] << 8) | (b[:,2] << 16)\n"
                       "v = np.where(v >= 1 << 23, v - (1 << 24), v) / float(1 << 23)\n"
                       "e = np.fromfile(sys.argv[2], dtype='<f4')\n"
                       "f = np.abs(np.fft.rfft(v * np.hanning(len(v)))); hz = np.argmax(f) * 44100 / len(v)\n"
                       "print(len(v) == len(e), float(np.max(np.abs(v - e))) < 1e-4, abs(hz - 1000) <= 1)\n"),
        {wav, dir.filePath(QStringLiteral("expected.f32"))});
    EXPECT_EQ(result.standardOutput.trimmed(), "True True True") << result.standardError.toStdString();
}

TEST(FFTPreviewExport, AFailedExportKeepsTheEarlierFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.wav"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier take");
    }
    // A rate libsndfile refuses: the write fails after the temporary file was made.
    auto fft = makeFFT(4, 64, std::vector<float>(4 * 33, 0.1f), 0.0);
    fft->setPhaseData(TCByteBlock::fromByteArray(floatBytes(std::vector<float>(4 * 33, 0.0f))));
    auto session = FFTEditSession::open(fft);
    ASSERT_TRUE(session);
    // Makes sure that the failure below comes from writing the file and not from the earlier check
    // for a playable session.
    ASSERT_TRUE(session->canPreview());
    const auto error = FFTPreviewExport::write(session, path);
    ASSERT_TRUE(error);
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("earlier take"));
    // Hidden files are listed as well, so a temporary file with a leading dot would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no partial file is left";

    // Not playable: nothing is touched.
    auto silent = openSession(4, 64);
    EXPECT_EQ(FFTPreviewExport::write(silent, path), FFTPreviewExport::notPlayableText);

    // One frame with hop 256 gives 256 samples.
    auto one = makeFFT(1, 1024, std::vector<float>(513, 0.0f));
    one->setPhaseData(TCByteBlock::fromByteArray(floatBytes(std::vector<float>(513, 0.0f))));
    // The hop is stored explicitly because the length is computed from it: one frame times 256.
    // The planes are silent, as just the length is of interest.
    one->dictionary().insert(TCKey("hopSize"), TCValue(qint64(256)));
    const QString short_ = dir.filePath(QStringLiteral("one.wav"));
    ASSERT_FALSE(FFTPreviewExport::write(FFTEditSession::open(one), short_));
    if (hasProgram(QStringLiteral("soxi"))) {
        EXPECT_EQ(runProgram(QStringLiteral("soxi"), {QStringLiteral("-s"), short_}).standardOutput.trimmed(), "256");
    }
}

TEST(FFTPreviewExport, LastsAsLongAsTheAnalysedSource)
{
    if (!hasProgram(QStringLiteral("sox")) || !hasProgram(QStringLiteral("soxi")))
        GTEST_SKIP() << "sox and soxi are needed";
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.wav"));
    const QString raw = dir.filePath(QStringLiteral("source.f32"));
    // A length that no whole number of hops meets: the frames stop well short of the end.
    ASSERT_TRUE(runProgram(QStringLiteral("sox"),
        {"-r", "44100", "-n", "-r", "44100", "-c", "1", "-b", "24", source, "synth", "22593s", "sine", "440", "vol",
            "0.5"})
                    .succeeded());
    // The comparison signal is read back from the 24-bit file, so it already contains that file's
    // rounding and dither.
    ASSERT_TRUE(runProgram(QStringLiteral("sox"), {source, "-t", "f32", raw}).succeeded());
    const std::vector<float> signal = readFloatFile(raw);
    ASSERT_EQ(signal.size(), 22593u);
    const auto stft = TesselSTFT::analyzeMonoFloat32(floatBytes(signal), 44100, 1024, 256, TesselWindowHann);
    ASSERT_TRUE(stft);
    // Whole frames number (22593 - 1024) / 256 + 1 = 85, rounded down, and 85 * 256 = 21760 is 833
    // samples short. This gap is what makes the length check below meaningful.
    ASSERT_LT(std::int64_t(stft->frameCount()) * 256, 22593 - 700);
    auto fft = makeFFT(std::int64_t(stft->frameCount()), 1024, floatsOf(stft->magnitudes()), 44100);
    fft->setPhaseData(stft->phases());
    fft->dictionary().insert(TCKey("hopSize"), TCValue(qint64(256)));
    fft->dictionary().insert(TCKey("windowType"), TCValue(QStringLiteral("Hann")));
    // The stored duration is what lets the export reach the source's full 22593 samples and not
    // stop at the frame count times the hop.
    fft->dictionary().insert(TCKey("duration"), TCValue(22593.0 / 44100));
    const QString exported = dir.filePath(QStringLiteral("preview.wav"));
    ASSERT_FALSE(FFTPreviewExport::write(FFTEditSession::open(fft), exported));
    EXPECT_EQ(runProgram(QStringLiteral("soxi"), {QStringLiteral("-s"), exported}).standardOutput.trimmed(),
        runProgram(QStringLiteral("soxi"), {QStringLiteral("-s"), source}).standardOutput.trimmed());

    // What the frames cover comes back as the source, up to the last frame's end.
    const QString back = dir.filePath(QStringLiteral("preview.f32"));
    ASSERT_TRUE(runProgram(QStringLiteral("sox"), {exported, "-t", "f32", back}).succeeded());
    const std::vector<float> played = readFloatFile(back);
    ASSERT_EQ(played.size(), signal.size());
    // The end of the last frame: 84 * 256 + 1024 = 22528 for 85 frames. The remaining 65 samples
    // were never analysed, so they are not compared.
    const std::size_t covered = std::size_t(stft->frameCount() - 1) * 256 + 1024;
    // 64 samples are left out at either edge, where a single frame covers the signal and its Hann
    // window is close to 0, so the source cannot be recovered as accurately.
    for (std::size_t i = 64; i + 64 < covered; ++i)
        ASSERT_NEAR(played[i], signal[i], 1e-4) << i;

    // A duration beyond what these frames could come from (a stretched object) is not the source's.
    fft->dictionary().insert(TCKey("duration"), TCValue(10.0));
    // Ten seconds would be 441000 samples, far more than the frames cover, so the length falls
    // back to frames times hop. The session is opened again to take in the changed dictionary.
    EXPECT_EQ(FFTPreviewRenderer({FFTEditSession::open(fft), std::nullopt}).totalSamples(),
        std::int64_t(stft->frameCount()) * 256);
}
