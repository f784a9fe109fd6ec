// The pool list as a widget, offscreen: selection both ways, keys, disclosure, header sorting and
// column switches, the row drag source through its seam, drops built from mime data, and the create
// button.
#include "PoolFixtures.h"

#include "Controls/TesselButton.h"
#include "Controls/TesselTooltipHost.h"
#include "Layout/PaintedTextLog.h"
#include "Pool/DocumentTreeView.h"
#include "Pool/PoolColumnSwitches.h"
#include "Pool/PoolCreateButton.h"
#include "Pool/PoolDragTracker.h"
#include "Pool/PoolListHeader.h"
#include "Pool/PoolListView.h"
#include "Pool/PoolRowDelegate.h"
#include "Texture/TesselAppearanceSettings.h"
#include "Windows/TesselKitSettings.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDrag>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace PoolFixtures;
using Placement = PoolReorderPlacement;

namespace {

/// Switches kept in memory, with the writes they saw.
class RecordingSettings final : public TesselKitSettings
{
public:
    // Empty at the start, so boolean() answers nullopt for a key until something writes it. That
    // keeps "not set" apart from "set to false".
    QHash<QString, bool> switches;
    std::optional<QByteArray> data(const QString &) const override { return std::nullopt; }
    void setData(const QString &, const QByteArray &) override { }
    std::optional<bool> boolean(const QString &key) const override
    {
        if (!switches.contains(key))
            return std::nullopt;
        return switches.value(key);
    }
    void setBoolean(const QString &key, bool value) override { switches.insert(key, value); }
};

// Notes what the list reports during a row drag. Repeated moves of one id fold into a single
// entry, since their number depends on how long the drag lasts. The accepted flag prints as 1 or
// 0.
class RecordingTracker final : public PoolDragTracker
{
public:
    QStringList calls;
    void moved(const QString &id, QPointF, QWidget *) override
    {
        if (calls.isEmpty() || calls.last() != "moved " + id)
            calls.append("moved " + id);
    }
    void ended(const QString &id, QPointF, QWidget *, bool accepted) override
    {
        calls.append(QStringLiteral("ended %1 %2").arg(id).arg(accepted));
    }
};

// A QSet has no fixed order, so the ids are sorted before they are joined. Capitals sort before
// small letters: {b1, A, a1} gives "A,a1,b1".
QString sorted(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list.join(u',');
}

} // namespace

// Gives each test a fresh shown list holding the nested() pool at revision 1, with callbacks that
// write one line per report into calls. Tests drive the view and then compare those lines.
class DocumentTreeViewTest : public ::testing::Test
{
protected:
    // The view is a member, so it is already constructed when the settings are installed here.
    // They are in place before it is shown and gets its first inputs.
    void SetUp() override
    {
        TesselKitSettings::install(settings);
        view.resize(360, 300);
        view.show();
        feed(nested(), 1);
    }
    // The settings, the tracker and the dragged id live outside the fixture, so they would leak
    // into the next test. The members are destroyed after this runs, so the view is still alive
    // while the settings are taken away.
    void TearDown() override
    {
        TesselKitSettings::install(nullptr);
        PoolDragTracker::install(nullptr);
        PoolDragSession::draggedID.reset();
    }

    // Hands over a complete set of inputs, as the list's owner would. The revision tells the view
    // whether the rows changed, so a test that alters what the rows show passes a new number. A
    // selection left out goes in as an empty set.
    void feed(const QList<TesselNode> &roots, qint64 revision, const QSet<QString> &selection = {})
    {
        DocumentTreeInputs inputs;
        inputs.roots = roots;
        inputs.treeRevision = revision;
        inputs.selectedIDs = selection;
        inputs.compareText = &numericCompare;
        view.setInputs(inputs, callbacks());
    }

