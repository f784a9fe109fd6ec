// The time/value mapping of a container, the card rectangles, the hit zones and band selection.
#include "ContainerTestSupport.h"
#include "Values/ContainerHit.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Zone = ContainerHit::Zone;

// Scroll and time shift act in opposite directions: with 100 points per second, a scroll of 2 and
// a shift of 0.5, time 3 lands on (3 - 2 + 0.5) × 100 = 150.
TEST(ContainerGeometry, MapsTimeAndValueBothWays)
{
    ContainerGeometry g = containerTestGeometry();
    g.scrollSeconds = 2;
    g.timeShift = 0.5;
    EXPECT_DOUBLE_EQ(g.x(3), 150);
    EXPECT_DOUBLE_EQ(g.time(150), 3);

    // A second, unscrolled geometry keeps the value axis apart from the changes made to g. Here y
    // = (100 - value) × 2, so y 50 is value 75, and dragging down by 20 points lowers the value by
    // 10.
    ContainerGeometry v = containerTestGeometry();
    EXPECT_DOUBLE_EQ(v.y(100), 0);
    EXPECT_DOUBLE_EQ(v.y(0), 200);
    EXPECT_DOUBLE_EQ(v.value(50), 75);
    EXPECT_DOUBLE_EQ(v.valueDelta(20), -10);
    EXPECT_DOUBLE_EQ(v.dyDelta(-10), 20);
    // A value shift of 10 draws 40 where 50 would otherwise be, and value() has to undo the same
    // shift, or a round trip through y would drift.
    v.valueShift = 10;
    EXPECT_DOUBLE_EQ(v.y(40), containerTestGeometry().y(50));
    EXPECT_DOUBLE_EQ(v.value(v.y(40)), 40);
    v.valueShift = 0;
    // Flipping puts the lower bound at the top, so the sign of a drag changes with it: 20 points
    // down now raise the value by 10.
    v.flipsValueAxis = true;
    EXPECT_DOUBLE_EQ(v.y(0), 0);
    EXPECT_DOUBLE_EQ(v.valueDelta(20), 10);

    // The frozen geometry has no scroll, and its offset carries what the scroll contributed.
    // Neither is right alone: the offset has to be added to each x taken from the frozen geometry
    // to get back the x of g.
    const auto frozen = g.frozenAtZeroScroll();
    EXPECT_DOUBLE_EQ(frozen.geometry.x(3) + frozen.offset, g.x(3));
    EXPECT_DOUBLE_EQ(frozen.geometry.scrollSeconds, 0);
}

TEST(ContainerGeometry, ZeroZoomHeightOrSpanStaysANumber)
{
    ContainerGeometry g = containerTestGeometry();
    // Zoom, value span and height are all zero at once, so each of them would be a zero divisor,
    // and 0 / 0 gives NaN. The loop rules out NaN and nothing more: an infinite or huge result
    // still passes.
    g.pixelsPerSecond = 0;
    g.valueWindow = {5, 5};
    g.size = QSizeF(100, 0);
    for (const double result : {g.x(1), g.time(10), g.duration(5), g.y(7), g.value(3), g.valueDelta(1), g.dyDelta(1)})
        EXPECT_FALSE(std::isnan(result)) << result;
    // Zero and negative input come back as the same tiny positive number, so the sign of a
    // negative input is lost.
    EXPECT_EQ(ContainerGeometry::guarded(0), 2.2250738585072014e-308);
    EXPECT_EQ(ContainerGeometry::guarded(-3), 2.2250738585072014e-308);
}

