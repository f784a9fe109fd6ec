// The pool column in the document window, on a fixture with nested sequences and a locked one:
// selecting, keys, sorting, the column switch across a restart of the store, row menus, drags
// and drops of rows and of a sox-made WAV and a text file, the "+" button, plistlib reading what
// was saved, and a pot's kitchen opened from its row.
#include "DocumentWindowsFixture.h"
#include "ScriptedFilePanels.h"
#include "StripFixtures.h"
#include "TesselTestSupport.h"

#include <TesselApp/Document/DocumentNotices.h>
#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/Functions/Views/PotKitchenWindowController.h>
#include <TesselApp/Inspector/DocumentInspector.h>
#include <TesselApp/MainWindow/Views/DocumentWindow.h>
#include <TesselApp/MainWindow/Views/DocumentWindows.h>
#include <TesselApp/MainWindow/Views/PoolPaneView.h>
#include <TesselApp/Pool/DocumentPool.h>
#include <TesselApp/Pool/MediaHeaderReaders.h>
#include <TesselApp/Shell/DocumentController.h>
#include <TesselApp/Shell/FilePanelService.h>
#include <TesselApp/Shell/OneDocument.h>
#include <TesselApp/Shell/Views/ApplicationMenus.h>
#include <TesselApp/Shell/Views/DocumentLoadingGate.h>
#include <TesselApp/Shell/Views/LoadProgressWindowController.h>
#include <TesselApp/Shell/Views/UserDefaultsKitSettings.h>
#include <TesselApp/Strips/DocumentStrips.h>

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Pot.h>
#include <TesselCore/TCUndoManager.h>
#include <TesselCore/TesselUserDefaults.h>

#include <TesselPluginAPI/Registries/RecipeRegistry.h>
#include <TesselPlugins/Recipe/TimeGridRecipe.h>
#include <TesselPlugins/Registration/TesselPlugins.h>
#include <TesselPlugins/Views/TimeGridKitchenViewController.h>

#include <Controls/TesselButton.h>
#include <Pool/DocumentTreeView.h>
#include <Pool/PoolColumnSwitches.h>
#include <Pool/PoolCreateButton.h>
#include <Pool/PoolDragTracker.h>
#include <Pool/PoolListHeader.h>
#include <Pool/PoolListView.h>
#include <Windows/TesselKitSettings.h>

#include <Layout/NextTurn.h>

#include <QtCore/QMimeData>
#include <QtCore/QScopeGuard>
#include <QtCore/QThreadPool>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// Writes the fixture as a property list to the path in its first argument. Outer holds e1 and
// Inner, Inner holds e2, Locked holds e3, and Plain is empty. The row counts in the tests follow
// from this: 3 rows with everything closed, 5 with Outer open, 6 with Inner open too, and e3 as
// the seventh object.
const char *fixtureScript = R"(
import plistlib, sys
def obj(id, name, start=0.0, subs=(), **more):
    o = {"type": "TesselObject", "id": id, "name": name, "start": start, "duration": 1.0, "subObjects": list(subs)}
    o.update(more)
    return o
inner = obj("INNER", "Inner", 1.0, [obj("E2", "e2")])
outer = obj("OUTER", "Outer", 0.0, [obj("E1", "e1"), inner])
locked = obj("LOCKED", "Locked", 2.0, [obj("E3", "e3")], locked=True)
plain = obj("PLAIN", "Plain", 3.0)
plistlib.dump({"objects": [outer, locked, plain]}, open(sys.argv[1], "wb"))
)";

// Takes the saved document, the WAV path and the text file path as arguments. It indexes objects
// at every depth by their id, because Plain is expected inside Outer and no longer at the top
// level. A failed assert ends Python with an error status, and the value after the comma shows
// what was found instead.
const char *checkScript = R"(
import plistlib, sys
doc = plistlib.load(open(sys.argv[1], "rb"))
def walk(o, into):
    into[o["id"]] = o
    for s in o.get("subObjects", []):
        walk(s, into)
objects = {}
for o in doc["objects"]:
    walk(o, objects)
outer = objects["OUTER"]
assert "PLAIN" in [s["id"] for s in outer["subObjects"]], [s["id"] for s in outer["subObjects"]]
audio = [o for o in objects.values() if o.get("type") == "AudioFile"]
assert len(audio) == 1, len(audio)
assert audio[0]["filePath"] == sys.argv[2], audio[0].get("filePath")
texts = [o for o in objects.values() if o.get("type") == "TextFile"]
assert len(texts) == 1 and texts[0]["filePath"] == sys.argv[3]
print("ok")
)";

