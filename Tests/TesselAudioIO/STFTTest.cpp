/*
 * Checks the forward transform, the mixing of several analyses and the inverse transform, partly
 * against values worked out by hand and partly against numpy. In the numpy tests a Python script
 * writes the input file, the C++ side reads it and writes its planes or samples beside it, and a
 * second script recomputes the reference from the same input. File names and hop rules are
 * therefore repeated in both languages and must change together. Refusals show as null results,
 * which the tests keep apart from results that are valid but empty or silent.
 */
#include "AudioTestSupport.h"

#include <TesselAudioIO/TesselAudioDecode.h>
#include <TesselAudioIO/TesselISTFT.h>
#include <TesselAudioIO/TesselSTFT.h>

#include <QtCore/QDir>

#include <cmath>

using namespace AudioTest;
using TesselTest::TemporaryFolder;

namespace {

// π rounded to float. Phases are compared with it exactly, so it must be the very float that the
// analysis returns for a negative real bin.
constexpr float singlePi = 3.14159274f;

// A hop of 0 is passed on as it is, which makes the analysis choose its default hop.
std::shared_ptr<const TesselSTFTResult> analyze(const std::vector<float> &samples, std::uint32_t n, std::uint32_t hop,
    TesselWindowKind window = TesselWindowHann, double rate = 44100)
{
    return TesselSTFT::analyzeMonoFloat32(bytesOf(samples), rate, n, hop, window);
}

/// The windowed-frame checks shared by the analysis and the mix against numpy: magnitudes within
/// 1e-5 of the frame's largest, phases within 1e-3 rad (wrapped) where the magnitude exceeds 1e-3
/// of it. The reference frames are float32 samples times the window formula evaluated in float64.
const char *framesChecker = R"(
import numpy as np
def window(kind, n, width=0.4):
    i = np.arange(n, dtype=np.float64)
    x = 2 * np.pi * i / n
    if kind == 0: return np.ones(n)
    if kind == 1: return 0.8165 * (1 - np.cos(x))
    if kind == 2: return 0.54 - 0.46 * np.cos(x)
    if kind == 3: return 0.42 - 0.5 * np.cos(x) + 0.08 * np.cos(2 * x)
    c = (n - 1) / 2 if n >= 2 else 1.0
    q = min(max(width if width > 0 else 0.4, 0.05), 0.5)
    return np.exp(-0.5 * ((i - c) / (c * q)) ** 2)
def check(signal, kind, n, hop, mags, phases, label):
    w = window(kind, n).astype(np.float32).astype(np.float64)
    bins = n // 2 + 1
    frames = 1 if len(signal) < n else (len(signal) - n) // hop + 1
    assert mags.size == frames * bins, (label, mags.size, frames * bins)
    mags = mags.reshape(frames, bins); phases = phases.reshape(frames, bins)
    for f in range(frames):
        frame = np.zeros(n); part = signal[f * hop: f * hop + n]; frame[:len(part)] = part
        X = np.fft.rfft(frame * w)
        ref = (2.0 / n) * np.abs(X)
        top = max(ref.max(), 1e-30)
        err = np.abs(mags[f] - ref).max()
        assert err <= 1e-5 * top, (label, f, 'magnitude', err, top)
        keep = ref > 1e-3 * top
        d = np.angle(np.exp(1j * (phases[f][keep] - np.angle(X)[keep])))
        assert d.size == 0 or np.abs(d).max() <= 1e-3, (label, f, 'phase', np.abs(d).max())
)";

} // namespace

