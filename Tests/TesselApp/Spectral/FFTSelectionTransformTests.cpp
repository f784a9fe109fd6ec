/*
 * Checks the operations that derive a new selection from an old one: inverting, growing,
 * shrinking, shifting, splitting into pieces and brushing. Those bounded by the grid get its frame
 * and bin counts as arguments, so the last valid index is one less than the number passed. Results
 * are mostly compared as whole selections, which also pins down how touching or clipped spans are
 * stored.
 */
#include "TesselApp/Spectral/FFTEditorSelection.h"

#include <gtest/gtest.h>

using Selection = FFTEditorSelection;

TEST(FFTSelectionTransforms, Inversions)
{
    FFTColumnMap full;
    for (int f = 0; f < 4; ++f)
        full[f] = {{0, 7}};
    EXPECT_EQ(Selection::none().inverted(4, 8), Selection::spans(full));
    EXPECT_EQ(Selection::rectangle({0, 3}, {0, 7}).inverted(4, 8), Selection::spans({}));
    // Unselected frames 0 and 2 come back whole, while frame 1 gets just its gaps. Its last span
    // ends at the top bin 7, so no gap follows it.
    EXPECT_EQ(Selection::spans({{1, {{2, 3}, {6, 7}}}}).inverted(3, 8),
        Selection::spans({{0, {{0, 7}}}, {1, {{0, 1}, {4, 5}}}, {2, {{0, 7}}}}));
    EXPECT_EQ(Selection::none().inverted(0, 8), Selection::none());

    // This inversion stays between the first and last selected frames, so frames outside 2…3 are
    // not filled.
    EXPECT_EQ(
        Selection::rectangle({2, 3}, {0, 3}).invertedFrequencies(8), Selection::spans({{2, {{4, 7}}}, {3, {{4, 7}}}}));
    EXPECT_EQ(Selection::none().invertedFrequencies(8), Selection::none());
    // Frame 1 lies between selected frames and is filled whole; frame 2 was whole and drops out.
    EXPECT_EQ(Selection::spans({{0, {{0, 1}}}, {2, {{0, 7}}}}).invertedFrequencies(8),
        Selection::spans({{0, {{2, 7}}}, {1, {{0, 7}}}}));
}

TEST(FFTSelectionTransforms, ExpandAndShrink)
{
    const Selection r = Selection::rectangle({5, 5}, {10, 12});
    EXPECT_EQ(r.expanded(1, 2, 100, 64), Selection::rectangle({4, 6}, {8, 14}));
    // Taking 2 bins off each side of 10…12 would cross over, so the rectangle collapses to its low
    // bin instead of vanishing.
    EXPECT_EQ(r.expanded(-1, -2, 100, 64), Selection::rectangle({5, 5}, {10, 10}));
    EXPECT_EQ(Selection::rectangle({0, 2}, {0, 0}).expanded(3, 0, 4, 8), Selection::rectangle({0, 3}, {0, 0}));

    const Selection spans = Selection::spans({{3, {{4, 6}}}, {4, {{10, 12}}}});
    // With 12 bins the last is 11, which cuts 9…13 to 9…11. Frames 3 and 4 receive spans from both
    // columns, and these stay apart because bin 8 is not reached.
    EXPECT_EQ(spans.expanded(1, 1, 10, 12),
        Selection::spans({{2, {{3, 7}}}, {3, {{3, 7}, {9, 11}}}, {4, {{3, 7}, {9, 11}}}, {5, {{9, 11}}}}));
    // Shrinking along frames keeps the frames; the bins still narrow.
    EXPECT_EQ(spans.expanded(-1, -1, 10, 20), Selection::spans({{3, {{5, 5}}}, {4, {{11, 11}}}}));

    FFTSoftMask mask;
    mask.columns[2] = {4, {1.0f}};
    const Selection soft = Selection::soft(mask);
    const Selection grown = soft.expanded(1, 1, 10, 10);
    EXPECT_EQ(grown.softValue()->columns.size(), 3u);
    EXPECT_EQ(grown.softValue()->columns.at(1), (FFTSoftMask::Column{3, {1.0f, 1.0f, 1.0f}}));
    // Shrinking it away leaves the selection as it was.
    EXPECT_EQ(soft.expanded(-1, 0, 10, 10), soft);
    EXPECT_EQ(Selection::none().expanded(1, 1, 10, 10), Selection::none());
}

