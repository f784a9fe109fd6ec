// The scroll bar's layout and paging as values, and its thumb drag writing once per turn.
#include "Timeline/TimeScrollBar.h"
#include "Values/TimeScrollBarLayout.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Each row holds the four arguments of make, then the expected thumb width, travel, scroll range
// and left edge. In the first row the thumb is 500 * 10 / 100 = 50, which leaves 450 of travel.
// The range is 100 - 10 = 90, and offset 45 puts the thumb at 450 * 45 / 90 = 225.
TEST(TimeScrollBarLayout, ThumbTravelAndPosition)
{
    struct Case
    {
        double width, offset, visible, total;
        double thumb, travel, range, left;
    };
    const Case cases[] = {
        {500, 45, 10, 100, 50, 450, 90, 225}, // the worked example
        {500, 45, 1, 100, 24, 476, 99, 476 * 45 / 99.0}, // the thumb never below 24
        {500, 3, 10, 5, 500, 0, 0, 0}, // everything visible
        {10, 0, 10, 100, 24, 0, 90, 0}, // a track narrower than the thumb
        {0, 0, 10, 100, 24, 0, 90, 0}, // W at least 1
        {500, 200, 10, 100, 50, 450, 90, 450}, // an offset above M shows at the right end
        {500, -5, 10, 100, 50, 450, 90, 0}, {500, 0, 0, 0, 24, 476, 0.001, 0}, // T at least 0.001
    };
    for (const Case &c : cases) {
        const TimeScrollBarLayout bar = TimeScrollBarLayout::make(c.width, c.offset, c.visible, c.total);
        EXPECT_DOUBLE_EQ(bar.thumbWidth, c.thumb) << c.width << " " << c.visible;
        EXPECT_DOUBLE_EQ(bar.travel, c.travel) << c.width << " " << c.visible;
        EXPECT_DOUBLE_EQ(bar.scrollRange, c.range) << c.width << " " << c.visible;
        // The left edge comes from a multiplication and a division, and 476 * 45 / 99 has no exact
        // double, so this check allows a small absolute error.
        EXPECT_NEAR(bar.thumbLeft(), c.left, 1e-9) << c.width << " " << c.offset;
    }
    // The thumb is fainter when there is nothing to scroll: 0.3 with 10 visible of 5, 0.65 with 10
    // visible of 100.
    EXPECT_DOUBLE_EQ(TimeScrollBarLayout::make(500, 0, 10, 5).thumbOpacity(), 0.3);
    EXPECT_DOUBLE_EQ(TimeScrollBarLayout::make(500, 0, 10, 100).thumbOpacity(), 0.65);
    // The row height never falls below 14, so 9 gives 14 while 20 is kept.
    EXPECT_DOUBLE_EQ(TimeScrollBarLayout::rowHeight(9), 14);
    EXPECT_DOUBLE_EQ(TimeScrollBarLayout::rowHeight(20), 20);
}

TEST(TimeScrollBarLayout, DragsAndPages)
{
    const TimeScrollBarLayout bar = TimeScrollBarLayout::make(500, 45, 10, 100);
    // One point of thumb travel is worth 90 / 450 = 0.2 of offset, so 45 points add 9 to the
    // starting 45. The next two drags overshoot and stop at the ends of the range, 90 and 0.
    EXPECT_DOUBLE_EQ(*bar.draggedOffset(45, 45), 54);
    EXPECT_DOUBLE_EQ(*bar.draggedOffset(45, 5000), 90);
    EXPECT_DOUBLE_EQ(*bar.draggedOffset(45, -5000), 0);
    EXPECT_DOUBLE_EQ(*TimeScrollBarLayout::make(500, 200, 10, 100).draggedOffset(200, 0), 90) << "clamped into M";
    // Without a range or without travel the result is an empty optional rather than the old
    // offset, so a caller can tell that there is nothing to write.
    EXPECT_FALSE(TimeScrollBarLayout::make(500, 0, 10, 5).draggedOffset(0, 50));
    EXPECT_FALSE(TimeScrollBarLayout::make(10, 0, 10, 100).draggedOffset(0, 50)) << "no travel";

    const TimeScrollBarLayout at4 = TimeScrollBarLayout::make(500, 4, 10, 100);
    // The thumb starts at 450 * 4 / 90 = 20, so a click at 0 lies left of it. A page back would
    // give 4 - 10 = -6, which is clamped to 0.
    EXPECT_DOUBLE_EQ(*at4.pagedOffset(0, 4, 10), 0);
    const TimeScrollBarLayout at85 = TimeScrollBarLayout::make(500, 85, 10, 100);
    // Here the thumb covers 425 to 475, so 499 pages forward: 85 + 10 = 95, clamped to 90.
    EXPECT_DOUBLE_EQ(*at85.pagedOffset(499, 85, 10), 90);
    EXPECT_FALSE(at85.pagedOffset(at85.thumbLeft() + 10, 85, 10)) << "a click on the thumb";
    EXPECT_FALSE(TimeScrollBarLayout::make(500, 0, 10, 5).pagedOffset(400, 0, 10));
}