TEST(STFT, RefusesBadGeometry)
{
    // The signal itself is valid and longer than most of the sizes tried, so a refusal can only
    // come from the geometry, the rate or the window.
    const std::vector<float> samples(4096, 0.25f);
    // The window is a plain int so that a row can hold values outside the enumeration, such as 5
    // and -1; the cast is made at the call.
    struct Case
    {
        std::uint32_t n;
        double rate;
        int window;
    };
    // Each row breaks one rule: first the size (not a power of two, too large or too small), then
    // the rate (zero, negative, not a number), then the window kind.
    const Case cases[] = {{1000, 44100, 1}, {65536, 44100, 1}, {1, 44100, 1}, {0, 44100, 1}, {3, 44100, 1},
        {1024, 0, 1}, {1024, -1, 1}, {1024, NAN, 1}, {1024, 44100, 5}, {1024, 44100, -1}};
    for (const Case &c : cases) {
        EXPECT_FALSE(
            TesselSTFT::analyzeMonoFloat32(bytesOf(samples), c.rate, c.n, 0, static_cast<TesselWindowKind>(c.window)))
            << c.n << " " << c.rate << " " << c.window;
    }
    // The largest and smallest sizes accepted. With 32768 the 4096 samples fill only part of one
    // frame, which is no reason to refuse.
    EXPECT_TRUE(analyze(samples, 32768, 0));
    EXPECT_TRUE(analyze(samples, 2, 0));
}

TEST(STFT, FrameGeometry)
{
    // Fewer than 4 bytes: empty planes, but the bin count and the default hop.
    auto tiny = TesselSTFT::analyzeMonoFloat32(QByteArray(3, '\0'), 44100, 2048, 0, TesselWindowHann);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->frameCount(), 0u);
    EXPECT_EQ(tiny->binCount(), 1025u);
    EXPECT_EQ(tiny->hopSize(), 512u);
    EXPECT_TRUE(tiny->magnitudes().isEmpty());
    // Empty but not null: input too short for one sample is a valid analysis with no frames, not a
    // failure.
    EXPECT_FALSE(tiny->magnitudes().isNull());
    EXPECT_TRUE(tiny->phases().isEmpty());

    struct Case
    {
        std::size_t samples;
        std::uint32_t n, hop;
        std::uint64_t frames;
        std::uint32_t effectiveHop;
    };
    // Frames are (samples - n) / hop + 1 in whole numbers, or 1 when the signal is shorter than n:
    // (5000 - 1024) / 256 + 1 = 15 + 1 = 16. A hop of 0 becomes n / 4 but at least 1, so n = 2
    // gives hop 1 and 62 + 1 = 63 frames.
    const Case cases[] = {
        {100, 1024, 0, 1, 256},
        {5000, 1024, 256, 16, 256},
        {1024, 1024, 0, 1, 256},
        {1280, 1024, 256, 2, 256},
        {64, 2, 0, 63, 1},
        {64, 4, 0, 61, 1},
        {64, 8, 1, 57, 1},
        {4096, 2048, 0, 5, 512},
    };
    for (const Case &c : cases) {
        auto result = analyze(std::vector<float>(c.samples, 0.5f), c.n, c.hop);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->frameCount(), c.frames) << c.samples << "/" << c.n;
        EXPECT_EQ(result->hopSize(), c.effectiveHop) << c.samples << "/" << c.n;
        EXPECT_EQ(result->binCount(), c.n / 2 + 1);
        EXPECT_EQ(result->fftSize(), c.n);
        // Four bytes for each bin of each frame: 16 frames of 513 bins take 32832 bytes.
        EXPECT_EQ(result->magnitudes().size(), c.frames * (c.n / 2 + 1) * 4);
        EXPECT_EQ(result->phases().size(), result->magnitudes().size());
    }

    // A signal shorter than N is one zero-padded frame: a lone impulse at n = 10 of 100 samples
    // gives a flat magnitude of (2/N)·w[10].
    std::vector<float> impulse(100, 0.0f);
    impulse[10] = 1.0f;
    auto padded = analyze(impulse, 1024, 0, TesselWindowRectangular);
    ASSERT_TRUE(padded);
    for (std::uint32_t k : {0u, 1u, 300u, 512u})
        EXPECT_NEAR(padded->magnitudeAtFrame(0, k), 2.0f / 1024, 1e-9) << k;
    // Frame 1 and bin 513 are each one past the end. Reading there gives 0 and does not reach into
    // neighbouring data.
    EXPECT_EQ(padded->magnitudeAtFrame(1, 0), 0.0f);
    EXPECT_EQ(padded->magnitudeAtFrame(0, 513), 0.0f);
}

