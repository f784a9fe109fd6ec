// The meters: which bars are drawn, their layouts, the thinned scale, the fill read back from its
// pixels, the tool tips and the labels that clear one channel each.
#include "Meters/LevelMeterView.h"
#include "Layout/PaintedTextLog.h"
#include "Meters/ChannelBar.h"
#include "Meters/MeterBarFill.h"

#include <QtGui/QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Builds a reading in the order peak, held peak, a third value left at −60, and maximum recorded
// level. Values not given lie at −60, the bottom of the scale in these tests, so they show as
// silence and do not disturb what a test looks at.
MeterChannelLevel level(double peak, double hold = -60, double maxRecorded = -60)
{
    return {peak, hold, -60, maxRecorded};
}

std::vector<QString> labels(const LevelMeterView &view, const std::vector<double> &ticks)
{
    std::vector<QString> result;
    for (double tick : ticks)
        result.push_back(view.tickLabel(tick));
    return result;
}

TEST(LevelMeterView, BarsAreCutOrPaddedToTheChannelCount)
{
    const MeterChannelLevel floor{-60, -60, -60, -60};
    const std::vector<MeterChannelLevel> three{level(-1), level(-2), level(-3)};
    struct Case
    {
        std::vector<MeterChannelLevel> levels;
        std::optional<int> count;
        std::vector<MeterChannelLevel> expected;
    };
    // A count of 1 or more fixes the number of bars: surplus levels are cut from the end and
    // missing ones filled with the floor. With no count, or with one that is zero or negative, the
    // levels decide, and if there are none either, two floor bars are shown.
    const std::vector<Case> cases{
        {{}, std::nullopt, {floor, floor}},
        {{}, 0, {floor, floor}},
        {three, -3, three},
        {three, std::nullopt, three},
        {three, 2, {level(-1), level(-2)}},
        {three, 5, {level(-1), level(-2), level(-3), floor, floor}},
        {{}, 1, {floor}},
    };
    // In the failure text −99 marks a case without a count, as a real 0 or −3 occurs among the
    // cases.
    for (const Case &c : cases)
        EXPECT_EQ(LevelMeterView::bars(c.levels, c.count, -60), c.expected)
            << c.levels.size() << " levels, count " << c.count.value_or(-99);
    // The padding follows the floor passed in and is not fixed at −60.
    const MeterChannelLevel deeper{-80, -80, -80, -80};
    EXPECT_EQ(LevelMeterView::bars({}, 1, -80), std::vector<MeterChannelLevel>{deeper});
}

TEST(LevelMeterView, OneOrTwoChannelsSitInARowWithTheScaleBesideOrBetween)
{
    // The height of 115 is a bar of 100, a gap of 3 and a label of 12. The bar of 20 is centred in
    // a column 36 wide, hence its left edge at 8, and the scale follows after a gap of 2, at 38.
    const auto one = LevelMeterView::layout(1, QSizeF(300, 115));
    EXPECT_FALSE(one.grid);
    ASSERT_EQ(one.channels.size(), 1u);
    ASSERT_EQ(one.scales.size(), 1u);
    EXPECT_EQ(one.channels[0].bar, QRectF(8, 0, 20, 100));
    EXPECT_EQ(one.channels[0].label, QRectF(0, 103, 36, 12));
    EXPECT_EQ(one.scales[0].rect, QRectF(38, 0, 24, 100)) << "bar, then scale";
    EXPECT_FALSE(one.scales[0].dashOnRight) << "dashes on both sides";

    const auto two = LevelMeterView::layout(2, QSizeF(300, 115));
    ASSERT_EQ(two.channels.size(), 2u);
    ASSERT_EQ(two.scales.size(), 1u);
    EXPECT_LT(two.channels[0].bar.right(), two.scales[0].rect.left());
    EXPECT_GT(two.channels[1].bar.left(), two.scales[0].rect.right()) << "bar, scale, bar";
    // Column 36, gap 2, scale 24, gap 2 and column 36 make 100, so the second column starts at 64
    // whatever the width of the view.
    EXPECT_EQ(two.channels[1].column.left(), 100 - 36);

    // 10 − 15 would be negative; the bar height stops at 0 so that no rectangle is turned upside
    // down.
    const auto flat = LevelMeterView::layout(1, QSizeF(300, 10));
    EXPECT_EQ(flat.channels[0].bar.height(), 0) << "a view shorter than the labels gives empty bars";
}

