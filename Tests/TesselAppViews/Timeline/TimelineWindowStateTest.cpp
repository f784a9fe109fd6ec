// The timeline in the document window, driven with the mouse and keys as the platform delivers
// them: the layers' Load button follows the pool selection, a dropped strip is drawn as it rests
// again, the transport bar's panel menus go with their columns, Reveal in Pool shows a hidden pool,
// and the click after the snap popover closes reaches its target.
#include "DocumentWindowsFixture.h"
#include "PlatformDrag.h"
#include "TesselTestSupport.h"

#include <TesselApp/Document/DocumentViewState.h>
#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/MainWindow/Views/DocumentWindow.h>
#include <TesselApp/MainWindow/Views/PoolPaneView.h>
#include <TesselApp/MainWindow/Views/ViewMenuCommands.h>
#include <TesselApp/Pool/DocumentPool.h>
#include <TesselApp/Strips/DocumentStrips.h>
#include <TesselApp/Timeline/TimelinePaneModel.h>
#include <TesselApp/Timeline/Views/TimelinePaneView.h>
#include <TesselApp/Timeline/Views/TimelineTransportBar.h>

#include <Controls/TesselButton.h>
#include <Controls/TesselSmallMenu.h>
#include <Controls/TesselSymbolButton.h>
#include <Pool/DocumentTreeView.h>
#include <Pool/PoolListView.h>
#include <Strips/LayerCell.h>
#include <Strips/ReorderGrip.h>
#include <Strips/SnapButton.h>
#include <Strips/StripView.h>

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// Writes a document as a binary-mode property list to the path given as its argument: one object,
// SEQ, with two children at 0 and 0.5 s. The fixed ids let the tests find SEQ in the pool and in
// the layers.
const char *fixtureScript = R"(
import plistlib, sys
def obj(id, name, start=0.0, subs=()):
    return {"type": "TesselObject", "id": id, "name": name, "start": start, "duration": 1.0, "subObjects": list(subs)}
plistlib.dump({"objects": [obj("SEQ", "Theme", 0.0, [obj("E1", "e1"), obj("E2", "e2", 0.5)])]}, open(sys.argv[1], "wb"))
)";

/// The centre of `widget` in its window's coordinates.
QPoint centreInWindow(const QWidget *widget)
{
    return widget->mapTo(widget->window(), widget->rect().center());
}

// Sends the click to the top-level window and leaves it to Qt to find the widget at that point, so
// a covered or misplaced button would not get it. The window must have been shown, or it has no
// handle.
void click(const QWidget *widget)
{
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, centreInWindow(widget));
}

/// A click through the X server, as the pointer makes it: a popup's pointer grab and its release
/// are the server's, which events sent inside the process never meet.
bool serverClick(const QWidget *widget)
{
    // xdotool works on the whole screen, so the point is mapped to global coordinates and not to
    // the window's.
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    const auto clicked = TesselTest::runProgram(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
            QStringLiteral("1")});
    // The program ends before its events have come back from the server. Waiting runs the event
    // loop so that they are handled. The result says only that the program ran, not that the click
    // had an effect.
    QTest::qWait(50);
    return clicked.succeeded();
}

} // namespace

// Opens a document window on the scripted file and fills its timeline with strips for each test to
// act on.
class TimelineWindowState : public DocumentWindowsFixture
{
protected:
    // Gives null if the window did not open, which each test asserts first. Strips are added
    // through the document, and since their views appear over later turns, it waits for the views
    // to match the count.
    DocumentWindow *openFixture(int strips)
    {
        DocumentWindow *window = openMadeBy(fixtureScript, QStringLiteral("Timeline.tessel"));
        if (!window)
            return nullptr;
        TesselDocument &document = window->record()->document();
        for (int i = 0; i < strips; ++i)
            document.strips().renameStrip(document.strips().addStrip(), QStringLiteral("Strip %1").arg(i + 1));
        TesselTest::waitUntil([&] { return window->timeline().stripViews().size() == strips; });
        QTest::qWait(50);
        return window;
    }