TEST(STFT, ConstantSignals)
{
    // With the rectangular window bin 0 sums 1024 equal samples, and 2/1024 of that is 2. The sign
    // shows only in the phase, which must be +π for -1, not -π.
    for (float value : {1.0f, -1.0f}) {
        auto result = analyze(std::vector<float>(4096, value), 1024, 512, TesselWindowRectangular);
        ASSERT_TRUE(result);
        for (std::uint64_t f = 0; f < result->frameCount(); ++f) {
            EXPECT_FLOAT_EQ(result->magnitudeAtFrame(f, 0), 2.0f);
            EXPECT_EQ(result->phaseAtFrame(f, 0), value > 0 ? 0.0f : singlePi);
            for (std::uint32_t k = 1; k < result->binCount(); ++k)
                ASSERT_LT(result->magnitudeAtFrame(f, k), 1e-6f) << k;
        }
    }
    // The Nyquist bin takes the same 2/N and its phase is 0 or π by its sign.
    std::vector<float> alternating(64);
    // Even samples are -1, so each product with the Nyquist pattern +1, -1, ... is -1. The 16 of
    // them sum to -16, and scaling by 2/16 gives magnitude 2 with phase π in bin 8.
    for (std::size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2 ? 1.0f : -1.0f;
    auto nyquist = analyze(alternating, 16, 16, TesselWindowRectangular);
    ASSERT_TRUE(nyquist);
    EXPECT_FLOAT_EQ(nyquist->magnitudeAtFrame(0, 8), 2.0f);
    EXPECT_EQ(nyquist->phaseAtFrame(0, 8), singlePi);
}

TEST(STFT, ProgressForAThousandFrames)
{
    // (S - N) / hop + 1 = 1000 with N = 4 and hop 1.
    std::vector<double> calls;
    auto result = TesselSTFT::analyzeMonoFloat32(bytesOf(std::vector<float>(1003, 0.1f)), 44100, 4, 1, TesselWindowHann,
        [&](double value) { calls.push_back(value); });
    ASSERT_TRUE(result);
    ASSERT_EQ(result->frameCount(), 1000u);
    std::vector<double> expected;
    // A report comes at every fifth frame, counted from frame 0: 0.001, 0.006 and so on up to
    // 0.996. The closing 1.0 is a call of its own, which makes 201 in all.
    for (int f = 0; f < 1000; f += 5)
        expected.push_back((f + 1) / 1000.0);
    expected.push_back(1.0);
    // The doubles are compared exactly, so the order and number of calls matter as well as the way
    // each fraction is computed.
    EXPECT_EQ(calls, expected);
}

TEST(STFT, WindowsAndTheirNames)
{
    std::vector<float> w(8);
    ASSERT_TRUE(TesselWindow::fill(w.data(), 8, TesselWindowHann, 0.4));
    // The cosine runs over n, not n - 1, so the peak falls on index n / 2 = 4, where 0.8165 · (1 +
    // 1) = 1.633.
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_FLOAT_EQ(w[4], 1.633f);
    ASSERT_TRUE(TesselWindow::fill(w.data(), 8, TesselWindowHamming, 0.4));
    EXPECT_FLOAT_EQ(w[0], 0.08f);
    EXPECT_FLOAT_EQ(w[4], 1.0f);
    ASSERT_TRUE(TesselWindow::fill(w.data(), 8, TesselWindowBlackman, 0.4));
    // 0.42 - 0.5 + 0.08 need not cancel exactly in floating point, hence a tolerance here where
    // Hann's first value is compared exactly.
    EXPECT_NEAR(w[0], 0.0f, 1e-7);
    EXPECT_FLOAT_EQ(w[4], 1.0f);
    // Gauss: centre 3.5, width clamped to 0.5 (sigma 1.75); 0 or below takes 0.4 (sigma 1.4).
    ASSERT_TRUE(TesselWindow::fill(w.data(), 8, TesselWindowGauss, 9.0));
    // (0 - 3.5) / 1.75 = -2, whose square is the 4.0 in the exponent. With sigma 1.4 the quotient
    // is -2.5 and the square 6.25.
    EXPECT_FLOAT_EQ(w[0], static_cast<float>(std::exp(-0.5 * 4.0)));
    ASSERT_TRUE(TesselWindow::fill(w.data(), 8, TesselWindowGauss, 0.0));
    EXPECT_FLOAT_EQ(w[0], static_cast<float>(std::exp(-0.5 * 6.25)));
    EXPECT_FALSE(TesselWindow::fill(w.data(), 8, 5, 0.4));

    // The position of each name is the numeric value of its window kind, so the order here must
    // follow the enumeration.
    const char *names[] = {"Rectangular", "Hann", "Hamming", "Blackman", "Gauss"};
    for (int kind = 0; kind < 5; ++kind) {
        TesselWindowKind parsed = TesselWindowGauss;
        EXPECT_TRUE(TesselSTFT::windowKindFromName(QString::fromLatin1(names[kind]), &parsed));
        EXPECT_EQ(parsed, kind);
        EXPECT_EQ(TesselSTFT::nameForWindowKind(kind), QString::fromLatin1(names[kind]));
    }
    // Names match by exact case, and a failed lookup must leave the caller's value as it was.
    TesselWindowKind untouched = TesselWindowBlackman;
    EXPECT_FALSE(TesselSTFT::windowKindFromName(u"hann", &untouched));
    EXPECT_FALSE(TesselSTFT::windowKindFromName(QStringView(), &untouched));
    EXPECT_EQ(untouched, TesselWindowBlackman);
    // A valid name still fails when there is nowhere to store the kind.
    EXPECT_FALSE(TesselSTFT::windowKindFromName(u"Hann", nullptr));
    // Turning a kind into a name never fails: values out of range read as Hann, although
    // TesselWindow::fill refuses such a kind.
    EXPECT_EQ(TesselSTFT::nameForWindowKind(7), QStringLiteral("Hann"));
    EXPECT_EQ(TesselSTFT::nameForWindowKind(-1), QStringLiteral("Hann"));
}

TEST(STFT, MatchesNumpyForEveryWindow)
{
    TemporaryFolder folder;
    // The signal is made once and stored as float32, so the analysis and the checker start from
    // identical samples and rounding of the input cannot show up as an error.
    const QString signalPath = folder.filePath(QStringLiteral("signal.f32"));
    expectPython(QStringLiteral(R"(
import sys, numpy as np
rng = np.random.default_rng(3)
t = np.arange(9000)
x = 0.5 * np.sin(2 * np.pi * 0.013 * t) + 0.3 * np.sin(2 * np.pi * 0.21 * t + 1) + 0.1 * rng.standard_normal(t.size)
x.astype('<f4').tofile(sys.argv[1])
)"),
        {signalPath});
    const std::vector<float> signal = readFloats(signalPath);
    ASSERT_EQ(signal.size(), 9000u);

    for (int kind = 0; kind < 5; ++kind) {
        for (std::uint32_t n : {2u, 4u, 1024u, 2048u}) {
            // Short signals for the tiny sizes keep the frame loops of the checker quick.
            const std::vector<float> part(signal.begin(), signal.begin() + (n < 16 ? 200 : 9000));
            auto result = analyze(part, n, 0, static_cast<TesselWindowKind>(kind));
            ASSERT_TRUE(result);
            // The second script builds the same "w<kind>-n<size>" names to find these files.
            const QString stem = folder.filePath(QStringLiteral("w%1-n%2").arg(kind).arg(n));
            folder.write(QFileInfo(stem).fileName() + QStringLiteral(".mag"), result->magnitudes().toByteArray());
            folder.write(QFileInfo(stem).fileName() + QStringLiteral(".phase"), result->phases().toByteArray());
        }
    }
    // The shared checker goes in front because the loop calls its check(). The script works out
    // the default hop on its own: 1 for sizes 2 and 4, 256 for 1024, 512 for 2048.
    expectPython(QString::fromLatin1(framesChecker) + QStringLiteral(R"(
import sys, os
folder = sys.argv[1]
signal = np.fromfile(os.path.join(folder, 'signal.f32'), '<f4').astype(np.float64)
for kind in range(5):
    for n in (2, 4, 1024, 2048):
        part = signal[:200] if n < 16 else signal
        hop = max(n // 4, 1) if n // 4 >= 2 else 1
        stem = os.path.join(folder, 'w%d-n%d' % (kind, n))
        check(part, kind, n, hop, np.fromfile(stem + '.mag', '<f4'), np.fromfile(stem + '.phase', '<f4'),
              'window %d N %d' % (kind, n))
)"),
        {folder.path()});
}

// The transform is linear, so averaging the channels' complex spectra must equal the spectrum of
// the averaged signal. This holds only if the mix combines magnitude and phase together; a mean of
// magnitudes alone would fail the check.
TEST(STFT, MixOfPerChannelAnalysesMatchesNumpysMeanSignal)
{
    TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("stereo.wav"));
    expectPython(QStringLiteral(R"(
import sys, wave, numpy as np
rng = np.random.default_rng(11)
t = np.arange(12000)
left = 0.7 * np.sin(2 * np.pi * 0.01 * t) + 0.05 * rng.standard_normal(t.size)
right = 0.4 * np.sin(2 * np.pi * 0.037 * t + 2) + 0.05 * rng.standard_normal(t.size)
data = (np.stack([left, right], axis=1) * 32767).astype('<i2')
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100); w.writeframes(data.tobytes())
)"),
        {path});
    TesselSTFT::Results perChannel;
    // Channel numbers start at 1.
    for (std::uint32_t channel : {1u, 2u}) {
        auto audio = TesselAudioDecode::decodeMonoFloat32(path, std::vector<std::uint32_t>{channel});
        ASSERT_TRUE(audio);
        // The decoded audio goes out of scope at the end of each pass, while the analyses are
        // collected for the mix after the loop.
        perChannel.push_back(
            TesselSTFT::analyzeMonoFloat32(audio->samples().view(), audio->sampleRate(), 1024, 0, TesselWindowHann));
        ASSERT_TRUE(perChannel.back());
    }
    std::vector<double> calls;
    auto mixed = TesselSTFT::mixOfResults(perChannel, [&](double value) { calls.push_back(value); });
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->frameCount(), perChannel[0]->frameCount());
    EXPECT_EQ(mixed->sampleRate(), 44100.0);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), 1.0);
    folder.write(QStringLiteral("mix.mag"), mixed->magnitudes().toByteArray());
    folder.write(QStringLiteral("mix.phase"), mixed->phases().toByteArray());
    // The samples are divided by 32768 to match the scale of the decoded audio, although they were
    // written with 32767. Window kind 1 is Hann, and 256 is the default hop for 1024.
    expectPython(QString::fromLatin1(framesChecker) + QStringLiteral(R"(
import sys, os, wave
folder = sys.argv[1]
with wave.open(os.path.join(folder, 'stereo.wav')) as w:
    data = np.frombuffer(w.readframes(w.getnframes()), '<i2').reshape(-1, 2) / 32768.0
check(data.mean(axis=1), 1, 1024, 256, np.fromfile(os.path.join(folder, 'mix.mag'), '<f4'),
      np.fromfile(os.path.join(folder, 'mix.phase'), '<f4'), 'mix')
)"),
        {folder.path()});
}

