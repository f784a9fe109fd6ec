// The inspector's widgets offscreen: parameter-link drags through the drag seam (the stale key
// included), the row menu's host, tool tips, the title menu, the gutter in the column, the add-key
// row and the suggestion menu.
#include "Controls/TesselSymbolButton.h"
#include "Inspector/AddKeyRow.h"
#include "Inspector/InspectorFileRowFit.h"
#include "Inspector/InspectorKeySuggestionMenu.h"
#include "Inspector/ObjectInspectorView.h"
#include "Inspector/ParameterLinkDropDelegate.h"
#include "Text/TesselFont.h"

#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QFontMetricsF>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include "MenuDescription.h"

#include <gtest/gtest.h>

namespace {

/// Delivers a drag's data to a widget as the platform would: enter, move, then drop or leave.
Qt::DropAction deliver(QWidget *target, const QMimeData *data, QPoint at, bool drop)
{
    QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(target, &enter);
    // A target that refuses the enter or the move gets no drop, as in a real drag, so an
    // IgnoreAction can come from any of the three stages.
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDragMoveEvent move(at + QPoint(1, 0), Qt::MoveAction, data, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return Qt::IgnoreAction;
    // The leave path returns IgnoreAction whatever the target did, so callers check the state it
    // leaves behind, not this value.
    if (!drop) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        return Qt::IgnoreAction;
    }
    QDropEvent dropped(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted() ? Qt::MoveAction : Qt::IgnoreAction;
}

// Drives an inspector column in a shown window. The tests replace the drag and menu runners, so
// that nothing blocks in a platform drag or an open menu, and read what the callbacks wrote into
// calls.
class InspectorColumnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both runners are references to state shared between rows, and the tests put lambdas
        // there that capture their own locals by reference. The originals are kept here and put
        // back in TearDown; without that a later test could call into a stack frame that is gone.
        savedDrag = InspectorRowView::dragRunner();
        savedMenu = InspectorRowView::menuRunner();
        view.resize(320, 500);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        callbacks.onEdit = [this](const QString &key, const QString &value) { calls.append(key + u'=' + value); };
        callbacks.onSetParameterLink
            = [this](const QString &key, const std::optional<QString> &id, const std::optional<QString> &source) {
                  calls.append(QStringLiteral("link ") + key + u'|' + id.value_or(QStringLiteral("none")) + u'|'
                      + source.value_or(QStringLiteral("none")));
              };
        callbacks.onToggleLock = [this](const QString &key) { calls.append(QStringLiteral("lock ") + key); };
    }
    void TearDown() override
    {
        InspectorRowView::dragRunner() = savedDrag;
        InspectorRowView::menuRunner() = savedMenu;
    }

    // Replaces the rows and leaves the column ready for measuring: processEvents lets pending
    // layout work run, and updateFramesNow then refreshes the row frames without waiting for a
    // later turn. The object shown is E1, the id that link entries in calls carry.
    void show(QList<InspectorRow> rows, bool editable = true)
    {
        ObjectInspectorInputs inputs;
        inputs.title = QStringLiteral("note");
        inputs.inspectedObjectID = QStringLiteral("E1");
        inputs.editable = editable;
        inputs.rows = std::move(rows);
        view.setInputs(inputs, callbacks);
        QApplication::processEvents();
        view.updateFramesNow();
    }

    static InspectorRow targetable(const QString &key, const QString &value)
    {
        InspectorRow row(key, value, false);
        row.parameterLinkTargetable = true;
        return row;
    }

    /// A Ctrl-press on the row and a move past the drag distance.
    void ctrlDrag(InspectorRowView *row)
    {
        // The press sets the start point; the move is built by hand so that it carries the held
        // left button and Ctrl, and goes down by the start distance plus 2. The drag runner is
        // called before sendEvent returns, so a test can check its result right after this call.
        // No release is sent.
        QTest::mousePress(row, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 8));
        QMouseEvent move(QEvent::MouseMove, QPointF(20, 8 + QApplication::startDragDistance() + 2),
            row->mapToGlobal(QPointF(20, 30)), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(row, &move);
    }

    ObjectInspectorView view;
    ObjectInspectorCallbacks callbacks;
    QStringList calls;
    std::function<Qt::DropAction(QDrag &)> savedDrag;
    std::function<void(QMenu &, const QPoint &)> savedMenu;
};

} // namespace

