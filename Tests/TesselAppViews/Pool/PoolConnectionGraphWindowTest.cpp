// The Connections window of a document: one per document, closed with it, drawing the linked objects,
// selecting them on a click, keeping dragged nodes and dropping layouts of graphs that changed meanwhile.
#include "../../TesselApp/Pool/AliasTestSupport.h"
#include "../../TesselApp/Pool/PoolTestSupport.h"
#include "StripFixtures.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/EditRevisionTicker.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/Views/PoolConnectionGraphView.h"
#include "TesselApp/Pool/Views/PoolConnectionGraphWindowController.h"
#include "TesselApp/Shell/DocumentWindowRegistry.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <PoolGraph/PoolGraphColours.h>
#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/DataFile.h>
#include <Texture/TesselAppearanceSettings.h>

#include <QtTest/QTest>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

using namespace DocumentTesting;
using namespace PoolTesting;
using namespace AliasTesting;

namespace {

// Each test builds its objects in the fixture's document, opens the Connections window on it and
// compares what the view shows with the document's selections. Objects carry fixed short ids such
// as "E2" or "AU", so a test can look up a node's position and aim the mouse at it. Layouts arrive
// some time after a graph changes, which is why positions are read only once the layout cache
// holds the current graph.
class PoolConnectionGraphWindowTest : public PoolTest
{
protected:
    void TearDown() override
    {
        // The window is closed while its document still exists, and the turn of the event loop
        // lets it be destroyed before the base fixture takes things down.
        DocumentWindowRegistry::shared().closeAll(doc);
        turn();
        PoolTest::TearDown();
    }

    /// An audio file linked to two events of a sequence, an automation driving "pan", an alias and a
    /// nested sequence.
    void addFixture()
    {
        // The links to the audio file go by its name "Drums", while the automation link and the
        // alias go by id. Renaming one side alone would remove edges from the graph.
        const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("Song")));
        const TesselObjectPtr first = child(sequence, QStringLiteral("E1"), QStringLiteral("kick"));
        const TesselObjectPtr second = child(sequence, QStringLiteral("E2"), QStringLiteral("snare"));
        const TesselObjectPtr nested = child(sequence, QStringLiteral("N"), QStringLiteral("inner"));
        // This event sits one level deeper than "E1" and "E2", and its link to "Drums" brings it
        // into the graph. A later test needs such a node, one that is drawn but is not a card of
        // the song's timeline.
        child(nested, QStringLiteral("N1"), QStringLiteral("deep"))
            ->setValueForKey(TCValue(QStringLiteral("Drums")), TCKey("audioFile"));
        const TesselObjectPtr audio = addRoot(TesselObject::make<AudioFile>());
        audio->adoptIdentity(QStringLiteral("A"));
        audio->setValueForKey(TCValue(QStringLiteral("Drums")), TCKey("name"));
        const TesselObjectPtr automation = addRoot(TesselObject::make<Automation>());
        automation->adoptIdentity(QStringLiteral("AU"));
        automation->setValueForKey(TCValue(QStringLiteral("Sweep")), TCKey("name"));
        first->setValueForKey(TCValue(QStringLiteral("Drums")), TCKey("audioFile"));
        second->setValueForKey(TCValue(QStringLiteral("Drums")), TCKey("audioFile"));
        first->setValueForKey(
            TCValue(linkValue(QStringLiteral("AU"), QStringLiteral("pan"))), TCKey("panAutomationLink"));
        addRoot(makeAlias(QStringLiteral("AL"), QStringLiteral("E2")));
        // The ticker advances once, after the last change, so a window that is already open takes
        // up the finished fixture rather than a half-built one.
        doc.editTicker().advance();
    }

    // Returns the view once its positions can be relied on, or null if the window is not exposed
    // or the layout takes over ten seconds. Callers assert on the result before using it.
    PoolConnectionGraphView *openView()
    {
        QWidget *window = PoolConnectionGraphWindowController::show(doc);
        if (!window || !QTest::qWaitForWindowExposed(window))
            return nullptr;
        PoolConnectionGraphView *view = PoolConnectionGraphWindowController::view(doc);
        // An empty graph counts as laid out, since it has no nodes to wait for. The lambda reads
        // the view pointer only when called, and the null check below comes before the first call.
        const auto laidOut = [&] { return view->graph().nodes.isEmpty() || view->layoutCache().holds(view->graph()); };
        if (view && !QTest::qWaitFor(laidOut, 10000))
            return nullptr;
        turn();
        return view;
    }

    // An id without a position gives the point (0, 0) rather than an error, so tests that must hit
    // a certain node also check nodeAt.
    static QPointF positionOf(PoolConnectionGraphView &view, const QString &id)
    {
        return view.scene().positions.value(id);
    }
};