TEST(STFT, MixRules)
{
    std::vector<float> signal(6000);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = std::sin(0.05f * static_cast<float>(i)) * 0.5f;
    auto a = analyze(signal, 512, 128);
    ASSERT_TRUE(a);

    // A single analysis comes back as the same shared object, not as a copy.
    EXPECT_EQ(TesselSTFT::mixOfResults({a}), a);
    EXPECT_FALSE(TesselSTFT::mixOfResults({}));
    EXPECT_FALSE(TesselSTFT::mixOfResults({a, nullptr}));

    auto twice = TesselSTFT::mixOfResults({a, a});
    ASSERT_TRUE(twice);
    ASSERT_NE(twice, a);
    for (std::uint64_t f = 0; f < a->frameCount(); ++f) {
        for (std::uint32_t k = 0; k < a->binCount(); ++k) {
            const float m = a->magnitudeAtFrame(f, k);
            // The tolerance is close to absolute for small magnitudes and grows in proportion for
            // large ones.
            ASSERT_NEAR(twice->magnitudeAtFrame(f, k), m, 1e-6f * (1 + m));
            // In a bin that is nearly empty the phase is decided by rounding, so it is compared
            // only where the magnitude is large enough to define it.
            if (m > 1e-3f) {
                // The remainder folds the difference into -π to π, so phases just either side of
                // ±π count as close.
                const float d = std::remainder(twice->phaseAtFrame(f, k) - a->phaseAtFrame(f, k), 2 * singlePi);
                ASSERT_LT(std::abs(d), 1e-4f) << f << " " << k;
            }
        }
    }

    // Any difference in geometry refuses; the rate is not compared.
    std::vector<float> longer = signal;
    // The added zeros change only the frame count: 51 frames against 43 at the same size and hop.
    longer.resize(7000, 0.0f);
    EXPECT_FALSE(TesselSTFT::mixOfResults({a, analyze(signal, 512, 64)}));
    EXPECT_FALSE(TesselSTFT::mixOfResults({a, analyze(longer, 512, 128)}));
    EXPECT_FALSE(TesselSTFT::mixOfResults({a, analyze(signal, 1024, 128)}));
    EXPECT_TRUE(TesselSTFT::mixOfResults({a, analyze(signal, 512, 128, TesselWindowHann, 48000)}));
    // A result without phases cannot be mixed, not even alone.
    auto noPhases = std::make_shared<const TesselSTFTResult>(
        a->magnitudes(), TCByteBlock::fromByteArray({}), a->frameCount(), a->binCount(), 512, 128, 44100);
    // The check for phases has to come before the shortcut that hands back a single input
    // unchanged.
    EXPECT_FALSE(TesselSTFT::mixOfResults({noPhases}));
    EXPECT_FALSE(TesselSTFT::mixOfResults({a, noPhases}));
}