TEST(TimeScrollBar, ThumbDragWritesOncePerTurnAndPagingAtOnce)
{
    TimeScrollBar bar;
    bar.resize(500, 14);
    bar.setInputs(45, 10, 100, 9);
    QList<double> written;
    bar.setOnOffsetChanged([&written](double offset) { written.append(offset); });
    EXPECT_EQ(bar.height(), 14);

    // At offset 45 the thumb covers 225 to 275. The press has to land inside it to start a drag;
    // beside it, it would page.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(240, 7));
    QMouseEvent move1(QEvent::MouseMove, QPointF(250, 7), QPointF(250, 7), Qt::NoButton, Qt::LeftButton, {});
    QMouseEvent move2(QEvent::MouseMove, QPointF(270, 7), QPointF(270, 7), Qt::NoButton, Qt::LeftButton, {});
    QMouseEvent move3(QEvent::MouseMove, QPointF(285, 7), QPointF(285, 7), Qt::NoButton, Qt::LeftButton, {});
    // sendEvent delivers each move before it returns, so all three positions reach the bar within
    // one turn of the event loop.
    QCoreApplication::sendEvent(&bar, &move1);
    QCoreApplication::sendEvent(&bar, &move2);
    QCoreApplication::sendEvent(&bar, &move3);
    EXPECT_TRUE(written.isEmpty()) << "nothing before the next turn";
    QCoreApplication::processEvents();
    ASSERT_EQ(written.size(), 1);
    EXPECT_DOUBLE_EQ(written.first(), 54) << "the third position: 45 points right";
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(285, 7));

    written.clear();
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(10, 7));
    // No processEvents runs between the click and this check, so a paging write that waited for
    // the next turn would fail here. The bar still has 45 as its input, as the drag's 54 was never
    // passed back through setInputs, hence 45 - 10 = 35.
    ASSERT_EQ(written.size(), 1);
    EXPECT_DOUBLE_EQ(written.first(), 35) << "one page back, written at once";

    written.clear();
    bar.setInputs(3, 10, 5, 9);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(10, 7));
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(250, 7));
    QMouseEvent move(QEvent::MouseMove, QPointF(350, 7), QPointF(350, 7), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&bar, &move);
    // Running a turn gives any write still waiting the chance to show up before the list is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(written.isEmpty()) << "everything visible: nothing moves";
}

TEST(TimeScrollBar, AFlushScheduledBeforeTheBarGoesStillDelivers)
{
    // The list is declared outside the inner block because the callback, which holds a reference
    // to it, runs after the bar is destroyed.
    QList<double> written;
    {
        TimeScrollBar bar;
        bar.resize(500, 14);
        bar.setInputs(0, 10, 100, 9);
        bar.setOnOffsetChanged([&written](double offset) { written.append(offset); });
        // At offset 0 the thumb covers 0 to 50, so 10 is on it. The move to 55 is 45 points, worth
        // 45 * 0.2 = 9.
        QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(10, 7));
        QMouseEvent move(QEvent::MouseMove, QPointF(55, 7), QPointF(55, 7), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&bar, &move);
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(written.size(), 1);
    EXPECT_DOUBLE_EQ(written.first(), 9);
}

} // namespace