// A QSet has no fixed order, so the ids are sorted before they are joined: PLAIN and OUTER give
// "OUTER,PLAIN" whichever was selected first.
QString sortedIDs(const QSet<QString> &ids)
{
    QStringList list(ids.begin(), ids.end());
    list.sort();
    return list.join(u',');
}

} // namespace

// Opens a generated document in a real window, sends mouse, key and drag events to the tree in its
// pool column, and compares the tree's rows with the pool's selection and the document's objects.
// Much of this takes effect in a later turn of the event loop, so tests settle or wait for a
// condition between an event and its check. The kit settings, the column switches and the dragged
// id are shared by the whole process, so TearDown puts them back for the next test.
class PoolColumnWindow : public DocumentWindowsFixture
{
protected:
    void SetUp() override
    {
        DocumentWindowsFixture::SetUp();
        // The sorting test opens a second store on this file to read back what the first one
        // wrote.
        m_defaultsPath = m_folder.filePath(QStringLiteral("defaults.plist"));
        TesselKitSettings::install(std::make_shared<UserDefaultsKitSettings>());
    }
    void TearDown() override
    {
        // The sorting test hides this column through switches that all pool lists share, so it is
        // shown again while the kit settings are still installed.
        PoolColumnSwitches::shared().setShown(PoolColumnSwitches::Column::duration, true);
        DocumentWindowsFixture::TearDown();
        TesselKitSettings::install(nullptr);
        // A test that stops in the middle of a drag would otherwise leave its row id to the next
        // one.
        PoolDragSession::draggedID.reset();
    }

    // Returns null if the document doesn't open, so callers assert on the result before they use
    // it.
    DocumentWindow *openFixture()
    {
        DocumentWindow *window = openMadeBy(fixtureScript, QStringLiteral("Pool.tessel"));
        if (!window)
            return nullptr;
        QTest::qWait(20);
        return window;
    }

    // Runs the event loop for a short fixed time, so that posted and queued work gets done. Where
    // the work may take longer, the tests use waitUntil with a condition.
    void settle() { QTest::qWait(30); }

    // Sends only the press, straight to the widget, so the key arrives even if the window isn't
    // active.
    void key(QWidget *target, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(target, &press);
        settle();
    }

    // Looks a row up by the id stored under Qt::UserRole + 1 and returns its rectangle in viewport
    // coordinates, as visualRect gives it. An id without a row, such as one inside a closed
    // sequence, gives an empty rectangle.
    QRect rowRect(DocumentTreeView &tree, const QString &id)
    {
        PoolListView *list = tree.listView();
        for (int i = 0; i < list->model()->rowCount(); ++i) {
            const QModelIndex index = list->model()->index(i, 0);
            if (index.data(Qt::UserRole + 1).toString() == id)
                return list->visualRect(index);
        }
        return {};
    }

    QString m_defaultsPath;
};

