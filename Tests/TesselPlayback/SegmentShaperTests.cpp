/*
 * Checks how a segment's values turn source audio into played and extra planes: point gains,
 * volumes, fades, wide setups, windowed feeding and resampling. Small helpers build the value
 * dictionaries and the blocks. A constant block of ones makes each output sample equal to the gain
 * applied, and seeded noise makes a run repeatable. Most tests use the one-call `shape`; one also
 * drives `make`, `feed` and `finish`, in that order, and demands the same floats. The last test
 * leaves the spectrum to a Python script.
 */
#include "TesselPlayback/SegmentShaper.h"

#include "TesselTestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

TCDictionary values(std::initializer_list<std::pair<const char *, TCValue>> entries)
{
    TCDictionary d;
    for (const auto &[key, value] : entries)
        d.insert(TCKey(key), value);
    return d;
}

// Wraps the numbers as one array value, the form the envelope entries take.
TCValue numbers(std::initializer_list<double> list)
{
    TCArray array;
    for (const double x : list)
        array.append(TCValue(x));
    return TCValue(std::move(array));
}

AudioBlock constant(double rate, int channels, qint64 frames, float value = 1)
{
    AudioBlock block;
    block.sampleRate = rate;
    block.planes.assign(
        static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames), value));
    return block;
}

// One generator fills plane after plane, so the channels differ from each other, while the same
// seed gives the same block again.
AudioBlock noise(double rate, int channels, qint64 frames, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-1, 1);
    AudioBlock block;
    block.sampleRate = rate;
    block.planes.resize(static_cast<std::size_t>(channels));
    for (std::vector<float> &plane : block.planes)
        for (qint64 i = 0; i < frames; ++i)
            plane.push_back(distribution(generator));
    return block;
}

} // namespace

