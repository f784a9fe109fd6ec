/*
 * Checks the weighted mask from painting to storage: strokes fill sparse columns of weights keyed
 * by frame, set operations and filters combine or reshape those columns, and JSON carries them out
 * and back. A column is a first bin plus consecutive weights, so many expectations fix both where
 * it starts and how long it is. Weights above 0 count as touched, and those from 0.5 up also count
 * as hard-selected.
 */
#include "TesselApp/Spectral/FFTSoftMask.h"

#include "Support/SpectralFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using SpectralTest::maskOf;

TEST(FFTSoftMask, TrimsAndReadsWeights)
{
    EXPECT_FALSE((FFTSoftMask::Column{3, {0, -1, 0}}.trimmed()));
    // Removing the one leading zero has to move the first bin from 3 to 4, or the remaining
    // weights would slide down.
    EXPECT_EQ((FFTSoftMask::Column{3, {0, 0.2f, 0.5f, 0}}.trimmed()), (FFTSoftMask::Column{4, {0.2f, 0.5f}}));
    // Exactly 0.5 is hard-selected, 0.49999 only touched; NaN is neither.
    const FFTSoftMask::Column column{10, {0.5f, 0.49999f, 1.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.7f}};
    EXPECT_EQ(column.spans(), (FFTSpanList{{10, 10}, {12, 13}, {15, 15}}));
    const FFTSoftMask mask = maskOf({{4, column}, {2, {0, {0.0f, 0.0f, 0.3f}}}});
    // Five positive weights in frame 4 and one in frame 2; the NaN and the zeros are not counted.
    EXPECT_EQ(mask.cellCount(), 6);
    EXPECT_EQ(mask.binBounds(), (FFTClosedRange{0, 15}));
    ASSERT_EQ(mask.regions().size(), 2u);
    EXPECT_EQ(mask.regions()[0].binFrom, 0u); // the whole column span counts
    // Frame 2 has no weight above 0.3, so it yields no hard span and the answer comes from frame
    // 4.
    EXPECT_EQ(mask.lowestSpan(), (FFTClosedRange{10, 10}));
    EXPECT_EQ(mask.spans(FFTClosedRange{3, 9}).size(), 1u);
    EXPECT_FALSE(mask.isEmpty());
    EXPECT_TRUE(maskOf({{1, {0, {0.0f}}}}).isEmpty());
}

TEST(FFTSoftMask, ProfilesAreRaisedCosines)
{
    const auto &plain = FFTSoftMask::profileTable();
    EXPECT_EQ(plain[0], 1.0f);
    // The table is indexed by squared distance times 1024, which spares a square root per cell:
    // entry 256 stands for distance √(256 / 1024) = 0.5.
    EXPECT_FLOAT_EQ(plain[256], static_cast<float>((std::cos(M_PI * 0.5) + 1) / 2));
    EXPECT_EQ(FFTSoftMask::profileTable(0.0), plain);
    EXPECT_EQ(FFTSoftMask::profileTable(-1.0), plain);
    EXPECT_EQ(FFTSoftMask::profileTable(std::nan("")), plain);
    // Cores are capped at 0.999, since the ramp divides by 1 − core.
    EXPECT_EQ(FFTSoftMask::profileTable(5.0), FFTSoftMask::profileTable(0.999));
    const auto cored = FFTSoftMask::profileTable(0.5);
    EXPECT_EQ(cored[255], 1.0f); // √(255/1024) < 0.5
    EXPECT_FLOAT_EQ(cored[576], static_cast<float>((std::cos(M_PI * 0.5) + 1) / 2)); // a = (0.75 − 0.5) / 0.5
}