TEST_F(PoolColumnWindow, SelectsExpandsSortsAndEditsThroughTheList)
{
    DocumentWindow *window = openFixture();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->columns().widget(0), &window->poolColumn()) << "the pool column leads the window's columns";
    DocumentTreeView &tree = window->poolColumn().treeView();
    TesselDocument &document = window->record()->document();
    DocumentPool &pool = document.pool();
    ASSERT_EQ(tree.rows().size(), 3);
    // A scroll area receives mouse events through its viewport, and the row rectangles are in the
    // viewport's coordinates too.
    QWidget *viewport = tree.listView()->viewport();

    // Clicks, Ctrl-clicks and Shift-clicks reach the pool's selection.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, rowRect(tree, "OUTER").center() + QPoint(60, 0));
    EXPECT_EQ(sortedIDs(pool.selectedTreeNodeIDs()), QStringLiteral("OUTER"));
    // The clicks land 60 pixels to the right of the row's centre, well away from the triangle that
    // the Alt-click further down hits near the left edge.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, rowRect(tree, "PLAIN").center() + QPoint(60, 0));
    EXPECT_EQ(sortedIDs(pool.selectedTreeNodeIDs()), QStringLiteral("OUTER,PLAIN"));
    // The rows stand in the order Outer, Locked, Plain, and the last click was on Plain. The range
    // is therefore Locked to Plain, and Outer must stay selected from the first click; a range
    // that replaced the selection would lose it.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, rowRect(tree, "LOCKED").center() + QPoint(60, 0));
    EXPECT_EQ(sortedIDs(pool.selectedTreeNodeIDs()), QStringLiteral("LOCKED,OUTER,PLAIN"))
        << "a Shift-click adds the range from the last click";
    // Now the other direction: the pool's selection is set in code and reaches the list a little
    // later, hence the wait.
    pool.setSelectedTreeNodeIDs({QStringLiteral("OUTER")});
    EXPECT_TRUE(TesselTest::waitUntil([&] { return sortedIDs(tree.selectedIDs()) == QStringLiteral("OUTER"); }))
        << "and the pool's selection reaches the list: " << sortedIDs(tree.selectedIDs()).toStdString();

    // Right opens, Left closes, then goes to the parent; Alt on a triangle opens the subtree.
    tree.listView()->setFocus();
    // Outer's two children, e1 and Inner, join the three top rows.
    key(tree.listView(), Qt::Key_Right);
    EXPECT_EQ(tree.rows().size(), 5);
    pool.setSelectedTreeNodeIDs({QStringLiteral("INNER")});
    // The key acts on the list's own selection, so Inner must have arrived there before Left is
    // sent.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return sortedIDs(tree.selectedIDs()) == QStringLiteral("INNER"); }));
    // Inner is closed, so this Left has nothing to close and moves to the parent. The next one
    // closes Outer, which takes the rows from 5 back to 3.
    key(tree.listView(), Qt::Key_Left);
    EXPECT_EQ(sortedIDs(pool.selectedTreeNodeIDs()), QStringLiteral("OUTER"));
    key(tree.listView(), Qt::Key_Left);
    EXPECT_EQ(tree.rows().size(), 3);
    const QRect outer = rowRect(tree, "OUTER");
    // 18 pixels from the row's left edge is where the triangle of a top-level row is hit.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::AltModifier, QPoint(outer.left() + 18, outer.center().y()));
    settle();
    EXPECT_EQ(tree.rows().size(), 6) << "Outer, e1, Inner, e2, Locked, Plain";

    // Ctrl+A takes hidden rows too; Ctrl+D duplicates; Delete deletes and one undo restores.
    key(tree.listView(), Qt::Key_A, Qt::ControlModifier);
    // e3 has no row at this point, so it can only be selected if Ctrl+A goes by the objects and
    // not by the visible rows.
    EXPECT_TRUE(pool.selectedTreeNodeIDs().contains(QStringLiteral("E3"))) << "inside the collapsed Locked";
    pool.setSelectedTreeNodeIDs({QStringLiteral("PLAIN")});
    settle();
    key(tree.listView(), Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(TesselTest::waitUntil([&] { return document.model().objects().size() == 4; }));
    settle();
    // Selects the original again, so that Delete acts on Plain whatever duplicating did to the
    // selection.
    pool.setSelectedTreeNodeIDs({QStringLiteral("PLAIN")});
    settle();
    key(tree.listView(), Qt::Key_Delete);
    // Delete asks first; its default button deletes.
    ASSERT_TRUE(
        TesselTest::waitUntil([&] { return window->poolColumn().question(QStringLiteral("delete")) != nullptr; }));
    QMessageBox *question = window->poolColumn().question(QStringLiteral("delete"));
    EXPECT_EQ(question->text(), QStringLiteral("Delete \"Plain\"?"));
    EXPECT_EQ(question->informativeText(), QStringLiteral("This can be undone (Ctrl+Z)."));
    EXPECT_EQ(document.model().objects().size(), 4u) << "nothing is deleted before the answer";
    ASSERT_NE(question->defaultButton(), nullptr);
    question->defaultButton()->click();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return document.model().objects().size() == 3; }));
    // Undo waits until no undo group is open, so that the deletion is a finished step and one undo
    // takes back the whole of it.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return window->undoManager().groupingLevel() == 0; }));
    window->undoManager().undo();
    settle();
    EXPECT_EQ(document.model().objects().size(), 4u);
    EXPECT_TRUE(tree.node(QStringLiteral("PLAIN")).has_value()) << "the list shows it again";

    // The Name header sorts ascending, then descending.
    const QList<PoolListHeader::Cell> cells = tree.header()->cells();
    // The second header cell is the one for the name. Its rectangle has floating-point
    // coordinates, so the centre is rounded to a pixel.
    QTest::mouseClick(tree.header(), Qt::LeftButton, Qt::NoModifier, cells[1].rect.center().toPoint());
    EXPECT_EQ(tree.sortKey(), DocumentTreeLogic::SortKey::name);
    EXPECT_TRUE(tree.sortAscending());
    QTest::mouseClick(tree.header(), Qt::LeftButton, Qt::NoModifier, cells[1].rect.center().toPoint());
    EXPECT_FALSE(tree.sortAscending());
    // The top-level names are now Outer, Locked, Plain and Plain_copy. In ascending order
    // Plain_copy comes last, because it is Plain with more letters after it, so descending order
    // puts it first.
    EXPECT_EQ(tree.rows().first().node.name, QStringLiteral("Plain_copy"));

    // The header's right-click hides Duration in every pool list, and the store keeps it.
    tree.setMenuExecutor([](QMenu &menu, const QPoint &) {
        // The executor is handed the finished menu, so the item can be triggered without a popup
        // that waits for the user.
        for (QAction *action : menu.actions())
            if (action->text() == u"Duration")
                action->trigger();
    });
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(40, 10), QPoint());
    QApplication::sendEvent(tree.header(), &right);
    EXPECT_FALSE(tree.columns().duration);
    // The change has to be in the file before a second store reads it.
    ASSERT_TRUE(TesselUserDefaults::standard().flush());
    // A new store on the same path knows only what was written, just as after a restart.
    TesselUserDefaults restarted(m_defaultsPath);
    EXPECT_EQ(restarted.boolValue(QStringLiteral("pool.column.duration")), false) << "a boolean, after a restart";
}

