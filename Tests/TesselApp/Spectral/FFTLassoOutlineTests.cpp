/*
 * Checks how a lasso polygon becomes a selection of cells, how a selection becomes closed outlines
 * for drawing, and how named selections survive a trip through JSON. Selections count cells with
 * inclusive ranges while outlines run along cell corners, so a range lo…hi is bounded by lo and hi
 * + 1. The tracer is compared with referenceLoops, a slow walk over explicit edges whose result
 * passes through referenceSimplified. That comparison is exact, including the starting points and
 * the order of the loops, so the order in which the reference lists and picks its edges is part of
 * what is tested.
 */
#include "TesselApp/Spectral/FFTEditorSelection.h"
#include "TesselApp/Spectral/FFTLassoPoint.h"
#include "TesselApp/Spectral/FFTSavedSelection.h"
#include "TesselApp/Spectral/FFTSelectionOutline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using Selection = FFTEditorSelection;
using Outline = FFTSelectionOutline::Loop;

TEST(FFTLasso, SelectsCellCentresInsideByEvenOdd)
{
    // Cell (f, b) is tested at (f + 0.5, b + 0.5). The slanted edge is x + y = 4, so in frame 0 it
    // passes exactly through the centre of bin 3, which still counts as inside.
    EXPECT_EQ(Selection::polygon({{0, 0}, {4, 0}, {0, 4}}, 10, 10),
        Selection::spans({{0, {{0, 3}}}, {1, {{0, 2}}}, {2, {{0, 1}}}, {3, {{0, 0}}}}));
    // Fewer than three points, a plane without frames, a polygon wholly before frame 0 and a
    // coordinate that is not a number all give the empty selection.
    EXPECT_EQ(Selection::polygon({{0, 0}, {4, 0}}, 10, 10), Selection::none());
    EXPECT_EQ(Selection::polygon({{0, 0}, {4, 0}, {0, 4}}, 0, 10), Selection::none());
    EXPECT_EQ(Selection::polygon({{-9, 0}, {-5, 0}, {-5, 4}}, 10, 10), Selection::none());
    EXPECT_EQ(Selection::polygon({{0, 0}, {4, NAN}, {0, 4}}, 10, 10), Selection::none());

    // A five-pointed star in one stroke: the inner pentagon is crossed twice and stays unselected.
    std::vector<FFTLassoPoint> star;
    for (int k = 0; k < 5; ++k) {
        // Steps of 144° visit every second tip, which makes the stroke cross itself.
        const double angle = M_PI / 2 + k * 4 * M_PI / 5;
        star.push_back({50 + 40 * std::cos(angle), 50 + 40 * std::sin(angle)});
    }
    const Selection selected = Selection::polygon(star, 100, 100);
    const FFTColumnMap columns = selected.columns();
    // A frame without selected cells may have no entry in the map, so a failed lookup means
    // unselected.
    const auto isSelected = [&columns](std::int64_t f, std::int64_t b) {
        const auto it = columns.find(f);
        if (it == columns.end())
            return false;
        for (const FFTClosedRange &r : it->second) {
            if (r.contains(b))
                return true;
        }
        return false;
    };
    EXPECT_FALSE(isSelected(50, 50));
    // The tip is at (50, 90). At the height of this cell's centre, 87.5, the star is about 0.8
    // wide to each side, and the centre is 0.5 off the axis.
    EXPECT_TRUE(isSelected(49, 87)); // near the top point
    EXPECT_FALSE(isSelected(5, 5));

    // With a bin axis, edges are straight in the drawn space.
    const Selection::BinAxis squared{[](double c) { return c * c; }, [](double y) { return std::sqrt(y); }};
    const Selection curved = Selection::polygon({{0, 0}, {10, 0}, {10, 10}}, 10, 10, squared);
    EXPECT_EQ(curved.columns().at(4), (FFTSpanList{{0, 6}})); // sqrt(4.5/10 · 100) = 6.7
}