TEST_F(PoolConnectionGraphWindowTest, OneWindowPerDocumentClosedWithIt)
{
    QWidget *window = PoolConnectionGraphWindowController::show(doc);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Connections"));
    EXPECT_EQ(window->minimumSize(), QSize(480, 360));
    EXPECT_EQ(PoolConnectionGraphWindowController::show(doc), window) << "a second show brings it forward";
    EXPECT_TRUE(DocumentWindowRegistry::shared().windows(doc).contains(window));

    // The guarded pointer turns null when the window is destroyed. The raw pointer would merely
    // dangle and could not show that.
    QPointer<QWidget> closed(window);
    window->close();
    turn();
    EXPECT_TRUE(closed.isNull()) << "closed windows go";
    QWidget *fresh = PoolConnectionGraphWindowController::show(doc);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fresh));
    QPointer<QWidget> watched(fresh);
    DocumentWindowRegistry::shared().closeAll(doc);
    turn();
    EXPECT_TRUE(watched.isNull()) << "the window closes with its document";
    EXPECT_EQ(PoolConnectionGraphWindowController::window(doc), nullptr);
}

TEST_F(PoolConnectionGraphWindowTest, EmptyStateThenTheDrawnGraph)
{
    PoolConnectionGraphView *view = openView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->emptyState()->isVisible());
    addFixture();
    // The window was opened on an empty document, so this waits for the open view to notice the
    // edit and lay out the new graph without being shown again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->layoutCache().holds(view->graph()); }, 10000));
    turn();
    // With no nodes the colour loop below would pass without checking anything.
    ASSERT_FALSE(view->graph().nodes.isEmpty());
    EXPECT_TRUE(view->scrollArea()->isVisible());

    // The texture is off while pixels are compared, so that the capsule colours are measured
    // alone. The setting is shared, so it is turned on again at the end.
    TesselAppearanceSettings::shared().setBackgroundTextureEnabled(false);
    view->canvas()->repaint();
    // Each node's capsule is filled with its kind's dimmed colour; the drawing starts 40 from the edges.
    const QImage image = view->canvas()->grab().toImage();
    // The grabbed image is in device pixels and the scene in logical ones. At a ratio of 2, a
    // capsule starting at x = 100 is probed at (100 + 4) * 2 = 208.
    const double scale = image.devicePixelRatio();
    const PoolGraphScene scene = view->scene();
    ASSERT_TRUE(scene.contentBounds());
    EXPECT_NEAR(scene.contentBounds()->left(), 40, 1e-6);
    EXPECT_NEAR(scene.contentBounds()->top(), 40, 1e-6);
    for (const PoolGraphNode &node : view->graph().nodes) {
        const QRectF capsule = *view->nodeCapsule(scene, node);
        // Left of the text, inside the border.
        const QPoint probe(
            static_cast<int>((capsule.left() + 4) * scale), static_cast<int>(capsule.center().y() * scale));
        const QColor drawn = image.pixelColor(probe);
        const QColor wanted = poolGraphNodeColour(node.kind);
        // Each channel may differ by up to 3 from the wanted colour, which allows for rounding
        // when the fill is blended.
        EXPECT_NEAR(drawn.red(), wanted.red(), 3) << node.id.toStdString();
        EXPECT_NEAR(drawn.green(), wanted.green(), 3) << node.id.toStdString();
        EXPECT_NEAR(drawn.blue(), wanted.blue(), 3) << node.id.toStdString();
    }
    TesselAppearanceSettings::shared().setBackgroundTextureEnabled(true);
}

