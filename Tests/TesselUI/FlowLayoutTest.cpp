// Rows like words in a paragraph; separators never begin or end a row.
#include "Layout/TesselFlowLayout.h"

#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <limits>

namespace {

using Item = TesselFlowLayout::Item;
using Indices = QList<qsizetype>;

// Reduces an arrangement to the item indices of its rows, which leaves hidden separators to be
// compared on their own.
QList<Indices> rowIndices(const TesselFlowLayout::Arrangement &arrangement)
{
    QList<Indices> rows;
    for (const TesselFlowLayout::Row &row : arrangement.rows) {
        Indices indices;
        for (const TesselFlowLayout::Placed &placed : row.items)
            indices.append(placed.index);
        rows.append(indices);
    }
    return rows;
}

TEST(TesselFlowLayout, ArrangesRowsAndHidesSeparatorsAtTheirEdges)
{
    const Item a{40, 20}, tall{40, 30}, wide{200, 10}, sep{1, 16, true};
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char *what;
        QList<Item> items;
        double width;
        QList<Indices> rows;
        Indices hidden;
        QList<double> rowWidths;
    };
    // Widths are traced with a spacing of 8: three items need 3 × 40 + 2 × 8 = 136, so 135 wraps
    // the third. In the wrapped case, two items and the separator take 97 of 100, the next item
    // does not fit, and the separator now ending the row is dropped with its spacing, back to 88.
    // Sums of small whole numbers are exact in a double, so they may be compared for equality.
    const Case cases[] = {
        {"nothing", {}, 100, {}, {}, {}},
        {"fits exactly", {a, a, a}, 136, {{0, 1, 2}}, {}, {136}},
        {"one short", {a, a, a}, 135, {{0, 1}, {2}}, {}, {88, 40}},
        {"too wide alone", {a, wide, a}, 100, {{0}, {1}, {2}}, {}, {40, 200, 40}},
        {"leading separators", {sep, sep, a}, 100, {{2}}, {0, 1}, {40}},
        {"trailing separator", {a, sep}, 100, {{0}}, {1}, {40}},
        {"only the last of two is examined", {a, sep, sep}, 100, {{0, 1}}, {2}, {49}},
        {"separator ending a wrapped row", {a, a, sep, a}, 100, {{0, 1}, {3}}, {2}, {88, 40}},
        {"separator that would begin a row", {a, a, a, sep, a}, 136, {{0, 1, 2}, {4}}, {3}, {136, 40}},
        {"unbounded is one row", {a, sep, a, a}, unbounded, {{0, 1, 2, 3}}, {}, {145}},
        {"only separators", {sep, sep}, 100, {}, {0, 1}, {}},
        {"heights", {a, tall}, 100, {{0, 1}}, {}, {88}},
    };
    for (const Case &c : cases) {
        const auto arrangement = TesselFlowLayout::arrange(c.items, c.width, 8);
        EXPECT_EQ(rowIndices(arrangement), c.rows) << c.what;
        EXPECT_EQ(arrangement.hiddenSeparators, c.hidden) << c.what;
        QList<double> widths;
        for (const auto &row : arrangement.rows)
            widths.append(row.width);
        EXPECT_EQ(widths, c.rowWidths) << c.what;
    }

    // The row height is kept when a trailing separator goes, and heights add up with the spacing.
    const auto withTallSeparator = TesselFlowLayout::arrange({a, Item{1, 50, true}, a}, 90, 8);
    // The separator fits at 49 of 90 and the next item would need 97, so the separator ends the
    // first row and is hidden.
    ASSERT_EQ(withTallSeparator.rows.size(), 2);
    EXPECT_EQ(withTallSeparator.rows[0].height, 50);
    EXPECT_EQ(TesselFlowLayout::height(withTallSeparator, 4), 50 + 4 + 20);
    // No rows means no spacing either.
    EXPECT_EQ(TesselFlowLayout::height(TesselFlowLayout::arrange({}, 10, 8), 4), 0);
}

TEST(TesselFlowLayout, PlacesWidgetsCentredInTheirRowsAndHiddenSeparatorsFarAway)
{
    QWidget host;
    auto *layout = new TesselFlowLayout(8, 4, &host);
    QList<QWidget *> widgets;
    for (int height : {20, 30, 20}) {
        auto *widget = new QWidget;
        widget->setFixedSize(40, height);
        layout->addWidget(widget);
        widgets.append(widget);
    }
    QWidget *separator = layout->addSeparator();
    auto *last = new QWidget;
    last->setFixedSize(40, 20);
    // The property is present but false, so this stays an ordinary widget.
    last->setProperty(TesselFlowLayout::separatorProperty, false);
    layout->addWidget(last);

    EXPECT_TRUE(layout->hasHeightForWidth());
    EXPECT_EQ(layout->sizeHint(), QSize(40 * 4 + 1 + 8 * 4, 30)) << "no proposed width: one row";
    // The separator would begin the second row, so it is hidden and adds neither width nor a row
    // of its own.
    EXPECT_EQ(layout->heightForWidth(136), 30 + 4 + 20);

    layout->setGeometry(QRect(10, 5, 136, 54));
    // A widget 20 high in a row 30 high moves down by (30 − 20) / 2 = 5. The second row starts at
    // 5 + 30 + 4 = 39.
    EXPECT_EQ(widgets[0]->geometry(), QRect(10, 10, 40, 20));
    EXPECT_EQ(widgets[1]->geometry(), QRect(58, 5, 40, 30));
    EXPECT_EQ(widgets[2]->geometry(), QRect(106, 10, 40, 20));
    EXPECT_EQ(separator->geometry(), QRect(10 - 100000, 5 - 100000, 0, 0));
    EXPECT_EQ(last->geometry(), QRect(10, 39, 40, 20));

    // With room for one row the separator comes back from its far place, to 3 × (40 + 8) = 144 and
    // (30 − 16) / 2 = 7.
    layout->setGeometry(QRect(0, 0, 400, 30));
    EXPECT_EQ(separator->geometry(), QRect(144, 7, 1, 16));
}

} // namespace