TEST(ISTFT, RefusesBadInput)
{
    const std::uint32_t n = 16, bins = 9;
    const std::uint64_t frames = 3;
    // 3 frames of 9 bins at 4 bytes make 108 bytes, the least that either plane may hold for this
    // geometry.
    const QByteArray plane(static_cast<qsizetype>(frames * bins * 4), '\0');
    struct Case
    {
        qsizetype magnitudeBytes, phaseBytes;
        std::uint64_t frames;
        std::uint32_t bins, n, hop;
        int window;
        bool accepted;
    };
    const qsizetype full = plane.size();
    // The first row is the accepted baseline and the refused rows each break one rule. The rows
    // with n = 12 and n = 1 keep bins at n / 2 + 1, so that it is the size that is refused and not
    // a wrong bin count.
    const Case cases[] = {
        {full, full, frames, bins, n, 4, 1, true},
        {full + 40, full + 8, frames, bins, n, 4, 1, true}, // longer planes are fine
        {full, full, frames, bins - 1, n, 4, 1, false},
        {full, full, frames, bins + 1, n, 4, 1, false},
        {full, full - 4, frames, bins, n, 4, 1, false},
        {full - 4, full, frames, bins, n, 4, 1, false},
        {full, full, 0, bins, n, 4, 1, false},
        {full, full, frames, bins, n, 0, 1, false},
        {full, full, frames, 7, 12, 4, 1, false},
        {full, full, frames, 1, 1, 4, 1, false},
        {full, full, frames, bins, n, 4, 9, false},
    };
    for (const Case &c : cases) {
        const QByteArray magnitudes(c.magnitudeBytes, '\0');
        const QByteArray phases(c.phaseBytes, '\0');
        const TCByteBlock out = TesselISTFT::samplesFromMagnitudes(
            magnitudes, phases, c.frames, c.bins, c.n, c.hop, static_cast<TesselWindowKind>(c.window));
        // Zero-filled planes are valid input, so an accepted row gives silence that is not null.
        EXPECT_EQ(!out.isNull(), c.accepted) << c.magnitudeBytes << " " << c.phaseBytes << " " << c.bins;
    }
}

