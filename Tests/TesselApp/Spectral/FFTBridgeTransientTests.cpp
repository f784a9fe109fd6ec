/*
 * Exercises the searches and the painting that a spectrum session offers around a partial or an
 * attack. Each test builds a small magnitude plane, silent but for a few chosen cells, opens a
 * session on it and compares results with values worked out by hand. Planes are stored frame by
 * frame, so a cell's index is frame * bins + bin. Bridging also changes the session, so that test
 * follows its undo history as well.
 */
#include "Support/SpectralFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SpectralTest;

namespace {

constexpr int bins = 17; // fftSize 32

std::vector<float> silence(int frames)
{
    return std::vector<float>(static_cast<std::size_t>(frames * bins), 0.0f);
}

// Returns a reference into the vector, so it both reads and writes; there is no bounds check, and
// a bin of 17 or more would land in the next frame.
float &cell(std::vector<float> &plane, int frame, int bin)
{
    return plane[static_cast<std::size_t>(frame * bins + bin)];
}

} // namespace

TEST(FFTPartialEnd, FindsRefinesAndMeasuresThePeak)
{
    std::vector<float> plane = silence(2);
    cell(plane, 0, 8) = 1.0f;
    cell(plane, 0, 9) = 1.0f; // a flat two-bin peak
    cell(plane, 0, 7) = 0.2f;
    cell(plane, 0, 10) = 0.2f;
    cell(plane, 1, 5) = 1.0f;
    cell(plane, 1, 4) = 0.3f;
    cell(plane, 1, 3) = 0.26f;
    cell(plane, 1, 6) = 0.1f;
    auto session = openSession(2, 32, plane);
    // The search starts at bin 7 and reaches 3 bins either way. Bins 8 and 9 tie, so the refined
    // peak lies between them at 8.5; the 0.2 on each side is under a quarter of the peak, which
    // leaves a half width of 1.
    const auto flat = session->partialEnd(0, 7, 3, 4);
    ASSERT_TRUE(flat);
    EXPECT_DOUBLE_EQ(flat->bin, 8.5);
    EXPECT_EQ(flat->level, 1.0f);
    EXPECT_EQ(flat->halfWidth, 1);
    const auto sloped = session->partialEnd(1, 5, 1, 8);
    ASSERT_TRUE(sloped);
    EXPECT_EQ(sloped->halfWidth, 2); // 4 and 3 are at least a quarter of the peak
    // A width limit of zero or less still gives a half width of 1, so the result can't collapse to
    // nothing.
    EXPECT_EQ(session->partialEnd(1, 5, 1, 0)->halfWidth, 1);
    EXPECT_EQ(session->partialEnd(1, 5, 1, -3)->halfWidth, 1);
    // Bins 0 to 4 are silent here, and in the next call frame 2 lies past the two-frame plane;
    // neither gives a result.
    EXPECT_FALSE(session->partialEnd(0, 2, 2, 4));
    EXPECT_FALSE(session->partialEnd(2, 8, 2, 4));
}

TEST(FFTBridge, PaintsARidgeThatOnlyRaisesCells)
{
    std::vector<float> plane = silence(12);
    cell(plane, 0, 6) = 0.8f;
    cell(plane, 0, 5) = 0.1f;
    cell(plane, 0, 7) = 0.1f;
    cell(plane, 5, 9) = 2.0f; // already loud where the ridge passes
    auto session = openSession(12, 32, plane);

    // Neighbouring frames, or the same frame twice, have nothing between them to paint. These
    // refusals return 0 and must not leave an undo step behind.
    EXPECT_EQ(session->bridge({3, 6}, {4, 6}, 2, QStringLiteral("Bridge")), 0);
    EXPECT_EQ(session->bridge({3, 6}, {3, 6}, 2, QStringLiteral("Bridge")), 0);
    EXPECT_EQ(session->bridge({8, 6}, {11, 6}, 2, QStringLiteral("Bridge")), 0); // silent at both ends
    EXPECT_FALSE(session->canUndo());

    // From the found partial at bin 6 to a silent cell at bin 12: constant level 0.8, the centre
    // gliding from 6 to 12 over the ten frames between.
    EXPECT_EQ(session->bridge({11, 12}, {0, 6}, 2, QStringLiteral("Bridge")), 10);
    EXPECT_EQ(session->undoStack().size(), 1u);
    EXPECT_EQ(session->lastChangedFrames(), (FFTClosedRange{1, 10}));
    for (int f = 1; f <= 10; ++f) {
        // At f = 1 the centre is 6.545 and the nearest bin 7, so x = 0.227 and the raised cosine
        // gives about 0.8 * 0.878 = 0.70.
        const double centre = 6 + 6.0 * f / 11;
        const int nearest = static_cast<int>(std::lround(centre));
        const double x = std::fabs(nearest - centre) / 2;
        // Frame 5 has its centre at 8.73, so its nearest bin is the cell preset to 2.0, which the
        // ridge must leave alone.
        if (!(f == 5 && nearest == 9)) {
            EXPECT_NEAR(session->magnitude(f, nearest), 0.8 * (std::cos(M_PI * x) + 1) / 2, 1e-6) << f;
        }
    }
    EXPECT_EQ(session->magnitude(5, 9), 2.0f);
    EXPECT_EQ(session->magnitude(0, 6), 0.8f);
    EXPECT_EQ(session->magnitude(11, 12), 0.0f);
    session->undo();
    EXPECT_EQ(planeOf(*session), plane);
}

TEST(FFTTransient, FindsTheStrongestAttackAndSpreadsIt)
{
    // Flux rises at frames 3 (0.5), 4 (1.0), 5 (0.5) and nowhere else.
    std::vector<float> plane = silence(12);
    const float levels[] = {0, 0, 0, 0.5f, 1.5f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f};
    for (int f = 0; f < 12; ++f)
        cell(plane, f, 3) = levels[f];
    auto session = openSession(12, 32, plane);
    // Arguments are frame, search radius, threshold and padding. With threshold 0 the run covers
    // the neighbouring frames that rise, but not flat ones; with 1 only the strongest rise is
    // left.
    EXPECT_EQ(session->transientFrames(4, 3, 0, 0), (FFTClosedRange{3, 5}));
    EXPECT_EQ(session->transientFrames(4, 3, 1, 0), (FFTClosedRange{4, 4}));
    // Rises of 0.5 still count at a threshold of 0.5, so the run is 3 to 5 before one frame of
    // padding widens it to 2 to 6.
    EXPECT_EQ(session->transientFrames(4, 3, 0.5, 1), (FFTClosedRange{2, 6}));
    EXPECT_FALSE(session->transientFrames(9, 2, 0, 0)); // nothing rises there
    // Frame 5 rises too but lies outside the search window, so the run stops at 4.
    EXPECT_EQ(session->transientFrames(0, 4, 0, 0), (FFTClosedRange{3, 4})); // the window is 1…4
    // Padding may leave the search window but not the plane.
    EXPECT_EQ(session->transientFrames(4, 3, 1, 50), (FFTClosedRange{0, 11}));
    // A rise needs an earlier frame to compare with, so a single frame can't hold an attack.
    EXPECT_FALSE(openSession(1, 32, silence(1))->transientFrames(0, 3, 0, 0));
}