    // Looks the strip up by its present position, so after a reorder the same index gives another
    // strip. Tests that follow one strip copy its id first.
    static const Strip &strip(DocumentWindow *window, int index)
    {
        return window->record()->document().strips().strips()[index];
    }

    // Gives null while the strip has no view. The strip must have at least one layer, which a
    // newly added strip does here.
    static LayerCell *firstCell(DocumentWindow *window, int index)
    {
        const Strip &shown = strip(window, index);
        StripView *view = window->timeline().stripView(shown.id);
        return view ? view->cell(shown.layers.first().id) : nullptr;
    }
};

TEST_F(TimelineWindowState, TheLoadButtonFollowsThePoolSelection)
{
    DocumentWindow *window = openFixture(1);
    ASSERT_NE(window, nullptr);
    TesselDocument &document = window->record()->document();
    LayerCell *cell = firstCell(window, 0);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->loadButton()->isVisible());
    EXPECT_FALSE(cell->loadButton()->isEnabled()) << "nothing selected";

    DocumentTreeView &tree = window->poolColumn().treeView();
    PoolListView *list = tree.listView();
    QRect row;
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        // Rows are matched by the node id kept under the role after UserRole. The rectangle stays
        // empty until the list has laid the row out, which ends the wait.
        for (int i = 0; i < list->model()->rowCount(); ++i)
            if (const QModelIndex index = list->model()->index(i, 0); index.data(Qt::UserRole + 1).toString() == u"SEQ")
                row = list->visualRect(index);
        return !row.isEmpty();
    }));
    // visualRect() is in viewport coordinates, so the point is mapped from the viewport to the
    // window that receives the click.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
        list->viewport()->mapTo(window, row.center() + QPoint(40, 0)));
    ASSERT_EQ(document.pool().selectedTreeNodeIDs(), QSet<QString>{QStringLiteral("SEQ")});
    ASSERT_TRUE(TesselTest::waitUntil([&] { return cell->loadButton()->isEnabled(); }));
    click(cell->loadButton());
    EXPECT_TRUE(TesselTest::waitUntil([&] { return strip(window, 0).layers.first().objectID == u"SEQ"; }));

    // Clears the selection in the document and not by mouse, so the button must follow the pool's
    // state whatever changes it.
    document.pool().setSelectedTreeNodeIDs({});
    EXPECT_TRUE(TesselTest::waitUntil([&] { return !cell->loadButton()->isEnabled(); }));
}

TEST_F(TimelineWindowState, AStripDroppedOnAnotherIsDrawnAsItRestsAgain)
{
    DocumentWindow *window = openFixture(2);
    ASSERT_NE(window, nullptr);
    // Copied, because the drop changes which strip stands at index 0.
    const QString first = strip(window, 0).id;
    StripView *dragged = window->timeline().stripView(first);
    StripView *onto = window->timeline().stripView(strip(window, 1).id);
    ASSERT_TRUE(dragged && onto);
    const QPoint from = centreInWindow(dragged->stripGrip());
    // Three quarters of the way down is in the target's lower half, so the dragged strip lands
    // after it and the two change places.
    const QPoint to = onto->mapTo(window, QPoint(onto->width() / 2, onto->height() * 3 / 4));
    ASSERT_TRUE(TesselTest::platformDrag(window->windowHandle(), from, to));
    ASSERT_TRUE(TesselTest::waitUntil([&] { return strip(window, 1).id == first; })) << "the strips traded places";
    EXPECT_FALSE(window->timeline().model().draggingStripID());
    // The model forgets the drag first and the view gets new inputs later, so the view is looked
    // up and asked again until it has caught up.
    EXPECT_TRUE(TesselTest::waitUntil([&] { return !window->timeline().stripView(first)->inputs().isBeingDragged; }))
        << "no longer dimmed";
}

