// The value grid: its ladders, the step with hysteresis, forced steps, the lines it walks, the label
// texts, and what the grid and the out-of-range blackout paint (read back with grab()).
#include "ContainerKinds/ContainerGridView.h"
#include "Layout/PaintedTextLog.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <cmath>

namespace {

// Sets just the size, the value window and the spacing, and leaves the rest at its defaults.
// Points per unit, on which the step depends, is height / (upper - lower).
ContainerGridInputs gridInputs(double lower, double upper, double height)
{
    ContainerGridInputs in;
    in.geometry.size = QSizeF(200, height);
    in.geometry.valueWindow = {lower, upper};
    in.minSpacing = 24;
    return in;
}

TEST(ContainerGrid, LaddersAreExactDecimals)
{
    // The comparisons below are exact on purpose: a rung that is off by one bit would fail here,
    // where EXPECT_DOUBLE_EQ would let it through.
    const std::vector<double> musical = steps(GridLadder::musical);
    const std::vector<double> quarters = steps(GridLadder::quarters);
    const std::vector<double> decimal = steps(GridLadder::decimal);
    ASSERT_EQ(musical.size(), 26u);
    ASSERT_EQ(quarters.size(), 21u);
    ASSERT_EQ(decimal.size(), 24u);
    EXPECT_EQ(musical.front(), 0.001);
    EXPECT_EQ(musical.back(), 6144);
    EXPECT_EQ(quarters[1], 0.025);
    EXPECT_EQ(quarters.back(), 50000);
    EXPECT_EQ(decimal.front(), 0.001);
    EXPECT_EQ(decimal[6], 0.1); // 10^-1 × 1 computed, not written: no binary residue
    EXPECT_EQ(decimal[7], 0.2);
    EXPECT_EQ(decimal.back(), 50000);
    // Ascending order matters to a search for the finest step that is wide enough, since the first
    // match is then the right one.
    for (const auto &ladder : {musical, quarters, decimal})
        EXPECT_TRUE(std::is_sorted(ladder.begin(), ladder.end()));
}

TEST(ContainerGrid, NiceAndStableSteps)
{
    // The step is the finest rung whose lines are at least minSpacing apart: at 2 points per unit,
    // 12 gives exactly 24. At 0.01, 1536 gives 15.36 and is too tight, so 3072 follows with 30.72.
    // A zero or negative scale satisfies no rung and gets the coarsest one.
    struct Case
    {
        double ppu;
        double minSpacing;
        // The step in use before, if there was one. It is kept while its lines are at least 0.9 ×
        // minSpacing apart, 21.6 for 24, unless a finer rung already fits; this stops the grid
        // from flickering between two steps at the threshold.
        std::optional<double> current;
        GridLadder ladder;
        double expected;
    };
    const double tiny = 0;
    const std::vector<Case> cases{
        {2, 24, {}, GridLadder::musical, 12},
        {0.01, 24, {}, GridLadder::musical, 3072},
        {tiny, 24, {}, GridLadder::musical, 6144},
        {-5, 24, {}, GridLadder::quarters, 50000},
        {0, 24, {}, GridLadder::decimal, 50000},
        {23, 24, 1.0, GridLadder::decimal, 1}, // spacing 23 within [21.6, 24): kept
        {21, 24, 1.0, GridLadder::decimal, 2}, // spacing 21 below 21.6: coarsens
        {21.6, 24, 1.0, GridLadder::decimal, 1}, // the lower bound is inclusive
        {23, 24, 5.0, GridLadder::decimal, 2}, // refines at once
        {23, 24, 2.0, GridLadder::decimal, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stableValueInterval(c.ppu, c.minSpacing, c.current, c.ladder), c.expected)
            << c.ppu << " " << c.current.value_or(-1);
}

TEST(ContainerGrid, ForcedStepSubdividesWhenThereIsRoom)
{
    ContainerGridInputs in = gridInputs(0, 2, 120); // 60 pt per unit
    in.forcedStep = 1;
    in.subdividesForcedStep = true;
    // Half a step is 30 points here, above the minimum of 24, so the step is halved. The previous
    // step of 7 has no influence once a step is forced.
    EXPECT_EQ(containerGridStep(in, 7.0), 0.5);
    std::vector<ContainerGridLine> lines = containerGridLines(in, 0.5);
    // The flag marks the lines that fall on the forced step itself; the halves between them carry
    // false, so the two kinds can be told apart.
    const std::vector<ContainerGridLine> halves{{0, true}, {0.5, false}, {1, true}, {1.5, false}, {2, true}};
    EXPECT_EQ(lines, halves);

    in.geometry.size.setHeight(80); // 40 pt per unit: half spacing 20
    EXPECT_EQ(containerGridStep(in, {}), 1);
    const std::vector<ContainerGridLine> wholes{{0, true}, {1, true}, {2, true}};
    EXPECT_EQ(containerGridLines(in, 1), wholes);

    // Zero and negative forced steps count as none, and the ladder decides as usual, although
    // subdividing is still switched on.
    for (double ignored : {0.0, -1.0}) {
        in.forcedStep = ignored;
        EXPECT_EQ(containerGridStep(in, {}), niceValueInterval(40, 24, in.ladder));
    }
}

TEST(ContainerGrid, ForcedStepStartsFromTheCycleBase)
{
    // Lines lie at the base plus whole steps in both directions. From 1.25 the first one inside
    // the window is 1.25 - 1 = 0.25, and 3.25 is the last because 4.25 passes the upper end of 4.
    // Counting from zero would give 1, 2, 3 and 4.
    ContainerGridInputs in = gridInputs(0.2, 4, 400);
    in.geometry.valueCycle = ContainerGeometry::ValueCycle{1.25, 16};
    in.forcedStep = 1;
    const std::vector<ContainerGridLine> lines = containerGridLines(in, 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_DOUBLE_EQ(lines.front().value, 0.25);
    EXPECT_DOUBLE_EQ(lines.back().value, 3.25);
}

TEST(ContainerGrid, LineWalkEndsAndStaysBounded)
{
    // Adding the step to 1e17 changes nothing; counting lines by index still ends.
    ContainerGridInputs huge = gridInputs(1e17, 1e17 + 1e6, 100);
    huge.forcedStep = 1;
    const std::vector<ContainerGridLine> lines = containerGridLines(huge, 1);
    EXPECT_EQ(int(lines.size()), containerGridMaxLines);

    // No multiple of 1 lies between 0.2 and 0.4, and the walk returns an empty list instead of a
    // line outside the window.
    ContainerGridInputs above = gridInputs(0.2, 0.4, 100);
    EXPECT_TRUE(containerGridLines(above, 1).empty());

    // The window alone would give -10, -5, 0, 5 and 10. The valid range cuts this down to its own
    // bounds, both included.
    ContainerGridInputs ranged = gridInputs(-10, 10, 100);
    ranged.validRange = ContainerGridInputs::Range{0, 5};
    const std::vector<ContainerGridLine> inside = containerGridLines(ranged, 5);
    const std::vector<ContainerGridLine> expected{{0, true}, {5, true}};
    EXPECT_EQ(inside, expected);
}

TEST(ContainerGrid, LabelTexts)
{
    // Labels have at most three decimals and drop trailing zeros. The sign outlives the rounding,
    // so -0.0001 reads "-0".
    const std::vector<std::pair<double, QString>> cases{{3.0, "3"}, {-2.0, "-2"}, {2.5, "2.5"}, {0.125, "0.125"},
        {0.1, "0.1"}, {0.0001, "0"}, {-0.0001, "-0"}, {0, "0"}};
    for (const auto &[value, text] : cases)
        EXPECT_EQ(formattedGridValue(value), text) << value;
}

TEST(ContainerGrid, EqualityIgnoresTimeShiftAndFunctions)
{
    const ContainerGridInputs a = gridInputs(0, 10, 100);
    ContainerGridInputs b = a;
    // Horizontal zoom, scroll, both shifts and the two functions do not take part in the
    // comparison. Functions cannot be compared, so replacing only label or emphasize leaves two
    // inputs equal.
    b.geometry.pixelsPerSecond = 999;
    b.geometry.scrollSeconds = 3;
    b.geometry.timeShift = 1;
    b.geometry.valueShift = 4;
    b.label = [](double) { return QStringLiteral("x"); };
    b.emphasize = [](double) { return true; };
    EXPECT_TRUE(a == b);
    // Each change is applied to a fresh copy of a, so every field has to break equality by itself.
    // A field newly added to the comparison needs an entry here.
    for (const auto &change : std::vector<std::function<void(ContainerGridInputs &)>>{
             [](auto &in) { in.geometry.valueWindow.upper = 11; }, [](auto &in) { in.geometry.flipsValueAxis = true; },
             [](auto &in) {
                 in.geometry.valueCycle = ContainerGeometry::ValueCycle{0, 16};
             },
             [](auto &in) { in.minSpacing = 30; }, [](auto &in) { in.parameterName = QStringLiteral("p"); },
             [](auto &in) { in.forcedStep = 2; }, [](auto &in) { in.ladder = GridLadder::musical; },
             [](auto &in) { in.subdividesForcedStep = true; },
             [](auto &in) {
                 in.axisEndLabels = ContainerGridInputs::EndLabels{"lo", "hi"};
             }}) {
        ContainerGridInputs c = a;
        change(c);
        EXPECT_FALSE(a == c);
    }
}

// Mean alpha over the 40 pixels from x 150 to 189, from 0 to 255. It measures coverage, not
// colour, so it needs an image that was transparent before painting.
double rowDarkness(const QImage &image, int y)
{
    double sum = 0;
    for (int x = 150; x < 190; ++x)
        sum += qAlpha(image.pixel(x, y));
    return sum / 40;
}

TEST(ContainerGridPaint, LinesLabelsAndHysteresisOnTheView)
{
    ContainerGridView view;
    view.resize(200, 100);
    ContainerGridInputs in = gridInputs(0, 10, 100); // 10 pt per unit: step 5 (decimal)
    in.validRange = ContainerGridInputs::Range{0, 5};
    view.setInputs(in);
    EXPECT_EQ(view.lastStep(), 5);
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first. DrawChildren leaves out the
    // window background, which would otherwise cover every row and hide the difference between a
    // line and a gap.
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_GT(rowDarkness(image, 50), 10); // the line at 5 (y 50)
    EXPECT_EQ(rowDarkness(image, 25), 0);
    EXPECT_EQ(rowDarkness(image, 0), 0); // 10 lies outside the valid range

    // Zooming out a little keeps the finer step, then coarsens.
    in.geometry.valueWindow = {0, 8}; // 12.5 pt per unit: step 2
    view.setInputs(in);
    EXPECT_EQ(view.lastStep(), 2);
    // A new view would pick 5 here, as 22 points is under 24. Only the remembered step keeps 2,
    // because 22 is still above 21.6.
    in.geometry.valueWindow = {0, 100.0 / 11}; // step 2 lines 22 pt apart: kept
    view.setInputs(in);
    EXPECT_EQ(view.lastStep(), 2);
    in.geometry.valueWindow = {0, 10}; // 20 pt apart: coarsens
    view.setInputs(in);
    EXPECT_EQ(view.lastStep(), 5);
    const int repaints = view.repaintCount();
    // Scroll and value shift are outside the equality of the inputs, so handing them over must not
    // cost another repaint.
    ContainerGridInputs scrolled = in;
    scrolled.geometry.scrollSeconds = 40;
    scrolled.geometry.valueShift = 2;
    view.setInputs(scrolled);
    EXPECT_EQ(view.repaintCount(), repaints);
}

TEST(ContainerGridPaint, LabelsNeverLieOverEachOther)
{
    // A dB window whose bottom label sits above its line, close to the line above it; finer and coarser.
    const struct
    {
        double lower, upper, height;
        std::optional<double> forcedStep;
        QString kept;
    } cases[] = {{-60, 6, 264, 6, QStringLiteral("-60")}, {-60, 6, 140, 6, QStringLiteral("-60")},
        {-60, 6, 500, 6, QStringLiteral("-60")}, {0, 1, 30, std::nullopt, QStringLiteral("0")}};
    for (const auto &[lower, upper, height, forcedStep, kept] : cases) {
        SCOPED_TRACE(height);
        ContainerGridView view;
        view.resize(200, int(height));
        ContainerGridInputs in = gridInputs(lower, upper, height);
        in.forcedStep = forcedStep;
        view.setInputs(in);
        // The log has to be listening before grab(), because grab() is what makes the view paint.
        // Its image is not needed.
        PaintedTextLog::Listening listening;
        (void)view.grab();
        // With fewer than two labels the overlap check below would pass without comparing
        // anything.
        ASSERT_GE(listening.entries.size(), 2);
        QStringList texts;
        for (qsizetype a = 0; a < listening.entries.size(); ++a) {
            texts.append(listening.entries.at(a).text);
            EXPECT_TRUE(QRectF(view.rect()).contains(listening.entries.at(a).space)) << texts.last().toStdString();
            // Comparing with the earlier labels alone covers each pair once. Labels that merely
            // share an edge do not intersect.
            for (qsizetype b = 0; b < a; ++b)
                EXPECT_FALSE(listening.entries.at(a).space.intersects(listening.entries.at(b).space))
                    << listening.entries.at(a).text.toStdString() << " over " << listening.entries.at(b).text.toStdString();
        }
        EXPECT_TRUE(texts.contains(kept)) << texts.join(u' ').toStdString();
    }
}

TEST(ContainerGridPaint, OutOfRangeIsOpaqueBlack)
{
    ContainerOutOfBoundsView view;
    view.resize(100, 100);
    ContainerGeometry g;
    g.size = QSizeF(100, 100);
    g.valueWindow = {0, 100};
    // Over 100 points the value 70 lies at y 30 and 20 at y 80, so the samples at y 10 and 90 fall
    // in the two covered bands and y 50 between them.
    view.setInputs(g, {20, 70});
    const QImage image = view.grab().toImage();
    EXPECT_EQ(image.pixelColor(50, 10), QColor(Qt::black)); // above 70 (y 30)
    EXPECT_EQ(image.pixelColor(50, 90), QColor(Qt::black)); // below 20 (y 80)
    EXPECT_NE(image.pixelColor(50, 50), QColor(Qt::black));
}

} // namespace
