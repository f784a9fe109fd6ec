// Pool drags over strip rows, offscreen: which row a point lands on, which rows of a window count
// (hidden, another window's, scrolled out of sight, gone), and what the tracker publishes and drops.
#include "Pool/PoolDragTracker.h"
#include "Pool/PoolDropRouting.h"
#include "Pool/StripDropTargetRegistry.h"
#include "Pool/StripDropTargetReporter.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

const StripDropTarget strip1 = StripDropTarget::strip("S1");
const StripDropTarget layer1 = StripDropTarget::layer("S1", "L1");
const StripDropTarget strip2 = StripDropTarget::strip("S2");

std::optional<QString> describe(const std::optional<StripDropTarget> &target)
{
    return target ? std::optional(target->description()) : std::nullopt;
}

} // namespace

TEST(PoolDropRouting, LayerRowsWinOverTheirStripAndEdgesBelongToOneRow)
{
    // S1 spans y 0 … 100 with its layer row L1 at y 40 … 60; S2 lies below it.
    const QList<StripDropCandidate> layerFirst{
        {QRectF(0, 40, 200, 20), layer1}, {QRectF(0, 0, 200, 100), strip1}, {QRectF(0, 100, 200, 100), strip2}};
    QList<StripDropCandidate> stripFirst = layerFirst;
    std::swap(stripFirst[0], stripFirst[1]);
    const struct
    {
        QPointF point;
        std::optional<StripDropTarget> target;
        const char *why;
    } cases[] = {
        {{50, 50}, layer1, "inside the layer row"},
        {{50, 20}, strip1, "the strip's header"},
        {{50, 80}, strip1, "below the last layer row"},
        {{0, 50}, layer1, "the left edge is inside"},
        {{200, 50}, std::nullopt, "the right edge is outside"},
        {{50, 60}, layer1, "the bottom edge is inside"},
        {{50, 40}, strip1, "the top edge is the row above's"},
        {{50, 100}, strip1, "the line between two strips is the upper one's"},
        {{50, 150}, strip2, "the second strip"},
        {{250, 50}, std::nullopt, "beside every row"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(describe(PoolDropRouting::resolve(c.point, layerFirst)), describe(c.target)) << c.why;
        EXPECT_EQ(describe(PoolDropRouting::resolve(c.point, stripFirst)), describe(c.target)) << c.why;
    }
    // Of two overlapping strips the later one wins.
    EXPECT_EQ(
        PoolDropRouting::resolve({5, 5}, {{QRectF(0, 0, 10, 10), strip1}, {QRectF(0, 0, 10, 10), strip2}}), strip2);
    EXPECT_FALSE(PoolDropRouting::shouldLoad(std::nullopt));
    EXPECT_TRUE(PoolDropRouting::shouldLoad(strip1));
    EXPECT_NE(qHash(strip1), qHash(StripDropTarget::layer("S1", "")));
}

class PoolDragRoutingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setGeometry(100, 100, 400, 300);
        scroll = new QScrollArea(&window);
        scroll->setGeometry(0, 50, 300, 100);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        content = new QWidget;
        content->resize(300, 300);
        scroll->setWidget(content);
        // Rows of 60 in the content: the first shows whole, the second half, the third not at all.
        for (int i = 0; i < 3; ++i) {
            rows[i] = new StripDropTargetReporter(StripDropTarget::strip(QStringLiteral("R%1").arg(i)), content);
            rows[i]->setGeometry(0, 20 + 60 * i, 300, 60);
        }
        window.show();
        other.setGeometry(600, 100, 200, 200);
        otherRow = new StripDropTargetReporter(strip2, &other);
        otherRow->setGeometry(0, 0, 200, 200);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    }
    void TearDown() override { PoolDragTracker::install(nullptr); }

    QString targets()
    {
        QStringList out;
        for (const StripDropCandidate &c : StripDropTargetRegistry::shared().candidates(&window))
            out << QStringLiteral("%1 %2,%3 %4x%5")
                       .arg(c.target.description())
                       .arg(c.rect.x())
                       .arg(c.rect.y())
                       .arg(c.rect.width())
                       .arg(c.rect.height());
        return out.join(u"; ");
    }

    QWidget window;
    QWidget other;
    QScrollArea *scroll = nullptr;
    QWidget *content = nullptr;
    StripDropTargetReporter *rows[3] = {};
    StripDropTargetReporter *otherRow = nullptr;
};