TEST(LevelMeterView, ThreeOrMoreChannelsFormAGrid)
{
    struct Case
    {
        int count;
        double width;
        int perRow;
        int rows;
        double barWidth;
    };
    // perRow is how many meters would fit, not how many are there: floor((width − 24) / pitch), at
    // least 1. The pitch is 10 in the cases of three and nine channels and 14 in those of ten and
    // twelve, so 3 at 200 gives floor(176 / 10) = 17 places in one row. Bars widen only while one
    // row is enough; 9 at 100 has 7 places, wraps, and keeps the narrow bars of 8.
    const std::vector<Case> cases{
        {3, 200, 17, 1, 20}, // one row: bars widen, capped at 20
        {3, 80, 5, 1, 16}, // floor((80 − 24) / 3 − 2)
        {9, 100, 7, 2, 8}, // wrapped: the narrow width, pitch 10
        {10, 200, 12, 1, 15}, // pitch 14: floor(176 / 10 − 2)
        {12, 100, 5, 3, 12}, {12, 30, 1, 12, 12}, // fits less than two meters: still one per row
    };
    for (const Case &c : cases) {
        const auto layout = LevelMeterView::layout(c.count, QSizeF(c.width, 400));
        EXPECT_TRUE(layout.grid);
        EXPECT_EQ(layout.metersPerRow, c.perRow) << c.count << " at " << c.width;
        EXPECT_EQ(layout.rows, c.rows) << c.count << " at " << c.width;
        EXPECT_EQ(layout.barWidth, c.barWidth) << c.count << " at " << c.width;
        // Each row has a scale of its own at its left end, with bars on its right side alone,
        // which is why the dashes go to the right.
        EXPECT_EQ(int(layout.scales.size()), c.rows);
        EXPECT_EQ(int(layout.channels.size()), c.count);
        for (const auto &scale : layout.scales)
            EXPECT_TRUE(scale.dashOnRight);
    }

    // Twelve in three rows on 400: R = (400 − 16) / 3 = 128, bars 113 tall, the rows 8 apart.
    const auto grid = LevelMeterView::layout(12, QSizeF(100, 400));
    // With five meters in a row, channel 5 is the first of the second row. Its top is 128 + 8 =
    // 136, its left edge is the scale's 24 plus a gap of 2, and its label starts at 136 + 113 + 3
    // = 252.
    EXPECT_EQ(grid.channels[5].bar, QRectF(26, 136, 12, 113));
    EXPECT_EQ(grid.channels[5].label, QRectF(26, 252, 12, 12));
    EXPECT_EQ(grid.scales[1].rect, QRectF(0, 136, 24, 113));
}

TEST(LevelMeterView, AShortScaleKeepsOnlyTicksElevenPixelsApart)
{
    LevelMeterView view;
    view.setRange(-60, 0);
    // On 40 pixels for 60 dB, 12 dB take 8 pixels and 18 dB take 12, so the tick after 0 that
    // keeps the distance of 11 is −18. Labels leave out the minus sign, and the bottom of the
    // range reads as infinity.
    EXPECT_EQ(labels(view, view.visibleTicks(40)),
        (std::vector<QString>{
            QStringLiteral("0"), QStringLiteral("18"), QStringLiteral("36"), QStringLiteral("\u221E")}));
    // On 200 pixels a step of 6 dB already takes 20 pixels, so the distance rule removes nothing.
    EXPECT_EQ(view.visibleTicks(200).size(), 8u);
    view.setRange(-30, -6);
    EXPECT_EQ(view.visibleTicks(400), (std::vector<double>{-6, -12, -18, -24}))
        << "ticks outside the range are dropped, and 0 with them";
    // Infinity belongs to the bottom of the current range, not to −60: after the change of range
    // it is −30 that reads so.
    EXPECT_EQ(view.tickLabel(-30), QStringLiteral("\u221E"));
}

TEST(LevelMeterView, EveryScaleLabelIsPaintedInsideTheViewTheTopOneIncluded)
{
    for (const QSize size : {QSize(120, 120), QSize(60, 40), QSize(300, 260)}) {
        LevelMeterView view;
        view.setRange(-60, 0);
        view.resize(size);
        // Has to exist before the grab, since the labels are recorded while they are painted. A
        // new one for each size keeps the entries of the views apart.
        PaintedTextLog::Listening listening;
        view.grab();
        ASSERT_FALSE(listening.entries.isEmpty()) << "the scale reports its labels";
        bool top = false;
        for (const PaintedTextLog::Entry &entry : std::as_const(listening.entries)) {
            top = top || entry.text == QStringLiteral("0");
            EXPECT_TRUE(QRectF(view.rect()).contains(entry.space))
                << entry.text.toStdString() << " at y " << entry.space.y() << " in a view " << size.height() << " high";
        }
        // Without this check, dropping the top label would satisfy the test as well. Its tick lies
        // at the upper edge of the bar, where a label simply centred on the tick would stick out
        // of the view.
        EXPECT_TRUE(top) << "the 0 dB label is drawn";
    }
}