TEST(FFTSelectionOutline, TracesLoopsOfCorners)
{
    const Selection r = Selection::rectangle({2, 4}, {5, 6});
    // Frames 2…4 and bins 5…6 reach corners 5 and 7, one past the last cell. The first point is
    // repeated at the end to close the loop.
    EXPECT_EQ(FFTSelectionOutline::loops(r), (std::vector<Outline>{{{2, 5}, {5, 5}, {5, 7}, {2, 7}, {2, 5}}}));
    // The second argument limits the trace to a range of frames. Cutting at frame 3 moves the left
    // side there, and a range that misses the selection gives no loops.
    EXPECT_EQ(FFTSelectionOutline::loops(r, FFTClosedRange{3, 10}).front().front(), (FFTSelectionOutline::Point{3, 5}));
    EXPECT_TRUE(FFTSelectionOutline::loops(r, FFTClosedRange{6, 10}).empty());
    EXPECT_TRUE(FFTSelectionOutline::loops(Selection::none()).empty());

    const auto unit = FFTSelectionOutline::loops(Selection::spans({{0, {{0, 0}}}}));
    ASSERT_EQ(unit.size(), 1u);
    EXPECT_EQ(unit[0].size(), 5u);

    // Diagonal neighbours: all eight edges, in one loop through the shared corner or in two.
    const auto diagonal = FFTSelectionOutline::loops(Selection::spans({{0, {{0, 0}}}, {1, {{1, 1}}}}));
    // One less than the size of a closed loop is its number of edges, so the sum is 8 however the
    // loops are split at the shared corner.
    std::size_t corners = 0;
    for (const Outline &loop : diagonal)
        corners += loop.size() - 1;
    EXPECT_EQ(corners, 8u);

    // A ring with a one-cell hole: the outer square and the hole.
    const auto ring
        = FFTSelectionOutline::loops(Selection::spans({{0, {{0, 2}}}, {1, {{0, 0}, {2, 2}}}, {2, {{0, 2}}}}));
    ASSERT_EQ(ring.size(), 2u);
    // The order of the two loops is left open here, so sizes are sorted first. Each is a square
    // reduced to four corners plus the repeated start.
    std::vector<std::size_t> sizes{ring[0].size(), ring[1].size()};
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{5, 5}));
    for (const Outline &loop : ring) {
        EXPECT_EQ(loop.front(), loop.back());
        // Consecutive points must share a frame or a bin, so no segment runs diagonally.
        for (std::size_t i = 1; i < loop.size(); ++i)
            EXPECT_TRUE(loop[i].frame == loop[i - 1].frame || loop[i].bin == loop[i - 1].bin);
    }

    const Outline closed{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}};
    EXPECT_EQ(FFTSelectionOutline::simplified(closed), (Outline{{0, 0}, {3, 0}, {3, 2}, {0, 2}, {0, 0}}));
    // The first and last points differ, so the path is returned untouched, even with (1, 0) lying
    // on a straight line.
    const Outline open{{0, 0}, {1, 0}, {2, 0}, {2, 1}};
    EXPECT_EQ(FFTSelectionOutline::simplified(open), open);
}

namespace {

/// Only the corners of a closed loop, point by point around the ring.
Outline referenceSimplified(const Outline &loop)
{
    if (loop.size() <= 3 || !(loop.back() == loop.front()))
        return loop;
    const std::size_t n = loop.size() - 1;
    Outline kept;
    for (std::size_t i = 0; i < n; ++i) {
        const auto &p = loop[(i + n - 1) % n], &c = loop[i], &q = loop[(i + 1) % n];
        if (!(p.frame == c.frame && c.frame == q.frame) && !(p.bin == c.bin && c.bin == q.bin))
            kept.push_back(c);
    }
    if (kept.empty())
        return loop;
    kept.push_back(kept.front());
    return kept;
}

/// The outline walk in its plainest form: every edge an object, each corner's edges found by
/// search, for comparing the tracer's loops against, point for point.
std::vector<Outline> referenceLoops(const FFTColumnMap &map)
{
    using Point = FFTSelectionOutline::Point;
    struct Edge
    {
        Point start, end;
    };
    if (map.empty())
        return {};
    const auto covers = [](const FFTSpanList &list, std::int64_t y) {
        return std::any_of(list.begin(), list.end(), [y](const FFTClosedRange &r) { return r.contains(y); });
    };
    std::vector<Edge> edges;
    for (const auto &[f, list] : map) {
        // Each range yields its lower and upper side for one frame. Touching ranges such as 0…2
        // and 3…5 therefore list the edge at bin 3 twice.
        for (const FFTClosedRange &range : list) {
            edges.push_back({{f, range.lo}, {f + 1, range.lo}});
            edges.push_back({{f, range.hi + 1}, {f + 1, range.hi + 1}});
        }
    }
    const FFTSpanList none;
    // A frame missing from the map reads as an empty list, the same as one stored without ranges.
    const auto listOf = [&](std::int64_t f) {
        const auto it = map.find(f);
        return it == map.end() ? none : it->second;
    };
    // Runs one past the last frame, because the right side of that frame lies on the boundary
    // after it.
    for (std::int64_t x = map.begin()->first; x <= map.rbegin()->first + 1; ++x) {
        const FFTSpanList p = listOf(x - 1), c = listOf(x);
        // Equal neighbours have no boundary between them; this only saves work.
        if (p == c)
            continue;
        // Coverage cannot change between two successive breakpoints, so testing the lower one
        // settles the whole segment. With 0…2 before and 1…1 after, the breakpoints 0, 1, 2, 3
        // give edges 0–1 and 2–3.
        std::vector<std::int64_t> breakpoints;
        for (const FFTSpanList *list : {&p, &c}) {
            for (const FFTClosedRange &range : *list) {
                breakpoints.push_back(range.lo);
                breakpoints.push_back(range.hi + 1);
            }
        }
        std::sort(breakpoints.begin(), breakpoints.end());
        // Duplicates would produce edges of zero length.
        breakpoints.erase(std::unique(breakpoints.begin(), breakpoints.end()), breakpoints.end());
        for (std::size_t i = 0; i + 1 < breakpoints.size(); ++i) {
            if (covers(p, breakpoints[i]) != covers(c, breakpoints[i]))
                edges.push_back({{x, breakpoints[i]}, {x, breakpoints[i + 1]}});
        }
    }
    std::vector<bool> visited(edges.size());
    std::vector<Outline> result;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (visited[i])
            continue;
        visited[i] = true;
        Outline loop{edges[i].start, edges[i].end};
        // The walk ends only when no unused edge touches the last point, not on first returning to
        // its start. For the diagonal pair it reaches (1, 1) and takes the earlier listed side of
        // the first cell, so that cell closes by itself and the second becomes a loop of its own.
        for (;;) {
            const Point at = loop.back();
            std::size_t k = 0;
            while (k < edges.size() && (visited[k] || !(edges[k].start == at || edges[k].end == at)))
                ++k;
            if (k == edges.size())
                break;
            visited[k] = true;
            // Edges have no direction, so the walk continues from whichever end it did not arrive
            // at.
            loop.push_back(edges[k].start == at ? edges[k].end : edges[k].start);
        }
        result.push_back(referenceSimplified(loop));
    }
    return result;
}

} // namespace

