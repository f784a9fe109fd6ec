/*
 * Checks the repair of masked cells from their surroundings, the noise profile of a selection, and
 * gating against one threshold per bin. The static FFTEditSession::heal works in place on a bare
 * plane, which lets the blend be compared with values computed by hand. The session methods run on
 * planes from openSession, where the tests also watch the undo stack, since calls that have
 * nothing to do must leave it as it was. Planes are stored frame after frame, with fftSize / 2 + 1
 * bins to a frame.
 */
#include "Support/SpectralFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SpectralTest;
using Selection = FFTEditorSelection;

namespace {

// A mask column is a first bin followed by the weights from that bin upwards; here it holds a
// single weight.
FFTSoftMask cellMask(std::int64_t frame, std::int64_t bin, float weight = 1.0f)
{
    FFTSoftMask mask;
    mask.columns[frame] = {bin, {weight}};
    return mask;
}

} // namespace

// The estimate is an average of logarithms. In time the sides are 0 and 2, mean 1; in frequency 0
// and 1, mean 0.5. Both contexts are one cell away, so they count equally and give exp(0.75),
// about 2.117.
TEST(FFTHeal, SingleCellBlendsTimeAndFrequencyContext)
{
    // 7 frames × 9 bins of 1; after the cell in time e², above it in frequency e.
    std::vector<float> plane(7 * 9, 1.0f);
    const auto at = [&plane](int f, int b) -> float & { return plane[static_cast<std::size_t>(f * 9 + b)]; };
    for (int f = 4; f <= 6; ++f)
        at(f, 4) = std::exp(2.0f);
    for (int b = 5; b <= 7; ++b)
        at(3, b) = std::exp(1.0f);
    struct Case
    {
        float weight;
        double expected;
    };
    // The weight mixes the estimate linearly with the old value 1, so 0.5 gives about 1.559. A
    // weight of 3 acts like 1 and does not overshoot.
    for (const Case c :
        {Case{1.0f, std::exp(0.75)}, Case{0.5f, 0.5 * std::exp(0.75) + 0.5}, Case{3.0f, std::exp(0.75)}}) {
        std::vector<float> healed = plane;
        FFTEditSession::heal(healed, 7, 9, cellMask(3, 4, c.weight));
        EXPECT_NEAR(healed[3 * 9 + 4], c.expected, 1e-5) << c.weight;
        // Putting the old value back into the healed cell lets one comparison show that no other
        // cell changed.
        healed[3 * 9 + 4] = plane[3 * 9 + 4];
        EXPECT_EQ(healed, plane);
    }
}

TEST(FFTHeal, NearerContextWinsTheBlend)
{
    // 7 frames × 17 bins; frame 3, bins 3…11 masked. Bin 7 is one frame from time context (e³ on
    // both sides) and five bins from frequency context (1): five sixths of the estimate from time.
    std::vector<float> plane(7 * 17, 1.0f);
    for (int f : {0, 1, 2, 4, 5, 6})
        plane[static_cast<std::size_t>(f * 17 + 7)] = std::exp(3.0f);
    FFTSoftMask mask;
    // Masked cells do not serve as context, so from bin 7 the nearest usable bins are 2 and 12,
    // five away. Weighting by inverse distance gives time 1 / (1 + 1/5) = 5/6, and 5/6 · 3 + 1/6 ·
    // 0 = 2.5 is the expected exponent.
    mask.columns[3] = {3, std::vector<float>(9, 1.0f)};
    FFTEditSession::heal(plane, 7, 17, mask);
    EXPECT_NEAR(plane[3 * 17 + 7], std::exp(2.5), 1e-4);

    // A band over every frame in one bin heals from frequency alone; erased context pulls it down.
    std::vector<float> band(4 * 9, 0.5f);
    for (int f = 0; f < 4; ++f)
        band[static_cast<std::size_t>(f * 9 + 3)] = 0.0f;
    FFTSoftMask column;
    for (int f = 0; f < 4; ++f)
        column.columns[f] = {4, {1.0f}};
    FFTEditSession::heal(band, 4, 9, column);
    // Three bins on a side are averaged. The added 1e-9 keeps the logarithm of the erased bin
    // finite, at about −20.7; that makes the lower side −7.37 against −0.69 above, and the cell
    // heals to about 0.018 instead of 0.5.
    const double below = (std::log(0.0 + 1e-9) + 2 * std::log(0.5)) / 3, above = std::log(0.5);
    EXPECT_NEAR(band[4], std::exp((below + above) / 2), 1e-6);

    // Everything masked: nothing to heal from.
    std::vector<float> whole(3 * 9, 0.25f);
    FFTSoftMask all;
    for (int f = 0; f < 3; ++f)
        all.columns[f] = {0, std::vector<float>(9, 1.0f)};
    // With neither context available the cells keep their values.
    FFTEditSession::heal(whole, 3, 9, all);
    EXPECT_EQ(whole, std::vector<float>(3 * 9, 0.25f));
}