    // The two questions have fixed answers: C alone has an FFT to edit, and A alone takes rows
    // into itself. The rest append to calls, with flags as 1 or 0 and a placement as its enum
    // number.
    DocumentTreeCallbacks callbacks()
    {
        DocumentTreeCallbacks c;
        c.onSelectionChange = [this](const QSet<QString> &ids) { calls.append("select " + sorted(ids)); };
        c.onDuplicateRequested = [this](const QSet<QString> &ids) { calls.append("duplicate " + sorted(ids)); };
        c.onDeleteRequested = [this](const QSet<QString> &ids) { calls.append("delete " + sorted(ids)); };
        c.canEditFFT = [](const QString &id) { return id == u"C"; };
        c.onEditFFT = [this](const QString &id) { calls.append("edit " + id); };
        c.onToggleMuted = [this](const QSet<QString> &ids, bool muted) {
            calls.append(QStringLiteral("mute %1 %2").arg(sorted(ids)).arg(muted));
        };
        c.canDropInto
            = [](const QString &dragged, const QString &target) { return dragged != target && target == u"A"; };
        c.onReorder = [this](const QString &dragged, const QString &target, Placement placement) {
            calls.append(QStringLiteral("reorder %1 %2 %3").arg(dragged, target).arg(int(placement)));
        };
        c.onDropFiles = [this](const QStringList &paths) { calls.append("files " + paths.join(u',')); };
        return c;
    }

    // Looks the row up by the id its model index holds under Qt::UserRole + 1, which must stay in
    // step with the list's model. The result is in viewport coordinates; an id without a row gives
    // a null rectangle.
    QRect rowRect(const QString &id) const
    {
        PoolListView *list = view.listView();
        for (int i = 0; i < list->model()->rowCount(); ++i) {
            const QModelIndex index = list->model()->index(i, 0);
            if (index.data(Qt::UserRole + 1).toString() == id)
                return list->visualRect(index);
        }
        return {};
    }

    // Sends the press straight to the list, so the list needs no keyboard focus. Sending it this
    // way also skips Qt's shortcut handling, which is why the Ctrl+D check sends its
    // ShortcutOverride by hand.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(view.listView(), &press);
    }

    // Declared before the view, so it is destroyed after it.
    std::shared_ptr<RecordingSettings> settings = std::make_shared<RecordingSettings>();
    DocumentTreeView view;
    QStringList calls;
};

// Clicks and setInputs() both change the selection, and both report through onSelectionChange. The
// test pins when an input counts as a change, as an echo of the list's own selection must not be
// reported back to the owner.
TEST_F(DocumentTreeViewTest, ClicksAndIncomingSelectionsFollowTheSyncRule)
{
    QWidget *viewport = view.listView()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, rowRect("C").center() + QPoint(60, 0));
    EXPECT_EQ(sorted(view.selectedIDs()), QStringLiteral("C"));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, rowRect("A").center() + QPoint(60, 0));
    EXPECT_EQ(sorted(view.selectedIDs()), QStringLiteral("A,C"));
    // The plain click drops C and makes A the anchor for the Shift click. With everything
    // collapsed the rows are just A and C, so the range between them is both.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, rowRect("A").center() + QPoint(60, 0));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, rowRect("C").center() + QPoint(60, 0));
    EXPECT_EQ(sorted(view.selectedIDs()), QStringLiteral("A,C"));
    EXPECT_EQ(calls, (QStringList{"select C", "select A,C", "select A", "select A,C"}));

    // The owner now returns the selection it was just told about. The revision stays 1, so the
    // selection is all that can differ in these three feeds.
    calls.clear();
    feed(nested(), 1, ids({"A", "C"}));
    EXPECT_TRUE(calls.isEmpty()) << "an input equal to the list's own selection reports nothing";
    feed(nested(), 1, ids({"C"}));
    EXPECT_EQ(calls, QStringList{"select C"}) << "a new one replaces it and is reported once";
    feed(nested(), 1, ids({"C"}));
    EXPECT_EQ(calls.size(), 1);
    // Asks the Qt selection model as well as the id set: A's row must really be deselected, not
    // just missing from the report.
    EXPECT_EQ(view.listView()->selectionModel()->selectedIndexes().size(), 1);
}

