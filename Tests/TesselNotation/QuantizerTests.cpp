/*
 * Checks the way from raw times to written note values: which points fall in a beat, which divider
 * fits them, how events snap to that grid and are cut at beats, and how the pieces are grouped
 * into tuplets. Event times go in as seconds and come out as exact fractions of a whole note, so
 * results can be compared for equality. A segment keeps its sounding length apart from its written
 * one, and the tuplet ratio links the two.
 */
#include "NotationTestSupport.h"

#include <TesselNotation/Quantizer.h>

#include <gtest/gtest.h>

using Quantizer::BeatGrid;

namespace {

// The sounding length must equal the written length times the ratio, as in 1/12 = 1/8 * 2/3 for a
// triplet eighth.
QuantizedSegment segment(
    Fraction onset, Fraction real, Fraction notated, Fraction ratio, long long divider, long long beat)
{
    return QuantizedSegment{onset, real, notated, ratio, divider, beat};
}

// For segments outside tuplets, where both lengths agree. A divider of 2 still has ratio 1, since
// halves of a beat need no bracket.
QuantizedSegment plain(Fraction onset, Fraction length, long long beat, long long divider = 1)
{
    return segment(onset, length, length, Fraction(1), divider, beat);
}

} // namespace

TEST(Quantizer, GridChoiceTakesTheSmallestFittingDividerElseTheLeastError)
{
    // Positions are fractions of a beat, and 0.02 is the largest error that still fits. 0.51 is
    // 0.01 from a half, so 2 is enough; 0.2 misses the nearest quarter by 0.05, so 4 fails and 5
    // is taken. Steps of 1/25 are never more than 0.02 from a point, which bounds the search for a
    // single position.
    const struct
    {
        std::vector<double> positions;
        long long maxDivider;
        BeatGrid expected;
    } cases[] = {
        {{}, 7, {1, 1}},
        {{0.5}, 7, {2, 2}},
        {{0.51}, 7, {2, 2}},
        // 0.45, 0.05, 0.117, 0.05: divider 2 wins the tie with 4.
        {{0.55}, 4, {2, 2}},
        {{1.0 / 3, 2.0 / 3}, 7, {3, 3}},
        {{0.2, 0.4}, 7, {5, 5}},
        {{0.0, 0.25, 0.75}, 7, {4, 4}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Quantizer::chooseGrid(c.positions, c.maxDivider, 4, 0.02), c.expected)
            << (c.positions.empty() ? -1 : c.positions.front());
    // However large the maximum, one point always fits by divider 25.
    EXPECT_LE(Quantizer::chooseGrid({0.123456789}, 1LL << 40, 4, 0.02).divider, 25);
    EXPECT_EQ(Quantizer::grids(3), (std::vector<BeatGrid>{{1, 1}, {2, 2}, {3, 3}}));
}

TEST(Quantizer, BeatPointsLeaveOutEndsOnBeatBoundaries)
{
    using P = Quantizer::BeatPoint;
    // Arguments are onset and end in beats, and each point is a beat index with a position inside
    // that beat. The end at 2.0 would otherwise put a needless point into beat 2.
    EXPECT_EQ(Quantizer::beatPoints(0.5, 2.0), (std::vector<P>{{0, 0.5}}));
    EXPECT_EQ(Quantizer::beatPoints(1.0, 1.5), (std::vector<P>{{1, 0.0}, {1, 0.5}}));
    // Ends within a tiny distance of a boundary count as on it, from either side, so
    // floating-point noise adds no point.
    EXPECT_EQ(Quantizer::beatPoints(0.0, 2.0 + 1e-10), (std::vector<P>{{0, 0.0}}));
    EXPECT_EQ(Quantizer::beatPoints(0.0, 2.9999999995).size(), 1u);
}

TEST(Quantizer, TupletRatiosFollowTheDivider)
{
    // The ratio is the largest power of two not above the divider, over the divider: 7 gives 4/7,
    // 12 gives 8/12 = 2/3, and powers of two give 1.
    const std::pair<long long, Fraction> cases[] = {{1, Fraction(1)}, {2, Fraction(1)}, {3, Fraction(2, 3)},
        {5, Fraction(4, 5)}, {6, Fraction(2, 3)}, {7, Fraction(4, 7)}, {8, Fraction(1)}, {9, Fraction(8, 9)},
        {10, Fraction(4, 5)}, {11, Fraction(8, 11)}, {12, Fraction(2, 3)}};
    for (const auto &[divider, ratio] : cases)
        EXPECT_EQ(Quantizer::tupletRatio(divider), ratio) << divider;
}

TEST(Quantizer, EventsSnapAndSplitAtBeats)
{
    // 120 BPM: a beat lasts 0.5 s.
    const auto one = [](double onset, double duration, long long maxDivider) {
        // Onset and duration are in seconds, so 0.25 is half a beat, or 1/8 of a whole note.
        return Quantizer::quantizeWithGrid({{onset, duration}}, 120, 4, maxDivider, 0.02);
    };
    const Quantizer::Result offBeat = one(0.25, 0.25, 4);
    EXPECT_EQ(offBeat.grid.beatGrid(0), (BeatGrid{2, 2}));
    EXPECT_EQ(offBeat.events[0].segments, (std::vector<QuantizedSegment>{plain(Fraction(1, 8), Fraction(1, 8), 0, 2)}));

    // A third of a beat sounds for 1/12 but is written as an eighth under the ratio 2/3.
    const Quantizer::Result triplet = one(0.5 / 3, 0.5 / 3, 7);
    EXPECT_EQ(triplet.events[0].segments,
        (std::vector<QuantizedSegment>{
            segment(Fraction(1, 12), Fraction(1, 12), Fraction(1, 8), Fraction(2, 3), 3, 0)}));

    // Half a beat into beat 0 up to half a beat into beat 2: three pieces, each with its beat's grid.
    const Quantizer::Result across = one(0.25, 1.0, 4);
    // The middle beat is filled completely and has no point inside it, so it keeps divider 1 and
    // becomes a plain quarter.
    EXPECT_EQ(across.events[0].segments,
        (std::vector<QuantizedSegment>{plain(Fraction(1, 8), Fraction(1, 8), 0, 2),
            plain(Fraction(1, 4), Fraction(1, 4), 1), plain(Fraction(1, 2), Fraction(1, 8), 2, 2)}));

    // An end on a beat boundary belongs to the previous beat and adds no grid to the next.
    const Quantizer::Result boundary = one(0, 1.0, 4);
    EXPECT_EQ(boundary.events[0].segments.back().beatIndex, 1);
    EXPECT_FALSE(boundary.grid.beatGrids.contains(2));

    // An onset at 0.99 of a beat snaps to the next beat.
    const Quantizer::Result late = Quantizer::quantizeWithGrid({{0, 0.125}, {0.495, 0.505}}, 120, 4, 4, 0.02);
    EXPECT_EQ(late.events[1].segments.front().onset, Fraction(1, 4));

    // Too short for the grid: one grid step survives.
    const Quantizer::Result collapsed = Quantizer::quantizeWithGrid({{0, 0.5}, {0.5, 0.01}}, 120, 4, 4, 0.02);
    // 0.01 s is 0.02 of a beat, too little to reach another grid point. With divider 1 the
    // surviving step is a whole quarter.
    EXPECT_EQ(collapsed.events[1].segments, (std::vector<QuantizedSegment>{plain(Fraction(1, 4), Fraction(1, 4), 1)}));
}

TEST(Quantizer, GridSegmentsCutRestsPerBeat)
{
    Quantizer::Grid grid;
    // A beat without an entry in the grid counts as undivided, yet a stretch starting inside it is
    // still cut at the beat boundary.
    EXPECT_EQ(grid.segments(Fraction(1, 8), Fraction(1, 2)),
        (std::vector<QuantizedSegment>{
            plain(Fraction(1, 8), Fraction(1, 8), 0), plain(Fraction(1, 4), Fraction(1, 4), 1)}));
    grid.beatGrids[0] = {3, 3};
    // Two thirds of the triplet beat sound for 1/6, which is written as 1/6 / (2/3) = 1/4.
    EXPECT_EQ(grid.segments(Fraction(1, 12), Fraction(1, 4)),
        (std::vector<QuantizedSegment>{
            segment(Fraction(1, 12), Fraction(1, 6), Fraction(1, 4), Fraction(2, 3), 3, 0)}));
}

TEST(TupletGrouping, GroupsRunsOfOneBeatAndDivider)
{
    const Fraction t(2, 3);
    const std::vector<QuantizedSegment> mixed{plain(Fraction(0), Fraction(1, 4), 0),
        segment(Fraction(1, 4), Fraction(1, 12), Fraction(1, 8), t, 3, 1),
        segment(Fraction(1, 3), Fraction(1, 12), Fraction(1, 8), t, 3, 1),
        segment(Fraction(5, 12), Fraction(1, 12), Fraction(1, 8), t, 3, 1), plain(Fraction(1, 2), Fraction(1, 4), 2)};
    using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
    // Ranges are half-open: {1, 4} brackets the three triplet segments, and each plain one forms a
    // group of its own.
    EXPECT_EQ(TupletGrouping::groups(mixed), (Ranges{{0, 1}, {1, 4}, {4, 5}}));
    const std::vector<QuantizedSegment> twoBeats{segment(Fraction(1, 6), Fraction(1, 12), Fraction(1, 8), t, 3, 0),
        segment(Fraction(1, 4), Fraction(1, 12), Fraction(1, 8), t, 3, 1)};
    // The same divider is not enough to join segments; the beat index must match too, so no
    // bracket crosses a beat.
    EXPECT_EQ(TupletGrouping::groups(twoBeats), (Ranges{{0, 1}, {1, 2}}));
    // A zero-length piece inside a run does not break the bracket.
    const std::vector<QuantizedSegment> withEmpty{segment(Fraction(0), Fraction(1, 12), Fraction(1, 8), t, 3, 0),
        plain(Fraction(1, 12), Fraction(0), 0), segment(Fraction(1, 12), Fraction(1, 12), Fraction(1, 8), t, 3, 0)};
    EXPECT_EQ(TupletGrouping::groups(withEmpty), (Ranges{{0, 3}}));
    EXPECT_TRUE(TupletGrouping::groups({}).empty());
}
