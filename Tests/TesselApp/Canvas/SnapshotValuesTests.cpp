/*
 * Checks the snapshot values by themselves, with no document, strip or cache involved.
 * LayerSnapshots turns an FFT or PitchContour object into a value, and the tests look at how keys
 * are read, how odd or missing data is treated and whether bytes are shared. Envelope pyramids are
 * built directly from float bytes to follow the reduction from level to level and the choice of
 * level for a peak. Equality gets its own tables, since each kind of value has its own idea of
 * what makes two equal.
 */
#include "TesselApp/Canvas/LayerSnapshots.h"

#include "TesselTestSupport.h"

#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselCore/TCByteBlock.h>

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Returns an array that owns its bytes. Where a test passes a QByteArrayView of it to a pyramid,
// the array is kept in a variable so that the view stays valid during the build.
QByteArray floatBytes(const std::vector<float> &values)
{
    return QByteArray(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(float)));
}

// Builds a spectrum object with a fixed header. The start is stored as a real number and the
// duration as an integer, so reading the object covers both kinds. The number of floats need not
// be a multiple of `bins`; one test depends on that.
std::shared_ptr<FFT> makeFFT(const std::vector<float> &magnitudes, std::uint64_t bins)
{
    auto fft = TesselObject::make<FFT>();
    fft->setMagnitudeData(TCByteBlock::fromByteArray(floatBytes(magnitudes)));
    fft->setBinCount(bins);
    fft->setSampleRate(44100);
    fft->dictionary().insert(TCKey("fftSize"), TCValue(qint64(2048)));
    fft->dictionary().insert(TCKey("hopSize"), TCValue(qint64(512)));
    fft->dictionary().insert(TCKey("start"), TCValue(1.5));
    fft->dictionary().insert(TCKey("duration"), TCValue(qint64(3)));
    return fft;
}

// A one-frame, two-bin snapshot in which only the bytes and the content version vary. It is the
// common base for the equality table.
FFTSnapshot versioned(std::int64_t version, const QByteArray &bytes)
{
    return FFTSnapshot(0, 1, 44100, 4, 2, 2, 1, bytes, 1, std::nullopt, QStringLiteral("FF0000"), version);
}

// MARK: FFT snapshot

TEST(SnapshotValuesTest, SpectrumIsEmptyWithoutFramesBinsOrLoudness)
{
    EXPECT_TRUE(FFTSnapshot::empty().isEmpty());
    EXPECT_EQ(FFTSnapshot::empty().magnitudes.size(), 0);
    EXPECT_FALSE(FFTSnapshot::empty().midColourHex.has_value());

    // Frames and bins, but nothing louder than 0: still nothing to draw.
    const FFTSnapshot silent = LayerSnapshots::fftSnapshot(*makeFFT({0, 0, 0, 0}, 2));
    EXPECT_EQ(silent.frameCount, 2);
    EXPECT_EQ(silent.binCount, 2);
    EXPECT_TRUE(silent.isEmpty());
    // A single value above 0 is enough to make the spectrum drawable.
    EXPECT_FALSE(LayerSnapshots::fftSnapshot(*makeFFT({0, 0.5f, 0, 0}, 2)).isEmpty());
}