TEST_F(TimelineWindowState, ThePanelMenusGoWithTheirColumns)
{
    DocumentWindow *window = openFixture(1);
    ASSERT_NE(window, nullptr);
    TimelineTransportBar *bar = window->timeline().transportBar();
    ASSERT_TRUE(bar->poolMenu()->isVisible());
    ASSERT_TRUE(bar->inspectorMenu()->isVisible());
    // Pairs each column's menu command with the transport bar menu that belongs to it. Triggering
    // twice leaves the column shown, so the second row starts as the first did.
    const struct
    {
        QAction *toggle;
        TesselSmallMenu *menu;
    } columns[] = {
        {window->viewCommands().togglePoolAction(), bar->poolMenu()},
        {window->viewCommands().toggleInspectorAction(), bar->inspectorMenu()},
    };
    for (const auto &column : columns) {
        SCOPED_TRACE(column.menu->objectName().toStdString());
        column.toggle->trigger();
        EXPECT_TRUE(TesselTest::waitUntil([&] { return !column.menu->isVisible(); })) << "hidden with its column";
        column.toggle->trigger();
        EXPECT_TRUE(TesselTest::waitUntil([&] { return column.menu->isVisible(); })) << "back with it";
    }
}

TEST_F(TimelineWindowState, RevealInPoolShowsAHiddenPoolColumn)
{
    DocumentWindow *window = openFixture(1);
    ASSERT_NE(window, nullptr);
    QAction *toggle = window->viewCommands().togglePoolAction();
    toggle->trigger();
    // The column must really be gone first, or the check after the reveal would pass without
    // anything having happened.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !window->poolColumn().isVisible(); }));
    ASSERT_TRUE(window->record()->document().strips().revealInPool(QStringLiteral("SEQ")));
    EXPECT_TRUE(TesselTest::waitUntil([&] { return window->poolColumn().isVisible(); }));
    // The command's text is brought up to date by a refresh. It must offer to hide the column that
    // the reveal has shown; the ampersand marks the shortcut letter.
    window->viewCommands().refresh();
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide &Pool Column"));
}

TEST_F(TimelineWindowState, TheClickAfterTheSnapPopoverClosesReachesItsTarget)
{
    DocumentWindow *window = openFixture(1);
    ASSERT_NE(window, nullptr);
    TesselDocument &document = window->record()->document();
    const QString id = strip(window, 0).id;
    enum class Close { done, returnKey };
    // Both ways of closing run in the same window. Each round adds a layer, so the cell and the
    // layer count are read again every time.
    for (const Close how : {Close::done, Close::returnKey}) {
        SCOPED_TRACE(how == Close::done ? "Done" : "Return");
        LayerCell *cell = firstCell(window, 0);
        ASSERT_NE(cell, nullptr);
        click(cell->snapButton());
        // Turns null if the popover is deleted on closing, so the wait further down can accept
        // either a hidden popover or a deleted one.
        QPointer<SnapPopover> popover;
        ASSERT_TRUE(TesselTest::waitUntil([&] {
            popover = cell->snapButton()->popover();
            return popover && popover->isVisible();
        }));
        // The clicks below come from the X server, which can deliver them only once the popover's
        // window is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
        if (how == Close::done) {
            QPushButton *done = popover->findChild<QPushButton *>();
            ASSERT_NE(done, nullptr);
            ASSERT_TRUE(serverClick(done));
        } else {
            // A disabled field takes no focus, and the Return key has to reach the popover through
            // a focused field.
            popover->xStep()->setEnabled(true);
            ASSERT_TRUE(serverClick(popover->xStep()));
            ASSERT_TRUE(
                TesselTest::runProgram(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")})
                    .succeeded());
        }
        ASSERT_TRUE(TesselTest::waitUntil([&] { return !popover || !popover->isVisible(); }));
        const qsizetype layers = strip(window, 0).layers.size();
        // A pointer grab left behind by the popover would swallow this click. There is just one,
        // with no second try, so a lost click shows up as a missing layer.
        ASSERT_TRUE(serverClick(window->timeline().stripView(id)->addLayerButton()));
        EXPECT_TRUE(TesselTest::waitUntil([&] { return strip(window, 0).layers.size() == layers + 1; }, 2000))
            << "the first click after closing adds a layer";
        ASSERT_NE(document.strips().strip(id), nullptr);
    }
}