TEST(FFTSoftMask, StrokesPaintEllipsesInsideTheGrid)
{
    FFTSoftMask mask;
    // Negative radii are treated as 0.
    mask.stroke({5, 5}, {5, 5}, -3, -1, 0, 20, 20);
    // Radius 0 on both axes: semi-axes of one cell, so only the centre lies strictly inside.
    ASSERT_EQ(mask.columns.size(), 1u);
    EXPECT_EQ(mask.columns.at(5), (FFTSoftMask::Column{5, {1.0f}}));

    FFTSoftMask wide;
    // The semi-axes are the radii plus one, 3 frames and 4 bins, and a cell must lie strictly
    // inside. Frame 8 is at 2/3 and is painted, frame 7 is at 3/3 and is not; likewise bins 7…13
    // make seven weights.
    wide.stroke({10, 10}, {10, 10}, 2, 3, 0, 40, 40);
    EXPECT_EQ(wide.columns.begin()->first, 8);
    EXPECT_EQ(wide.columns.rbegin()->first, 12);
    EXPECT_EQ(wide.columns.at(10).binFrom, 7);
    EXPECT_EQ(wide.columns.at(10).weights.size(), 7u);
    EXPECT_EQ(wide.columns.at(10).weightAt(10), 1.0f);
    // d² = (1/3)² at one frame off: index trunc(1024/9) = 113.
    EXPECT_EQ(wide.columns.at(11).weightAt(10), FFTSoftMask::profileTable()[113]);
    // Painting the same spot twice must not add up, so overlapping strokes within one mask leave
    // the weights as they were.
    const FFTSoftMask once = wide;
    wide.stroke({10, 10}, {10, 10}, 2, 3, 0, 40, 40);
    EXPECT_EQ(wide, once);

    FFTSoftMask clipped;
    clipped.stroke({0, 0}, {0, 0}, 3, 3, 0, 10, 10);
    EXPECT_EQ(clipped.columns.begin()->first, 0);
    EXPECT_EQ(clipped.columns.at(0).binFrom, 0);
    FFTSoftMask outside;
    // The segment ends at frame −10, too far for a radius of 2 to reach frame 0, so no empty
    // columns may be left behind.
    outside.stroke({-20, 5}, {-10, 5}, 2, 2, 0, 10, 10);
    EXPECT_TRUE(outside.columns.empty());
    outside.stroke({5, 5}, {6, 6}, 2, 2, 0, 0, 10);
    EXPECT_TRUE(outside.columns.empty());

    // A segment paints the capsule: the middle frame of a long stroke is fully covered at its line.
    FFTSoftMask line;
    line.stroke({0, 10}, {20, 10}, 1, 1, 0, 30, 30);
    EXPECT_EQ(line.columns.at(10).weightAt(10), 1.0f);
}

TEST(FFTSoftMask, SetOperationsAndRecompose)
{
    const FFTSoftMask a = maskOf({{1, {2, {0.5f, 1.0f}}}, {2, {0, {0.2f}}}});
    const FFTSoftMask b = maskOf({{1, {3, {0.25f, 0.6f}}}, {3, {0, {1.0f}}}});
    const FFTSoftMask u = FFTSoftMask::unionOf(a, b);
    // The union takes the larger weight per bin: bin 3 is max(1, 0.25) = 1, and bin 4 exists only
    // in b.
    EXPECT_EQ(u.columns.at(1), (FFTSoftMask::Column{2, {0.5f, 1.0f, 0.6f}}));
    EXPECT_EQ(u.columns.at(2), a.columns.at(2));
    EXPECT_EQ(u.columns.at(3), b.columns.at(3));
    EXPECT_EQ(FFTSoftMask::strengthened(a, b).columns.at(1), (FFTSoftMask::Column{2, {0.5f, 1.0f, 0.6f}}));
    // Strengthening adds the weights and caps them at 1, so 0.2 with itself becomes 0.4 where the
    // union would stay at 0.2.
    EXPECT_EQ(FFTSoftMask::strengthened(a, a).columns.at(2), (FFTSoftMask::Column{0, {0.4f}}));

    const FFTSoftMask::Column base{0, {1.0f, 0.5f}}, stroke{1, {0.5f, 1.0f}};
    using C = FFTSoftMask::Compose;
    // Bin 1 is 0.5 + 0.5 = 1; taking the larger value would leave 0.5.
    EXPECT_EQ(FFTSoftMask::combined(&base, &stroke, C::Add), (FFTSoftMask::Column{0, {1.0f, 1.0f, 1.0f}}));
    // Subtracting multiplies by 1 − stroke: 0.5 × 0.5 = 0.25 at bin 1. The result spans both
    // inputs and keeps its zero at bin 2.
    EXPECT_EQ(FFTSoftMask::combined(&base, &stroke, C::Subtract), (FFTSoftMask::Column{0, {1.0f, 0.25f, 0.0f}}));
    // Intersecting takes the smaller weight, and a bin missing from one side counts as 0.
    EXPECT_EQ(FFTSoftMask::combined(&base, &stroke, C::Intersect), (FFTSoftMask::Column{0, {0.0f, 0.5f, 0.0f}}));
    EXPECT_EQ(FFTSoftMask::combined(&base, nullptr, C::Subtract), base);
    EXPECT_FALSE(FFTSoftMask::combined(nullptr, nullptr, C::Add));

    FFTSoftMask target = maskOf({{0, base}, {5, base}});
    // Frames 0 and 1 are rebuilt from the base and the stroke, whatever the target held there.
    // Each has only one of the two, so the intersection is empty and its column is removed. Frame
    // 5 is outside the range and stays.
    target.recompose({0, 1}, maskOf({{0, base}}), maskOf({{1, stroke}}), C::Intersect);
    EXPECT_EQ(target.columns.count(0), 0u);
    EXPECT_EQ(target.columns.count(1), 0u);
    EXPECT_EQ(target.columns.count(5), 1u);
    target.recompose({1, 1}, FFTSoftMask{}, maskOf({{1, stroke}}), C::Subtract);
    EXPECT_EQ(target.columns.count(1), 0u);
}