// The runner stands for the whole platform drag: it first tries the source row, then hovers over
// the target and leaves, then drops there. The key and mime data captured inside it show the state
// during the drag; the checks on the drag state after ctrlDrag see what is left once it has ended.
TEST_F(InspectorColumnTest, ACtrlDragOntoAnotherRowLinksAndEndsTheDrag)
{
    show({targetable(QStringLiteral("pan"), QStringLiteral("0")),
        targetable(QStringLiteral("volume"), QStringLiteral("1"))});
    InspectorRowView *pan = view.rowView(QStringLiteral("pan"));
    InspectorRowView *volume = view.rowView(QStringLiteral("volume"));
    std::optional<QString> keyDuringDrag;
    QStringList formats;
    QSize pixmap;
    InspectorRowView::dragRunner() = [&](QDrag &drag) {
        keyDuringDrag = view.dragState().draggingParameterKey;
        formats = drag.mimeData()->formats();
        pixmap = drag.pixmap().size();
        EXPECT_EQ(deliver(pan, drag.mimeData(), QPoint(30, 8), false), Qt::IgnoreAction) << "not onto itself";
        EXPECT_TRUE(deliver(volume, drag.mimeData(), QPoint(30, 8), false) == Qt::IgnoreAction);
        EXPECT_FALSE(view.dragState().dragCursorPoint) << "leaving a row clears the cursor";
        return deliver(volume, drag.mimeData(), QPoint(30, 8), true);
    };
    ctrlDrag(pan);
    EXPECT_EQ(keyDuringDrag, QStringLiteral("pan"));
    EXPECT_TRUE(formats.contains(QStringLiteral("text/plain")));
    EXPECT_TRUE(formats.contains(QString::fromLatin1(ParameterLinkDropDelegate::mimeType)));
    EXPECT_EQ(pixmap, QSize(1, 1));
    // The dragged row is the one that gets the link: pan takes volume on object E1, the row it was
    // dropped on, as its source.
    EXPECT_EQ(calls, QStringList{QStringLiteral("link pan|E1|volume")});
    EXPECT_FALSE(view.dragState().draggingParameterKey);
    EXPECT_FALSE(view.dragState().dragCursorPoint);
}

