// The catcher's classification by table, and which wheel and pinch events its filter claims.
#include "Timeline/TimelineScrollCatcher.h"
#include "Values/TimelineScrollGesture.h"

#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPointingDevice>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The larger magnitude decides the axis, and a tie counts as vertical: (3, -2) is horizontal with
// 3, while (2, -2) is vertical. A vertical scroll is claimed only if the flag says that it is
// wanted, and a zero delta is not claimed either way.
TEST(TimelineScrollGesture, ClassifiesByTable)
{
    using Claim = TimelineScrollClaim;
    struct Case
    {
        double dx, dy;
        bool vertical;
        // An empty pair of braces in the table is the default decision, which claims nothing.
        TimelineScrollDecision expected;
    };
    const Case cases[] = {{3, -2, false, {Claim::horizontal, 3}}, {2, -2, false, {}},
        {2, -2, true, {Claim::vertical, -2}}, {-2, 2, true, {Claim::vertical, 2}}, {0, 0, true, {}}, {0, 5, false, {}},
        {0, 5, true, {Claim::vertical, 5}}, {-0.5, 0, false, {Claim::horizontal, -0.5}}, {0, 0, false, {}}};
    for (const Case &c : cases)
        EXPECT_EQ(TimelineScrollGesture::classify(c.dx, c.dy, c.vertical), c.expected) << c.dx << " " << c.dy;

    // Pixel deltas win when there are any; otherwise the angle is divided by 8, so 120 becomes 15.
    // Shift moves a purely vertical delta to the horizontal axis, as in (0, -120) to (-15, 0). A
    // delta that already has a horizontal part keeps both axes: (30, 120) stays (3.75, 15) under
    // Shift.
    struct Deltas
    {
        QPointF pixel, angle;
        bool shift;
        QPointF expected;
    };
    const Deltas deltas[] = {{{0, 0}, {0, 120}, false, {0, 15}}, {{4, -3}, {0, 120}, false, {4, -3}},
        {{0, 0}, {0, -120}, true, {-15, 0}}, {{0, 0}, {30, 120}, true, {3.75, 15}}, {{0, 7}, {}, true, {7, 0}}};
    for (const Deltas &d : deltas)
        EXPECT_EQ(TimelineScrollGesture::deltas(d.pixel, d.angle, d.shift), d.expected);
    // Zero is the one magnification tested as unclaimed; the sign does not matter, since pinching
    // inwards gives negative values.
    EXPECT_FALSE(TimelineScrollGesture::claimsMagnify(0));
    EXPECT_TRUE(TimelineScrollGesture::claimsMagnify(-0.1));
}

struct Recorded
{
    QList<double> horizontal;
    QList<double> vertical;
    // The order is magnification, x, y and Alt, the same as the handler's parameters.
    QList<std::tuple<double, double, double, bool>> magnify;
};

// The host covers x 20 to 320 and y 10 to 210 of the window. The inner widget lies in the host at
// (10, 10), and the outside widget starts at y 220, below the host. The tests convert points
// between these three, so moving one of them changes which events should be claimed.
class CatcherFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        host = new QWidget(window.get());
        host->setGeometry(20, 10, 300, 200);
        inner = new QWidget(host);
        inner->setGeometry(10, 10, 100, 100);
        outside = new QWidget(window.get());
        outside->setGeometry(0, 220, 400, 80);
        catcher = new TimelineScrollCatcher(host);
        window->show();
        // A fatal failure in SetUp makes the test framework skip the test body, so no test sends
        // events to a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Without vertical handling an empty ScrollHandler is passed rather than a lambda that does
    // nothing, because the catcher decides by the handler's presence whether it claims vertical
    // scrolls.
    void handle(bool withVertical)
    {
        catcher->setHandlers([this](double dx) { recorded.horizontal.append(dx); },
            withVertical ? TimelineScrollCatcher::ScrollHandler([this](double dy) { recorded.vertical.append(dy); })
                         : TimelineScrollCatcher::ScrollHandler(),
            [this](double m, double x, double y, bool alt) {
                recorded.magnify.append({m, x, y, alt});
            });
    }

    std::unique_ptr<QWidget> window;
    QWidget *host = nullptr;
    QWidget *inner = nullptr;
    QWidget *outside = nullptr;
    TimelineScrollCatcher *catcher = nullptr;
    Recorded recorded;
};

/// Records whether an event reached the widget it was sent to.
class Probe : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel || event->type() == QEvent::NativeGesture)
            ++reached;
        // Returning false lets the event go on to the widget, so the probe counts without changing
        // the outcome.
        return false;
    }
    int reached = 0;
};

// Returns true when the event passed through to the receiver and false when the catcher claimed
// it. A claimed event is stopped before the receiver's own event filters run, so the probe never
// sees it.
bool sendWheel(QWidget *receiver, QPointF at, QPoint pixel, QPoint angle, Qt::KeyboardModifiers modifiers = {})
{
    Probe probe;
    receiver->installEventFilter(&probe);
    QWheelEvent event(at, receiver->mapToGlobal(at), pixel, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(receiver, &event);
    receiver->removeEventFilter(&probe);
    return probe.reached > 0;
}

// The result has the same sense as for sendWheel: false means claimed.
bool sendPinch(QWidget *receiver, QPointF at, double value, Qt::KeyboardModifiers modifiers = {})
{
    Probe probe;
    receiver->installEventFilter(&probe);
    QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
        receiver->mapToGlobal(at), value, QPointF());
    // The event's constructor takes no modifiers, so they have to be set before it is sent.
    event.setModifiers(modifiers);
    QApplication::sendEvent(receiver, &event);
    receiver->removeEventFilter(&probe);
    return probe.reached > 0;
}