TEST(FFTSoftMask, FiltersGrowAndShrink)
{
    const FFTSoftMask mask = maskOf({{4, {5, {1.0f, 0.5f, 1.0f}}}, {5, {5, {1.0f, 1.0f, 1.0f}}}});
    const FFTSoftMask grownBins = mask.filteredAlongBins(1, true, 8);
    // Growing takes the largest weight within reach. Bins 5…7 would become 4…8, but a grid of 8
    // bins ends at 7, leaving four weights.
    EXPECT_EQ(grownBins.columns.at(4), (FFTSoftMask::Column{4, {1.0f, 1.0f, 1.0f, 1.0f}}));
    const FFTSoftMask shrunkBins = mask.filteredAlongBins(1, false, 8);
    EXPECT_EQ(shrunkBins.columns.at(5), (FFTSoftMask::Column{6, {1.0f}}));
    // Shrinking takes the smallest weight within reach, so bin 6 falls to the 0.5 at its own
    // place. Bins 5 and 7 go because a neighbour is missing, even where that neighbour is beyond
    // the grid.
    EXPECT_EQ(shrunkBins.columns.at(4), (FFTSoftMask::Column{6, {0.5f}}));

    const FFTSoftMask grownFrames = mask.filteredAlongFrames(1, true, 6);
    EXPECT_EQ(grownFrames.columns.begin()->first, 3);
    EXPECT_EQ(grownFrames.columns.rbegin()->first, 5); // frame 6 is outside the grid
    // The cell held 0.5 and takes 1 from frame 5.
    EXPECT_EQ(grownFrames.columns.at(4).weightAt(6), 1.0f);
    // Narrower than 2·reach + 1 frames: removed entirely.
    EXPECT_TRUE(mask.filteredAlongFrames(1, false, 10).columns.empty());
}

TEST(FFTSoftMask, JSONRoundTripsAndNamesItsFaults)
{
    const FFTSoftMask mask = maskOf({{12, {3, {0.25f, 1.0f, 0.1f}}}, {-1, {0, {0.5f}}}});
    QString error;
    const auto value = FFTJSON::parse(mask.toJSON(), &error);
    ASSERT_TRUE(value) << error.toStdString();
    EXPECT_EQ(FFTSoftMask::decode(*value, &error), mask);
    const auto empty = FFTSoftMask::decode(*FFTJSON::parse(R"({"columns":{}})", &error), &error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(FFTSoftMask{}.toJSON(), QByteArray(R"({"columns":{}})"));

    // These are all well-formed JSON, so parsing must succeed and the refusal has to come from
    // decoding: a missing member, a frame key that is no integer, a weight that is no number, or a
    // fractional first bin.
    const char *faults[] = {
        R"({})",
        R"({"columns":{"x":{"binFrom":0,"weights":[]}}})",
        R"({"columns":{"1.5":{"binFrom":0,"weights":[]}}})",
        R"({"columns":{"1":{"weights":[]}}})",
        R"({"columns":{"1":{"binFrom":0}}})",
        R"({"columns":{"1":{"binFrom":0,"weights":["a"]}}})",
        R"({"columns":{"1":{"binFrom":0.5,"weights":[]}}})",
    };
    for (const char *text : faults) {
        // Cleared each round, so that a message left by an earlier fault cannot satisfy the check
        // below.
        error.clear();
        const auto parsed = FFTJSON::parse(text, &error);
        ASSERT_TRUE(parsed) << text;
        EXPECT_FALSE(FFTSoftMask::decode(*parsed, &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    // Deep nesting is refused by the reader itself.
    EXPECT_FALSE(FFTJSON::parse(QByteArray(40, '[') + QByteArray(40, ']'), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("nesting")));
}