TEST(ContainerGeometry, ChannelTable)
{
    struct Case
    {
        double value, period, channel;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Channels count from 1, so over a period of 4 the value 5 wraps to 1 and 0 wraps to 4.
    // Fractions survive: -0.5 over 8 becomes 7.5. A NaN period yields 1 instead of spreading NaN.
    const Case cases[]
        = {{5, 4, 1}, {0, 4, 4}, {4.5, 4, 4.5}, {-0.5, 8, 7.5}, {2.5, 2, 1.5}, {3, 2, 1}, {7, 1.5, 1}, {3, nan, 1}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(ContainerGeometry::channel(c.value, c.period), c.channel) << c.value << " / " << c.period;

    // Without a cycle a value passes through unchanged, hence 17. With one, the second member is
    // the period and the first does not move the result: 5 in {3, 4} gives 1, as channel(5, 4)
    // does.
    ContainerGeometry g;
    EXPECT_EQ(g.wrappedIntoCycle(17), 17);
    g.valueCycle = ContainerGeometry::ValueCycle{3, 4};
    EXPECT_EQ(g.wrappedIntoCycle(5), 1);
    g.valueCycle = ContainerGeometry::ValueCycle{0, 1};
    EXPECT_EQ(g.wrappedIntoCycle(5), 1);
}

TEST(ContainerGeometry, CardRectangles)
{
    const ContainerGeometry g = containerTestGeometry();
    EXPECT_EQ(g.rect(1, 0.001, 50, 8, false).width(), 1); // never narrower than a point
    EXPECT_EQ(g.rect(1, 0.5, 50, 8, true), QRectF(96, 96, 8, 8)); // square centred on (t, v)
    EXPECT_EQ(g.rect(1, 0.5, 50, 8, false), QRectF(100, 92, 50, 8)); // bottom on the value

    // The value 10 lies at y 180 and the second value 60 at y 80, so the card spans the two and
    // the bar height of 8 plays no part.
    ContainerEvent range = containerEvent("r", 1, 1, 10);
    range.secondValue = 60; // 100 points apart
    EXPECT_EQ(g.rect(range, 8, false), QRectF(100, 80, 100, 100));
    // With both values equal the span is zero, and the card falls back to the bar height, standing
    // on its value: 180 - 8 = 172.
    range.secondValue = 10;
    EXPECT_EQ(g.rect(range, 8, false), QRectF(100, 172, 100, 8));
    ContainerEvent boxed = containerEvent("b", 0, 1, 50);
    boxed.boxHeight = 30;
    EXPECT_EQ(g.rect(boxed, 8, false).height(), 30);
}

/// Hits with the timeline pane's arguments unless a case says otherwise.
struct HitCase
{
    const char *name;
    ContainerEvent event;
    QPointF point;
    ContainerHit expected;
    bool fixedWidth;
    bool topEdgeResizes;
    bool bottomEdgeResizes;
    std::optional<double> folded;

    // The trailing defaults keep most cases short. They are positional, so a case that sets the
    // folded height must spell out the three flags before it.
    HitCase(const char *name, ContainerEvent event, QPointF point, ContainerHit expected, bool fixedWidth = false,
        bool topEdgeResizes = false, bool bottomEdgeResizes = false, std::optional<double> folded = std::nullopt)
        : name(name)
        , event(std::move(event))
        , point(point)
        , expected(std::move(expected))
        , fixedWidth(fixedWidth)
        , topEdgeResizes(topEdgeResizes)
        , bottomEdgeResizes(bottomEdgeResizes)
        , folded(folded)
    { }
};

TEST(ContainerHitTest, ZonesOfOneCard)
{
    // With a padding of 3 the small card reacts from x 97 to 113, left edge included and right
    // edge excluded, so two cards side by side cannot both claim a shared edge.
    const ContainerGeometry g = containerTestGeometry();
    // A 10-point card from x 100, bar 8: y 92 … 100.
    const ContainerEvent small = containerEvent("e", 1, 0.1, 50);
    const ContainerEvent narrow = containerEvent("n", 1, 0.02, 50);
    ContainerEvent range17 = containerEvent("r", 1, 1, 50);
    range17.secondValue = 50 + 17.0 / 2; // 17 points tall
    ContainerEvent range18 = range17;
    range18.secondValue = 59; // 18 points tall
    // The folded cases probe y 88.5 because an 8-point card, even padded by 3, reaches up to 89 at
    // most. A hit there therefore needs the 4 extra points, which put the top at 88.
    ContainerEvent folded = containerEvent("f", 1, 1, 50);
    folded.isFolded = true;
    const HitCase cases[] = {
        {"end zone is the right 5 points", small, {105, 96}, {Zone::resizeEnd, "e"}},
        {"left of the end zone is body", small, {104.9, 96}, {Zone::body, "e"}},
        {"padding right is the end zone", small, {112.5, 96}, {Zone::resizeEnd, "e"}},
        {"maximum edge of the padding is out", small, {113, 96}, ContainerHit::empty()},
        {"minimum edge of the padding is in", small, {97, 96}, {Zone::body, "e"}},
        {"a 2-point card has no end zone", narrow, {101.5, 96}, {Zone::body, "n"}},
        {"top zone needs topEdgeResizes", small, {101, 93}, {Zone::body, "e"}},
        {"top zone is the upper 4 points", small, {101, 96}, {Zone::resizeSecondValue, "e"}, false, true},
        {"below the top zone", small, {101, 96.5}, {Zone::body, "e"}, false, true},
        {"fixed width never resizes the end", small, {103, 96}, {Zone::body, "e"}, true},
        {"a 17-point range has no bottom zone", range17, {150, 99}, {Zone::body, "r"}, false, false, true},
        {"an 18-point range has one", range18, {150, 99}, {Zone::resizeFirstValue, "r"}, false, false, true},
        {"a range's top band without the flag", range18, {150, 83}, {Zone::resizeSecondValue, "r"}},
        {"folded is 4 taller", folded, {150, 88.5}, {Zone::body, "f"}},
        {"folded with its own height", folded, {150, 88.5}, ContainerHit::empty(), false, false, false, 8},
    };
    for (const HitCase &c : cases) {
        // Each case tests a list of one card, so no neighbour can take the hit. The 8 is the bar
        // height and the 3 the padding.
        const ContainerHit hit = containerHitTest(c.point, {c.event}, g, 8, c.folded, 3, containerResizeEdgeTolerance,
            c.fixedWidth, c.topEdgeResizes, c.bottomEdgeResizes);
        EXPECT_EQ(hit, c.expected) << c.name;
    }
}

TEST(ContainerHitTest, LaterCardWinsAndBandsMeetCards)
{
    const ContainerGeometry g = containerTestGeometry();
    // The cards overlap from x 150 to 200, so x 160 lies in both and the order in the list
    // decides.
    const ContainerEvents events{containerEvent("a", 1, 1, 50), containerEvent("b", 1.5, 1, 50)};
    EXPECT_EQ(containerHitTest({160, 96}, events, g, 8, std::nullopt, 3, 6, false, false, false).id, "b");
    EXPECT_EQ(containerHitTest({160, 96}, {}, g, 8, std::nullopt, 3, 6, false, false, false), ContainerHit::empty());

    // Card a: 100 … 200 × 92 … 100.
    const ContainerEvents one{events[0]};
    EXPECT_TRUE(containerEventsEnclosed(QRectF(201, 80, 20, 30), one, g, 8, std::nullopt, false).isEmpty())
        << "the padding does not count";
    // The negative size describes the area x 190 … 210, y 95 … 110, so the band must be normalised
    // before it is compared. It covers just a corner of the card, which shows that touching part
    // of a card selects it.
    EXPECT_EQ(containerEventsEnclosed(QRectF(210, 110, -20, -15), one, g, 8, std::nullopt, false), (ContainerIDs{"a"}))
        << "a band dragged up and left across the corner";
    EXPECT_EQ(containerEventsEnclosed(QRectF(0, 0, 1000, 200), events, g, 8, std::nullopt, false).size(), 2);
}

} // namespace