// Where building the forest fills a good part of a turn, the list takes it in the next one (forced
// here for every refresh): an edit of every event, its undo and its redo each reach the list whole.
TEST_F(PoolColumnWindow, AForestBuiltInATurnOfItsOwnReachesTheListWhole)
{
    // With a share of zero, any time spent on building the forest is too much for the current
    // turn. The call returns the previous share, which is kept for putting back.
    const std::chrono::nanoseconds share = PoolPaneView::setForestTurnShare(std::chrono::nanoseconds(0));
    // The share is static, so it is restored by a guard that also runs when a failed assertion
    // leaves the test early.
    const auto restore = qScopeGuard([share] { PoolPaneView::setForestTurnShare(share); });
    DocumentWindow *window = openMadeBy(TesselTest::oneSequenceScript(3000), QStringLiteral("Large.tessel"));
    ASSERT_NE(window, nullptr);
    DocumentTreeView &tree = window->poolColumn().treeView();
    TesselDocument &document = window->record()->document();
    document.pool().setSelectedTreeNodeIDs({QStringLiteral("SEQ")});
    // Selecting the sequence may have started a refresh; the key is sent only when none is
    // waiting.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !NextTurn::anyWaiting(); }));
    tree.listView()->setFocus();
    key(tree.listView(), Qt::Key_Right);
    // One row for the sequence and 3000 for its events.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return tree.rows().size() == 3001; })) << tree.rows().size();

    // On a strip, where the events are selected.
    const Strip strip = TesselTest::stripShowing(QStringLiteral("SEQ"));
    document.strips().setStrips({strip});
    document.strips().setActiveStripID(strip.id);
    QSet<QString> events;
    for (int i = 0; i < 3000; ++i)
        events.insert(QStringLiteral("E%1").arg(i));
    document.strips().setSelection(events);
    // Every event's duration in the list once no refresh waits.
    const auto listShows = [&](double duration) {
        // While a refresh waits, the list may still hold the old nodes, so its rows aren't counted
        // yet. Each matching row adds 1, and the sequence's own row is left out because its id,
        // SEQ, doesn't start with E. A single event left behind gives 2999, and the wait goes on
        // until it times out.
        return TesselTest::waitUntil([&] {
            if (NextTurn::anyWaiting())
                return false;
            int matching = 0;
            for (const DocumentTreeView::VisibleRow &row : tree.rows())
                matching += row.node.id.startsWith(u'E') && row.node.duration == duration;
            return matching == 3000;
        });
    };
    // One edit for the whole selection, so one undo further down has to bring all 3000 events
    // back.
    document.inspector().setParameterForSelection(QStringLiteral("duration"), QStringLiteral("0.4"));
    EXPECT_TRUE(listShows(0.4)) << "the edit";
    // Through the Edit menu's items, as the keys reach them.
    QAction *undo = window->findChild<QAction *>(QStringLiteral("undoAction"));
    QAction *redo = window->findChild<QAction *>(QStringLiteral("redoAction"));
    ASSERT_TRUE(undo && redo);
    // Triggering a disabled action does nothing, so the test waits until the item has been enabled
    // after the edit.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return undo->isEnabled(); }));
    undo->trigger();
    // 0.2 is the duration the events had before the edit.
    EXPECT_TRUE(listShows(0.2)) << "its undo";
    ASSERT_TRUE(TesselTest::waitUntil([&] { return redo->isEnabled(); }));
    redo->trigger();
    EXPECT_TRUE(listShows(0.4)) << "its redo";
}