TEST(SnapshotValuesTest, SpectrumReadsItsObject)
{
    // Comparisons with NaN are false, so a peak search that started from the first float could
    // stay stuck on it. Putting NaN first tests just that.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN first and in the middle never becomes the peak; 5 floats over 2 bins is 2 whole frames.
    auto fft = makeFFT({nan, 0.25f, nan, 0.75f, 9}, 2);
    fft->dictionary().insert(TCKey("fftMidColour"), TCValue(QStringLiteral("00FF00")));
    fft->dictionary().insert(TCKey("fftHighColour"), TCValue(QStringLiteral("FFFFFF80")));
    FFTSnapshot s = LayerSnapshots::fftSnapshot(*fft);
    // The fifth float lies beyond the two whole frames. The peak runs over all floats, while
    // frameCount counts whole frames: 5 / 2 = 2.
    EXPECT_EQ(s.maxMagnitude, 9) << "the partial frame's float still counts for the peak";
    EXPECT_EQ(s.start, 1.5);
    EXPECT_EQ(s.duration, 3);
    EXPECT_EQ(s.sampleRate, 44100);
    EXPECT_EQ(s.fftSize, 2048);
    EXPECT_EQ(s.hopSize, 512);
    EXPECT_EQ(s.binCount, 2);
    EXPECT_EQ(s.frameCount, 2);
    EXPECT_EQ(s.midColourHex, QStringLiteral("00FF00"));
    EXPECT_EQ(s.highColourHex, QStringLiteral("FFFFFF80"));
    // A snapshot read from an object carries version 0, the unversioned state, in which equality
    // has to look at the bytes.
    EXPECT_EQ(s.contentVersion, 0);
    EXPECT_FALSE(s.changedFrames.has_value());
    // Comparing the pointers proves the sharing; comparing values would pass for a copy too.
    EXPECT_EQ(s.magnitudes.constData(), fft->magnitudeData().data()) << "the snapshot holds no copy";

    // Values of the wrong kind read as absent.
    fft->dictionary().insert(TCKey("start"), TCValue(QStringLiteral("2")));
    // An integer is no colour and text is no start time. Both fall back to the absent value
    // instead of being converted.
    fft->dictionary().insert(TCKey("fftMidColour"), TCValue(qint64(7)));
    fft->dictionary().remove(u"fftSize");
    s = LayerSnapshots::fftSnapshot(*fft);
    EXPECT_EQ(s.start, 0);
    EXPECT_FALSE(s.midColourHex.has_value());
    EXPECT_EQ(s.fftSize, 0);
    // The frequency of a bin is divided by fftSize, which is 0 here. The answer is 0, not infinity
    // or NaN.
    EXPECT_EQ(s.frequency(3), 0);
}

// A snapshot shares its magnitudes with the object, so it has to keep the storage alive by itself,
// also when that storage is a mapped file.
TEST(SnapshotValuesTest, SpectrumOfAMappedPlaneOutlivesTheObjectsData)
{
    TesselTest::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("plane.bin"));
    {
        // The inner block closes the file at its end, which flushes the 16 bytes before the path
        // is opened again for mapping.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(floatBytes({1, 2, 3, 4}));
    }
    auto fft = makeFFT({}, 2);
    fft->setMagnitudeData(TCMapRegularFile(path, 1 << 20));
    ASSERT_EQ(fft->magnitudeData().size(), 16u);
    // Noted now, because the object's block is replaced below and could no longer tell.
    const bool mapped = fft->magnitudeData().isFileBacked();
    const FFTSnapshot s = LayerSnapshots::fftSnapshot(*fft);
    // The copy is the one read after the object has let go, so copying a snapshot must carry the
    // hold on the bytes along.
    const FFTSnapshot copy = s;
    EXPECT_EQ(s.magnitudes.constData(), fft->magnitudeData().data()) << "shared, mapped or not";
    // The object lets go of its plane; the snapshot's bytes stay readable.
    fft->setMagnitudeData(TCByteBlock());
    // Frame 1, bin 1 is position 1 * 2 + 1 = 3, the last of the four floats.
    EXPECT_EQ(copy.magnitude(1, 1), 4);
    EXPECT_EQ(copy.maxMagnitude, 4);
    if (!mapped)
        GTEST_LOG_(INFO) << "the temporary folder is not mappable here; the heap path was checked";
}