TEST(FFTSelectionOutline, LoopsMatchThePlainWalkPointForPoint)
{
    // Random patches (holes, diagonal contacts, empty frames, bands that jump) and the shapes the
    // walk must get right where four edges meet.
    struct Case
    {
        const char *name;
        FFTColumnMap map;
    };
    std::vector<Case> cases = {
        {"diagonal pair", {{0, {{0, 0}}}, {1, {{1, 1}}}}},
        {"checkerboard", {{0, {{0, 0}, {2, 2}}}, {1, {{1, 1}, {3, 3}}}, {2, {{0, 0}, {2, 2}}}}},
        {"ring", {{0, {{0, 2}}}, {1, {{0, 0}, {2, 2}}}, {2, {{0, 2}}}}},
        {"empty frames between", {{3, {{5, 9}}}, {4, {}}, {6, {{5, 9}}}, {7, {{0, 3}, {10, 12}}}}},
        {"touching ranges", {{0, {{0, 2}, {3, 5}}}, {1, {{1, 4}}}}},
        {"touching ranges repeated", {{0, {{0, 2}, {3, 5}}}, {1, {{0, 2}, {3, 5}}}, {2, {{1, 1}}}}},
        {"only empty lists", {{2, {}}, {3, {}}}},
    };
    // A fixed seed and plain remainders of the generator's output make the same patches on each
    // run.
    std::mt19937 random(29);
    for (int density : {20, 50, 80}) {
        for (int round = 0; round < 4; ++round) {
            FFTColumnMap map;
            for (std::int64_t f = 0; f < 40; ++f) {
                FFTSpanList list;
                for (std::int64_t b = 0; b < 30; ++b) {
                    // The density is the percentage of cells that are set.
                    if (int(random() % 100) >= density)
                        continue;
                    // Extending the last range keeps the list sorted, with no two ranges touching.
                    if (!list.empty() && list.back().hi == b - 1)
                        list.back().hi = b;
                    else
                        list.push_back({b, b});
                }
                // A frame without cells is stored as an empty list about one time in four and
                // otherwise left out; both forms must trace alike.
                if (!list.empty() || random() % 4 == 0)
                    map[f] = list;
            }
            cases.push_back({"random", map});
        }
    }
    for (const Case &item : cases)
        EXPECT_EQ(FFTSelectionOutline::loops(item.map), referenceLoops(item.map)) << item.name;

    // A list that is not normalised is traced as the cells it covers.
    EXPECT_EQ(FFTSelectionOutline::loops(FFTColumnMap{{0, {{0, 5}, {2, 3}}}}),
        (std::vector<Outline>{{{0, 0}, {1, 0}, {1, 6}, {0, 6}, {0, 0}}}));
}

TEST(FFTSavedSelection, EncodesNameAndSelection)
{
    // The quotation marks in the name have to be escaped on writing and restored on reading for
    // the round trip to compare equal.
    const FFTSavedSelection saved{QStringLiteral("Hum \"low\""), Selection::rectangle({0, 9}, {1, 2})};
    QString error;
    EXPECT_EQ(FFTSavedSelection::fromJSON(saved.toJSON(), &error), saved);
    // A missing key makes the read fail, and the error text has to name that key in quotes.
    EXPECT_FALSE(FFTSavedSelection::fromJSON(R"({"selection":{"none":{}}})", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("\"name\"")));
    EXPECT_FALSE(FFTSavedSelection::fromJSON(R"({"name":"A"})", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("\"selection\"")));
    const std::vector<FFTSavedSelection> list{saved, {QStringLiteral("B"), Selection::none()}};
    EXPECT_EQ(FFTSavedSelection::listFromJSON(FFTSavedSelection::listToJSON(list), &error), list);
}