/// Rows of the column whose pixels are lit by the fill.
int litRows(const QImage &image, int x, int top, int bottom)
{
    int rows = 0;
    for (int y = top; y <= bottom; ++y) {
        // The brightest of the three components decides, so that green, yellow and orange rows all
        // count as lit although their red and blue differ.
        const QColor c = image.pixelColor(x, y);
        if (std::max({c.red(), c.green(), c.blue()}) > 100)
            ++rows;
    }
    return rows;
}

TEST(LevelMeterView, APeakRevealsTheFixedColourZonesUpToItsLevel)
{
    LevelMeterView view;
    view.setAutoFillBackground(true);
    QPalette palette = view.palette();
    // Background and text are both black, so the coloured fill is what remains to be counted as
    // lit.
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    view.setPalette(palette);
    view.setChannelCount(1);
    view.setLevels({level(-6)});
    view.resize(100, 215);
    const QImage image = view.grab().toImage();
    // On a scaled display the grabbed image would have more rows than the view, and the row
    // numbers below would point to the wrong places.
    ASSERT_EQ(image.height(), 215) << "the test reads logical pixels";

    // Bar 200 tall: inner rows 1 … 198, 178.2 of them lit for 90 %.
    const int x = 18;
    EXPECT_NEAR(litRows(image, x, 1, 198), 178, 1);
    // Fraction 0 is row 199 and fraction 1 is row 1, so 0.4 reads row 119. The three samples lie
    // at −36, −12 and about −6.3 dB; the last is just below the lit edge at 0.9, close enough to
    // the orange stop.
    const auto colourAt = [&](double fraction) { return image.pixelColor(x, int(199 - fraction * 198)); };
    const QColor green = colourAt(0.4);
    EXPECT_LT(green.red(), 20);
    EXPECT_NEAR(green.green(), 0.85 * 255, 6);
    const QColor yellow = colourAt(0.8);
    EXPECT_GT(yellow.red(), 235);
    EXPECT_NEAR(yellow.green(), 0.85 * 255, 12);
    const QColor orange = colourAt(0.895);
    EXPECT_GT(orange.red(), 235);
    EXPECT_NEAR(orange.green(), 0.5 * 255, 12);

    // A louder peak shows the same colours at the same heights: they are tied to dB, not to the peak.
    view.setLevels({level(-1)});
    const QImage louder = view.grab().toImage();
    EXPECT_EQ(louder.pixelColor(x, int(199 - 0.8 * 198)), yellow);
    // −1 dB is 59 / 60 of the range, about 195 of the 198 inner rows.
    EXPECT_GT(litRows(louder, x, 1, 198), 190);
}

TEST(LevelMeterView, ThePeakHoldLineRisesWithTheHeldPeak)
{
    LevelMeterView view;
    view.setAutoFillBackground(true);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    view.setPalette(palette);
    view.setChannelCount(1);
    // The peak itself is at the floor, so there is no fill and a bright pixel in the bar can only
    // be the line. The held −30 is half of the range.
    view.setLevels({level(-60, -30)});
    view.resize(100, 215);
    const QImage image = view.grab().toImage();
    // Raised by (198 − 1) × 0.5 from the bottom row 198, on whole device pixels.
    const int lineY = int(std::round(199 - 1 - 197 * 0.5));
    EXPECT_GT(image.pixelColor(18, lineY).red(), 100);
    // Dark three rows above and below: it is a thin line, not an area filled up to the held level.
    EXPECT_LT(image.pixelColor(18, lineY - 3).red(), 40);
    EXPECT_LT(image.pixelColor(18, lineY + 3).red(), 40);
}