TEST_F(PoolConnectionGraphWindowTest, ClickSelectsDragKeepsAndRevealAsks)
{
    addFixture();
    // An event is selected beforehand, so the empty selection after the click shows that the click
    // cleared it.
    doc.strips().setSelection({QStringLiteral("E1")});
    PoolConnectionGraphView *view = openView();
    ASSERT_NE(view, nullptr);

    const QPointF audio = positionOf(*view, QStringLiteral("A"));
    EXPECT_EQ(view->nodeAt(audio), QStringLiteral("A"));
    QTest::mouseClick(view->canvas(), Qt::LeftButton, {}, audio.toPoint());
    EXPECT_EQ(doc.pool().selectedTreeNodeIDs(), QSet<QString>{QStringLiteral("A")});
    EXPECT_TRUE(doc.strips().selection().isEmpty()) << "a pool object clears the event selection";
    EXPECT_TRUE(view->isSelected(QStringLiteral("A")));
    EXPECT_EQ(view->selectedNodeID(view->graph()), QStringLiteral("A"));

    // A drag past 3 points moves the node, clamped at 40, and it stays after an edit.
    const QPointF automation = positionOf(*view, QStringLiteral("AU"));
    QTest::mousePress(view->canvas(), Qt::LeftButton, {}, automation.toPoint());
    QTest::mouseMove(view->canvas(), automation.toPoint() + QPoint(2, 0));
    EXPECT_TRUE(view->dragged().isEmpty()) << "within 3 points it is still a tap";
    // This leaves the 3 point range, so the press becomes a drag. The target near the corner would
    // put the node outside the 40 margin and so exercises the clamp.
    QTest::mouseMove(view->canvas(), QPoint(1, 1));
    QTest::mouseRelease(view->canvas(), Qt::LeftButton, {}, QPoint(1, 1));
    const QPointF moved = positionOf(*view, QStringLiteral("AU"));
    // The node moves by the pointer's travel from the rounded press point. From x = 200.4 the
    // press is at 200, the travel is 1 - 200 = -199, and 200.4 - 199 = 1.4 is raised to 40.
    EXPECT_EQ(moved.x(), std::max(40.0, automation.x() + 1 - automation.toPoint().x()));
    EXPECT_EQ(moved.y(), 40);
    // A new edit revision makes the view look at the document again, and the dragged position has
    // to survive that.
    doc.editTicker().advance();
    turn();
    EXPECT_EQ(positionOf(*view, QStringLiteral("AU")), moved);
    EXPECT_EQ(doc.pool().selectedTreeNodeIDs(), QSet<QString>{QStringLiteral("A")}) << "a drag selects nothing";

    QString revealed;
    view->revealInPool = [&](const QString &id) { revealed = id; };
    // Looking the node up at its new place also shows that hit testing follows the drag.
    view->revealInPool(*view->nodeAt(moved));
    EXPECT_EQ(revealed, QStringLiteral("AU"));
}

TEST_F(PoolConnectionGraphWindowTest, ClickingAnEventNodeSelectsItInTheTimeline)
{
    addFixture();
    // The song on the active strip: its events are the timeline's cards.
    Strip strip = TesselTest::stripShowing(QStringLiteral("S"));
    doc.strips().setStrips({strip});
    doc.strips().setActiveStripID(strip.id);
    const ContainerEvents cards = doc.canvas().events();
    // Whether an event is a card of the active timeline decides where a click on its node goes, so
    // the test first makes sure that "E2" is one.
    ASSERT_TRUE(std::any_of(cards.cbegin(), cards.cend(), [](const ContainerEvent &card) { return card.id == u"E2"; }));
    // A pool selection is set first, so the checks below can tell that clicking an event leaves it
    // alone and that the event wins when both selections are filled.
    doc.pool().setSelectedTreeNodeIDs({QStringLiteral("AU")});
    PoolConnectionGraphView *view = openView();
    ASSERT_NE(view, nullptr);

    const QPointF event = positionOf(*view, QStringLiteral("E2"));
    ASSERT_EQ(view->nodeAt(event), QStringLiteral("E2"));
    QTest::mouseClick(view->canvas(), Qt::LeftButton, {}, event.toPoint());
    EXPECT_EQ(doc.strips().selection(), QSet<QString>{QStringLiteral("E2")});
    EXPECT_EQ(doc.pool().selectedTreeNodeIDs(), QSet<QString>{QStringLiteral("AU")}) << "the pool selection stays";
    EXPECT_TRUE(view->isSelected(QStringLiteral("E2")));
    EXPECT_EQ(view->selectedNodeID(view->graph()), QStringLiteral("E2")) << "the event selection comes first";

    // The nested sequence's child is no card of the timeline: it goes to the pool.
    const QPointF deep = positionOf(*view, QStringLiteral("N1"));
    ASSERT_EQ(view->nodeAt(deep), QStringLiteral("N1"));
    QTest::mouseClick(view->canvas(), Qt::LeftButton, {}, deep.toPoint());
    EXPECT_EQ(doc.pool().selectedTreeNodeIDs(), QSet<QString>{QStringLiteral("N1")});
    EXPECT_TRUE(doc.strips().selection().isEmpty());
}