TEST_F(PoolDragRoutingTest, CandidatesAreTheVisiblePartsOfThisWindowsLiveRows)
{
    EXPECT_EQ(targets(), "strip(R0) 0,70 300x60; strip(R1) 0,130 300x20");
    scroll->verticalScrollBar()->setValue(40);
    EXPECT_EQ(targets(), "strip(R0) 0,50 300x40; strip(R1) 0,90 300x60");

    rows[0]->hide();
    EXPECT_EQ(targets(), "strip(R1) 0,90 300x60");
    rows[0]->show();
    scroll->hide();
    EXPECT_EQ(targets(), "") << "inside a hidden widget";
    scroll->show();

    // A new target replaces the row's entry; a row that goes leaves the registry.
    rows[1]->setTarget(layer1);
    delete rows[0];
    rows[0] = nullptr;
    EXPECT_EQ(targets(), "layer(strip: S1, layer: L1) 0,90 300x60");
    rows[1]->clearTarget();
    EXPECT_EQ(targets(), "");
    EXPECT_EQ(StripDropTargetRegistry::shared().candidates(&other).size(), 1);
    EXPECT_EQ(StripDropTargetRegistry::shared().candidates(nullptr).size(), 0);

    // Reporters let the pointer through to what lies under them.
    EXPECT_TRUE(otherRow->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(PoolDragRoutingTest, TheTrackerPublishesChangesAndDropsWhereTheDragEnds)
{
    PoolDragTracker &tracker = PoolDragTracker::shared();
    int changes = 0;
    QList<PoolDragTracker::Drop> drops;
    QObject::connect(&tracker, &PoolDragTracker::hoverChanged, [&] { ++changes; });
    QObject::connect(&tracker, &PoolDragTracker::dropped, [&](const PoolDragTracker::Drop &d) { drops << d; });
    const auto screen = [&](QPointF local) { return QPointF(window.mapToGlobal(local)); };

    // Two moves over one row publish one change; another row a second one.
    tracker.moved("OBJ", screen({10, 80}), &window);
    tracker.moved("OBJ", screen({20, 90}), &window);
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(tracker.hover());
    EXPECT_EQ(*tracker.hover(), (PoolDragTracker::Hover{"OBJ", StripDropTarget::strip("R0")}));
    tracker.moved("OBJ", screen({20, 140}), &window);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(tracker.hover()->target, StripDropTarget::strip("R1"));
    tracker.moved("OBJ", screen({20, 140}), nullptr);
    EXPECT_FALSE(tracker.hover()) << "no window";
    EXPECT_EQ(changes, 3);

    // Without a window the hover's row takes the drop, when the hover is this object's.
    tracker.moved("OBJ", screen({10, 80}), &window);
    tracker.ended("OBJ", {}, nullptr, true);
    EXPECT_FALSE(tracker.hover());
    tracker.moved("OBJ", screen({10, 80}), &window);
    tracker.ended("ANOTHER", {}, nullptr, false);
    // With a window the point decides, also when it finds nothing.
    tracker.moved("OBJ", screen({10, 80}), &window);
    tracker.ended("OBJ", screen({350, 10}), &window, false);
    tracker.ended("OBJ", screen({20, 140}), &window, false);
    ASSERT_EQ(drops.size(), 2);
    EXPECT_EQ(drops[0], (PoolDragTracker::Drop{"OBJ", StripDropTarget::strip("R0")}));
    EXPECT_EQ(drops[1], (PoolDragTracker::Drop{"OBJ", StripDropTarget::strip("R1")}));

    // A cancelled hover publishes once and drops nothing.
    tracker.moved("OBJ", screen({10, 80}), &window);
    const int before = changes;
    tracker.cancelHover();
    tracker.cancelHover();
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(drops.size(), 2);
}