// No drop and no leave reaches the row, so the clean-up has to come from the side that started the
// drag, once the runner returns. A key left behind would let a later drag from elsewhere be taken
// for a link.
TEST_F(InspectorColumnTest, ADragEndedOutsideEveryRowLeavesNoKeyForALaterTextDrag)
{
    show({targetable(QStringLiteral("pan"), QStringLiteral("0")),
        targetable(QStringLiteral("volume"), QStringLiteral("1"))});
    InspectorRowView *volume = view.rowView(QStringLiteral("volume"));
    std::optional<QPointF> cursorDuringDrag;
    InspectorRowView::dragRunner() = [&](QDrag &drag) {
        // Hovers over "volume", then ends over nothing.
        QDragEnterEvent enter(QPoint(30, 8), Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(volume, &enter);
        cursorDuringDrag = view.dragState().dragCursorPoint;
        return Qt::IgnoreAction;
    };
    ctrlDrag(view.rowView(QStringLiteral("pan")));
    ASSERT_TRUE(cursorDuringDrag);
    const QRectF frame = view.dragState().rowFrames.value(QStringLiteral("volume"));
    EXPECT_EQ(*cursorDuringDrag, frame.topLeft() + QPointF(30, 8)) << "the cursor in column coordinates";
    EXPECT_FALSE(view.dragState().draggingParameterKey);
    EXPECT_FALSE(view.dragState().dragCursorPoint);

    QMimeData text;
    text.setText(QStringLiteral("pan"));
    EXPECT_EQ(deliver(volume, &text, QPoint(30, 8), true), Qt::IgnoreAction);
    EXPECT_TRUE(calls.isEmpty()) << "a plain text drag links nothing";

    // Even with a key set, text without the private payload is refused.
    view.dragState().draggingParameterKey = QStringLiteral("pan");
    EXPECT_EQ(deliver(volume, &text, QPoint(30, 8), true), Qt::IgnoreAction);
    EXPECT_TRUE(calls.isEmpty());
}

// Each attempt lacks one condition: the first press has no Ctrl, plain is not targetable, and
// shape is targetable but offers choices. Starting a drag and receiving one are separate rules:
// plain cannot start one and still accepts drops, while the choice row does neither.
TEST_F(InspectorColumnTest, DragsNeedCtrlATargetableRowAndNoChoices)
{
    InspectorRow choice = targetable(QStringLiteral("shape"), QStringLiteral("sine"));
    choice.choices = QStringList{QStringLiteral("sine"), QStringLiteral("square")};
    show({targetable(QStringLiteral("pan"), QStringLiteral("0")),
        InspectorRow(QStringLiteral("plain"), QStringLiteral("1"), false), choice});
    int drags = 0;
    InspectorRowView::dragRunner() = [&](QDrag &) {
        ++drags;
        return Qt::IgnoreAction;
    };
    InspectorRowView *pan = view.rowView(QStringLiteral("pan"));
    QTest::mousePress(pan, Qt::LeftButton, {}, QPoint(20, 8));
    QTest::mouseMove(pan, QPoint(20, 40));
    QTest::mouseRelease(pan, Qt::LeftButton, {}, QPoint(20, 40));
    ctrlDrag(view.rowView(QStringLiteral("plain")));
    ctrlDrag(view.rowView(QStringLiteral("shape")));
    EXPECT_EQ(drags, 0);
    EXPECT_FALSE(view.rowView(QStringLiteral("shape"))->acceptDrops());
    EXPECT_TRUE(view.rowView(QStringLiteral("plain"))->acceptDrops()) << "any row without choices is a drop target";
}

// The first showing, without a link, gives the width to compare with. A link from c to a then
// opens a gutter of 9, which is taken from the row's width and moves the rows right past the
// column margin of 10.
TEST_F(InspectorColumnTest, TheGutterPushesTheRowsRightAndDrawsTheLink)
{
    QList<InspectorRow> rows{InspectorRow(QStringLiteral("a"), QStringLiteral("1"), false),
        InspectorRow(QStringLiteral("b"), QStringLiteral("2"), false),
        InspectorRow(QStringLiteral("c"), QStringLiteral("3"), false)};
    show(rows);
    const double plain = view.rowView(QStringLiteral("a"))->inputs().availableWidth;
    EXPECT_DOUBLE_EQ(view.gutterWidth(), 0);
    rows[2].parameterLinkSelfSourceKey = QStringLiteral("a");
    show(rows);
    EXPECT_DOUBLE_EQ(view.gutterWidth(), 9);
    EXPECT_DOUBLE_EQ(view.rowView(QStringLiteral("a"))->inputs().availableWidth, plain - 9);
    view.updateFramesNow();
    const QRectF a = view.dragState().rowFrames.value(QStringLiteral("a"));
    const QRectF c = view.dragState().rowFrames.value(QStringLiteral("c"));
    EXPECT_GE(a.left(), 10 + 9);
    EXPECT_LT(a.bottom(), c.top() + 0.5);
    view.gutterOverlay()->repaint();
    EXPECT_EQ(view.gutterOverlay()->drawnLinkCount(), 1);
    EXPECT_TRUE(view.gutterOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));

    view.resize(20, 500);
    QApplication::processEvents();
    // The viewport is measured rather than taken as 20, since the window may not become that
    // narrow. At 20 the sum is 20 − 20 − 9 = −9, which is held at 0.
    const double viewport = view.findChild<QScrollArea *>()->viewport()->width();
    EXPECT_DOUBLE_EQ(view.rowView(QStringLiteral("a"))->inputs().availableWidth, std::max(0.0, viewport - 20 - 9))
        << "never negative";
}