TEST(ISTFT, LengthTailAndSilence)
{
    const std::uint32_t n = 64, bins = 33, hop = 16;
    const std::uint64_t frames = 5;
    std::vector<float> magnitudes(frames * bins, 0.0f), phases(frames * bins, 0.0f);
    TCByteBlock silent = TesselISTFT::samplesFromMagnitudes(
        bytesOf(magnitudes), bytesOf(phases), frames, bins, n, hop, TesselWindowHann);
    ASSERT_FALSE(silent.isNull());
    const std::vector<float> zeros = floatsOf(silent.view());
    // The output has n + frames · hop samples, 64 + 5 · 16 = 144, which is one hop more than the
    // frames reach.
    ASSERT_EQ(zeros.size(), n + frames * hop);
    for (float v : zeros)
        ASSERT_EQ(v, 0.0f);

    // A DC magnitude m with phase π is a constant -m/2 in every frame: where frames cover the
    // output (and the summed squared window is above 1e-6) the samples are -m/2, the last hop 0.
    const float m = 0.8f;
    for (std::uint64_t f = 0; f < frames; ++f) {
        magnitudes[f * bins] = m;
        phases[f * bins] = singlePi;
    }
    // The rectangular window keeps the summed squared window away from zero. The first samples lie
    // under one frame and sample 64 lies under four, yet both must come out as -0.4, so the
    // overlap has to be divided out.
    const std::vector<float> out = floatsOf(TesselISTFT::samplesFromMagnitudes(
        bytesOf(magnitudes), bytesOf(phases), frames, bins, n, hop, TesselWindowRectangular)
                                                .view());
    ASSERT_EQ(out.size(), n + frames * hop);
    // The last frame starts at 4 · 16 = 64 and ends before 128, which leaves samples 128 to 143
    // untouched.
    const std::size_t covered = n + (frames - 1) * hop;
    for (std::size_t t = 0; t < covered; ++t)
        ASSERT_NEAR(out[t], -m / 2, 1e-6f) << t;
    for (std::size_t t = covered; t < out.size(); ++t)
        ASSERT_EQ(out[t], 0.0f) << t;
}

