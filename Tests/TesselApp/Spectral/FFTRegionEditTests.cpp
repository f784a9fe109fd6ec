/*
 * Opens small sessions over planes of known magnitudes, edits them through region lists or soft
 * masks, and reads single cells or the whole plane back. Most planes are uniform, so an erase
 * leaves exactly one minus the edit's weight in each cell. A plane holds frames times (fftSize / 2
 * + 1) bins.
 */
#include "Support/SpectralFixtures.h"

#include <gtest/gtest.h>

using namespace SpectralTest;

TEST(FFTRegionEdits, FadedEraseKeepsTheOuterRings)
{
    // 20 frames × 33 bins of 1; the 10 × 10 region at frames 5…14, bins 10…19 is off the border.
    auto session = openSession(20, 64, std::vector<float>(20 * 33, 1.0f));
    // An edge cell has weight (0 + 0.5) / 2 = 0.25, the next 1.5 / 2 = 0.75, and from the third on
    // 2.5 / 2 is capped at 1, which erases fully.
    session->scale({session->region({5, 14}, {10, 19})}, 0.0f, {2, false}, QStringLiteral("Erase"));
    EXPECT_FLOAT_EQ(session->magnitude(5, 15), 1 - 0.25f);
    EXPECT_FLOAT_EQ(session->magnitude(6, 15), 1 - 0.75f);
    EXPECT_FLOAT_EQ(session->magnitude(10, 10), 1 - 0.25f);
    // In a corner the smaller of the two axis weights counts; multiplying them would give 0.0625
    // here.
    EXPECT_FLOAT_EQ(session->magnitude(5, 10), 1 - 0.25f);
    EXPECT_FLOAT_EQ(session->magnitude(6, 11), 1 - 0.75f);
    for (int f = 7; f <= 12; ++f) {
        for (int b = 12; b <= 17; ++b)
            EXPECT_EQ(session->magnitude(f, b), 0.0f) << f << "," << b;
    }
    EXPECT_EQ(session->magnitude(4, 15), 1.0f);

    // A fade of 5 is not used (twice 5 is not below 10): the whole region is erased.
    session->undo();
    session->scale({session->region({5, 14}, {10, 19})}, 0.0f, {5, false}, QStringLiteral("Erase"));
    EXPECT_EQ(session->magnitude(5, 10), 0.0f);
}

TEST(FFTRegionEdits, RelativeFadesRoundAndBordersDoNotRamp)
{
    // 40 frames × 8 bins: 0.1 × 40 = 4 fade frames, 0.1 × 8 = 0.8 → 1 fade bin.
    auto session = openSession(60, 32, std::vector<float>(60 * 17, 1.0f));
    session->scale({session->region({10, 49}, {4, 11})}, 0.0f, {0.1, true}, QStringLiteral("Erase"));
    EXPECT_FLOAT_EQ(session->magnitude(10, 8), 1 - 0.5f / 4);
    EXPECT_FLOAT_EQ(session->magnitude(13, 8), 1 - 3.5f / 4);
    EXPECT_EQ(session->magnitude(14, 8), 0.0f);
    // Frame 20 is far from both frame edges, so the one-bin fade decides: 0.5 / 1.
    EXPECT_FLOAT_EQ(session->magnitude(20, 4), 1 - 0.5f);

    // Starting at frame 0 and ending at the last bin: no ramp there.
    auto border = openSession(20, 32, std::vector<float>(20 * 17, 1.0f));
    border->scale({border->region({0, 9}, {8, 16})}, 0.0f, {2, false}, QStringLiteral("Erase"));
    EXPECT_EQ(border->magnitude(0, 12), 0.0f);
    EXPECT_EQ(border->magnitude(4, 16), 0.0f);
    // The sides that lie inside the plane still ramp, here from frame 9 and bin 8.
    EXPECT_FLOAT_EQ(border->magnitude(9, 12), 1 - 0.25f);
    EXPECT_FLOAT_EQ(border->magnitude(4, 8), 1 - 0.25f);
}