// Equality goes in steps. Scalars and colours must agree first. Then, if either version is not 0,
// the versions alone decide; only two unversioned snapshots are compared byte by byte.
TEST(SnapshotValuesTest, SpectrumEqualityOrder)
{
    const QByteArray bytes = floatBytes({1, 2});
    QByteArray otherStorage = bytes;
    // Assigning a QByteArray shares its storage. Detaching gives this one its own copy, so the
    // table has equal bytes at another address.
    otherStorage.detach();
    const QByteArray otherBytes = floatBytes({1, 3});
    const FFTSnapshot base = versioned(0, bytes);
    // If the two still shared storage, the second case would prove nothing, hence an assertion
    // that stops the test.
    ASSERT_NE(base.magnitudes.constData(), otherStorage.constData());

    struct Case
    {
        const char *what;
        // Receives both operands, as fresh copies of the base, because some cases have to change
        // the two sides together.
        std::function<void(FFTSnapshot &, FFTSnapshot &)> change;
        bool equal;
    };
    const std::vector<Case> cases{
        {"copies", [](FFTSnapshot &, FFTSnapshot &) {}, true},
        {"same bytes in other storage", [&](FFTSnapshot &, FFTSnapshot &b) { b.magnitudes = otherStorage; }, true},
        {"other bytes, unversioned", [&](FFTSnapshot &, FFTSnapshot &b) { b.magnitudes = otherBytes; }, false},
        {"other length", [&](FFTSnapshot &, FFTSnapshot &b) { b.magnitudes = floatBytes({1}); }, false},
        {"both empty", [](FFTSnapshot &a, FFTSnapshot &b) { a.magnitudes.clear(), b.magnitudes.clear(); }, true},
        {"version 5 with other bytes",
            [&](FFTSnapshot &a, FFTSnapshot &b) {
                // With equal non-zero versions the bytes are not consulted, so different
                // magnitudes still count as equal.
                a.contentVersion = b.contentVersion = 5;
                b.magnitudes = otherBytes;
            },
            true},
        {"versions 5 and 6 with the same bytes",
            [](FFTSnapshot &a, FFTSnapshot &b) { a.contentVersion = 5, b.contentVersion = 6; }, false},
        {"versions 0 and 5 with the same bytes", [](FFTSnapshot &, FFTSnapshot &b) { b.contentVersion = 5; }, false},
        {"changed frames only",
            [](FFTSnapshot &, FFTSnapshot &b) {
                // The changed range describes how a snapshot came about, not what it shows, so it
                // takes no part in equality.
                b.changedFrames = FFTSnapshot::FrameRange{0, 3};
            },
            true},
        {"changed-since version only", [](FFTSnapshot &, FFTSnapshot &b) { b.changedSinceVersion = 4; }, true},
        {"start", [](FFTSnapshot &, FFTSnapshot &b) { b.start = 0.5; }, false},
        {"max magnitude", [](FFTSnapshot &, FFTSnapshot &b) { b.maxMagnitude = 2; }, false},
        {"frame count", [](FFTSnapshot &, FFTSnapshot &b) { b.frameCount = 2; }, false},
        {"mid colour present in one", [](FFTSnapshot &, FFTSnapshot &b) { b.midColourHex = QStringLiteral("FF0000"); },
            false},
        {"high colour text", [](FFTSnapshot &, FFTSnapshot &b) { b.highColourHex = QStringLiteral("ff0000"); }, false},
        // Versions decide only after the scalars and colours agree.
        {"same version, other start",
            [](FFTSnapshot &a, FFTSnapshot &b) {
                a.contentVersion = b.contentVersion = 5;
                b.start = 2;
            },
            false},
    };
    for (const Case &c : cases) {
        FFTSnapshot a = base;
        FFTSnapshot b = base;
        c.change(a, b);
        EXPECT_EQ(a == b, c.equal) << c.what;
        // Equality must hold both ways. Comparing in one direction could hide a check that looks
        // at the version or colour of the left side only.
        EXPECT_EQ(b == a, c.equal) << c.what << " (reversed)";
    }
    FFTSnapshot a = base;
    // Differs from the base in magnitudes alone, which is the one difference sameShape has to
    // overlook.
    a.magnitudes = otherBytes;
    EXPECT_TRUE(a.sameShape(base)) << "the shape ignores the magnitudes";
}