TEST_F(PoolColumnWindow, RowMenusDragsDropsAndTheCreateButton)
{
    DocumentWindow *window = openFixture();
    ASSERT_NE(window, nullptr);
    DocumentTreeView &tree = window->poolColumn().treeView();
    TesselDocument &document = window->record()->document();
    DocumentPool &pool = document.pool();

    // The Edit menu carries the clipboard's commands after Redo, then the pool commands up to
    // Preferences…, built when it opens.
    QMenu *edit = window->applicationMenus().editMenu();
    // The menu fills itself when this signal comes, so emitting it builds the items without
    // showing the menu.
    emit edit->aboutToShow();
    QStringList items;
    for (QAction *action : edit->actions())
        if (!action->isSeparator())
            items.append(action->text());
    ASSERT_GE(items.size(), 9);
    // Separators were left out above, so positions count commands only: Undo and Redo are 0 and 1,
    // the five clipboard commands are 2 to 6, and the pool's commands begin at 7. The ampersands
    // belong to the action texts, where they mark the mnemonics.
    EXPECT_EQ(items.mid(2, 5), (QStringList{"Cu&t", "&Copy", "&Paste", "&Delete", "Select &All"}));
    EXPECT_EQ(items.at(7), QStringLiteral("Select by Parameter\u2026"));
    EXPECT_EQ(items.at(items.size() - 2), QStringLiteral("Renumber Duplicate Names"));
    EXPECT_EQ(items.last(), QStringLiteral("Pr&eferences\u2026"));

    // "+" adds an empty sequence and an empty automation object.
    PoolCreateButton &create = window->poolColumn().createButton();
    QTest::mouseClick(create.button(), Qt::LeftButton);
    create.popup()->findChild<QPushButton *>(QStringLiteral("newSequence"))->click();
    create.showPopover();
    create.popup()->findChild<QPushButton *>(QStringLiteral("newAutomation"))->click();
    settle();
    // Three fixture objects and two new ones. New objects go to the end of the top level, so the
    // sequence is at 3 and the automation object at 4.
    ASSERT_EQ(document.model().objects().size(), 5u);
    EXPECT_EQ(document.model().objects().at(3)->type(), QStringLiteral("TesselObject"));
    EXPECT_EQ(document.model().objects().at(4)->type(), QStringLiteral("Automation"));
    EXPECT_EQ(tree.rows().size(), 5);

    // Two selected sequences: the menu offers Fold Selection, Mute and Lock; Mute mutes them.
    pool.setSelectedTreeNodeIDs({QStringLiteral("OUTER"), QStringLiteral("PLAIN")});
    settle();
    QStringList titles;
    // Notes every title in order and triggers Mute on the way, so one right-click checks the offer
    // and carries out the command.
    tree.setMenuExecutor([&titles](QMenu &menu, const QPoint &) {
        for (QAction *action : menu.actions()) {
            titles.append(action->text());
            if (action->text() == u"Mute")
                action->trigger();
        }
    });
    // The click is on Plain, one of the two selected rows, so the menu is the one for the whole
    // selection.
    QContextMenuEvent right(QContextMenuEvent::Mouse, rowRect(tree, "PLAIN").center(), QPoint());
    QApplication::sendEvent(tree.listView()->viewport(), &right);
    EXPECT_EQ(titles.first(), QStringLiteral("Duplicate"));
    for (const char *expected : {"Fold Selection", "Mute", "Lock", "Create Alias"})
        EXPECT_TRUE(titles.contains(QString::fromLatin1(expected))) << expected;
    settle();
    EXPECT_EQ(tree.buildContextMenu(QStringLiteral("PLAIN")).last().title, QStringLiteral("Lock"));
    bool unmute = false;
    // The menu is built anew after muting, and Unmute can only appear if the tree has already
    // taken over the changed nodes.
    for (const MenuEntry &entry : tree.buildContextMenu(QStringLiteral("PLAIN")))
        unmute = unmute || entry.title == u"Unmute";
    EXPECT_TRUE(unmute) << "the menu reads the mute state of the newest nodes";

    // Dragging Plain into Outer, then back before Locked: one undo step each.
    QWidget *viewport = tree.listView()->viewport();
    // Plays one row drag by hand: it sets the dragged id, sends the enter event, notes the target
    // that the indicator shows, and then drops at the same point. dy counts from the top of the
    // target row and chooses the placement: 10 lands inside the row and means into, while 1 is at
    // its upper edge and means before.
    const auto dropRow = [&](const QString &dragged, const QString &target, int dy) {
        PoolDragSession::draggedID = dragged;
        QMimeData mime;
        mime.setText(dragged);
        const QRect rect = rowRect(tree, target);
        const QPoint at(rect.center().x(), rect.top() + dy);
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        // Read between the two events, because the target is shown only while the drag is over the
        // list.
        const std::optional<PoolDropTarget> shown = tree.dropIndicator().target;
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        PoolDragSession::draggedID.reset();
        settle();
        return shown;
    };
    // The count so far is the baseline, and each drop has to raise it by exactly one.
    const int changes = window->undoManager().changeCount();
    EXPECT_EQ(dropRow(QStringLiteral("PLAIN"), QStringLiteral("OUTER"), 10),
        (PoolDropTarget{QStringLiteral("OUTER"), PoolReorderPlacement::into}));
    // The step is counted once its group has closed, so the check waits for that.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return window->undoManager().groupingLevel() == 0; }));
    // Plain has left the top level for Outer, so four of the five objects remain there.
    EXPECT_EQ(document.model().objects().size(), 4u);
    EXPECT_EQ(window->undoManager().changeCount(), changes + 1);
    // The top level is now Outer, Locked, the new sequence and the new automation object. Position
    // 2 is therefore the sequence made with "+", and the next drop moves it before Outer, to the
    // very front.
    const QString added = document.model().objects().at(2)->uuid();
    EXPECT_EQ(dropRow(added, QStringLiteral("OUTER"), 1),
        (PoolDropTarget{QStringLiteral("OUTER"), PoolReorderPlacement::before}));
    ASSERT_TRUE(TesselTest::waitUntil([&] { return window->undoManager().groupingLevel() == 0; }));
    EXPECT_EQ(window->undoManager().changeCount(), changes + 2);
    EXPECT_EQ(document.model().objects().front()->uuid(), added);

    // A sox-made WAV and a text file dropped from outside become file objects.
    if (!TesselTest::hasProgram(QStringLiteral("sox")))
        GTEST_SKIP() << "sox is missing";
    const QString wav = m_folder.filePath(QStringLiteral("tone.wav"));
    const auto sox = TesselTest::runProgram(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("2"),
            wav, QStringLiteral("synth"), QStringLiteral("0.5"), QStringLiteral("sine"), QStringLiteral("440")});
    ASSERT_TRUE(sox.succeeded()) << sox.describe();
    const QString text = m_folder.write(QStringLiteral("notes.txt"), QByteArray("a note\n"));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(wav), QUrl::fromLocalFile(text)});
    // Four pixels above the lower edge of the viewport, below the rows, so the files go to the top
    // level and not into a sequence.
    const QPoint below(20, viewport->height() - 4);
    QDragEnterEvent enter(below, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(below, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The files may be added after the drop event has returned, so the test waits for them: four
    // objects and two new ones.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return document.model().objects().size() == 6; }));
    settle();

    window->saveAction()->trigger();
    // The window stops being marked as modified when the save is through, and only then may Python
    // read the file.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !window->isWindowModified(); }));
    const auto check = TesselTest::runPython(QString::fromLatin1(checkScript), {*window->record()->path(), wav, text});
    EXPECT_TRUE(check.succeeded()) << check.describe();
}

/// The library's readers, except that audio headers wait until the test opens the gate.
class GatedAudioReaders final : public MediaHeaderReaders
{
public:
    // Holds the calling thread until the gate is open. The predicate is checked before sleeping
    // and after every wake-up, so an open gate lets calls straight through and a stray wake-up
    // doesn't. The lock is released before the library reads the file, so a slow read blocks
    // neither setOpen nor other readers.
    std::shared_ptr<const TesselAudioFileHeader> audioHeader(const QString &path, TesselError *error) const override
    {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
        lock.unlock();
        return m_library->audioHeader(path, error);
    }
    // The other kinds of file go to the library without waiting, since the gate is for sounds
    // alone.
    std::optional<TesselVideoFileHeader> videoHeader(const QString &path, TesselError *error) const override
    {
        return m_library->videoHeader(path, error);
    }
    std::optional<TesselMIDIDecodedSequence> midiSequence(const QString &path, TesselError *error) const override
    {
        return m_library->midiSequence(path, error);
    }
    std::optional<TesselMusicXMLDecodedSequence> musicXMLSequence(
        const QString &path, TesselError *error) const override
    {
        return m_library->musicXMLSequence(path, error);
    }
    std::optional<TesselFFTFileInfo> fftInfo(const QString &path, TesselError *error) const override
    {
        return m_library->fftInfo(path, error);
    }
    // The flag changes under the mutex, so a reader can't miss the change between its check and
    // its sleep. The waiting readers are woken after the mutex is free again, so they can take it
    // at once.
    void setOpen(bool open)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = open;
        }
        m_opened.notify_all();
    }