TEST(FFTRegionEdits, KeepPeaksKeepsEachPeakWithItsNeighbours)
{
    // fftSize 12 → 7 bins.
    const std::vector<float> row{2, 1, 3, 2, 5, 1, 4};
    auto session = openSession(1, 12, row);
    session->keepPeaks({session->region({0, 0}, {0, 6})}, QStringLiteral("Keep peaks"));
    // Bin 0 is cleared although 2 exceeds its only neighbour, while the last bin, 4 beside 1,
    // stays.
    EXPECT_EQ(planeOf(*session), (std::vector<float>{0, 1, 3, 2, 5, 1, 4}));

    // A plateau keeps its left end; bins outside the region count as neighbours but stay.
    auto plateau = openSession(1, 12, {0, 1, 4, 4, 1, 0, 0});
    plateau->keepPeaks({plateau->region({0, 0}, {3, 6})}, QStringLiteral("Keep peaks"));
    // Bin 3 stays as neighbour of the peak at bin 2. Bin 4 touches only bin 3, which is no peak,
    // so it is cleared.
    EXPECT_EQ(planeOf(*plateau), (std::vector<float>{0, 1, 4, 4, 0, 0, 0}));
}

TEST(FFTRegionEdits, GatesStrictlyBelowTheThreshold)
{
    auto session = openSession(1, 8, {0.1f, 0.099f, 0.2f, 0.05f, 0.0f});
    session->gate({session->region({0, 0}, {0, 3})}, 0.1f, QStringLiteral("Gate"));
    EXPECT_EQ(planeOf(*session), (std::vector<float>{0.1f, 0.0f, 0.2f, 0.0f, 0.0f}));

    // Edits with no regions or an empty mask must record nothing: the undo stack and the revision
    // still show just the first gate.
    session->gate(std::vector<TesselFFTRegion>{}, 0.1f, QStringLiteral("Gate"));
    session->scale(std::vector<TesselFFTRegion>{}, 0.0f, {}, QStringLiteral("Erase"));
    session->keepPeaks({}, QStringLiteral("Keep"));
    session->scale(FFTSoftMask{}, 0.0f, QStringLiteral("Erase"));
    EXPECT_EQ(session->undoStack().size(), 1u);
    EXPECT_EQ(session->revision(), 1);
}

TEST(FFTRegionEdits, SoftMaskWeightsTheGainAndTheGate)
{
    auto session = openSession(2, 8, std::vector<float>(10, 0.4f));
    FFTSoftMask mask;
    mask.columns[0] = {1, {0.5f, 1.0f, 2.0f}};
    // Each cell is multiplied by 1 + min(w, 1) × (2 − 1). Weight 0.5 gives 1.5, and weight 2 acts
    // as 1, so bin 3 ends at 0.8 and not 1.2.
    session->scale(mask, 2.0f, QStringLiteral("Gain"));
    EXPECT_FLOAT_EQ(session->magnitude(0, 1), 0.4f * 1.5f);
    EXPECT_FLOAT_EQ(session->magnitude(0, 2), 0.8f);
    EXPECT_FLOAT_EQ(session->magnitude(0, 3), 0.8f);
    EXPECT_FLOAT_EQ(session->magnitude(0, 0), 0.4f);

    FFTSoftMask gate;
    gate.columns[1] = {0, {0.25f, 1.0f}};
    // Both cells hold 0.4, below 0.5, and lose their weight's share: 0.4 × (1 − 0.25) = 0.3, and
    // nothing is left at weight 1.
    session->gate(gate, 0.5f, QStringLiteral("Gate"));
    EXPECT_FLOAT_EQ(session->magnitude(1, 0), 0.3f);
    EXPECT_EQ(session->magnitude(1, 1), 0.0f);
    EXPECT_EQ(session->undoStack().back().regions.size(), 1u);
}
