// The value-window pan: the live window across presses, and the Alt-drag filter's offsets and ends.
#include "Values/ValueWindowPan.h"
#include "ContainerKinds/ValueWindowPanFilter.h"

#include <gtest/gtest.h>

#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cmath>
#include <limits>
#include <utility>

namespace {

using Window = ValueWindowPan::Window;

// The first offset of a press is the reference and moves nothing. The later 15 is 15 - 5 = 10
// further on, so the window 0 to 100 becomes 10 to 110.
TEST(ValueWindowPan, PressesContinueFromTheShownWindow)
{
    ValueWindowPan pan;
    EXPECT_EQ(pan.pan(5, 1, {0, 100}), std::nullopt);
    EXPECT_EQ(pan.live, (Window{0, 100}));
    EXPECT_EQ(pan.pan(15, 1, {0, 100}), std::nullopt);
    EXPECT_EQ(pan.live, (Window{10, 110}));

    // The copy keeps a press that never ended. A new press number then returns the unfinished
    // window for the caller to store and continues from it, although the caller still passes the
    // old 0 to 100.
    ValueWindowPan unfinished = pan;
    EXPECT_EQ(unfinished.pan(0, 2, {0, 100}), (Window{10, 110}));
    EXPECT_EQ(unfinished.live, (Window{10, 110}));

    // Ending returns the live window and resets the whole value, so a second end has nothing to
    // return.
    EXPECT_EQ(pan.end(), (Window{10, 110}));
    EXPECT_EQ(pan, ValueWindowPan());
    EXPECT_EQ(pan.end(), std::nullopt);

    ValueWindowPan odd;
    odd.pan(1, 1, {0, 10});
    // Offsets that are not finite are ignored, because one of them would spoil both bounds of the
    // window.
    odd.pan(std::numeric_limits<double>::quiet_NaN(), 1, {0, 10});
    odd.pan(std::numeric_limits<double>::infinity(), 1, {0, 10});
    EXPECT_EQ(odd.live, (Window{0, 10}));
}

struct PanLog
{
    std::vector<double> offsets;
    int ends = 0;
};

// A height of 200 points shows 100 values, so each point is worth half a value in the tests below.
ContainerGeometry panGeometry(bool flipped)
{
    ContainerGeometry g;
    g.size = QSizeF(100, 200);
    g.valueWindow = {0, 100};
    g.flipsValueAxis = flipped;
    return g;
}

// A downward drag of 50 points gives 50 * 100 / 200 = 25, and a flipped value axis changes the
// sign.
TEST(ValueWindowPanFilter, OffsetsFollowThePointer)
{
    struct Case
    {
        bool flipped;
        double dy;
        double offset;
    };
    for (const Case &c : {Case{false, 50, 25}, Case{true, 50, -25}, Case{false, -50, -25}, Case{true, -50, 25}})
        EXPECT_DOUBLE_EQ(ValueWindowPanFilter::offset(panGeometry(c.flipped), c.dy), c.offset);
}

TEST(ValueWindowPanFilter, OptionOpensAndClosesPans)
{
    PanLog log;
    ValueWindowPanFilter filter;
    filter.setInputs(
        panGeometry(false), [&](double o, std::int64_t) { log.offsets.push_back(o); }, [&] { ++log.ends; });
    const QPointF start(10, 10);
    filter.dragChanged(start, {10, 30}, false);
    // No pan was opened without Option, so the end of this drag must not be reported.
    filter.dragEnded();
    EXPECT_TRUE(log.offsets.empty());
    EXPECT_EQ(log.ends, 0);

    // Option pressed halfway: measured from the drag's start.
    filter.dragChanged(start, {10, 30}, false);
    // The offset is (50 - 10) * 0.5 = 20, counted from where the drag began and not from 30, where
    // the pointer was before Option went down.
    filter.dragChanged(start, {10, 50}, true);
    EXPECT_EQ(log.offsets, std::vector<double>{20});
    // Released and pressed again within the drag: one end, then a new pan.
    filter.dragChanged(start, {10, 60}, false);
    EXPECT_EQ(log.ends, 1);
    // This opens a second pan, which the next call finds still open.
    filter.dragChanged(start, {10, 70}, true);
    // A later drag finding the pan open closes it first.
    filter.dragChanged({0, 0}, {0, 4}, false);
    EXPECT_EQ(log.ends, 2);
    filter.dragEnded();
    EXPECT_EQ(log.ends, 2);
}

TEST(ValueWindowPanFilter, UnacceptedPressesPanTheHolder)
{
    // Alt where the window manager lets it through, else the middle button.
    for (const auto &[button, keys] : {std::pair{Qt::LeftButton, Qt::KeyboardModifiers(Qt::AltModifier)},
             std::pair{Qt::MiddleButton, Qt::KeyboardModifiers()}}) {
        SCOPED_TRACE(int(button));
        QWidget holder;
        holder.resize(100, 200);
        PanLog log;
        ValueWindowPanFilter filter;
        filter.setInputs(
            panGeometry(false), [&](double o, std::int64_t) { log.offsets.push_back(o); }, [&] { ++log.ends; });
        holder.installEventFilter(&filter);
        holder.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
        QTest::mousePress(&holder, button, keys, {50, 50});
        // The move of half a point stays below the drag threshold, so it must produce no offset.
        QMouseEvent nudge(
            QEvent::MouseMove, QPointF(50, 50.5), holder.mapToGlobal(QPointF(50, 50.5)), Qt::NoButton, button, keys);
        QApplication::sendEvent(&holder, &nudge);
        EXPECT_TRUE(log.offsets.empty()); // under 1 pt: no drag yet
        QMouseEvent move(
            QEvent::MouseMove, QPointF(50, 100), holder.mapToGlobal(QPointF(50, 100)), Qt::NoButton, button, keys);
        QApplication::sendEvent(&holder, &move);
        QTest::mouseRelease(&holder, button, keys, {50, 100});
        // The distance is measured from the press at 50, so the ignored nudge is not lost: (100 -
        // 50) * 0.5 = 25.
        EXPECT_EQ(log.offsets, std::vector<double>{25});
        EXPECT_EQ(log.ends, 1);
    }
}

} // namespace