private:
    std::shared_ptr<MediaHeaderReaders> m_library = MediaHeaderReaders::makeLibraryReaders();
    // Mutable, like the condition variable, because the reader methods that wait on them are
    // const.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_opened;
    // The gate starts closed, so the first drop is held without further setup.
    bool m_open = false;
};

TEST_F(PoolColumnWindow, ADropOfManySoundsIsReadOnAWorkerShownAndCancellable)
{
    if (!TesselTest::hasProgram(QStringLiteral("sox")))
        GTEST_SKIP() << "sox is missing";
    LoadProgressWindowController::shared();
    DocumentWindow *window = openFixture();
    ASSERT_NE(window, nullptr);
    TesselDocument &document = window->record()->document();
    const auto readers = std::make_shared<GatedAudioReaders>();
    // The readers are exchanged before anything is dropped, so the very first sound already meets
    // the gate.
    document.pool().setMediaHeaderReaders(readers);
    // Runs on every way out of the test, including a failed assertion. The gate must open first: a
    // worker still held there would never finish, and waitForDone would wait for it forever.
    const auto openGate = qScopeGuard([&] {
        readers->setOpen(true);
        QThreadPool::globalInstance()->waitForDone();
    });
    const QString first = m_folder.filePath(QStringLiteral("take 0.wav"));
    const auto sox = TesselTest::runProgram(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"),
        QStringLiteral("48000"), first, QStringLiteral("synth"), QStringLiteral("0.25"), QStringLiteral("sine"),
        QStringLiteral("440")});
    ASSERT_TRUE(sox.succeeded()) << sox.describe();
    QList<QUrl> urls{QUrl::fromLocalFile(first)};
    // One generated sound is copied 39 times, which gives "take 0.wav" to "take 39.wav".
    for (int i = 1; i < 40; ++i) {
        const QString copy = m_folder.filePath(QStringLiteral("take %1.wav").arg(i));
        ASSERT_TRUE(QFile::copy(first, copy));
        urls.append(QUrl::fromLocalFile(copy));
    }
    // This file has a sound's name but no sound in it, so its header can't be read. It is the 41st
    // in the drop, after 40 good ones.
    urls.append(QUrl::fromLocalFile(m_folder.write(QStringLiteral("broken.wav"), QByteArray("RIFF not a sound"))));

    QWidget *viewport = window->poolColumn().treeView().listView()->viewport();
    const std::size_t before = document.model().objects().size();
    // Builds the same drop anew for each call, because the test needs it twice, and reports
    // whether the list accepted it.
    const auto dropFiles = [&] {
        QMimeData files;
        files.setUrls(urls);
        const QPoint below(20, viewport->height() - 4);
        QDragEnterEvent enter(below, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(below, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        return drop.isAccepted();
    };
    QWidget *progress = LoadProgressWindowController::shared().window();
    // Returns an empty text while there is no label of that name, so the condition below can be
    // asked again and again before the window has filled.
    const auto shownRow = [&](const char *name) {
        const QList<QLabel *> labels = progress->findChildren<QLabel *>(QString::fromLatin1(name));
        return labels.isEmpty() ? QString() : labels.first()->text();
    };

    // The drop returns while the worker waits at the first sound; the long-task window says so.
    ASSERT_TRUE(dropFiles());
    // The gate is closed, so nothing can have been read, and the drop has still returned.
    EXPECT_EQ(document.model().objects().size(), before);
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        return progress->isVisible() && shownRow("progressFileName") == u"41 files"
            && shownRow("progressMessage") == u"Reading the dropped files\u2026";
    }));
    QPushButton *cancel = progress->findChild<QPushButton *>(QStringLiteral("progressCancel"));
    ASSERT_NE(cancel, nullptr);
    // Cancel is pressed while the worker is held at the gate, so it surely comes before any sound
    // has been read. The gate opens only afterwards, to let the worker run to its end.
    QTest::mouseClick(cancel, Qt::LeftButton);
    readers->setOpen(true);
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !progress->isVisible(); }));
    // The worker is finished first, and then the event loop runs to deliver whatever it still had
    // queued for this thread. Without both steps, the unchanged count below could simply be too
    // early.
    QThreadPool::globalInstance()->waitForDone();
    settle();
    EXPECT_EQ(document.model().objects().size(), before) << "a cancelled drop adds nothing";

    // Dropped again and let through: every sound enters at one turn, the broken one is named.
    readers->setOpen(false);
    // Taken after the cancelled drop, as the baseline for the rows that the second drop adds.
    const int rowsBefore = int(window->poolColumn().treeView().rows().size());
    ASSERT_TRUE(dropFiles());
    EXPECT_EQ(document.model().objects().size(), before);
    readers->setOpen(true);
    ASSERT_TRUE(TesselTest::waitUntil([&] { return document.model().objects().size() > before; }));
    // The wait above ends as soon as the count grows at all, so finding all 40 here shows that
    // they didn't come in one after another. The broken file adds nothing.
    EXPECT_EQ(document.model().objects().size(), before + 40);
    EXPECT_EQ(document.pool().selectedTreeNodeIDs().size(), 40);
    ASSERT_TRUE(document.notices().errorMessage());
    EXPECT_TRUE(document.notices().errorMessage()->startsWith(QStringLiteral("Couldn't import \"broken.wav\" \u2014 ")))
        << document.notices().errorMessage()->toStdString();
    // The rows follow the model a little later, so they get a wait of their own.
    EXPECT_TRUE(TesselTest::waitUntil([&] { return int(window->poolColumn().treeView().rows().size()) == rowsBefore + 40; }));
}