TEST(FFTSelectionTransforms, ShiftsStopAtTheGridAsAWhole)
{
    const Selection r = Selection::rectangle({0, 4}, {2, 3});
    EXPECT_EQ(r.shifted(-3, 0, 10, 8), r);
    // Just one free frame remains after 0…4 in a grid of 6, so a shift of 3 becomes 1 and the
    // width is kept.
    EXPECT_EQ(r.shifted(3, 0, 6, 8), Selection::rectangle({1, 5}, {2, 3}));
    EXPECT_EQ(r.shifted(0, 0, 6, 8), r);
    EXPECT_EQ(r.shifted(0, 10, 6, 8), Selection::rectangle({0, 4}, {6, 7}));
    EXPECT_EQ(Selection::spans({{2, {{1, 2}}}}).shifted(-1, 1, 5, 5), Selection::spans({{1, {{2, 3}}}}));
    FFTSoftMask mask;
    mask.columns[1] = {2, {0.5f}};
    FFTSoftMask moved;
    moved.columns[3] = {1, {0.5f}};
    EXPECT_EQ(Selection::soft(mask).shifted(2, -1, 5, 5), Selection::soft(moved));
}

TEST(FFTSelectionTransforms, ComponentsAreEightConnected)
{
    // Bins 1 and 2 in neighbouring frames touch only at a corner, which is enough to join them.
    EXPECT_EQ(Selection::spans({{0, {{0, 1}}}, {1, {{2, 3}}}}).components().size(), 1u);
    EXPECT_EQ(Selection::spans({{0, {{0, 1}}}, {2, {{0, 1}}}}).components().size(), 2u);
    const auto pieces = Selection::spans({{0, {{0, 1}, {3, 4}}}}).components();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], Selection::spans({{0, {{0, 1}}}}));
    EXPECT_EQ(pieces[1], Selection::spans({{0, {{3, 4}}}}));
    EXPECT_TRUE(Selection::none().components().empty());
    // A U shape joins through its bottom.
    EXPECT_EQ(Selection::spans({{0, {{0, 5}}}, {1, {{0, 0}, {5, 5}}}, {2, {{0, 0}, {5, 5}}}}).components().size(), 1u);
}

TEST(FFTSelectionTransforms, HardBrushSegments)
{
    EXPECT_EQ(Selection::brushing(Selection::none(), {10, 20}, {10, 20}, 1, 2, 100, 64),
        Selection::spans({{9, {{18, 22}}}, {10, {{18, 22}}}, {11, {{18, 22}}}}));
    EXPECT_EQ(Selection::brushing(Selection::none(), {0, 0}, {4, 4}, 0, 0, 10, 10),
        Selection::spans({{0, {{0, 0}}}, {1, {{1, 1}}}, {2, {{2, 2}}}, {3, {{3, 3}}}, {4, {{4, 4}}}}));
    const Selection r = Selection::rectangle({0, 0}, {0, 0});
    // A grid without frames returns the selection unchanged.
    EXPECT_EQ(Selection::brushing(r, {1, 1}, {1, 1}, 0, 0, 0, 10), r);
    EXPECT_EQ(Selection::brushing(r, {0, 2}, {0, 2}, 0, 0, 10, 10), Selection::spans({{0, {{0, 0}, {2, 2}}}}));
    FFTSoftMask mask;
    mask.columns[0] = {0, {0.5f}};
    // Brushing a soft selection keeps it soft: the new cell enters at weight 1 and the existing
    // 0.5 is not raised.
    const Selection soft = Selection::brushing(Selection::soft(mask), {0, 1}, {0, 1}, 0, 0, 10, 10);
    ASSERT_EQ(soft.kind(), Selection::Kind::Soft);
    EXPECT_EQ(soft.softValue()->columns.at(0), (FFTSoftMask::Column{0, {0.5f, 1.0f}}));
}
