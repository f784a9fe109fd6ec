#include <TesselCore/ObjectModel/TesselFFTEdit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

/// A plane of `frames` × `bins` magnitudes, all `value`.
std::vector<float> plane(std::size_t frames, std::size_t bins, float value = 1.0f)
{
    return std::vector<float>(frames * bins, value);
}

std::vector<float> column(const std::vector<float> &values, std::size_t bins, std::size_t bin)
{
    std::vector<float> out;
    for (std::size_t i = bin; i < values.size(); i += bins)
        out.push_back(values[i]);
    return out;
}

} // namespace

TEST(FFTEdit, BinForFrequency)
{
    struct Case
    {
        double hz, rate;
        std::uint64_t fftSize, bin;
    };
    const Case cases[] = {
        {440, 44100, 2048, 20},
        {0, 44100, 2048, 0},
        {440, 0, 2048, 0},
        {440, 44100, 0, 0},
        {-440, 44100, 2048, 0},
        {2.5, 1000, 1000, 3},
        {3.5, 1000, 1000, 4},
        {2.49, 1000, 1000, 2},
        {NAN, 44100, 2048, 0},
        {440, NAN, 2048, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TesselFFTEdit::binForFrequency(c.hz, c.rate, c.fftSize), c.bin) << c.hz << " " << c.rate;
}

TEST(FFTEdit, RegionChecksAndClamping)
{
    const std::size_t frames = 4, bins = 5;
    struct Case
    {
        TesselFFTRegion region;
        std::size_t changed; ///< cells scaled to 0
    };
    const Case cases[] = {
        {{0, 3, 0, 4}, 20},
        {{1, 2, 1, 3}, 6},
        {{4, 9, 0, 4}, 0},
        {{0, 3, 5, 9}, 0},
        {{2, 1, 0, 4}, 0},
        {{0, 3, 3, 2}, 0},
        {{3, 99, 4, 99}, 1},
        {{0, 0, 0, 0}, 1},
    };
    for (const Case &c : cases) {
        std::vector<float> p = plane(frames, bins);
        TesselFFTEdit::scaleMagnitudes(p, bins, c.region, 0.0f);
        EXPECT_EQ(static_cast<std::size_t>(std::count(p.begin(), p.end(), 0.0f)), c.changed)
            << c.region.frameFrom << "-" << c.region.frameTo << " " << c.region.binFrom << "-" << c.region.binTo;
    }
    // A plane shorter than one frame, or no bins, changes nothing.
    std::vector<float> shortPlane(4, 1.0f);
    TesselFFTEdit::scaleMagnitudes(shortPlane, 5, {0, 0, 0, 4}, 0.0f);
    EXPECT_EQ(shortPlane, std::vector<float>(4, 1.0f));
    TesselFFTEdit::scaleMagnitudes(shortPlane, 0, {0, 0, 0, 4}, 0.0f);
    EXPECT_EQ(shortPlane, std::vector<float>(4, 1.0f));
}

TEST(FFTEdit, FadesAtInnerEdges)
{
    const std::size_t bins = 3;
    struct Case
    {
        std::size_t frames;
        TesselFFTRegion region;
        std::uint64_t fadeFrames;
        std::vector<float> expected; ///< bin 1 of every frame, factor 0 on magnitudes 1
    };
    const Case cases[] = {
        // 6 frames, fade 2: 0.25, 0.75, 1, 1, 0.75, 0.25 from the edges.
        {10, {2, 7, 0, 2}, 2, {1, 1, 0.75f, 0.25f, 0, 0, 0.25f, 0.75f, 1, 1}},
        // 2 × 3 is not below 6: no fade.
        {10, {2, 7, 0, 2}, 3, {1, 1, 0, 0, 0, 0, 0, 0, 1, 1}},
        // Fade 4: 0.125, 0.375, 0.625, 0.875, then the full factor.
        {12, {1, 10, 0, 2}, 4, {1, 0.875f, 0.625f, 0.375f, 0.125f, 0, 0, 0.125f, 0.375f, 0.625f, 0.875f, 1}},
        // The spectrum's first frame is no inner edge: only the far edge fades.
        {8, {0, 5, 0, 2}, 2, {0, 0, 0, 0, 0.25f, 0.75f, 1, 1}},
        // The whole spectrum has no inner edge at all.
        {8, {0, 7, 0, 2}, 2, std::vector<float>(8, 0.0f)},
    };
    for (const Case &c : cases) {
        std::vector<float> p = plane(c.frames, bins);
        TesselFFTEdit::scaleMagnitudes(p, bins, c.region, 0.0f, c.fadeFrames, 0);
        EXPECT_EQ(column(p, bins, 1), c.expected) << c.frames << " frames, fade " << c.fadeFrames;
    }

    // Bins fade likewise, and a cell takes the smaller of its frame and bin weights.
    std::vector<float> p = plane(10, 10);
    TesselFFTEdit::scaleMagnitudes(p, 10, {2, 7, 2, 7}, 0.0f, 2, 2);
    EXPECT_FLOAT_EQ(p[2 * 10 + 2], 0.75f); // both edges: weight 0.25
    EXPECT_FLOAT_EQ(p[3 * 10 + 2], 0.75f); // bin edge 0.25 beats frame 0.75
    EXPECT_FLOAT_EQ(p[4 * 10 + 3], 0.25f); // bin weight 0.75
    EXPECT_FLOAT_EQ(p[4 * 10 + 4], 0.0f);
    EXPECT_FLOAT_EQ(p[1 * 10 + 4], 1.0f);

    // The full factor with fades on a whole spectrum, and a factor above 1.
    std::vector<float> whole = plane(6, 4, 0.5f);
    TesselFFTEdit::scaleMagnitudes(whole, 4, {0, 5, 0, 3}, 3.0f, 1, 1);
    EXPECT_EQ(whole, plane(6, 4, 1.5f));
}

TEST(FFTEdit, WeightedScalingOfOneFrame)
{
    const std::size_t bins = 6;
    struct Case
    {
        std::vector<float> weights;
        std::uint64_t binFrom;
        float factor;
        std::vector<float> frame1;
    };
    const Case cases[] = {
        {{1, 0.5f, 0, -1, 2}, 0, 0.0f, {0, 0.5f, 1, 1, 0, 1}},
        {{1, 1}, 4, 0.0f, {1, 1, 1, 1, 0, 0}},
        {{1, 1, 1}, 4, 0.0f, {1, 1, 1, 1, 0, 0}}, // weights past the last bin are ignored
        {{1}, 6, 0.0f, {1, 1, 1, 1, 1, 1}}, // binFrom at binCount
        {{}, 0, 0.0f, {1, 1, 1, 1, 1, 1}},
        {{1, 0.5f}, 0, -1.0f, {0, 0, 1, 1, 1, 1}}, // 1 + (−2)·1 < 0 and 1 + (−2)·0.5 = 0: both stored as 0
        {{0.5f}, 2, 3.0f, {1, 1, 2, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        std::vector<float> p = plane(3, bins);
        TesselFFTEdit::scaleMagnitudes(p, bins, 1, c.binFrom, c.weights, c.factor);
        EXPECT_EQ(std::vector<float>(p.begin() + bins, p.begin() + 2 * bins), c.frame1);
        EXPECT_EQ(std::vector<float>(p.begin(), p.begin() + bins), std::vector<float>(bins, 1.0f));
    }
    std::vector<float> p = plane(3, bins);
    TesselFFTEdit::scaleMagnitudes(p, bins, 3, 0, std::vector<float>{1}, 0.0f);
    EXPECT_EQ(p, plane(3, bins));
}

TEST(FFTEdit, Gates)
{
    const std::size_t bins = 5;
    const std::vector<float> frame{0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    std::vector<float> p = frame;

    // Soft gate: below the threshold by the weight, at it unchanged, weights of 0 or less untouched.
    TesselFFTEdit::gateMagnitudes(p, bins, 0, 0, std::vector<float>{0.5f, 0, -1, 2, 1}, 0.4f);
    EXPECT_EQ(p, (std::vector<float>{0.05f, 0.2f, 0.3f, 0.4f, 0.5f}));

    p = frame;
    const std::vector<float> thresholds{1, 1, 0.3f, 1, 0};
    TesselFFTEdit::gateMagnitudes(p, bins, 0, 1, std::vector<float>{1, 1, 1, 1}, thresholds);
    EXPECT_EQ(p, (std::vector<float>{0.1f, 0, 0.3f, 0, 0.5f}));
    // Thresholds that do not reach the last bin read leave the frame alone.
    p = frame;
    TesselFFTEdit::gateMagnitudes(
        p, bins, 0, 1, std::vector<float>{1, 1, 1, 1}, std::span<const float>(thresholds.data(), 4));
    EXPECT_EQ(p, frame);

    // Hard gate of a region: below becomes 0, equal stays.
    std::vector<float> two(frame);
    two.insert(two.end(), frame.begin(), frame.end());
    TesselFFTEdit::gateMagnitudes(two, bins, {1, 5, 0, 9}, 0.3f);
    EXPECT_EQ(two, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0, 0, 0.3f, 0.4f, 0.5f}));
    two = frame;
    two.insert(two.end(), frame.begin(), frame.end());
    TesselFFTEdit::gateMagnitudes(two, bins, {0, 1, 1, 3}, std::vector<float>{9, 0.25f, 0.3f, 0.5f});
    EXPECT_EQ(two, (std::vector<float>{0.1f, 0, 0.3f, 0, 0.5f, 0.1f, 0, 0.3f, 0, 0.5f}));
    TesselFFTEdit::gateMagnitudes(two, bins, {0, 1, 0, 4}, std::vector<float>{9, 9, 9, 9});
    EXPECT_EQ(two[0], 0.1f);
}

TEST(FFTEdit, HarmonicSeries)
{
    // fftSize 100 at 1000 Hz: 10 Hz per bin, 51 bins, Nyquist 500 Hz.
    const std::size_t bins = 51;
    std::vector<float> p = plane(4, bins);
    TesselFFTEdit::scaleHarmonicSeries(p, bins, 200, 1000, 100, 10, 1, 1, 2, 0.0f);
    // Harmonics 1 and 2 (bins 20 and 40, ±1); 600 Hz reaches Nyquist, so nothing more.
    std::vector<float> expected(bins, 1.0f);
    for (std::size_t b : {19u, 20u, 21u, 39u, 40u, 41u})
        expected[b] = 0.0f;
    EXPECT_EQ(std::vector<float>(p.begin() + bins, p.begin() + 2 * bins), expected);
    EXPECT_EQ(std::vector<float>(p.begin() + 2 * bins, p.begin() + 3 * bins), expected);
    EXPECT_EQ(std::vector<float>(p.begin(), p.begin() + bins), std::vector<float>(bins, 1.0f));
    EXPECT_EQ(std::vector<float>(p.begin() + 3 * bins, p.end()), std::vector<float>(bins, 1.0f));

    // A band wider than its centre starts at bin 0.
    p = plane(1, bins);
    TesselFFTEdit::scaleHarmonicSeries(p, bins, 30, 1000, 100, 1, 5, 0, 0, 0.0f);
    EXPECT_EQ(std::count(p.begin(), p.begin() + 9, 0.0f), 9);
    EXPECT_EQ(p[9], 1.0f);

    // No fundamental, or no harmonics: nothing.
    p = plane(1, bins);
    TesselFFTEdit::scaleHarmonicSeries(p, bins, 0, 1000, 100, 3, 1, 0, 0, 0.0f);
    TesselFFTEdit::scaleHarmonicSeries(p, bins, 100, 1000, 100, 0, 1, 0, 0, 0.0f);
    EXPECT_EQ(p, plane(1, bins));
}

TEST(FFTEdit, NumbersThatAreNotFiniteChangeNothing)
{
    // fftSize 100: with a rate that is no number, every harmonic would land on bin 0 and scale
    // the same bins once per harmonic.
    const std::size_t bins = 51;
    for (const double rate : {std::nan(""), double(INFINITY), -double(INFINITY), 0.0, -1.0}) {
        SCOPED_TRACE(rate);
        std::vector<float> p = plane(2, bins);
        TesselFFTEdit::scaleHarmonicSeries(p, bins, 100, rate, 100, 5, 2, 0, 1, 0.5f);
        EXPECT_EQ(p, plane(2, bins));
    }
    for (const float factor : {NAN, INFINITY, -INFINITY}) {
        SCOPED_TRACE(factor);
        std::vector<float> p = plane(2, bins);
        TesselFFTEdit::scaleHarmonicSeries(p, bins, 100, 1000, 100, 2, 1, 0, 1, factor);
        TesselFFTEdit::scaleMagnitudes(p, bins, TesselFFTRegion{0, 1, 0, 50}, factor);
        const std::vector<float> weights(bins, 1.0f);
        TesselFFTEdit::scaleMagnitudes(p, bins, 0, 0, weights, factor);
        EXPECT_EQ(p, plane(2, bins));
    }
    // Weights that are no number leave their bins; an infinite weight counts as 1.
    std::vector<float> p = plane(1, 4);
    const std::vector<float> weights{NAN, INFINITY, -INFINITY, 0.5f};
    TesselFFTEdit::scaleMagnitudes(p, 4, 0, 0, weights, 0.0f);
    EXPECT_EQ(p, (std::vector<float>{1.0f, 0.0f, 1.0f, 0.5f}));
    p = plane(1, 4, 0.25f);
    TesselFFTEdit::gateMagnitudes(p, 4, 0, 0, weights, 0.5f);
    EXPECT_EQ(p, (std::vector<float>{0.25f, 0.0f, 0.25f, 0.125f}));
    // A finite rate still stops at half of it.
    p = plane(1, bins);
    TesselFFTEdit::scaleHarmonicSeries(p, bins, 100, 1000, 100, 5, 0, 0, 0, 0.5f);
    EXPECT_EQ(std::count(p.begin(), p.end(), 0.5f), 4);
}