// The row's menu answers a right-click over the key side and leaves the value side, where a row
// with choices has its pop-up, alone.
TEST_F(InspectorColumnTest, TheRowMenuOpensOverTheClusterOfAChoiceRowOnly)
{
    InspectorRow choice(QStringLiteral("shape"), QStringLiteral("sine"), false);
    choice.choices = QStringList{QStringLiteral("sine")};
    choice.lockable = true;
    show({choice});
    QStringList shown;
    InspectorRowView::menuRunner() = [&](QMenu &menu, const QPoint &) {
        for (QAction *action : menu.actions())
            shown.append(action->text());
        for (QAction *action : menu.actions())
            if (action->text() == QStringLiteral("Lock Parameter"))
                action->trigger();
    };
    InspectorRowView *row = view.rowView(QStringLiteral("shape"));
    // 12 points inside the right edge lies over the value, 12 from the left over the key. The
    // events are sent to the row itself, so no child widget can take them first.
    QContextMenuEvent overValue(QContextMenuEvent::Mouse, QPoint(row->width() - 12, 8), row->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(row, &overValue);
    EXPECT_TRUE(shown.isEmpty());
    QContextMenuEvent overKey(QContextMenuEvent::Mouse, QPoint(12, 8), row->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(row, &overKey);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Open in Text Editor\u2026"), QStringLiteral("Lock Parameter")}));
    EXPECT_EQ(calls, QStringList{QStringLiteral("lock shape")});
}

TEST_F(InspectorColumnTest, RowsTheirFieldsAndPopUpsAreNamedByTheirKeys)
{
    // An assistive tool finds a row, its open field and its pop-up by the key it reads beside them.
    InspectorRow choice(QStringLiteral("shape"), QStringLiteral("sine"), false);
    choice.choices = QStringList{QStringLiteral("sine"), QStringLiteral("square")};
    show({InspectorRow(QStringLiteral("pitch"), QStringLiteral("60"), false), choice});
    InspectorRowView *pitch = view.rowView(QStringLiteral("pitch"));
    InspectorRowView *shape = view.rowView(QStringLiteral("shape"));
    ASSERT_TRUE(pitch != nullptr && shape != nullptr);
    EXPECT_EQ(pitch->accessibleName(), QStringLiteral("pitch"));
    EXPECT_EQ(shape->accessibleName(), QStringLiteral("shape"));
    QWidget *picker = nullptr;
    for (QWidget *child : shape->findChildren<QWidget *>())
        if (child->isVisible())
            picker = child;
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->accessibleName(), QStringLiteral("shape"));
    // A click near the right edge, on the value, opens the edit field, which must exist and be
    // visible before its name is read.
    QTest::mouseClick(pitch, Qt::LeftButton, Qt::NoModifier, QPoint(pitch->width() - 12, 8));
    auto *field = pitch->findChild<QLineEdit *>();
    ASSERT_TRUE(field != nullptr && field->isVisible());
    EXPECT_EQ(field->accessibleName(), QStringLiteral("pitch"));
    // The add-key row's fields read as what they hold when empty.
    QStringList named;
    // The open field of pitch is skipped, which leaves the two fields of the add-key row; another
    // line edit anywhere in the column would fail the comparison.
    for (QLineEdit *edit : view.findChildren<QLineEdit *>())
        if (edit != field)
            named.append(edit->accessibleName());
    EXPECT_EQ(named, (QStringList{QStringLiteral("new key"), QStringLiteral("value")}));
}

TEST_F(InspectorColumnTest, BadgesAndTheLinkedNameHaveToolTips)
{
    InspectorRow linked(QStringLiteral("pitch"), QStringLiteral("60"), false);
    linked.linkable = true;
    linked.linkedToName = QStringLiteral("Curve \u00B7 pitch");
    linked.automationLinkMode = QStringLiteral("replacing");
    linked.lockState = InspectorRow::own;
    linked.linkTransfer = QStringLiteral("x*2");
    callbacks.onSelectLinkedFile = [this](const QString &key, const QString &name) { calls.append(key + u'>' + name); };
    show({linked});
    InspectorRowView *row = view.rowView(QStringLiteral("pitch"));
    row->repaint();
    const auto frames = row->badgeFrames();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(row->tooltipAt(frames.at(0).second.center()), QStringLiteral("The curve REPLACES this row's own value"));
    EXPECT_EQ(row->tooltipAt(frames.at(1).second.center()), QStringLiteral("Locked \u2014 right-click to unlock"));
    EXPECT_GE(frames.at(0).second.left(), row->labelFrame().right() + 6);
    ASSERT_FALSE(row->linkedNameFrame().isEmpty());
    // The tip names the part of the linked name before the middle dot: "Curve · pitch" gives
    // "Curve".
    EXPECT_EQ(row->tooltipAt(row->linkedNameFrame().center()), QStringLiteral("Select \"Curve\" in the Pool"));
    // The function mark follows the name after a gap of 6, and 5 more reaches into it, so the
    // point is worked out from the name's frame.
    const QPointF function(row->linkedNameFrame().right() + 6 + 5, row->linkedNameFrame().center().y());
    EXPECT_EQ(row->tooltipAt(function), QStringLiteral("A transfer function is active"));
    QTest::mouseMove(row, row->linkedNameFrame().center().toPoint());
    EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
}

// Each case changes inputs that already hold the object E1 and compares the menu in a compact
// text: bars part the entries, a dash is a separator and braces hold a submenu. Reveal in Pool is
// offered along with file candidates, not by itself, so with none the menu is empty although the
// callback is set.
TEST(InspectorTitleMenuTest, SectionsFollowTheCandidates)
{
    ObjectInspectorCallbacks callbacks;
    callbacks.onRevealInPool = [] {};
    struct Case
    {
        const char *name;
        std::function<void(ObjectInspectorInputs &)> shape;
        const char *menu;
    };
    const QList<Case> cases{
        {"no candidates", [](ObjectInspectorInputs &) {}, ""},
        {"no inspected object",
            [](ObjectInspectorInputs &i) {
                // The id has to be cleared here because the loop sets it before calling shape. A
                // candidate is given so that the missing object is the sole reason for an empty
                // menu.
                i.inspectedObjectID.reset();
                i.audioFileCandidates = {QStringLiteral("a.wav")};
            },
            ""},
        {"only video", [](ObjectInspectorInputs &i) { i.videoFileCandidates = {QStringLiteral("v.mov")}; },
            "Reveal in Pool|-|Link Video File{v.mov}"},
        {"current audio and video",
            [](ObjectInspectorInputs &i) {
                // With a current audio file the section gains a heading and an unlink entry, and
                // a.wav stays in the list of candidates.
                i.audioFileCandidates = {QStringLiteral("a.wav"), QStringLiteral("b.wav")};
                i.currentAudioFileName = QStringLiteral("a.wav");
                i.videoFileCandidates = {QStringLiteral("v.mov")};
            },
            "Reveal in Pool|-|Audio File: a.wav!|Link Audio File{a.wav|b.wav}|Unlink Audio File|-|Link Video "
            "File{v.mov}"},
    };
    for (const Case &c : cases) {
        ObjectInspectorInputs inputs;
        inputs.inspectedObjectID = QStringLiteral("E1");
        c.shape(inputs);
        EXPECT_EQ(describeMenu(ObjectInspectorView::titleMenuEntries(inputs, callbacks)), QString::fromUtf8(c.menu))
            << c.name;
    }
    ObjectInspectorInputs noReveal;
    noReveal.inspectedObjectID = QStringLiteral("E1");
    noReveal.audioFileCandidates = {QStringLiteral("a.wav")};
    // Without a reveal callback the separator goes too, so the menu does not start with one;
    // without a current file there is nothing to unlink.
    EXPECT_EQ(describeMenu(ObjectInspectorView::titleMenuEntries(noReveal, ObjectInspectorCallbacks{})),
        QStringLiteral("Link Audio File{a.wav}"));
}

// Covers three ways to add: Return in a field, the Add button and a whole suggested group. Typed
// keys reach the callback one turn of the event loop later, so the checks run processEvents first;
// the group's callback has already come when click returns.
TEST(AddKeyRowTest, TypedKeysPicksAndGroups)
{
    QWidget window;
    auto *row = new AddKeyRow(&window);
    window.show();
    QStringList added;
    QList<std::pair<QList<std::pair<QString, QString>>, QString>> groupsAdded;
    const auto onAdd = [&added](const QString &key, const QString &value) { added.append(key + u'=' + value + u'|'); };
    const auto onAddAll = [&groupsAdded](const QList<std::pair<QString, QString>> &pairs, const QString &group) {
        groupsAdded.append({pairs, group});
    };
    row->setInputs(onAdd, onAddAll, {});
    EXPECT_TRUE(row->suggestionMenu()->isHidden()) << "no groups, no menu";

    row->keyField()->setText(QStringLiteral("  \t "));
    row->keyField()->setFocus();
    // Spaces and a tab count as no key: the button is off, Return in either field adds nothing,
    // and the typed text stays as it was.
    EXPECT_FALSE(row->addButton()->isEnabled());
    QTest::keyClick(row->keyField(), Qt::Key_Return);
    QTest::keyClick(row->valueField(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(added.isEmpty());
    EXPECT_EQ(row->keyField()->text(), QStringLiteral("  \t "));

    row->keyField()->setText(QStringLiteral(" gain "));
    row->valueField()->setText(QStringLiteral("0.5 "));
    row->valueField()->setFocus();
    EXPECT_TRUE(row->addButton()->isEnabled());
    QTest::keyClick(row->valueField(), Qt::Key_Return);
    EXPECT_TRUE(added.isEmpty()) << "one turn later";
    // The fields are emptied and focus is given up at once, before the callback has run, so the
    // row must have taken copies of both texts.
    EXPECT_TRUE(row->keyField()->text().isEmpty());
    EXPECT_TRUE(row->valueField()->text().isEmpty());
    EXPECT_FALSE(row->valueField()->hasFocus());
    QApplication::processEvents();
    // The key is trimmed, " gain " to "gain", but the value keeps its trailing space, which the
    // closing bar makes visible.
    EXPECT_EQ(added, QStringList{QStringLiteral("gain=0.5 |")});

    row->keyField()->setText(QStringLiteral("pan"));
    row->addButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(added.last(), QStringLiteral("pan=|"));

    const InspectorKeySuggestionGroup group{QStringLiteral("Player"),
        {{QStringLiteral("gain"), QStringLiteral("1"), QStringLiteral("Loudness"), true},
            {QStringLiteral("rate"), QStringLiteral(""), QString(), true}}};
    row->setInputs(onAdd, onAddAll, {group});
    EXPECT_FALSE(row->suggestionMenu()->isHidden());
    row->keyField()->setText(QStringLiteral("typed"));
    row->suggestionMenu()->open();
    ASSERT_NE(row->suggestionMenu()->popup(), nullptr);
    auto *all = row->suggestionMenu()->popup()->findChild<QPushButton *>(QStringLiteral("addAll:Player"));
    ASSERT_NE(all, nullptr);
    EXPECT_FALSE(all->isEnabled()) << "every key is present";
    // The row's own Add All still passes on only the absent keys: none.
    row->setInputs(onAdd, onAddAll, {group});
    all = row->suggestionMenu()->popup()->findChild<QPushButton *>(QStringLiteral("addAll:Player"));
    // click() does nothing on a disabled QPushButton, so the button is enabled by hand to reach
    // the row's own filter. It is looked up again after setInputs, not reused from before.
    all->setEnabled(true);
    all->click();
    ASSERT_EQ(groupsAdded.size(), 1);
    EXPECT_TRUE(groupsAdded.first().first.isEmpty());
    EXPECT_EQ(groupsAdded.first().second, QStringLiteral("Player"));
    EXPECT_TRUE(row->keyField()->text().isEmpty()) << "a pick discards what was typed";
}

// The menu is fed directly, without the row around it: 32 groups, one with a single suggestion,
// one with a key already present and 30 fillers that make the list longer than the popup may be.
TEST(InspectorKeySuggestionMenuTest, GroupsRowsAndAddAll)
{
    QWidget window;
    auto *menu = new InspectorKeySuggestionMenu(&window);
    window.show();
    QStringList picked;
    QStringList groups;
    const auto onPick = [&picked](const InspectorKeySuggestion &s) { picked.append(s.key); };
    const auto onPickAll = [&groups](const InspectorKeySuggestionGroup &g) {
        groups.append(g.name + u':' + QString::number(g.suggestions.size()));
    };
    menu->setInputs({}, QStringLiteral("tip"), onPick, onPickAll);
    EXPECT_FALSE(menu->isEnabled());
    EXPECT_EQ(menu->accessibleName(), QStringLiteral("Add a Parameter"));

    // 300 characters in all, far wider than the column, so the width of 260 checked below shows
    // wrapping instead of growth.
    const QString longDetail = QString(QStringLiteral("word ")).repeated(60);
    QList<InspectorKeySuggestionGroup> made{
        {QStringLiteral("One"), {{QStringLiteral("solo"), QStringLiteral("1"), QString(), false}}},
        {QStringLiteral("Mixed"),
            {{QStringLiteral("gain"), QStringLiteral("0.5"), longDetail, false},
                {QStringLiteral("rate"), QString(), QString(), true}}},
    };
    for (int i = 0; i < 30; ++i)
        made.append({QStringLiteral("Extra %1").arg(i), {{QStringLiteral("k%1").arg(i), QString(), QString(), false}}});
    menu->setInputs(made, QStringLiteral("tip"), onPick, onPickAll);
    ASSERT_TRUE(menu->isEnabled());
    menu->open();
    QFrame *popup = menu->popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->findChild<QPushButton *>(QStringLiteral("addAll:One")), nullptr) << "one suggestion, no Add All";
    auto *all = popup->findChild<QPushButton *>(QStringLiteral("addAll:Mixed"));
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->isEnabled());
    EXPECT_EQ(all->accessibleName(), QStringLiteral("Add All Mixed"));
    EXPECT_EQ(all->toolTip(), QStringLiteral("Add every Mixed parameter not set yet"));
    auto *column = popup->findChild<QWidget *>(QStringLiteral("suggestionColumn"));
    EXPECT_EQ(column->width(), 260) << "a long detail wraps";
    // The fillers make the content taller than 420, so this is the cap rather than the natural
    // height.
    EXPECT_EQ(popup->findChild<QScrollArea *>(QStringLiteral("suggestionScroll"))->height(), 420);
    auto *rate = popup->findChild<QAbstractButton *>(QStringLiteral("suggestion:rate"));
    ASSERT_NE(rate, nullptr);
    EXPECT_FALSE(rate->isEnabled());
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(rate->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.45);
    QStringList rateTexts;
    for (QLabel *label : rate->findChildren<QLabel *>())
        rateTexts.append(label->text());
    EXPECT_TRUE(rateTexts.contains(QStringLiteral("already set")));
    rate->click();
    EXPECT_TRUE(picked.isEmpty()) << "a present key cannot be picked";

    all->click();
    // The menu hands on the group unfiltered; leaving out the present keys is the work of
    // AddKeyRow, as its own test shows.
    EXPECT_EQ(groups, QStringList{QStringLiteral("Mixed:2")}) << "the whole group, present keys included";
    QApplication::processEvents();
    EXPECT_FALSE(menu->isOpen());

    menu->open();
    auto *gain = menu->popup()->findChild<QAbstractButton *>(QStringLiteral("suggestion:gain"));
    ASSERT_NE(gain, nullptr);
    gain->click();
    EXPECT_EQ(picked, QStringList{QStringLiteral("gain")});
    QApplication::processEvents();
    EXPECT_FALSE(menu->isOpen());
}

TEST(InspectorRowFitTest, AFileNameMovesToTheDetailLineBelowTheMeasuredWidth)
{
    InspectorRow row(QStringLiteral("audioFile"), QString(), false);
    row.linkedToName = QStringLiteral("take.wav");
    const QFont label = tesselFont(TesselFontRole::label);
    const double key = QFontMetricsF(label).horizontalAdvance(row.key);
    const double name = QFontMetricsF(tesselFont(TesselFontRole::value)).horizontalAdvance(*row.linkedToName);
    // The label is 10 at adjustment 0, so this difference is the adjustment: 0 here, giving an
    // icon of 10. The icon has the same floor of 6 as the text, which −4 reaches exactly and −7
    // would pass.
    const double icon = InspectorFileRowFit::linkIconWidth(label.pixelSize() - 10);
    EXPECT_DOUBLE_EQ(InspectorFileRowFit::linkIconWidth(-4), InspectorFileRowFit::linkIconWidth(-7)) << "never below 6";
    EXPECT_DOUBLE_EQ(InspectorFileRowFit::linkIconWidth(0), 10) << "the bundled glyph is square";
    // The least width for one line: 16, the key, the icon with its gap of 6, another 6, the name
    // and a final 1. Exactly this width still fits; one less does not.
    const double needed = 16 + key + (icon + 6) + 6 + name + 1;
    InspectorRowView view;
    // One row view is used again for each width, so each call has to undo the layout of the one
    // before.
    const auto heightAt = [&](double width) {
        InspectorRowInputs inputs;
        inputs.row = row;
        inputs.availableWidth = width;
        view.setInputs(inputs, {});
        return view.sizeHint().height();
    };
    const int oneLine = heightAt(needed);
    EXPECT_GT(heightAt(needed - 1), oneLine) << "one point short, the name goes below";
    // Treating 0 as no room would give the taller layout before the first measuring and then
    // change the height.
    EXPECT_EQ(heightAt(0), oneLine) << "unmeasured, it stays on the key line";
}