TEST(LevelMeterView, ToolTipsNameThePeakAndTheLabels)
{
    // At the floor or below it the text is minus infinity; other levels are rounded to one
    // decimal.
    EXPECT_EQ(ChannelBar::peakToolTip(level(-60)), QStringLiteral("Peak \u2212\u221EdB"));
    EXPECT_EQ(ChannelBar::peakToolTip(level(-75)), QStringLiteral("Peak \u2212\u221EdB"));
    EXPECT_EQ(ChannelBar::peakToolTip(level(-12.34)), QStringLiteral("Peak -12.3dB"));

    LevelMeterView view;
    view.resize(200, 115);
    view.setLevels({level(-12.34, -60, -60), level(-3, -60, -4.24)});
    // The points follow the two-channel layout: x 18 is the middle of the first bar, x 50 lies in
    // the scale from 38 to 62, and y 108 is within the label, which starts at 103.
    EXPECT_EQ(view.toolTipAt(QPointF(18, 50)), QStringLiteral("Peak -12.3dB"));
    EXPECT_EQ(view.toolTipAt(QPointF(18, 108)), QStringLiteral("Max recorded level \u2014 click to clear"));
    EXPECT_EQ(view.toolTipAt(QPointF(50, 50)), QString()) << "the scale has none";
    EXPECT_EQ(view.labelText(0), QStringLiteral("\u2212\u221E")) << "exactly at the floor";
    EXPECT_EQ(view.labelText(1), QStringLiteral("-4.2"));

    view.setChannelCount(4);
    const auto layout = view.currentLayout();
    EXPECT_EQ(view.toolTipAt(layout.channels[2].label.center()),
        QStringLiteral("Channel 3 \u2014 click to clear its max recorded level"));
    // In the grid the label carries the channel number, counted from 1, in place of the recorded
    // level; the index stays counted from 0.
    EXPECT_EQ(view.labelText(2), QStringLiteral("3"));
}

TEST(LevelMeterView, ClickingALabelClearsOnlyItsChannel)
{
    // Two channels use the row layout and five the grid, so clicks are tried on both.
    for (const int count : {2, 5}) {
        LevelMeterView view;
        view.resize(200, 115);
        view.setChannelCount(count);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        std::vector<int> cleared;
        view.setOnClearMaxRecorded([&](int channel) { cleared.push_back(channel); });
        const auto layout = view.currentLayout();
        QTest::mouseClick(&view, Qt::LeftButton, {}, layout.channels[1].label.center().toPoint());
        QTest::mouseClick(&view, Qt::LeftButton, {}, layout.channels[1].bar.center().toPoint());
        EXPECT_EQ(cleared, std::vector<int>{1}) << count << " channels: the bar itself clears nothing";
    }
}

TEST(LevelMeterView, ALevelSourceIsAskedOncePerRepaint)
{
    LevelMeterView view;
    int asked = 0;
    // Returns as many levels as it has been asked times, so the number of bars also tells which
    // answer is on display. The view is never shown, which leaves the grabs as the cause of its
    // painting.
    view.setLevelSource([&] {
        ++asked;
        return std::vector<MeterChannelLevel>(asked, level(-20));
    });
    view.resize(300, 115);
    (void)view.grab();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(view.shownBars().size(), 1u);
    (void)view.grab();
    (void)view.grab();
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(view.shownBars().size(), 3u) << "three levels switch to the grid";
    EXPECT_TRUE(view.currentLayout().grid);
}

TEST(MeterBarFill, StopsAreTiedToDecibels)
{
    // (−6 + 60) / 60 = 0.9; levels outside the range are held at 0 and 1.
    EXPECT_DOUBLE_EQ(MeterBarFill::fraction(-6, -60, 0), 0.9);
    EXPECT_DOUBLE_EQ(MeterBarFill::fraction(-90, -60, 0), 0);
    EXPECT_DOUBLE_EQ(MeterBarFill::fraction(3, -60, 0), 1);
    // Pairs of decibels and colour, rising from the bottom of the range to its top. The red stop
    // lies just under the top, at −0.01, so the order stays strictly ascending.
    const auto stops = MeterBarFill::colorStops(-60, 0);
    ASSERT_EQ(stops.size(), 6);
    EXPECT_EQ(stops[0].first, -60);
    EXPECT_EQ(stops[1], std::make_pair(-18.0, MeterBarFill::meterGreen()));
    EXPECT_EQ(stops[2], std::make_pair(-12.0, MeterBarFill::meterYellow()));
    EXPECT_EQ(stops[3], std::make_pair(-6.0, MeterBarFill::meterOrange()));
    EXPECT_EQ(stops[4], std::make_pair(-0.01, MeterBarFill::meterRed()));
    EXPECT_EQ(stops[5].first, 0);
}

} // namespace