TEST_F(CatcherFixture, ClaimsInsideItsViewOnly)
{
    handle(false);
    EXPECT_FALSE(sendWheel(inner, {20, 20}, {3, -2}, {}));
    EXPECT_EQ(recorded.horizontal, QList<double>{3});
    EXPECT_TRUE(sendWheel(inner, {20, 20}, {2, -2}, {})) << "equal magnitudes are vertical, and unhandled";
    EXPECT_TRUE(sendWheel(inner, {20, 20}, {}, {0, -120})) << "a plain vertical wheel passes";
    EXPECT_FALSE(sendWheel(inner, {20, 20}, {}, {0, -120}, Qt::ShiftModifier)) << "Shift turns it sideways";
    EXPECT_EQ(recorded.horizontal, (QList<double>{3, -15}));
    // This point is (20, 240) in the window, below the host's bottom edge at 210. The next one,
    // (40, -20), is (40, 200) in the window and (20, 190) in the host, so it is claimed although
    // its receiver lies outside.
    EXPECT_TRUE(sendWheel(outside, {20, 20}, {5, 0}, {})) << "outside the view";
    // Inside the host's bounds measured from a receiver elsewhere in the window.
    EXPECT_FALSE(sendWheel(outside, {40, -20}, {5, 0}, {}));
    EXPECT_TRUE(recorded.vertical.isEmpty());

    // The other window is as large as the host and the point would fit its bounds, so a filter
    // that compared positions without comparing windows could claim this event.
    QWidget other;
    other.resize(300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    EXPECT_TRUE(sendWheel(&other, {20, 20}, {5, 0}, {})) << "another window of the application";
    // The three claimed values are 3, -15 and 5.
    EXPECT_EQ(recorded.horizontal.size(), 3);
}

TEST_F(CatcherFixture, ClaimsVerticalScrollsOnlyWithAHandler)
{
    handle(true);
    EXPECT_FALSE(sendWheel(inner, {20, 20}, {2, -2}, {}));
    EXPECT_EQ(recorded.vertical, QList<double>{-2});
    EXPECT_TRUE(sendWheel(inner, {20, 20}, {}, {})) << "no delta at all passes";
    // Without any handler a horizontal scroll is still consumed.
    catcher->setHandlers({}, {}, {});
    // Horizontal scrolls are claimed by their direction alone, and the empty handler must not be
    // called.
    EXPECT_FALSE(sendWheel(inner, {20, 20}, {6, 1}, {}));
}

TEST_F(CatcherFixture, PinchesReportTheirPointAndAlt)
{
    handle(false);
    EXPECT_TRUE(sendPinch(inner, {5, 6}, 0)) << "magnify 0 passes";
    EXPECT_FALSE(sendPinch(inner, {5, 6}, 0.25, Qt::AltModifier));
    ASSERT_EQ(recorded.magnify.size(), 1);
    // The inner widget sits at (10, 10) in the host, so its point (5, 6) is reported as (15, 16).
    EXPECT_EQ(recorded.magnify.first(), std::make_tuple(0.25, 15.0, 16.0, true)) << "from the catcher's top left";
    EXPECT_TRUE(sendPinch(outside, {5, 6}, 0.25));
}

TEST_F(CatcherFixture, AWindowChangeLeavesOneFilter)
{
    handle(false);
    EXPECT_TRUE(catcher->isMonitoring());
    // The count is shared by all catchers, so the test compares it with a starting value instead
    // of a fixed number.
    const int before = TimelineScrollCatcher::monitoringCount();
    QWidget second;
    second.resize(400, 300);
    host->setParent(&second);
    // Changing a widget's parent hides it, so the host has to be shown again before the catcher
    // can monitor the new window.
    host->show();
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    EXPECT_EQ(TimelineScrollCatcher::monitoringCount(), before);
    // The same point was claimed in the first window while the host was there.
    EXPECT_TRUE(sendWheel(outside, {40, -20}, {5, 0}, {})) << "the first window is no longer claimed";
    EXPECT_FALSE(sendWheel(inner, {20, 20}, {5, 0}, {}));
    EXPECT_EQ(recorded.horizontal.size(), 1);
    // This also takes the host back from the second window, which would otherwise delete it as its
    // child at the end of the test. The host is hidden by the move and not shown again, so its
    // filter is gone and the count falls by one.
    host->setParent(window.get());
    EXPECT_EQ(TimelineScrollCatcher::monitoringCount(), before - 1) << "hidden in its old window";
}

TEST(TimelineScrollCatcher, AVerticalWheelScrollsTheViewUnderIt)
{
    QWidget window;
    window.resize(300, 200);
    auto *area = new QScrollArea(&window);
    area->setGeometry(0, 0, 300, 200);
    auto *tall = new QWidget;
    tall->resize(280, 2000);
    area->setWidget(tall);
    TimelineScrollCatcher catcher(area);
    // The empty vertical handler is what lets the wheel through to the scroll area.
    catcher.setHandlers([](double) {}, {}, [](double, double, double, bool) {});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A negative vertical angle scrolls towards the end, so the bar's value must rise from 0. The
    // content is 2000 high in a view of 200, which leaves room to move.
    QWheelEvent event(QPointF(50, 50), area->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
        Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &event);
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
}

} // namespace