TEST(ISTFT, RoundTripAgainstNumpy)
{
    TemporaryFolder folder;
    const QString signalPath = folder.filePath(QStringLiteral("signal.f32"));
    expectPython(QStringLiteral(R"(
import sys, numpy as np
rng = np.random.default_rng(5)
t = np.arange(20000)
x = 0.6 * np.sin(2 * np.pi * 0.02 * t) + 0.2 * rng.standard_normal(t.size)
x.astype('<f4').tofile(sys.argv[1])
)"),
        {signalPath});
    const std::vector<float> signal = readFloats(signalPath);
    for (std::uint32_t n : {256u, 2048u}) {
        // A hop of n / 4 puts four frames over each sample away from the ends, which the checker
        // below relies on.
        auto analysis = analyze(signal, n, n / 4);
        ASSERT_TRUE(analysis);
        const TCByteBlock out = TesselISTFT::samplesFromMagnitudes(analysis->magnitudes().view(),
            analysis->phases().view(), analysis->frameCount(), analysis->binCount(), n, n / 4, TesselWindowHann);
        ASSERT_FALSE(out.isNull());
        // For n = 256 there are 309 frames and 256 + 309 · 64 = 20032 samples, more than the 20000
        // that went in.
        EXPECT_EQ(out.size() / 4, n + analysis->frameCount() * (n / 4));
        folder.write(QStringLiteral("out-%1.f32").arg(n), out.toByteArray());
    }
    // Only samples under four frames are compared with the input; for n = 256 they begin at 192,
    // where frames 0 to 3 overlap. The first output sample must be exactly 0 because the Hann
    // window is 0 there and no other frame covers it.
    expectPython(QStringLiteral(R"(
import sys, os, numpy as np
folder = sys.argv[1]
x = np.fromfile(os.path.join(folder, 'signal.f32'), '<f4').astype(np.float64)
for n in (256, 2048):
    hop = n // 4
    y = np.fromfile(os.path.join(folder, 'out-%d.f32' % n), '<f4').astype(np.float64)
    frames = (len(x) - n) // hop + 1
    assert len(y) == n + frames * hop, (n, len(y))
    assert y[0] == 0.0, y[0]
    assert np.all(y[-hop:] == 0.0)
    t = np.arange(len(y))
    first = np.maximum(0, -((n - 1 - t) // hop))
    last = np.minimum(frames - 1, t // hop)
    interior = (last - first + 1) == 4
    assert interior.sum() > len(x) // 2, interior.sum()
    err = np.abs(y[interior] - x[t[interior]]).max()
    assert err <= 1e-5, (n, err)
)"),
        {folder.path()});
}