TEST(SegmentShaper, PointSourcesOnLinesAndRings)
{
    // Halfway between two channels, equal power gives each cos(45°), about 0.7071, whose squares
    // add up to 1. The linear law gives 0.5 each, adding up to 1 directly.
    const float half = static_cast<float>(std::cos(std::numbers::pi / 4));
    const auto gains = [](double pan, qint64 n, bool ring, PanLaw law) {
        return SegmentShaper::pointGains(pan, n, ring, static_cast<int>(n), law);
    };
    EXPECT_EQ(gains(1.5, 2, false, PanLaw::equalPower), (std::vector<float>{half, half}));
    EXPECT_EQ(gains(1.5, 2, false, PanLaw::linear), (std::vector<float>{0.5f, 0.5f}));
    // On a ring of four, 4.5 and 0.5 are the same place: halfway between the last channel and the
    // first.
    EXPECT_EQ(gains(4.5, 4, true, PanLaw::linear), (std::vector<float>{0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(gains(0.5, 4, true, PanLaw::linear), (std::vector<float>{0.5f, 0, 0, 0.5f}));
    // A line has no way round, so positions beyond it are held at its ends: 0 goes to the first
    // channel and 7 to the fourth. NaN falls to the first.
    EXPECT_EQ(gains(0, 4, false, PanLaw::linear), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(gains(7, 4, false, PanLaw::linear), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(gains(std::nan(""), 3, false, PanLaw::linear), (std::vector<float>{1, 0, 0}));
    // The fourth argument sets how many gains come back. A one-channel setup holds position 2 at
    // channel 1, and the second output gets 0.
    EXPECT_EQ(SegmentShaper::pointGains(2, 1, false, 2, PanLaw::linear), (std::vector<float>{1, 0}));

    // The full text selects the linear law; the near misses below, "linear" among them, fall back
    // to equal power.
    EXPECT_EQ(panLawFromRawValue(u"-6 dB (linear)"), PanLaw::linear);
    for (const char16_t *text : {u"linear", u"-6 dB", u"-3 dB (equal power)"})
        EXPECT_EQ(panLawFromRawValue(text), PanLaw::equalPower);
}

TEST(SegmentShaper, PanningFadesAndVolumes)
{
    struct Case
    {
        const char *name;
        TCDictionary values;
        int sourceChannels;
        int outputChannels;
        // A fade of 5.0 is longer than these 100 frames allow and is held to half of them. The
        // ramp then covers 50 frames, so frame 25 is at 25/50 = 0.5, and frames 0 and 99 are at 0.
        std::optional<double> fade;
        qint64 frame;
        // One sample per output channel, all read at `frame` and compared exactly.
        std::vector<float> expected;
    };
    const float half = static_cast<float>(std::cos(std::numbers::pi / 4));
    // The gain is 10^(volume/20) once the volume is held between -96 and 24. So -120 counts as -96
    // and gives 10^-4.8, 30 counts as 24 and gives 10^1.2, and -6 passes unchanged as 10^-0.3.
    const std::vector<Case> cases{
        {"mono centred", values({{"pan", TCValue(1.5)}}), 1, 2, std::nullopt, 50, {half, half}},
        {"mono centred, linear", values({{"pan", TCValue(1.5)}, {"panLaw", TCValue(QStringLiteral("-6 dB (linear)"))}}),
            1, 2, std::nullopt, 50, {0.5f, 0.5f}},
        {"no pan: mono to both", values({}), 1, 2, std::nullopt, 50, {1, 1}},
        {"volume -120 is not silence", values({{"volume", TCValue(-120.0)}}), 1, 1, std::nullopt, 50,
            {static_cast<float>(std::pow(10.0, -4.8))}},
        {"volume 30 is cut at 24", values({{"volume", TCValue(30.0)}}), 1, 1, std::nullopt, 50,
            {static_cast<float>(std::pow(10.0, 1.2))}},
        {"a one-entry envelope is ignored", values({{"volume", TCValue(-6.0)}, {"volumeEnvelope", numbers({0})}}), 1, 1,
            std::nullopt, 50, {static_cast<float>(std::pow(10.0, -0.3))}},
        {"two entries replace the volume", values({{"volume", TCValue(-6.0)}, {"volumeEnvelope", numbers({0, 0})}}), 1,
            1, std::nullopt, 50, {1}},
        {"fade-in, half the segment", values({}), 1, 1, 5.0, 25, {0.5f}},
        {"first sample faded out", values({}), 1, 1, 5.0, 0, {0}},
        {"last sample faded out", values({}), 1, 1, 5.0, 99, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SegmentShaper::Output> out = SegmentShaper::shape(
            constant(48000, c.sourceChannels, 100), c.values, 1, 0, c.fade, 48000, c.outputChannels);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->play.frameCount(), 100);
        std::vector<float> got;
        for (const std::vector<float> &plane : out->play.planes)
            got.push_back(plane[static_cast<std::size_t>(c.frame)]);
        EXPECT_EQ(got, c.expected);
    }
    // A stereo source on two channels sits at 1 and 2: each channel stays where it is.
    const std::optional<SegmentShaper::Output> stereo
        = SegmentShaper::shape(noise(48000, 2, 64, 1), values({{"pan", TCValue(1.5)}}), 1, 0, std::nullopt, 48000, 2);
    ASSERT_TRUE(stereo);
    // An empty pan envelope cannot be shaped.
    EXPECT_FALSE(SegmentShaper::shape(
        constant(48000, 1, 10), values({{"panEnvelope", TCValue(TCArray())}}), 1, 0, std::nullopt, 48000, 2));
}

TEST(SegmentShaper, SetupWiderThanTheOutputIsMeteredNotPlayed)
{
    // Of the six setup channels the first two are played and the other four go to `extra`.
    // Position 5 is therefore plane 5 - 1 - 2 = 2 of `extra`, and the played planes stay silent.
    const std::optional<SegmentShaper::Output> out = SegmentShaper::shape(constant(48000, 1, 64),
        values({{"pan", TCValue(5.0)}, {"setupChannels", TCValue(6LL)}, {"setupRing", TCValue(false)}}), 1, 0,
        std::nullopt, 48000, 2);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->play.channelCount(), 2);
    ASSERT_EQ(out->extra.channelCount(), 4);
    EXPECT_NEAR(out->extra.planes[2][10], 1.0f, 1e-6);
    EXPECT_EQ(out->play.planes[0][10], 0.0f);

    // A damaged channel count is bounded like the document's.
    const std::optional<SegmentShaper::Output> huge = SegmentShaper::shape(constant(48000, 1, 64),
        values({{"pan", TCValue(1.0)}, {"setupChannels", TCValue(100000LL)}}), 1, 0, std::nullopt, 48000, 2);
    ASSERT_TRUE(huge);
    // The setup is held to 64 channels, two of them played.
    EXPECT_EQ(huge->extra.channelCount(), 62);
}

TEST(SegmentShaper, WindowedShapingEqualsTheWholeCallBitForBit)
{
    struct Case
    {
        const char *name;
        double sourceRate;
        int channels;
        TCDictionary values;
    };
    const std::vector<Case> cases{
        {"plain, same rate", 48000, 2, values({})},
        {"resampled", 44100, 2, values({{"volume", TCValue(-3.0)}})},
        {"resampled with envelopes", 44100, 2,
            values({{"panEnvelope", numbers({1, 8, 3})}, {"volumeEnvelope", numbers({-20, 0, -6})},
                {"spreadEnvelope", numbers({0.5, 2})}, {"setupChannels", TCValue(8LL)},
                {"setupRing", TCValue(false)}})},
        {"ring, 6-channel file", 48000, 6,
            values({{"panEnvelope", numbers({1, 4.5})}, {"setupChannels", TCValue(4LL)}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AudioBlock source = noise(c.sourceRate, c.channels, 100000, 7);
        const std::optional<SegmentShaper::Output> whole
            = SegmentShaper::shape(source, c.values, 3, 0.25, 5.0, 48000, 2);
        ASSERT_TRUE(whole);
        // Unlike `feed`, which sees one window at a time, `make` needs the length of the whole
        // source in advance.
        std::unique_ptr<SegmentShaper> shaper
            = SegmentShaper::make(c.values, 3, 0.25, 5.0, c.sourceRate, c.channels, source.frameCount(), 48000, 2);
        ASSERT_TRUE(shaper);
        SegmentShaper::Output windowed;
        // Uneven windows put the seams at irregular places: 777, 2332, 6997, 981 and so on. The +
        // 1 keeps a size from becoming 0, which would stop the loop from advancing. `at` moves by
        // the window just fed before the next size is worked out.
        for (qint64 at = 0, size = 777; at < source.frameCount(); at += size, size = size * 3 % 20011 + 1) {
            std::vector<std::vector<float>> window;
            for (const std::vector<float> &plane : source.planes) {
                // The last window is cut at the end of the plane.
                const qint64 end = std::min<qint64>(at + size, static_cast<qint64>(plane.size()));
                window.emplace_back(plane.begin() + at, plane.begin() + end);
            }
            ASSERT_TRUE(shaper->feed(window, windowed));
        }
        ASSERT_TRUE(shaper->finish(windowed));
        // Compared only after `finish`, which writes to the same output as the feeds.
        ASSERT_EQ(windowed.play.frameCount(), whole->play.frameCount());
        EXPECT_TRUE(windowed.play.planes == whole->play.planes);
        EXPECT_TRUE(windowed.extra.planes == whole->extra.planes);
        if (c.sourceRate != 48000) {
            // For 44100 Hz this expects about 108844 frames, give or take 2.
            EXPECT_NEAR(static_cast<double>(whole->play.frameCount()), 100000.0 * 48000 / c.sourceRate, 2);
        }
    }
}

TEST(SegmentShaper, ResamplingKeepsASineCleanByNumpy)
{
    TesselTest::TemporaryFolder folder;
    AudioBlock sine;
    sine.sampleRate = 44100;
    sine.planes.resize(1);
    // Two seconds of 1000 Hz at half amplitude.
    for (int i = 0; i < 44100 * 2; ++i)
        sine.planes[0].push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * i / 44100.0)));
    const std::optional<SegmentShaper::Output> out
        = SegmentShaper::shape(sine, TCDictionary(), 2, 0, std::nullopt, 48000, 1);
    ASSERT_TRUE(out);
    QFile file(folder.filePath(QStringLiteral("out.f32")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::vector<float> &played = out->play.planes[0];
    file.write(reinterpret_cast<const char *>(played.data()), static_cast<qint64>(played.size() * sizeof(float)));
    // Closing writes out what is still buffered; the script could otherwise read a short file.
    file.close();
    // The script skips the first 0.1 s and takes exactly one second, so the bins lie 1 Hz apart
    // and 1000 Hz falls on one. Scaling the window to a sum of 1 and doubling the spectrum makes a
    // peak read as the sine's amplitude.
    const TesselTest::ProgramResult numpy = TesselTest::runPython(QStringLiteral(R"(
import sys, numpy as np
x = np.fromfile(sys.argv[1], '<f4').astype(np.float64)[4800:4800 + 48000]
w = np.blackman(len(x)) ** 2
w /= w.sum()
s = np.abs(np.fft.rfft(x * w)) * 2
f = np.fft.rfftfreq(len(x), 1 / 48000)
peak = np.argmax(s)
away = np.abs(f - f[peak]) > 20
print(f[peak], 20 * np.log10(s[peak]), 20 * np.log10(s[away].max()))
)"),
        {file.fileName()});
    ASSERT_TRUE(numpy.succeeded()) << numpy.describe();
    const QStringList numbers = QString::fromUtf8(numpy.standardOutput).trimmed().split(u' ');
    EXPECT_NEAR(numbers[0].toDouble(), 1000, 1);
    // Half amplitude is 20 · log10(0.5) = -6.02 dB.
    EXPECT_NEAR(numbers[1].toDouble(), -6.02, 0.1);
    // The strongest component more than 20 Hz from the peak. The nearer bins are left out because
    // the window spreads the sine over them.
    EXPECT_LT(numbers[2].toDouble(), -90);
}