// The row count shows what is open: 2 rows when collapsed, 4 with A open, 6 with B open too. Left
// undoes this in steps: close B, go to its parent A, then close A.
TEST_F(DocumentTreeViewTest, KeysExpandCollapseSelectAllDuplicateAndDelete)
{
    view.setSelection(ids({"A"}));
    calls.clear();
    key(Qt::Key_Right);
    EXPECT_EQ(view.rows().size(), 4);
    // B is a row inside A, so A has to be open before B can be selected and opened.
    view.setSelection(ids({"B"}));
    key(Qt::Key_Right);
    EXPECT_EQ(view.rows().size(), 6);
    key(Qt::Key_Left);
    EXPECT_EQ(view.rows().size(), 4) << "left first collapses";
    key(Qt::Key_Left);
    EXPECT_EQ(sorted(view.selectedIDs()), QStringLiteral("A")) << "then moves to the parent";
    key(Qt::Key_Left);
    EXPECT_EQ(view.rows().size(), 2);

    // A is closed again here, so four of the six selected ids have no visible row. Duplicate and
    // Delete below still receive all six.
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(sorted(view.selectedIDs()), QStringLiteral("A,B,C,a1,b1,b2")) << "hidden rows too";
    key(Qt::Key_A);
    EXPECT_EQ(view.selectedIDs().size(), 6) << "a without Ctrl is left alone";
    calls.clear();
    // The second press is marked as auto-repeat, as when the keys are held down, and it duplicates
    // again.
    key(Qt::Key_D, Qt::ControlModifier);
    key(Qt::Key_D, Qt::ControlModifier, true);
    EXPECT_EQ(calls, (QStringList{"duplicate A,B,C,a1,b1,b2", "duplicate A,B,C,a1,b1,b2"})) << "once per repeat too";
    calls.clear();
    key(Qt::Key_Delete);
    EXPECT_EQ(calls, QStringList{"delete A,B,C,a1,b1,b2"});

    // Qt first offers a key to the focused widget as a ShortcutOverride. Accepting it makes the
    // key arrive as a normal press instead of triggering a shortcut with the same keys.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_D, Qt::ControlModifier);
    QApplication::sendEvent(view.listView(), &override);
    EXPECT_TRUE(override.isAccepted()) << "menus do not take Ctrl+D from the list";

    // While a text field has the keyboard the list leaves the keys alone.
    QLineEdit field;
    field.show();
    // A widget gets the keyboard focus only when its window is active, and offscreen no user
    // activates it. Without this line the field would not count as the one being typed in.
    QApplication::setActiveWindow(&field);
    field.setFocus();
    calls.clear();
    EXPECT_FALSE(view.arrowKey(true));
    EXPECT_FALSE(view.duplicateSelection());
    EXPECT_FALSE(view.selectAll());
    EXPECT_TRUE(calls.isEmpty());
    field.setReadOnly(true);
    EXPECT_TRUE(view.duplicateSelection()) << "a read-only field does not count";
    field.close();

    // The field is read-only and closed by now, so the refusals below come from the empty
    // selection alone.
    view.setSelection({});
    calls.clear();
    EXPECT_FALSE(view.arrowKey(true)) << "nothing selected: ignored";
    EXPECT_FALSE(view.duplicateSelection());
}

// Clicks on the triangle change what is open and leave the selection alone, while a double-click
// acts on the selection. Alt carries the opening or closing down the subtree.
TEST_F(DocumentTreeViewTest, DisclosureClicksAndDoubleClicks)
{
    QWidget *viewport = view.listView()->viewport();
    const QRect a = rowRect("A");
    // A's triangle is hit 18 px in from the row's left edge. B sits one level deeper and is hit 16
    // px further in, at 34.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::AltModifier, QPoint(a.left() + 18, a.center().y()));
    // Pending events run first, so the list is settled before its state and B's rectangle are
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(sorted(view.expandedIDs()), QStringLiteral("A,B")) << "Alt opens the whole subtree";
    EXPECT_TRUE(view.selectedIDs().isEmpty()) << "the triangle does not select";
    const QRect b = rowRect("B");
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(b.left() + 34, b.center().y()));
    QCoreApplication::processEvents();
    EXPECT_EQ(sorted(view.expandedIDs()), QStringLiteral("A"));
    // The rectangle taken for A at the start still holds: A is the first row, and rows opening
    // below do not move it.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::AltModifier, QPoint(a.left() + 18, a.center().y()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.expandedIDs().isEmpty());

    calls.clear();
    // setSelection() reports like a click does, so both "select" lines are expected. The one
    // "edit" line needs a single selected row for which canEditFFT says yes, which is C.
    view.setSelection(ids({"C"}));
    view.doubleClick();
    view.setSelection(ids({"A", "C"}));
    view.doubleClick();
    EXPECT_EQ(calls, (QStringList{"select C", "edit C", "select A,C"})) << "two selected rows open nothing";
}

