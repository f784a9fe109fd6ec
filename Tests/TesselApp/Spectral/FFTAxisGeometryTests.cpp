/*
 * Pins down the arithmetic that ties frequency, screen position and spectrum cells together, then
 * the per-column display transforms. The axis and editor geometry are plain values that each test
 * fills in and queries, so no state passes between tests. The transforms take a block of floats
 * laid out column after column and return a new block. Much of the checking is at the limits:
 * ranges off the end, zero spans, NaN and silent columns.
 */
#include "TesselApp/Spectral/FFTDisplayTransforms.h"
#include "TesselApp/Spectral/FFTEditorGeometry.h"
#include "TesselApp/Spectral/FFTFrequencyAxis.h"

#include "Support/SpectralFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace SpectralTest;

namespace {

FFTFrequencyAxis axis(bool logarithmic)
{
    FFTFrequencyAxis a;
    a.binCount = 513;
    a.sampleRate = 48000;
    a.fftSize = 1024;
    a.logarithmic = logarithmic;
    a.lowHz = 0;
    a.highHz = a.topHz();
    return a;
}

} // namespace

TEST(FFTFrequencyAxis, PositionsOnBothScales)
{
    const FFTFrequencyAxis log = axis(true);
    // The axis ends at the upper edge of the last bin, not at half the sample rate: 513 bins of
    // 48000 / 1024 = 46.875 Hz give 24046.875.
    EXPECT_DOUBLE_EQ(log.topHz(), 24046.875);
    EXPECT_DOUBLE_EQ(log.position(20), 0);
    // The log scale starts at 20 Hz even though lowHz is 0, and anything lower is held at position
    // 0.
    EXPECT_DOUBLE_EQ(log.position(10), 0);
    EXPECT_DOUBLE_EQ(log.position(log.topHz()), 1);
    // Halfway along a log scale is the geometric mean of its two ends.
    EXPECT_NEAR(log.hz(0.5), std::sqrt(20 * 24046.875), 1e-9);
    EXPECT_DOUBLE_EQ(axis(false).position(12023.4375), 0.5);

    FFTFrequencyAxis a = axis(false);
    a.lowHz = a.highHz = 1000;
    auto bins = a.visibleBins();
    // The bin pair is half-open, and a zero-width range still yields the one bin that holds it.
    EXPECT_EQ(bins.second - bins.first, 1);
    a.lowHz = a.highHz = 30000;
    // A range wholly above the top falls back to the last bin, so callers never get an empty span.
    EXPECT_EQ(a.visibleBins(), (std::pair<std::int64_t, std::int64_t>{512, 513}));
    a.lowHz = std::numeric_limits<double>::quiet_NaN();
    a.highHz = std::numeric_limits<double>::infinity();
    EXPECT_EQ(a.visibleBins(), (std::pair<std::int64_t, std::int64_t>{0, 513}));
}

TEST(FFTFrequencyAxis, ZoomShowAndFrame)
{
    FFTFrequencyAxis a = axis(false);
    a.lowHz = a.hz(0.2);
    a.highHz = a.hz(0.6);
    FFTFrequencyAxis centred = a;
    // The window 0.2 to 0.6 has its middle at 0.4; halving its width of 0.4 leaves 0.1 on each
    // side, so 0.3 to 0.5.
    centred.zoom(0.5);
    EXPECT_NEAR(centred.position(centred.lowHz), 0.3, 1e-12);
    EXPECT_NEAR(centred.position(centred.highHz), 0.5, 1e-12);
    FFTFrequencyAxis anchored = a;
    // The anchor is a position on the whole axis, not a fraction of the visible window: 0.2 stays
    // put and the high end moves to 0.2 + 0.2 = 0.4.
    anchored.zoom(0.5, 0.2);
    EXPECT_NEAR(anchored.position(anchored.lowHz), 0.2, 1e-12);
    EXPECT_NEAR(anchored.position(anchored.highHz), 0.4, 1e-12);
    FFTFrequencyAxis out = a;
    out.zoom(10);
    EXPECT_DOUBLE_EQ(out.position(out.lowHz), 0);
    EXPECT_DOUBLE_EQ(out.position(out.highHz), 1);
    FFTFrequencyAxis in = axis(true);
    // Sixty halvings would shrink the span to nearly nothing; it has to stop at 0.0005 of the
    // axis, with a little slack for rounding.
    for (int i = 0; i < 60; ++i)
        in.zoom(0.5);
    EXPECT_GE(in.position(in.highHz) - in.position(in.lowHz), 0.0005 - 1e-12);
    FFTFrequencyAxis nan = a;
    nan.zoom(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isfinite(nan.lowHz) && std::isfinite(nan.highHz));

    FFTFrequencyAxis shown = axis(false);
    // With the ends reversed, the low end wins and the range opens to one bin width, 46.875 Hz.
    shown.show(5000, 1000);
    EXPECT_DOUBLE_EQ(shown.lowHz, 5000);
    EXPECT_DOUBLE_EQ(shown.highHz, 5000 + 46.875);
    FFTFrequencyAxis logShown = axis(true);
    logShown.show(0, 100);
    EXPECT_DOUBLE_EQ(logShown.lowHz, 20);
    EXPECT_DOUBLE_EQ(logShown.highHz, 100);

    FFTFrequencyAxis framed = axis(false);
    const double m0 = framed.minimumSpan();
    // Bin 10 covers 468.75 to 515.625 Hz, and framing it must leave at least half the minimum span
    // free on either side.
    framed.frame(10, 10);
    EXPECT_LE(framed.position(framed.lowHz), framed.position(468.75) - m0 / 2 + 1e-12);
    EXPECT_GE(framed.position(framed.highHz), framed.position(515.625) + m0 / 2 - 1e-12);
}