TEST(FFTHeal, SessionRecordsAStepWheneverTheMaskTouchesACell)
{
    auto session = openSession(4, 16, std::vector<float>(4 * 9, 0.5f));
    // An empty mask and a mask of weight 0 both leave the undo stack empty.
    session->heal(FFTSoftMask{}, QStringLiteral("Heal"));
    session->heal(cellMask(1, 1, 0.0f), QStringLiteral("Heal"));
    EXPECT_EQ(session->undoStack().size(), 0u);
    // Frame 40 lies beyond the four frames, so the plane stays as it was, but the positive weight
    // still records a step.
    session->heal(cellMask(40, 1), QStringLiteral("Heal"));
    EXPECT_EQ(session->undoStack().size(), 1u);
    EXPECT_EQ(planeOf(*session), std::vector<float>(4 * 9, 0.5f));
    session->heal(cellMask(1, 1), QStringLiteral("Heal"));
    EXPECT_EQ(session->undoStack().size(), 2u);
    EXPECT_EQ(session->lastOperationDescription(), QStringLiteral("Heal"));
}

TEST(FFTNoiseFloor, ProfilesInterpolateAndHoldFlat)
{
    // 4 frames × 33 bins; bin b holds b / 100 in frames 0 and 1, three times that in frames 2 and 3.
    std::vector<float> plane(4 * 33);
    for (int f = 0; f < 4; ++f)
        for (int b = 0; b < 33; ++b)
            plane[static_cast<std::size_t>(f * 33 + b)] = (f < 2 ? 1.0f : 3.0f) * static_cast<float>(b) / 100;
    auto session = openSession(4, 64, plane);
    // Over the four frames bin b averages 2 b / 100, so bin 10 gives 0.2 and bin 20 gives 0.4.
    // Bins below the selection repeat the first value and bins above it the last.
    const auto profile = session->noiseProfile(Selection::rectangle({0, 3}, {10, 20}));
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->size(), 33u);
    EXPECT_FLOAT_EQ((*profile)[0], 0.2f);
    EXPECT_FLOAT_EQ((*profile)[9], 0.2f);
    EXPECT_FLOAT_EQ((*profile)[15], 0.3f);
    EXPECT_FLOAT_EQ((*profile)[32], 0.4f);

    // Two bands: a straight line across the gap; overlapping ranges count twice.
    const auto bands = session->noiseProfile(Selection::spans({{0, {{2, 2}, {12, 12}}}, {2, {{12, 12}}}}));
    ASSERT_TRUE(bands);
    EXPECT_FLOAT_EQ((*bands)[2], 0.02f);
    EXPECT_FLOAT_EQ((*bands)[12], 0.24f);
    EXPECT_FLOAT_EQ((*bands)[7], 0.02f + 0.5f * (0.24f - 0.02f));

    // Weights of 0.4 and 0.3 are too low to count as selected, so there is no profile, just as for
    // an empty selection or one beyond the last frame.
    FFTSoftMask faint;
    faint.columns[0] = {0, {0.4f, 0.3f}};
    EXPECT_FALSE(session->noiseProfile(Selection::soft(faint)));
    EXPECT_FALSE(session->noiseProfile(Selection::none()));
    EXPECT_FALSE(session->noiseProfile(Selection::rectangle({10, 12}, {0, 3})));
}

TEST(FFTNoiseFloor, GatesAgainstPerBinThresholds)
{
    auto session = openSession(2, 8, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
    const std::vector<float> thresholds{0.0f, 0.25f, 0.25f, 0.5f, 0.5f};
    // Four thresholds do not fit five bins, so the call changes nothing and records no step. Had
    // they been applied, 1.0 would have silenced the whole frame.
    session->gate(std::vector<TesselFFTRegion>{session->region({0, 0}, {0, 4})}, std::vector<float>(4, 1.0f),
        QStringLiteral("Gate against floor"));
    EXPECT_EQ(session->undoStack().size(), 0u);
    // Cells strictly below their threshold go to 0: 0.2 < 0.25 and 0.4 < 0.5 are cleared, while
    // 0.5 equals its threshold and stays. Frame 1 is outside the region.
    session->gate(std::vector<TesselFFTRegion>{session->region({0, 0}, {0, 4})}, thresholds,
        QStringLiteral("Gate against floor"));
    EXPECT_EQ(planeOf(*session), (std::vector<float>{0.1f, 0, 0.3f, 0, 0.5f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
    FFTSoftMask mask;
    // A soft mask gates in proportion to its weight: 0.2 fails its threshold and keeps three
    // quarters, 0.15. Bin 2 passes, so its weight has no effect. At bin 3 the weight 2 acts as 1
    // and leaves exactly 0, not a negative magnitude.
    mask.columns[1] = {1, {0.25f, 1.0f, 2.0f}};
    session->gate(mask, thresholds, QStringLiteral("Gate against floor"));
    EXPECT_FLOAT_EQ(session->magnitude(1, 1), 0.15f);
    EXPECT_FLOAT_EQ(session->magnitude(1, 2), 0.3f);
    EXPECT_EQ(session->magnitude(1, 3), 0.0f);
    EXPECT_EQ(session->undoStack().size(), 2u);
}