// A first press on a column sorts ascending, and a second press on the same column reverses it.
// The tooltip names the direction for the active column only.
TEST_F(DocumentTreeViewTest, HeaderSortsWithChevronsAndTooltips)
{
    using SortKey = DocumentTreeLogic::SortKey;
    EXPECT_EQ(view.headerTooltip(SortKey::name), QStringLiteral("Sort by Name"));
    view.pressHeaderCell(SortKey::name);
    EXPECT_EQ(view.headerTooltip(SortKey::name), QStringLiteral("Sort by Name (ascending \u2014 click to reverse)"));
    EXPECT_EQ(view.headerTooltip(SortKey::duration), QStringLiteral("Sort by Duration"));
    view.pressHeaderCell(SortKey::name);
    EXPECT_EQ(view.headerTooltip(SortKey::name), QStringLiteral("Sort by Name (descending \u2014 click to reverse)"));
    // Collapsed, the rows are A and C, so descending by name puts C on top.
    EXPECT_EQ(view.rows().first().node.id, QStringLiteral("C"));
    view.pressHeaderCell(SortKey::type);
    EXPECT_TRUE(view.sortAscending()) << "another column starts ascending";

    // The header press, through the widget: Name is the cell after Type.
    const QList<PoolListHeader::Cell> cells = view.header()->cells();
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(cells[1].title, QStringLiteral("Name"));
    QTest::mouseClick(view.header(), Qt::LeftButton, Qt::NoModifier, cells[1].rect.center().toPoint());
    EXPECT_EQ(view.sortKey(), SortKey::name);
    EXPECT_EQ(cells[0].rect.left(), 26) << "a pool with children leaves room for the triangles";

    // At this width the Duration cell is too narrow for its full title. The header falls back to
    // the short one, while the tooltip keeps the full word.
    view.resize(173, 300);
    QCoreApplication::processEvents();
    const QList<PoolListHeader::Cell> narrow = view.header()->cells();
    EXPECT_EQ(view.header()->shownTitle(narrow.last()), QStringLiteral("Dur")) << "the short title when cut";
    EXPECT_EQ(view.headerTooltip(SortKey::duration), QStringLiteral("Sort by Duration"));
}

// A column switch is shared: one menu choice must reach the store, this list and a second list
// that already exists.
TEST_F(DocumentTreeViewTest, ColumnMenuSwitchesEveryListAndTheStore)
{
    // Created before the switch is flipped, so it must follow the change and cannot merely read
    // the new value at construction.
    DocumentTreeView second;
    EXPECT_EQ(view.columns(), (PoolColumns{true, false, true}));
    const MenuEntries menu = view.buildColumnMenu();
    ASSERT_EQ(menu.size(), 3);
    EXPECT_EQ(menu[0].title, QStringLiteral("Type"));
    EXPECT_TRUE(menu[0].checked);
    EXPECT_FALSE(menu[1].checked);
    EXPECT_TRUE(menu[2].checked);
    menu[2].action();
    // The fallback is true, so a key that was not written fails the check instead of passing as
    // false.
    EXPECT_EQ(settings->switches.value(QStringLiteral("pool.column.duration"), true), false);
    EXPECT_FALSE(view.columns().duration);
    EXPECT_FALSE(second.columns().duration) << "every pool list follows";
    EXPECT_EQ(view.header()->cells().size(), 2);
    EXPECT_FALSE(view.buildColumnMenu()[2].checked);

    // The right-click on the header shows the same menu.
    QStringList shown;
    // Takes the place of showing the menu, so its items can be read with nobody there to close it.
    // Checked items get a star.
    view.setMenuExecutor([&shown](QMenu &menu, const QPoint &) {
        for (QAction *action : menu.actions())
            shown.append(action->text() + (action->isChecked() ? QStringLiteral("*") : QString()));
    });
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(30, 10), view.header()->mapToGlobal(QPoint(30, 10)));
    QApplication::sendEvent(view.header(), &right);
    EXPECT_EQ(shown, (QStringList{"Type*", "Start", "Duration"}));
    // The switches are shared by the whole process and outlive this view, so Duration is turned on
    // again for later tests.
    PoolColumnSwitches::shared().setShown(PoolColumnSwitches::Column::duration, true);
}