TEST(FFTEditorGeometry, MapsBinsAndCells)
{
    for (const bool log : {false, true}) {
        FFTEditorGeometry g;
        g.width = 800;
        g.height = 300;
        g.visibleFrames = {100, 300};
        g.logFrequency = log;
        g.valueWindow = log ? std::pair{20.0, 130.0} : std::pair{0.0, 24000.0};
        // Converting a bin to y and back must not clamp, so the round trip is also tried with
        // fractional bins. The tolerance scales with the bin.
        for (const double c : {0.75, 1.0, 10.5, 100.25, 400.0})
            EXPECT_NEAR(g.bin(g.y(c)), c, 1e-9 * c) << log << " " << c;
        // y grows downward, so a huge y means bin 0. Cells clamp to the grid of 1000 frames and
        // 513 bins, not to the visible frames, hence frame 0 and not 100.
        const FFTCell farLeft = g.cell(-1e9, 1e12, 1000, 513);
        EXPECT_EQ(farLeft, (FFTCell{0, 0}));
        const FFTCell farRight = g.cell(1e9, -1e12, 1000, 513);
        EXPECT_EQ(farRight, (FFTCell{999, 512}));
        EXPECT_EQ(g.cell(NAN, NAN, 1000, 513).frame, 0);
        // About 200 frames across 800 pixels is roughly 4 pixels each, so x = 4 falls in the
        // second visible frame.
        EXPECT_EQ(g.cell(4, 150, 1000, 513).frame, 101);
    }
    FFTEditorGeometry log;
    log.logFrequency = true;
    log.height = 100;
    log.valueWindow = {20, 130};
    EXPECT_TRUE(std::isfinite(log.y(0.5)));
    EXPECT_GT(log.y(0.5), 3 * log.height); // far below the bottom edge
}

TEST(FFTDisplayTransforms, PeaksAndNormalisedColumns)
{
    const auto run = [](const std::vector<float> &values, std::int64_t bins) {
        return floatsOf(FFTDisplayTransforms::peaksOnly(TCByteBlock::fromByteArray(floatBytes(values)), bins));
    };
    // On a flat top only the first of the equal bins survives.
    EXPECT_EQ(run({0.2f, 0.5f, 0.5f, 0.1f}, 4), (std::vector<float>{0, 0.5f, 0, 0}));
    // The edges differ: bin 0 is cleared although it exceeds its neighbour, while the last bin is
    // kept when it rises above the one before.
    EXPECT_EQ(run({0.3f, 0.1f, 0.4f}, 3), (std::vector<float>{0, 0, 0.4f}));
    // Column {1, 2} peaks at 2 and is scaled by 8 / 2 = 4; the silent column stays zero instead of
    // being divided by its zero peak.
    const auto normalised = floatsOf(
        FFTDisplayTransforms::normalisedColumns(TCByteBlock::fromByteArray(floatBytes({1, 2, 0, 0})), 2, 8.0f));
    EXPECT_EQ(normalised, (std::vector<float>{4, 8, 0, 0}));
    // Ten floats of four bins: two columns transformed, the last two floats left as they were.
    std::vector<float> ten{1, 3, 2, 1, 1, 2, 3, 1, 9, 9};
    EXPECT_EQ(run(ten, 4), (std::vector<float>{0, 3, 0, 0, 0, 0, 3, 0, 9, 9}));
    const TCByteBlock original = TCByteBlock::fromByteArray(floatBytes(ten));
    // The result is dropped on purpose: the point is that the input block keeps its contents.
    FFTDisplayTransforms::normalisedColumns(original, 4, 1.0f);
    EXPECT_EQ(floatsOf(original), ten);
}