TEST(SnapshotValuesTest, SpectrumFramesAndBins)
{
    FFTSnapshot s(2, 10, 44100, 2048, 512, 1025, 3, floatBytes(std::vector<float>(3 * 1025, 0.5f)), 0.5f, std::nullopt,
        std::nullopt, 0);
    // A column begins half a window less half a hop after the start: (2048 - 512) / 2 = 768
    // samples.
    EXPECT_DOUBLE_EQ(s.time(0), 2 + 768.0 / 44100);
    // The way back from a time to its frame must survive rounding. A plain floor could land one
    // frame low when the division comes out slightly under a whole number.
    for (std::int64_t frame : {0, 1, 2, 17, 1000})
        EXPECT_EQ(s.frame(s.time(frame)), frame) << frame;
    // 1e-4 s is about 4.4 samples, far more than any rounding error but far less than a hop of
    // 512, so the result must be frame 4.
    EXPECT_EQ(s.frame(s.time(5) - 1e-4), 4) << "just before a column's left edge is the frame before";
    // One bin is 44100 / 2048 Hz wide.
    EXPECT_NEAR(s.frequency(1), 21.533, 0.001);
    // Bin 0 is 0 Hz, and the logarithm of 0 gives minus infinity. Callers have to expect that as a
    // pitch.
    EXPECT_EQ(s.pitch(0, 440), -std::numeric_limits<double>::infinity());
    // Bin 1024 is half of 2048, so it lies at 22050 Hz. Pitch counts in semitones with 69 at the
    // reference of 440 Hz.
    EXPECT_NEAR(s.pitch(1024, 440), 69 + 12 * std::log2(22050.0 / 440), 1e-9);
    EXPECT_EQ(s.frame(std::numeric_limits<double>::quiet_NaN()), 0);
    // Converting a double outside the range of the integer is undefined in C++, so such times are
    // clamped to the ends of the range.
    EXPECT_EQ(s.frame(std::numeric_limits<double>::infinity()), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(s.frame(-1e300), std::numeric_limits<std::int64_t>::min());

    struct Read
    {
        std::int64_t frame, bin;
        float expected;
    };
    // The snapshot has frames 0 to 2 and bins 0 to 1024. Reads one step outside on either side
    // give 0.
    for (const Read &r :
        {Read{0, 0, 0.5f}, Read{2, 1024, 0.5f}, Read{3, 0, 0}, Read{0, -1, 0}, Read{-1, 0, 0}, Read{0, 1025, 0}})
        EXPECT_EQ(s.magnitude(r.frame, r.bin), r.expected) << r.frame << "/" << r.bin;

    // A caller's buffer shorter than its counts promise: positions past it read 0, never past the end.
    s.magnitudes = floatBytes({1, 2, 3});
    // The position is frame * binCount + bin. With 1025 bins, (0, 2) is the last of the three
    // floats, (0, 3) is just past them and (2, 0) would be position 2050.
    EXPECT_EQ(s.magnitude(0, 2), 3);
    EXPECT_EQ(s.magnitude(0, 3), 0);
    EXPECT_EQ(s.magnitude(2, 0), 0);
    // With counts this large the frame and bin pass the range check, yet their product does not
    // fit in 64 bits. The read has to notice that before multiplying.
    s.binCount = std::numeric_limits<std::int64_t>::max();
    s.frameCount = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(s.magnitude(std::numeric_limits<std::int64_t>::max() - 1, 1), 0) << "no overflowing position";

    const FFTSnapshot flat(0, 1, 0, 0, 0, 1, 1, {}, 0, std::nullopt, std::nullopt, 0);
    EXPECT_EQ(flat.time(7), 0) << "without a rate every frame starts at the start";
    EXPECT_EQ(flat.frame(3), 0);
}

// MARK: Envelope pyramid and snapshot

std::vector<std::size_t> levelSizes(const EnvelopePyramid &pyramid)
{
    std::vector<std::size_t> sizes;
    for (const EnvelopePyramid::Level &level : pyramid.levels)
        sizes.push_back(std::size_t(level.size()));
    return sizes;
}

// With bins of one sample, level 0 is the data itself and only the levels above are reduced to
// peaks.
TEST(SnapshotValuesTest, PyramidOfSingleSampleBinsKeepsTheSamples)
{
    // 44100 samples at 1000 per second last 44.1 s, and a 1 ms bin holds exactly one of them.
    std::vector<float> samples(44100);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::sin(float(i) * 0.01f); // half of them negative
    const QByteArray bytes = floatBytes(samples);
    const EnvelopePyramid pyramid(QByteArrayView(bytes), 1000, 0.001, 2048);
    // Each level halves the one below, rounding up: 11025 becomes 5513. It stops at the first
    // level with no more than 2048 bins, here 1379.
    EXPECT_EQ(levelSizes(pyramid), (std::vector<std::size_t>{44100, 22050, 11025, 5513, 2757, 1379}));
    EXPECT_EQ(std::vector<float>(pyramid.levels[0].begin(), pyramid.levels[0].end()), samples)
        << "negative samples stay in level 0";
    EXPECT_DOUBLE_EQ(pyramid.duration, 44.1);
    EXPECT_DOUBLE_EQ(pyramid.level0BinSeconds, 0.001);
    // From level 1 upward a bin is the maximum of its pair and 0, so negative values can survive
    // in level 0 only.
    for (qsizetype l = 1; l < pyramid.levels.size(); ++l)
        for (float bin : pyramid.levels[l])
            ASSERT_GE(bin, 0) << "level " << l;
    // The odd last bin of level 3 (5513 bins from 11025) is its partner-less bin against 0.
    const EnvelopePyramid::Level &below = pyramid.levels[2];
    EXPECT_EQ(pyramid.levels[3].last(), std::max(0.0f, below.last()));
}

// Covers how many samples go into a finest bin, when a pyramid stays empty, and which bin length
// it reports in either case.
TEST(SnapshotValuesTest, PyramidBinLengthsAndEmptyInputs)
{
    const QByteArray eight = floatBytes({-3, -1, 4, 2, -5, 6, 1, 0});
    struct Case
    {
        const char *what;
        // Without a value there is no data at all, a case apart from data that is too short.
        std::optional<QByteArrayView> data;
        double rate, finest;
        std::int64_t maxBins;
        double binSeconds;
        std::vector<std::size_t> sizes;
        // Left empty where the contents of level 0 are not checked, as in the bin-limit case.
        std::vector<float> level0;
    };
    // With two samples per bin the pairs (-3, -1), (4, 2), (-5, 6), (1, 0) give 0, 4, 6, 1. With
    // three, the last bin holds just the two that remain. Three bytes are less than one float and
    // give no levels. A finest length of 0 is raised to DBL_MIN, so the reported bin length stays
    // positive even when empty.
    const std::vector<Case> cases{
        {"1.5 samples round away from zero", QByteArrayView(eight), 1000, 0.0015, 100, 0.002, {4}, {0, 4, 6, 1}},
        {"2.5 samples round to 3", QByteArrayView(eight), 1000, 0.0025, 100, 0.003, {3}, {4, 6, 1}},
        {"0.4 samples is one", QByteArrayView(eight), 1000, 0.0004, 100, 0.001, {8}, {-3, -1, 4, 2, -5, 6, 1, 0}},
        {"one block holds everything", QByteArrayView(eight), 1000, 1, 100, 1, {1}, {6}},
        {"a bin limit below 1 counts as 1", QByteArrayView(eight), 1000, 0.001, 0, 0.001, {8, 4, 2, 1}, {}},
        {"3 bytes", QByteArrayView(eight.constData(), 3), 1000, 0.001, 100, 0.001, {}, {}},
        {"rate 0", QByteArrayView(eight), 0, 0.001, 100, 0.001, {}, {}},
        {"NaN rate", QByteArrayView(eight), std::nan(""), 0.001, 100, 0.001, {}, {}},
        {"no data", std::nullopt, 1000, 0.001, 100, 0.001, {}, {}},
        {"no data, finest 0", std::nullopt, 1000, 0, 100, DBL_MIN, {}, {}},
    };
    for (const Case &c : cases) {
        // The last argument limits the bins of the coarsest level. A limit of 0 acts like 1, so
        // halving goes on down to a single bin: 8, 4, 2, 1.
        const EnvelopePyramid p(c.data, c.rate, c.finest, c.maxBins);
        EXPECT_DOUBLE_EQ(p.level0BinSeconds, c.binSeconds) << c.what;
        EXPECT_EQ(levelSizes(p), c.sizes) << c.what;
        EXPECT_EQ(p.isEmpty(), c.sizes.empty()) << c.what;
        // Eight samples over the rate, in seconds. An empty pyramid has duration 0, which also
        // keeps the zero and NaN rates out of the division.
        EXPECT_DOUBLE_EQ(p.duration, c.sizes.empty() ? 0 : 8 / c.rate) << c.what;
        if (!c.level0.empty()) {
            EXPECT_EQ(std::vector<float>(p.levels[0].begin(), p.levels[0].end()), c.level0) << c.what;
        }
    }
    // A block of only negative samples is 0.
    const QByteArray negative = floatBytes({-1, -2, -3, -4});
    // Bins of 2 ms hold two samples each, and both pairs have 0 as their floor.
    EXPECT_EQ(EnvelopePyramid(QByteArrayView(negative), 1000, 0.002, 100).levels[0], (QList<float>{0, 0}));
}

TEST(SnapshotValuesTest, PyramidPeaksChooseTheirLevel)
{
    // 20 s of 1 ms bins at 1, one spike of 7 at 14 s.
    std::vector<float> samples(20000, 1);
    samples[14000] = 7;
    // Gives the bin from 2 to 3 ms a negative value, to tell a raw bin from a peak raised to 0.
    samples[2] = -2;
    const QByteArray bytes = floatBytes(samples);
    // A limit of 1 adds levels until one bin spans everything, so long spans can be answered from
    // few wide bins.
    const EnvelopePyramid deep(QByteArrayView(bytes), 1000, 0.001, 1);
    // Halving stops at 2500 bins, the first count within 4096. Long spans then have to be scanned
    // in 8 ms bins.
    const EnvelopePyramid shallow(QByteArrayView(bytes), 1000, 0.001, 4096); // last level: 8 ms bins
    ASSERT_EQ(shallow.levels.size(), 4);

    struct Case
    {
        const char *what;
        // A reference into the two pyramids above, which must therefore outlive the table.
        const EnvelopePyramid &pyramid;
        double from, to;
        std::optional<float> expected;
    };
    // A long span is read from a coarse level and includes each bin it touches, so the answer may
    // be too high but does not miss a peak. Over 10 s the deep pyramid touches two bins of 8.192 s
    // and reports the spike at 14 s; the shallow one ends close to 10 s and reports 1. Spans that
    // are empty, reversed or wholly outside give no value.
    const std::vector<Case> cases{
        {"ends at 0", deep, -1, 0, std::nullopt},
        {"starts at the end", deep, 20, 21, std::nullopt},
        {"empty span", deep, 5, 5, std::nullopt},
        {"reversed span", deep, 6, 5, std::nullopt},
        {"one finest bin", deep, 14, 14.001, 7.0f},
        {"the finest bin beside it", deep, 14.001, 14.002, 1.0f},
        // Level 13 (8.192 s bins) covers 0 … 16.384 s, so the spike outside the span shows.
        {"10 s over 1 ms bins", deep, 0, 10, 7.0f},
        {"10 s over the last level", shallow, 0, 10, 1.0f},
        // Narrower than the tolerance just below a bin edge: the single bin it lies in, unraised.
        {"a sliver inside a negative bin", deep, 0.003 - 5e-10, 0.003 - 4e-10, -2.0f},
        {"a span over a negative bin", deep, 0.002, 0.003, 0.0f},
        {"from before the start", deep, -5, 0.0005, 1.0f},
        {"to past the end", shallow, 19.99, 40, 1.0f},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.pyramid.peak(c.from, c.to), c.expected) << c.what;
}

TEST(SnapshotValuesTest, EnvelopeValuesCompareByContent)
{
    const QByteArray bytes = floatBytes({1, 2, 3});
    const EnvelopePyramid a(QByteArrayView(bytes), 1000, 0.001, 2);
    // Built separately from the same bytes, so equality has to come from the contents of the
    // levels.
    const EnvelopePyramid same(QByteArrayView(bytes), 1000, 0.001, 2);
    const QByteArray otherBytes = floatBytes({1, 2, 4});
    const EnvelopePyramid other(QByteArrayView(otherBytes), 1000, 0.001, 2);
    EXPECT_EQ(a, same);
    EXPECT_EQ(a, EnvelopePyramid(a));
    EXPECT_NE(a, other);

    EXPECT_TRUE(EnvelopeSnapshot::empty().isEmpty());
    EXPECT_EQ(EnvelopeSnapshot::empty().pyramid.level0BinSeconds, 0.001);
    EXPECT_EQ(EnvelopeSnapshot::empty().duration, 0);
    const EnvelopeSnapshot s(1, 2, a, std::nullopt);
    EXPECT_FALSE(s.isEmpty());
    // The snapshot starts at 1 s, yet 0 to 0.003 finds its samples: peak() counts from the
    // envelope's own beginning.
    EXPECT_EQ(s.peak(0, 0.003), 3.0f);
    EXPECT_EQ(s, EnvelopeSnapshot(1, 2, same, std::nullopt));
    EXPECT_NE(s, EnvelopeSnapshot(1, 2, a, QStringLiteral("FF0000")));
    EXPECT_NE(s, EnvelopeSnapshot(1, 2, other, std::nullopt));
    // Same pyramid and colour but another start, so position alone makes two snapshots differ.
    EXPECT_NE(s, EnvelopeSnapshot(0, 2, a, std::nullopt));
}

// MARK: Pitch contour snapshot

TEST(SnapshotValuesTest, PitchContourReadsItsObjectAndComparesSamples)
{
    // The object mixes kinds of values to show which ones are read as numbers, which as text and
    // which fall back.
    auto contour = TesselObject::make<PitchContour>();
    contour->dictionary().insert(TCKey("start"), TCValue(0.5));
    contour->dictionary().insert(TCKey("duration"), TCValue(qint64(4)));
    contour->dictionary().insert(TCKey("sampleRate"), TCValue(QStringLiteral("100")));
    contour->dictionary().insert(TCKey("colour"), TCValue(QStringLiteral("#00FF00")));
    contour->dictionary().insert(TCKey("curve"),
        TCValue(
            TCArray{TCValue(60.5), TCValue(qint64(62)), TCValue(0.0), TCValue(QStringLiteral("x")), TCValue(-1.0)}));
    const PitchContourSnapshot s = LayerSnapshots::pitchContourSnapshot(*contour);
    EXPECT_EQ(s.start, 0.5);
    EXPECT_EQ(s.duration, 4);
    EXPECT_EQ(s.sampleRate, 0) << "a rate stored as text is no number";
    // An integer is taken as a number, and the text "x" becomes 0. It is not dropped, since that
    // would shift the later samples to earlier frames. Negative values pass through.
    EXPECT_EQ(s.samples, (QList<double>{60.5, 62, 0, 0, -1}));
    EXPECT_EQ(s.colorHex, QStringLiteral("#00FF00")) << "stored colours are passed on unchanged";

    contour->dictionary().remove(u"curve");
    // A colour that is not text reads as absent, just as for spectra.
    contour->dictionary().insert(TCKey("colour"), TCValue(qint64(3)));
    const PitchContourSnapshot bare = LayerSnapshots::pitchContourSnapshot(*contour);
    EXPECT_TRUE(bare.isEmpty());
    EXPECT_FALSE(bare.colorHex.has_value());
    EXPECT_TRUE(PitchContourSnapshot::empty().isEmpty());
    EXPECT_EQ(PitchContourSnapshot::empty(), PitchContourSnapshot());

    const double nan = std::nan("");
    // NaN differs from itself under ordinary comparison, so comparing the lists directly would
    // make this snapshot unequal to its own copy. Samples that are NaN on both sides count as
    // equal instead.
    const PitchContourSnapshot base(0, 1, 10, {60, nan, 64}, std::nullopt);
    struct Case
    {
        const char *what;
        PitchContourSnapshot other;
        bool equal;
    };
    // NaN matches NaN only: 0 in the same place is another value. Every row other than the first
    // changes one thing, so a failure points at one field.
    const std::vector<Case> cases{
        {"the same frames without pitch", PitchContourSnapshot(0, 1, 10, {60, nan, 64}, std::nullopt), true},
        {"one sample differs", PitchContourSnapshot(0, 1, 10, {60, nan, 65}, std::nullopt), false},
        {"a silent frame that is 0", PitchContourSnapshot(0, 1, 10, {60, 0, 64}, std::nullopt), false},
        {"one sample more", PitchContourSnapshot(0, 1, 10, {60, nan, 64, 64}, std::nullopt), false},
        {"rate", PitchContourSnapshot(0, 1, 20, {60, nan, 64}, std::nullopt), false},
        {"colour", PitchContourSnapshot(0, 1, 10, {60, nan, 64}, QStringLiteral("FF0000")), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(base == c.other, c.equal) << c.what;
    EXPECT_EQ(base, PitchContourSnapshot(base)) << "a copy with NaN samples is equal";
}

} // namespace