// Muting C without a new revision leaves the built rows as they were. The menu must therefore take
// the node from the newest inputs, or it would offer Mute for a node that is already muted.
TEST_F(DocumentTreeViewTest, RowMenuReadsTheNewestNodeForItsMuteTitle)
{
    QList<TesselNode> roots = nested();
    roots[1].isMuted = true;
    feed(roots, 1);
    // The one build is the feed in SetUp. The feed above brought the same revision and added none.
    EXPECT_EQ(view.rowModelBuilds(), 1) << "the same revision rebuilds no rows";
    QStringList titles;
    view.setMenuExecutor([&titles](QMenu &menu, const QPoint &) {
        titles.append(menu.title());
        for (QAction *action : menu.actions())
            if (action->text() == u"Unmute" || action->text() == u"Mute") {
                titles.append(action->text());
                action->trigger();
            }
    });
    // The position within the viewport picks the row. The global position is left at zero, as the
    // executor set above ignores it.
    QContextMenuEvent right(QContextMenuEvent::Mouse, rowRect("C").center(), QPoint());
    QApplication::sendEvent(view.listView()->viewport(), &right);
    EXPECT_EQ(titles, (QStringList{"Pool Row", "Unmute"}));
    // Unmute passes false as the new state, which prints as 0.
    EXPECT_EQ(calls.last(), QStringLiteral("mute C 0"));
}

// The tooltip lists the locked keys of a node that is only partly locked. A has a locked key too,
// but it is effectively locked as a whole, so it gets none.
TEST_F(DocumentTreeViewTest, NameToolTipNamesLockedKeysOnlyWhenNotWhollyLocked)
{
    QList<TesselNode> roots = nested();
    roots[1].lockedParameters = {QStringLiteral("pitch"), QStringLiteral("volume")};
    roots[0].lockedParameters = {QStringLiteral("pitch")};
    roots[0].isEffectivelyLocked = true;
    // The locks are part of what the rows show, so this feed carries a new revision.
    feed(roots, 2);
    // Columns start 26 px in, after the room for the triangles. So 30 px from the left is still
    // the Type cell, and 80 px is in the Name cell.
    const QRect c = rowRect("C");
    const QRect a = rowRect("A");
    EXPECT_EQ(
        view.listView()->toolTipAt(QPoint(c.left() + 80, c.center().y())), QStringLiteral("locked: pitch, volume"));
    EXPECT_EQ(view.listView()->toolTipAt(QPoint(c.left() + 30, c.center().y())), std::nullopt) << "the Type cell";
    EXPECT_EQ(view.listView()->toolTipAt(QPoint(a.left() + 80, a.center().y())), std::nullopt) << "wholly locked";
}