TEST_F(PoolColumnWindow, APotsRowMenuOpensItsKitchen)
{
    // The recipes and the kitchen factory are registered for the whole process, and the end of
    // this test removes them again.
    TesselPlugins::registerAllRecipes();
    TimeGridKitchenViewController::install();
    DocumentWindow *window = openFixture();
    ASSERT_NE(window, nullptr);
    TesselDocument &document = window->record()->document();
    // A pot as the time grid recipe leaves it.
    auto jelly = TesselObject::make<AliasSequence>();
    auto pantry = TesselObject::make<TesselObject>();
    auto pot = TesselObject::make<Pot>();
    // The fixed id is what the test later uses to find the pot's row and its kitchen.
    pot->adoptIdentity(QStringLiteral("POT"));
    pot->setValueForKey(TCValue(QStringLiteral("Grid")), TCKey("name"));
    pot->setRecipeName(TCValue(TimeGridRecipe::staticClassName()));
    // The pot refers to its jelly and its pantry by id, so those two have to be in the model along
    // with it.
    pot->setJellyID(TCValue(jelly->uuid()));
    pot->setPantryID(TCValue(pantry->uuid()));
    pot->setParameterValue(TCKey("width"), TCValue(0.5));
    pot->setParameterValue(TCKey("duration"), TCValue(10.0));
    // The objects go straight into the model, past the document's own editing, so nothing else is
    // told about them. That is why the index is reset and the tree refreshed by hand right after.
    for (const TesselObjectPtr &object : {TesselObjectPtr(jelly), pantry, TesselObjectPtr(pot)})
        document.model().objects().push_back(object);
    document.resetObjectIndex();
    document.pool().treeRefresh();
    DocumentTreeView &tree = window->poolColumn().treeView();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !rowRect(tree, QStringLiteral("POT")).isEmpty(); }));

    // A right-click on the row, as the platform delivers it, then the item.
    QWidget *viewport = tree.listView()->viewport();
    // The click goes to the native window, so the point has to be mapped from the viewport to the
    // window.
    const QPoint at = viewport->mapTo(window, rowRect(tree, QStringLiteral("POT")).center() + QPoint(60, 0));
    // Clicking the QWindow takes the same way as real input, and Qt makes the context menu event
    // from it. A click sent to the widget would not produce one.
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    QMenu *menu = nullptr;
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        // No menu executor is set in this test, so the menu opens as a real popup and is found
        // through the application.
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }));
    QAction *kitchen = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Open Kitchen\u2026"))
            kitchen = action;
    ASSERT_NE(kitchen, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(kitchen).center());
    PotKitchenWindowController *open = nullptr;
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        // The controller is looked up by the pot's id and is null until the kitchen has opened.
        open = PotKitchenWindowController::openController(QStringLiteral("POT"));
        return open && open->window()->isVisible();
    }));
    EXPECT_EQ(open->window()->windowTitle(), QStringLiteral("Grid"));

    // Ctrl+Z and Ctrl+Shift+Z in the kitchen undo and redo the document's steps.
    const std::size_t objects = document.model().objects().size();
    // Makes one undoable step in the document itself, outside the kitchen.
    document.createEmptyPoolObject(false);
    TCUndoManager &undo = window->undoManager();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return undo.canUndo() && undo.groupingLevel() == 0; }));
    ASSERT_EQ(document.model().objects().size(), objects + 1);
    open->window()->activateWindow();
    // Shortcuts work only in the active window, so the keys wait for the kitchen to become it.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return open->window()->isActiveWindow(); }));
    QTest::keyClick(open->window()->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(TesselTest::waitUntil([&] { return document.model().objects().size() == objects; }))
        << "undone from the kitchen";
    QTest::keyClick(open->window()->windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(TesselTest::waitUntil([&] { return document.model().objects().size() == objects + 1; }))
        << "redone from the kitchen";
    open->window()->close();
    settle();
    // Carries out pending deleteLater calls now, so that what closing the kitchen left for
    // deletion is gone before the factory and the recipes are removed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TimeGridRecipe::setKitchenFactory(nullptr);
    RecipeRegistry::unregisterAll();
}
