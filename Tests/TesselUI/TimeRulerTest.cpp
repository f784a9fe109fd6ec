// The ruler's step ladder, labels and ticks, as pure values, and one paint of the widget.
#include "Values/TimeRuler.h"
#include "Timeline/TimeRulerView.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// scrollSeconds is the time at the left edge. The size is fixed at 22 high, while rulerTicks()
// takes the height as an argument of its own.
ContainerGeometry geometry(double pixelsPerSecond, double scrollSeconds, double width, double timeShift = 0)
{
    ContainerGeometry g;
    g.pixelsPerSecond = pixelsPerSecond;
    g.scrollSeconds = scrollSeconds;
    g.size = QSizeF(width, 22);
    g.timeShift = timeShift;
    return g;
}

/// Every label 20 points wide.
double fixedWidth(const QString &)
{
    // A constant keeps the expected positions independent of installed fonts: half of it plus 1
    // puts the nearest label centre 11 points from an edge.
    return 20;
}

// The ideal step is spacing divided by pixels per second, and the result is the first ladder step
// not below it: 56 / 100 = 0.56 gives 1, and 56 / 1000 = 0.056 gives 0.1. An ideal that equals a
// step takes that step. Beyond the ladder's ends the result stays at 0.001 or 3600, and a zoom of
// zero or less gives 3600.
TEST(TimeRuler, StepLadder)
{
    struct Case
    {
        double pixelsPerSecond;
        double spacing;
        double step;
    };
    const Case cases[]
        = {{100, 56, 1}, {1000, 56, 0.1}, {1, 56, 60}, {100000, 56, 0.001}, {112, 56, 0.5}, // ideal 0.5 exactly
            {56 / 0.25, 56, 0.25}, {56 / 3.0, 56, 5}, {56 / 20.0, 56, 30}, {56 / 1300.0, 56, 3600},
            {56 / 1e7, 56, 3600}, {0, 56, 3600}, {-5, 56, 3600}, {1e9, 56, 0.001}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(niceTimeInterval(c.pixelsPerSecond, c.spacing), c.step) << c.pixelsPerSecond;
    EXPECT_EQ(timeIntervalLadder.size(), 22u);
}

// The step decides the decimals: none for 1, one for 0.1 and 0.25, two for 0.05, three for 0.005.
// Halves round away from zero, so 2.5 gives "0:03" and -2.5 gives "-0:03". The minus follows the
// rounded value: -1e-10 shows none, while -0.5 keeps it although its minutes are 0. Minutes don't
// roll over into hours, so 7200.4 reads "120:00".
TEST(TimeRuler, Labels)
{
    struct Case
    {
        double seconds;
        double step;
        const char *text;
    };
    const Case cases[]
        = {{75, 1, "1:15"}, {75.3, 0.1, "1:15.3"}, {0.005, 0.005, "0:00.005"}, {-5, 1, "-0:05"}, {3600, 60, "60:00"},
            {5.25, 0.05, "0:05.25"}, {15.3, 0.25, "0:15.3"}, {2.5, 1, "0:03"}, {-2.5, 1, "-0:03"}, {-1e-10, 1, "0:00"},
            {-1e-10, 0.1, "0:00.0"}, {-0.5, 0.5, "-0:00.5"}, {0.0125, 0.002, "0:00.013"}, {7200.4, 600, "120:00"}};
    for (const Case &c : cases)
        EXPECT_EQ(timeRulerLabel(c.seconds, c.step).text(), QString::fromUtf8(c.text)) << c.seconds << " " << c.step;
    const TimeRulerLabel parts = timeRulerLabel(75.3, 0.1);
    EXPECT_EQ(parts.minutes, QStringLiteral("1"));
    EXPECT_EQ(parts.seconds, QStringLiteral("15.3"));
}

// The length is held between 3 and 9: heights 5 and 14 both give 3, 22 and 40 both give 9, and 18
// lies between with 6.
TEST(TimeRuler, TickLengthsFollowTheHeight)
{
    const std::pair<double, double> cases[] = {{22, 9}, {14, 3}, {18, 6}, {40, 9}, {5, 3}};
    for (const auto &[height, length] : cases) {
        EXPECT_DOUBLE_EQ(rulerTickLength(height), length) << height;
        const QList<RulerTick> ticks = rulerTicks(geometry(100, 0, 300), height, fixedWidth);
        ASSERT_FALSE(ticks.isEmpty());
        EXPECT_DOUBLE_EQ(ticks.first().tickLength, length);
    }
}

TEST(TimeRuler, TicksStartBeforeTheEdgeAndStopPastIt)
{
    // 100 px/s from 12.3 s on 500 points: the tick at 12 s lies 30 points left and is skipped.
    const QList<RulerTick> ticks = rulerTicks(geometry(100, 12.3, 500), 22, fixedWidth);
    // The step is 1 s, so the ticks are 13 to 17 s at x = 70 to 470; 18 s would stand at 570, past
    // the end.
    ASSERT_EQ(ticks.size(), 5);
    // Compared with a tolerance, as 12.3 has no exact binary form.
    EXPECT_NEAR(ticks.first().x, 70, 1e-9);
    EXPECT_EQ(ticks.first().text, QStringLiteral("0:13"));
    EXPECT_NEAR(ticks.last().x, 470, 1e-9);
    // A tick exactly at width + 1 is still drawn, one beyond it is not.
    const QList<RulerTick> edge = rulerTicks(geometry(100, 0, 399), 22, fixedWidth);
    EXPECT_NEAR(edge.last().x, 400, 1e-9);
    // Here the limit is 399.5, so the tick at 400 drops out and 300 is the last.
    EXPECT_EQ(rulerTicks(geometry(100, 0, 398.5), 22, fixedWidth).last().x, 300);
}

TEST(TimeRuler, LabelsNearTheEdgesArePulledInside)
{
    const QList<RulerTick> ticks = rulerTicks(geometry(100, 0, 305), 22, fixedWidth);
    ASSERT_GE(ticks.size(), 4);
    EXPECT_DOUBLE_EQ(ticks.first().x, 0);
    EXPECT_DOUBLE_EQ(ticks.first().labelCentreX, 11) << "half its width plus 1";
    EXPECT_DOUBLE_EQ(ticks[1].labelCentreX, 100) << "centred away from the edges";
    EXPECT_DOUBLE_EQ(ticks.last().x, 300);
    // The tick at 300 would centre its label there, but the right bound is 294.
    EXPECT_DOUBLE_EQ(ticks.last().labelCentreX, 305 - 10 - 1);
    // On a ruler narrower than a label the right bound wins.
    const QList<RulerTick> narrow = rulerTicks(geometry(100, 0, 10), 22, fixedWidth);
    ASSERT_EQ(narrow.size(), 1);
    // The left bound would be 11 and the right one is -1; the right one is applied last.
    EXPECT_DOUBLE_EQ(narrow.first().labelCentreX, 10 - 10 - 1);
}

TEST(TimeRuler, ShiftedTimesAreSignedAndLabelsOnlyMeasuredAtTheEdges)
{
    // Counts the calls, since labels far from both edges are to be placed without being measured.
    int measured = 0;
    const QList<RulerTick> ticks = rulerTicks(geometry(100, 0, 1000, 3), 22, [&measured](const QString &) {
        ++measured;
        return 20.0;
    });
    ASSERT_FALSE(ticks.isEmpty());
    // A label shows the tick's time less the shift: 0 - 3 = -3 s.
    EXPECT_EQ(ticks.first().text, QStringLiteral("-0:03"));
    EXPECT_EQ(measured, 2) << "only the ticks at 0 and 1000 lie in the edge zones";
}

TEST(TimeRuler, FarOrBrokenGeometriesEndAndDrawOnlyTheBaseline)
{
    // Far from 0 a step added to t leaves t unchanged: the ticks are counted, not accumulated.
    const QList<RulerTick> far = rulerTicks(geometry(100000, 1e17, 3840), 22, fixedWidth);
    // Near 1e17 neighbouring doubles lie 16 apart, so a loop adding 0.001 would not advance. The
    // bound allows about one tick per point of width.
    EXPECT_LE(far.size(), 3840 + 3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row breaks one value: zoom, scroll, shift or width. NaN compares false with everything,
    // so a plain range check can let it through.
    const ContainerGeometry broken[] = {geometry(nan, 0, 500), geometry(inf, 0, 500), geometry(100, inf, 500),
        geometry(100, nan, 500), geometry(100, 0, 500, inf), geometry(100, 0, inf), geometry(100, 0, -20)};
    for (const ContainerGeometry &g : broken)
        EXPECT_TRUE(rulerTicks(g, 22, fixedWidth).isEmpty());
    // A zoom so small that the visible range has no finite end still ends.
    EXPECT_LE(rulerTicks(geometry(1e-320, 0, 500), 22, fixedWidth).size(), 503);

    QImage image(200, 22, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    TimeRulerView::paint(painter, geometry(nan, 0, 200), 200, 22, std::nullopt, Qt::white);
    // Painting must be finished before the image is read and replaced.
    painter.end();
    image = image.convertToFormat(QImage::Format_ARGB32);
    // The line may land on either of the two lowest rows, so the stronger one counts.
    EXPECT_GT(std::max(qAlpha(image.pixel(100, 21)), qAlpha(image.pixel(100, 20))), 0) << "the baseline";
    for (int y = 0; y < 18; ++y)
        EXPECT_EQ(qAlpha(image.pixel(100, y)), 0) << "nothing but the baseline, row " << y;
}

TEST(TimeRuler, TintFillsAndInks)
{
    QImage image(200, 22, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    TimeRulerView::paint(painter, geometry(100, 0.5, 200), 200, 22, QColor(Qt::red), Qt::white);
    painter.end();
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Lies 25 points left of the tick at x = 50, so the pixel shows the fill alone.
    const QColor fill = QColor::fromRgba(image.pixel(25, 11));
    EXPECT_NEAR(fill.alphaF(), 0.12, 0.01);
    // The tick at 1 s stands at x = 50, inked in the tint.
    int strongest = 0;
    // A line centred on x = 50 may fall into the column on either side, so the strongest of three
    // counts.
    for (int x = 49; x <= 51; ++x)
        strongest = std::max(strongest, QColor::fromRgba(image.pixel(x, 18)).alpha());
    EXPECT_EQ(strongest, 255);
    EXPECT_GT(QColor::fromRgba(image.pixel(50, 18)).red() + QColor::fromRgba(image.pixel(49, 18)).red(), 200);
}

} // namespace

namespace {

// Compares each digit with "0" exactly: a single wider one would make labels change width from
// tick to tick.
bool digitsOfOneWidth(const QFont &font)
{
    const QFontMetricsF metrics(font);
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        if (metrics.horizontalAdvance(QChar(digit)) != metrics.horizontalAdvance(u'0'))
            return false;
    return true;
}

TEST(TimeRuler, LabelDigitsAreOfOneWidthWhateverTheApplicationFont)
{
    // Interface fonts whose digits differ in width, as some desktops choose.
    QStringList proportional;
    for (const QString &family : QFontDatabase::families()) {
        QFont font(family);
        // The same size as the label font, because digit widths can differ between sizes.
        font.setPixelSize(9);
        if (!digitsOfOneWidth(font) && !QFontDatabase::isFixedPitch(family))
            proportional.append(family);
    }
    if (proportional.isEmpty())
        GTEST_SKIP() << "no installed font has digits of several widths";
    // The application font is shared by all tests in the process, so it is put back at the end.
    // The loop uses EXPECT, as a failed ASSERT would return before that.
    const QFont saved = QGuiApplication::font();
    for (const QString &family : proportional.mid(0, 3)) {
        SCOPED_TRACE(family.toStdString());
        QGuiApplication::setFont(QFont(family));
        // Fetched after setFont() in each round, so that the family just set can have its effect.
        const QFont label = TimeRulerView::labelFont();
        EXPECT_TRUE(digitsOfOneWidth(label));
        EXPECT_EQ(label.pixelSize(), 9);
    }
    QGuiApplication::setFont(saved);
}

} // namespace