// Plays a drag from press to end with an executor in place of QDrag's own loop. It checks the
// distance that starts a drag, what the drag carries, and what is cleaned up afterwards.
TEST_F(DocumentTreeViewTest, RowDragThresholdAndTrackerCalls)
{
    auto tracker = std::make_shared<RecordingTracker>();
    PoolDragTracker::install(tracker);
    QStringList carried;
    std::optional<QString> duringDrag;
    Qt::DropAction answer = Qt::MoveAction;
    // Runs at the moment the real drag would block, and its return value stands for the drop's
    // outcome. The dragged id has to be read in here, because it is cleared once the drag is over.
    view.setDragExecutor([&](QDrag &drag) {
        carried = {drag.mimeData()->text(), QString::fromUtf8(drag.mimeData()->data(PoolListView::nodeMimeType))};
        duringDrag = PoolDragSession::draggedID;
        // The movement reports come from a 16 ms timer while the drag runs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !tracker->calls.isEmpty(); }, 5000));
        return answer;
    });
    QWidget *viewport = view.listView()->viewport();
    const QPointF press(rowRect("C").left() + 30 + 26 + 48 + 4, rowRect("C").center().y());
    const auto send = [viewport](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        // Qt gives a move event no causing button, and the held ones travel separately in buttons.
        // A move with no held button would not look like a drag.
        QMouseEvent event(type, at, viewport->mapToGlobal(at),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, press, Qt::LeftButton);
    send(QEvent::MouseMove, press + QPointF(4, 0), Qt::LeftButton);
    EXPECT_TRUE(carried.isEmpty()) << "exactly 4 pt is still a click";
    // The distance is measured from the press, not from the previous move, and must exceed 4: 4.01
    // starts the drag where 4 did not.
    send(QEvent::MouseMove, press + QPointF(4.01, 0), Qt::LeftButton);
    // The id travels twice, as plain text and under the list's own mime type.
    EXPECT_EQ(carried, (QStringList{"C", "C"}));
    EXPECT_EQ(duringDrag, QStringLiteral("C"));
    EXPECT_EQ(PoolDragSession::draggedID, std::nullopt) << "cleared after the drag";
    ASSERT_GE(tracker->calls.size(), 2);
    EXPECT_EQ(tracker->calls.first(), QStringLiteral("moved C"));
    EXPECT_EQ(tracker->calls.last(), QStringLiteral("ended C 1"));
    send(QEvent::MouseButtonRelease, press, Qt::NoButton);

    // IgnoreAction is what Qt returns when no target accepts the drop, so the tracker must hear
    // "not accepted".
    answer = Qt::IgnoreAction;
    view.setDragExecutor([&](QDrag &) {
        // Another drag takes over the shared id while this one is still running. The cleanup has
        // to compare ids before it clears, or it would wipe the newer drag's id.
        PoolDragSession::draggedID = QStringLiteral("another");
        return answer;
    });
    view.startRowDrag(QStringLiteral("C"));
    EXPECT_EQ(tracker->calls.last(), QStringLiteral("ended C 0")) << "nobody took it";
    EXPECT_EQ(PoolDragSession::draggedID, QStringLiteral("another")) << "only its own id is cleared";
}

// Sends hand-built drag events to the viewport and follows the indicator and the callbacks. The
// list treats three kinds of drag differently: its own rows, text from outside, and files.
TEST_F(DocumentTreeViewTest, DropsFromMimeData)
{
    QWidget *viewport = view.listView()->viewport();
    const QRect a = rowRect("A");
    // Returns whether the list accepted the event, which is how a target tells Qt that a drop is
    // possible at that point.
    const auto dragEvent = [viewport](QEvent::Type type, QPoint at, QMimeData &mime) {
        if (type == QEvent::DragEnter) {
            QDragEnterEvent event(at, Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
            return event.isAccepted();
        }
        if (type == QEvent::DragMove) {
            QDragMoveEvent event(at, Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
            return event.isAccepted();
        }
        QDropEvent event(at, Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
        return event.isAccepted();
    };

    // A pool row dragged over A: into the middle, before at the top.
    PoolDragSession::draggedID = QStringLiteral("C");
    QMimeData row;
    row.setText(QStringLiteral("C"));
    // A takes rows into itself, so its row has three zones: the top edge means before, the middle
    // into, and the bottom edge after.
    EXPECT_TRUE(dragEvent(QEvent::DragEnter, a.center(), row));
    EXPECT_EQ(view.dropIndicator().target, (PoolDropTarget{QStringLiteral("A"), Placement::into}));
    EXPECT_TRUE(dragEvent(QEvent::DragMove, QPoint(a.center().x(), a.top() + 1), row));
    EXPECT_EQ(view.dropIndicator().target, (PoolDropTarget{QStringLiteral("A"), Placement::before}));
    // Paints the list while an indicator is set, so its drawing code runs. The check is just that
    // a picture comes out.
    EXPECT_FALSE(view.listView()->grab().isNull());
    const QRect c = rowRect("C");
    // C takes nothing into itself, so its row splits into two halves, and one pixel under the
    // centre is already "after".
    dragEvent(QEvent::DragMove, c.center() + QPoint(0, 1), row);
    EXPECT_EQ(view.dropIndicator().target, (PoolDropTarget{QStringLiteral("C"), Placement::after}))
        << "entering the dragged row itself still shows the indicator";
    EXPECT_FALSE(dragEvent(QEvent::DragMove, c.center() + QPoint(0, 2), row)) << "a row cannot go onto itself";
    EXPECT_TRUE(dragEvent(QEvent::Drop, QPoint(a.center().x(), a.bottom() - 1), row));
    EXPECT_EQ(view.dropIndicator().target, std::nullopt);
    EXPECT_TRUE(calls.isEmpty()) << "the reorder comes on the next turn";
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, QStringList{QStringLiteral("reorder C A %1").arg(int(Placement::after))});

    // Text from outside is never "into"; leaving the last row clears the indicator 0.2 s later.
    PoolDragSession::draggedID.reset();
    QMimeData outside;
    outside.setText(QStringLiteral("some text"));
    dragEvent(QEvent::DragEnter, a.center() + QPoint(0, 1), outside);
    EXPECT_EQ(view.dropIndicator().target, (PoolDropTarget{QStringLiteral("A"), Placement::after}))
        << "the middle of a row is the after half for outside drags";
    QDragLeaveEvent leave;
    QApplication::sendEvent(viewport, &leave);
    EXPECT_TRUE(view.dropIndicator().target.has_value());
    // The clock starts just after the leave event, so it can show slightly less than the full
    // delay. The 20 ms of slack below allows for that.
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.dropIndicator().target; }, 5000));
    EXPECT_GE(waited.elapsed(), DocumentTreeView::indicatorClearMilliseconds - 20);

    // Files, in their order, also with text beside them, on a row or below the rows.
    calls.clear();
    QMimeData files;
    // The web address between the two files must be left out, and b.wav stays ahead of a.wav
    // because the order is the drag's, not the alphabet's.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b.wav")), QUrl(QStringLiteral("https://example.org/x")),
        QUrl::fromLocalFile(QStringLiteral("/tmp/a.wav"))});
    // The text is the id of a real row, so this also checks that the files win over text that
    // could name a row.
    files.setText(QStringLiteral("A"));
    EXPECT_TRUE(dragEvent(QEvent::DragEnter, a.center(), files));
    EXPECT_EQ(view.dropIndicator().target, std::nullopt) << "a file drag shows no row indicator";
    EXPECT_TRUE(dragEvent(QEvent::Drop, QPoint(20, viewport->height() - 5), files));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, QStringList{"files /tmp/b.wav,/tmp/a.wav"});
}

