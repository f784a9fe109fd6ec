#include "TesselApp/Spectral/FFTEditorSelection.h"
#include "TesselApp/Spectral/FFTLassoPoint.h"
#include "TesselApp/Spectral/FFTSavedSelection.h"
#include "TesselApp/Spectral/FFTSelectionOutline.h"

#include <gtest/gtest.h>

#include <cmath>

using Selection = FFTEditorSelection;
using Outline = FFTSelectionOutline::Loop;

TEST(FFTLasso, SelectsCellCentresInsideByEvenOdd)
{
    EXPECT_EQ(Selection::polygon({{0, 0}, {4, 0}, {0, 4}}, 10, 10),
        Selection::spans({{0, {{0, 3}}}, {1, {{0, 2}}}, {2, {{0, 1}}}, {3, {{0, 0}}}}));
    EXPECT_EQ(Selection::polygon({{0, 0}, {4, 0}}, 10, 10), Selection::none());
    EXPECT_EQ(Selection::polygon({{0, 0}, {4, 0}, {0, 4}}, 0, 10), Selection::none());
    EXPECT_EQ(Selection::polygon({{-9, 0}, {-5, 0}, {-5, 4}}, 10, 10), Selection::none());
    EXPECT_EQ(Selection::polygon({{0, 0}, {4, NAN}, {0, 4}}, 10, 10), Selection::none());

    // A five-pointed star in one stroke: the inner pentagon is crossed twice and stays unselected.
    std::vector<FFTLassoPoint> star;
    for (int k = 0; k < 5; ++k) {
        const double angle = M_PI / 2 + k * 4 * M_PI / 5;
        star.push_back({50 + 40 * std::cos(angle), 50 + 40 * std::sin(angle)});
    }
    const Selection selected = Selection::polygon(star, 100, 100);
    const FFTColumnMap columns = selected.columns();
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
    EXPECT_EQ(FFTSelectionOutline::loops(r), (std::vector<Outline>{{{2, 5}, {5, 5}, {5, 7}, {2, 7}, {2, 5}}}));
    EXPECT_EQ(FFTSelectionOutline::loops(r, FFTClosedRange{3, 10}).front().front(), (FFTSelectionOutline::Point{3, 5}));
    EXPECT_TRUE(FFTSelectionOutline::loops(r, FFTClosedRange{6, 10}).empty());
    EXPECT_TRUE(FFTSelectionOutline::loops(Selection::none()).empty());

    const auto unit = FFTSelectionOutline::loops(Selection::spans({{0, {{0, 0}}}}));
    ASSERT_EQ(unit.size(), 1u);
    EXPECT_EQ(unit[0].size(), 5u);

    // Diagonal neighbours: all eight edges, in one loop through the shared corner or in two.
    const auto diagonal = FFTSelectionOutline::loops(Selection::spans({{0, {{0, 0}}}, {1, {{1, 1}}}}));
    std::size_t corners = 0;
    for (const Outline &loop : diagonal)
        corners += loop.size() - 1;
    EXPECT_EQ(corners, 8u);

    // A ring with a one-cell hole: the outer square and the hole.
    const auto ring
        = FFTSelectionOutline::loops(Selection::spans({{0, {{0, 2}}}, {1, {{0, 0}, {2, 2}}}, {2, {{0, 2}}}}));
    ASSERT_EQ(ring.size(), 2u);
    std::vector<std::size_t> sizes{ring[0].size(), ring[1].size()};
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{5, 5}));
    for (const Outline &loop : ring) {
        EXPECT_EQ(loop.front(), loop.back());
        for (std::size_t i = 1; i < loop.size(); ++i)
            EXPECT_TRUE(loop[i].frame == loop[i - 1].frame || loop[i].bin == loop[i - 1].bin);
    }

    const Outline closed{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}};
    EXPECT_EQ(FFTSelectionOutline::simplified(closed), (Outline{{0, 0}, {3, 0}, {3, 2}, {0, 2}, {0, 0}}));
    const Outline open{{0, 0}, {1, 0}, {2, 0}, {2, 1}};
    EXPECT_EQ(FFTSelectionOutline::simplified(open), open);
}

TEST(FFTSavedSelection, EncodesNameAndSelection)
{
    const FFTSavedSelection saved{QStringLiteral("Hum \"low\""), Selection::rectangle({0, 9}, {1, 2})};
    QString error;
    EXPECT_EQ(FFTSavedSelection::fromJSON(saved.toJSON(), &error), saved);
    EXPECT_FALSE(FFTSavedSelection::fromJSON(R"({"selection":{"none":{}}})", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("\"name\"")));
    EXPECT_FALSE(FFTSavedSelection::fromJSON(R"({"name":"A"})", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("\"selection\"")));
    const std::vector<FFTSavedSelection> list{saved, {QStringLiteral("B"), Selection::none()}};
    EXPECT_EQ(FFTSavedSelection::listFromJSON(FFTSavedSelection::listToJSON(list), &error), list);
}