TEST_F(PoolConnectionGraphWindowTest, SelectingElsewhereScrollsTheNodeIntoTheMiddle)
{
    addFixture();
    // Thirty more events linked to the same audio file make the drawing wider than the small
    // window, so there is something to scroll.
    for (int i = 0; i < 30; ++i) {
        const TesselObjectPtr event = addRoot(makeObject(QStringLiteral("X%1").arg(i), QStringLiteral("x%1").arg(i)));
        event->setValueForKey(TCValue(QStringLiteral("Drums")), TCKey("audioFile"));
    }
    doc.editTicker().advance();
    PoolConnectionGraphView *view = openView();
    ASSERT_NE(view, nullptr);
    view->window()->resize(480, 360);
    turn();
    view->refresh();
    QScrollArea *area = view->scrollArea();
    ASSERT_GT(view->canvas()->width(), area->viewport()->width());

    const QPointF p = positionOf(*view, QStringLiteral("AU"));
    doc.pool().setSelectedTreeNodeIDs({QStringLiteral("AU")});
    // The node should land in the middle of the viewport, limited to the scroll range. With a
    // viewport of 480 and a canvas of 900, a node at x = 600 gives 600 - 240 = 360, while one at x
    // = 100 gives -140 and so 0.
    const int wantedX = static_cast<int>(std::lround(std::clamp(p.x() - area->viewport()->width() / 2.0, 0.0,
        static_cast<double>(view->canvas()->width() - area->viewport()->width()))));
    EXPECT_NE(area->horizontalScrollBar()->value(), wantedX) << "animated, not at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return area->horizontalScrollBar()->value() == wantedX; }, 2000));

    // A click here does not scroll (once the animation has run out).
    QTest::qWait(400);
    area->horizontalScrollBar()->setValue(0);
    view->select(QStringLiteral("A"));
    turn();
    // The wait gives an unwanted scroll time to show, since an animated one would not be visible
    // at once.
    QTest::qWait(300);
    EXPECT_EQ(area->horizontalScrollBar()->value(), 0);
}

TEST_F(PoolConnectionGraphWindowTest, ALayoutOfAnOlderGraphIsDropped)
{
    PoolGraphAutoLayoutCache cache;
    const PoolConnectionGraph first{{PoolGraphNode{"a", "a", PoolGraphNode::Kind::sequence}}, {}};
    const PoolConnectionGraph second{
        {PoolGraphNode{"a", "a", PoolGraphNode::Kind::sequence}, PoolGraphNode{"b", "b", PoolGraphNode::Kind::pot}},
        {}};
    // Asking for positions starts a layout run for that graph. The second request makes the second
    // graph the current one while the first run may still be going.
    cache.positions(first);
    cache.positions(second);
    // Delivering by hand fixes the order, so the outdated result surely arrives after the second
    // request.
    cache.deliver(first, {{"a", QPointF(1, 1)}});
    EXPECT_FALSE(cache.holds(first));
    EXPECT_TRUE(cache.positions(second).isEmpty()) << "the old result is not drawn";
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.holds(second); }, 10000));
    // The background result must equal a direct computation, which relies on the layout giving the
    // same positions for the same graph each time.
    EXPECT_EQ(cache.positions(second), PoolGraphAutoLayoutCache::layOut(second));
    turn();
    EXPECT_TRUE(cache.holds(second)) << "the first run's late result changes nothing";
}

} // namespace