// A row's drag starts over that row: the list must take the drag there, or the window system sends
// it none of the moves that follow, and the row can be dropped nowhere in the list.
TEST_F(DocumentTreeViewTest, ARowDragEnteringOverItselfIsTakenAndOnlyItsOwnDropRefused)
{
    QWidget *viewport = view.listView()->viewport();
    PoolDragSession::draggedID = QStringLiteral("C");
    QMimeData row;
    row.setText(QStringLiteral("C"));
    const QPoint overItself = rowRect("C").center();
    // One pixel below A's top edge, which is in the zone that means "before A".
    const QPoint aboveA(rowRect("A").center().x(), rowRect("A").top() + 1);
    // Each drag enters over the dragged row and is let go over A, or where it entered.
    for (const QPoint &release : {aboveA, overItself}) {
        SCOPED_TRACE(release == aboveA ? "let go above A" : "let go where it entered");
        calls.clear();
        QDragEnterEvent enter(overItself, Qt::MoveAction, &row, Qt::LeftButton, Qt::NoModifier);
        // Entering is accepted in both rounds. The refusal of the dragged row itself comes with
        // the move and the drop, so the first round can still end above A.
        QApplication::sendEvent(viewport, &enter);
        EXPECT_TRUE(enter.isAccepted()) << "the list takes the drag that enters over the dragged row";
        QDragMoveEvent move(release, Qt::MoveAction, &row, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        EXPECT_EQ(move.isAccepted(), release == aboveA);
        QDropEvent drop(release, Qt::MoveAction, &row, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        EXPECT_EQ(drop.isAccepted(), release == aboveA) << "a row cannot go onto itself";
        // A reorder is delivered on a later turn of the event loop. Without this line the empty
        // list expected in the second round would prove nothing.
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, release == aboveA ? QStringList{QStringLiteral("reorder C A %1").arg(int(Placement::before))}
                                           : QStringList{});
    }
    PoolDragSession::draggedID.reset();
}

// Counts colours in an empty part of the list: a flat background gives one, the grain gives many.
// The build counter shows that repainting reuses the blended picture.
TEST_F(DocumentTreeViewTest, GrainIsBlendedOnceUnderTheRows)
{
    TesselAppearanceSettings &appearance = TesselAppearanceSettings::shared();
    const auto distinctColours = [this](const QRect &area) {
        const QImage image = view.listView()->viewport()->grab(area).toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        return colours.size();
    };
    // Starts 20 px under the last row, so no row, text or selection adds colours of its own.
    const QRect below(0, rowRect("C").bottom() + 20, 200, 60);
    appearance.setBackgroundTextureEnabled(true);
    appearance.setBackgroundTextureOpacity(1); // strong enough to show in every pixel
    QPalette grey = view.palette();
    grey.setColor(QPalette::Base, QColor(90, 90, 90)); // overlay leaves pure white as it is
    view.setPalette(grey);
    EXPECT_GT(distinctColours(below), 4) << "the grain lies under the empty space";
    // Forces one more repaint, so the count below would rise if the grain were blended per paint.
    view.listView()->viewport()->grab();
    EXPECT_EQ(view.backdrop().builds(), 1) << "blended once, copied on every repaint";
    appearance.setBackgroundTextureEnabled(false);
    EXPECT_EQ(distinctColours(below), 1);
    // The appearance settings are shared by the whole process, so the texture is left on at its
    // default opacity for later tests.
    appearance.setBackgroundTextureEnabled(true);
    appearance.setBackgroundTextureOpacity(TesselAppearanceSettings::defaultOpacity);
}

// Reads from the paint log where each text went. A long name must give way so that the child count
// after it stays whole and does not overlap it.
TEST_F(DocumentTreeViewTest, LongNamesAreElidedBeforeTheirMarksAndReportedAsPainted)
{
    view.resize(260, 300);
    // Three children make the row show " (3)" after its name, and the lock adds a mark, so the
    // name competes for space.
    TesselNode marked = named(node("M", "TesselObject", {node("m1"), node("m2"), node("m3")}), "AUDIOFILE-NOTES-LONGER-STILL");
    marked.isEffectivelyLocked = true;
    feed({marked, named(node("P"), "A-PLAIN-NAME-FAR-TOO-LONG-FOR-ITS-CELL-IN-THE-LIST")}, 2);
    QApplication::processEvents(); // the rows are laid out
    QWidget *viewport = view.listView()->viewport();
    // Must exist before the grab, because the texts are noted while the viewport paints.
    PaintedTextLog::Listening listening;
    (void)viewport->grab();
    QHash<QString, PaintedTextLog::Entry> painted;
    for (const PaintedTextLog::Entry &entry : std::as_const(listening.entries))
        if (entry.widget == viewport)
            painted.insert(entry.text, entry);
    for (const char *name : {"AUDIOFILE-NOTES-LONGER-STILL", "A-PLAIN-NAME-FAR-TOO-LONG-FOR-ITS-CELL-IN-THE-LIST"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(painted.contains(QString::fromLatin1(name)));
        // value() returns a copy, and binding it to a const reference keeps that copy alive to the
        // end of the scope. The entry holds the full name even when it was painted cut.
        const PaintedTextLog::Entry &entry = painted.value(QString::fromLatin1(name));
        EXPECT_TRUE(entry.elided) << "cut at its end with an ellipsis";
        EXPECT_LE(entry.space.right(), viewport->width());
    }
    ASSERT_TRUE(painted.contains(QStringLiteral(" (3)")));
    const PaintedTextLog::Entry &count = painted.value(QStringLiteral(" (3)"));
    EXPECT_LE(QFontMetricsF(count.font).horizontalAdvance(count.text), count.space.width()) << "the count stays whole";
    // The count may start where the name's space ends. Half a pixel is allowed for rounding.
    EXPECT_GE(count.space.left(), painted.value(QStringLiteral("AUDIOFILE-NOTES-LONGER-STILL")).space.right() - 0.5);
}

// A choice in the popover closes it first and then calls back once with true for an automation or
// false for a sequence. Code run by the callback therefore finds the popover gone.
TEST(PoolCreateButton, ClosesThenReportsOnce)
{
    QList<bool> choices;
    // Starts as true, so the check below also fails if the callback does not run at all.
    bool openWhenCalled = true;
    PoolCreateButton button;
    button.setOnCreateEmpty([&](bool automation) {
        openWhenCalled = button.isShowingPopover();
        choices.append(automation);
    });
    button.show();
    QTest::mouseClick(button.button(), Qt::LeftButton);
    EXPECT_TRUE(button.isShowingPopover());
    ASSERT_NE(button.button()->findChild<TesselTooltipHost *>(), nullptr);
    EXPECT_EQ(button.button()->findChild<TesselTooltipHost *>()->text(),
        QStringLiteral("Add an empty sequence or automation to the pool"));
    auto *automation = button.popup()->findChild<QPushButton *>(QStringLiteral("newAutomation"));
    ASSERT_NE(automation, nullptr);
    EXPECT_EQ(automation->text(), QStringLiteral("New Automation"));
    automation->click();
    EXPECT_FALSE(openWhenCalled);
    button.showPopover();
    button.popup()->findChild<QPushButton *>(QStringLiteral("newSequence"))->click();
    // The third opening is hidden without a choice, so the list of choices must stay at two.
    button.showPopover();
    button.popup()->hide();
    EXPECT_EQ(choices, (QList<bool>{true, false})) << "a dismissal creates nothing";
    EXPECT_EQ(button.popup()->layout()->spacing(), 6);
    EXPECT_EQ(button.popup()->layout()->contentsMargins(), QMargins(10, 10, 10, 10));
}
