#include "Support/SpectralFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SpectralTest;

namespace {

/// fftSize 2048 at 45056 Hz: 22 Hz per bin, so 220 Hz lies exactly on bin 10.
constexpr std::int64_t bins = 1025;
constexpr double rate = 45056;

/// Harmonic peaks (level, bin) in every frame, with small neighbours on both sides.
std::vector<float> harmonicPlane(std::int64_t frames, const std::vector<std::pair<float, int>> &peaks)
{
    std::vector<float> plane(static_cast<std::size_t>(frames * bins), 1e-4f);
    for (std::int64_t f = 0; f < frames; ++f) {
        for (const auto &[level, bin] : peaks) {
            float *row = plane.data() + f * bins;
            row[bin] = level;
            row[bin - 1] = row[bin + 1] = level * 0.3f;
        }
    }
    return plane;
}

} // namespace

TEST(FFTPartialTracking, FundamentalPrefersTheSeriesThatExplainsTheHarmonics)
{
    auto low = openSession(8, 2048, harmonicPlane(8, {{1.0f, 10}, {0.5f, 20}, {0.25f, 30}, {0.125f, 40}}), rate);
    EXPECT_NEAR(low->fundamental(440, {0, 7}, 1, 2, 4), 220, 0.5);
    auto high = openSession(8, 2048, harmonicPlane(8, {{1.0f, 20}, {0.5f, 40}, {0.25f, 60}, {0.125f, 80}}), rate);
    EXPECT_NEAR(high->fundamental(440, {0, 7}, 1, 2, 4), 440, 0.5);
    // Nothing to do better with: the input comes back.
    EXPECT_EQ(high->fundamental(-5, {0, 7}, 1, 2, 4), -5);
    EXPECT_EQ(high->fundamental(440, {9, 12}, 1, 2, 4), 440);
}

TEST(FFTPartialTracking, SpansFollowAPartialAcrossShortGaps)
{
    // A steady partial at bin 100 (fftSize 2048 at 48 kHz, hop 512: gap limit 4 frames).
    const std::int64_t frames = 30;
    std::vector<float> plane(static_cast<std::size_t>(frames * bins), 0.001f);
    for (std::int64_t f = 0; f < frames; ++f) {
        float *row = plane.data() + f * bins;
        const bool absent = (f >= 10 && f <= 12) || (f >= 20 && f <= 24);
        if (absent)
            continue;
        row[100] = 1.0f;
        row[99] = row[101] = 0.6f;
        row[98] = row[102] = 0.3f;
        row[97] = row[103] = 0.1f;
    }
    auto session = openSession(frames, 2048, plane, 48000);
    const double f0 = 100 * 48000.0 / 2048;
    const FFTColumnMap spans = session->partialSpans(f0, {0, frames - 1}, 8, -40, {1, 1}, std::nullopt);
    for (std::int64_t f = 0; f < 20; ++f) {
        if (f >= 10 && f <= 12) {
            EXPECT_EQ(spans.count(f), 0u) << f;
            continue;
        }
        ASSERT_EQ(spans.count(f), 1u) << f;
        EXPECT_EQ(spans.at(f), (FFTSpanList{{98, 102}})) << f;
    }
    // Absent for five frames: not followed beyond, unless the seed lies there.
    EXPECT_EQ(spans.count(25), 0u);
    const FFTColumnMap narrow = session->partialSpans(f0, {0, 5}, 1, -40, {1, 1}, std::nullopt);
    EXPECT_EQ(narrow.at(3), (FFTSpanList{{99, 101}}));
    // A floor above the peak finds nothing.
    EXPECT_TRUE(session->partialSpans(f0, {0, 5}, 8, 1, {1, 1}, std::nullopt).empty());
    // A tolerance of 20 cents still accepts the exact partial.
    EXPECT_EQ(session->partialSpans(f0, {0, 5}, 8, -40, {1, 1}, 20.0).at(0), (FFTSpanList{{98, 102}}));
}

TEST(FFTPartialTracking, ValleysDecideWhetherAPeakIsAPartial)
{
    // A peak of 1 over a floor of 0.8 is not 1.5 times its valley: no span.
    std::vector<float> plane(static_cast<std::size_t>(4 * bins), 0.8f);
    for (int f = 0; f < 4; ++f)
        plane[static_cast<std::size_t>(f * bins + 100)] = 1.0f;
    auto session = openSession(4, 2048, plane, 48000);
    EXPECT_TRUE(session->partialSpans(100 * 48000.0 / 2048, {0, 3}, 8, -40, {1, 1}, std::nullopt).empty());
}
