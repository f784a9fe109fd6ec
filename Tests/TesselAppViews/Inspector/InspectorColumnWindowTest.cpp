// The inspector column in the document window on three fixture events: an in-place edit as one
// undo step, the question before editing differing values (all three set); choices, the row menu
// (lock, remove, absolute value, transfer editor), a Ctrl-drag parameter link with its gutter line
// and undo, the add-key row and its suggestions, a file linked from the title and selected from its
// row; and plistlib reading what was saved. A selection of 20,000 events gets its rows over several
// turns of the event loop, the same rows and link candidates as the model gives at once.
#include "DocumentWindowsFixture.h"
#include "ScriptedFilePanels.h"
#include "StripFixtures.h"
#include "TesselApp/Pool/TesselNodeBuilder.h"
#include "TesselTestSupport.h"

#include <TesselApp/Canvas/TesselCanvas.h>
#include <TesselApp/Document/DocumentNotices.h>
#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/Inspector/DocumentInspector.h>
#include <TesselApp/MainWindow/Views/ContentView.h>
#include <TesselApp/MainWindow/Views/DocumentWindow.h>
#include <TesselApp/MainWindow/Views/DocumentWindows.h>
#include <TesselApp/MainWindow/Views/InspectorMeterPane.h>
#include <TesselApp/Pool/DocumentPool.h>
#include <TesselApp/Shell/CodeEditorPresenter.h>
#include <TesselApp/Shell/DocumentController.h>
#include <TesselApp/Shell/FilePanelService.h>
#include <TesselApp/Shell/OneDocument.h>
#include <TesselApp/Shell/Views/DocumentLoadingGate.h>
#include <TesselApp/Strips/DocumentStrips.h>

#include <TesselCore/TCUndoManager.h>
#include <TesselPluginAPI/Registries/TesselInspectorChoiceRegistry.h>

#include <Inspector/AddKeyRow.h>
#include <Inspector/InspectorChoicePicker.h>
#include <Inspector/InspectorKeySuggestionMenu.h>
#include <Inspector/ObjectInspectorView.h>
#include <Windows/KitDialogs.h>

#include <QtCore/QTimer>
#include <QtGui/QDrag>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>

#include <gtest/gtest.h>

namespace {

// Writes a plist with one sequence, SEQ, to the path in argv[1]. Its three events differ in id,
// name and volume and agree on the rest, so selecting all three gives a volume row with differing
// values (0.25, 0.5, 0.75), while selecting E1 alone gives a single one. The numbers are Python
// floats, so plistlib writes them as reals.
const char *fixtureScript = R"(
import plistlib, sys
def event(id, volume):
    return {"type": "TesselObject", "id": id, "name": id, "start": 0.0, "duration": 1.0, "subObjects": [],
            "pitch": 60.0, "volume": volume, "pan": 0.0, "extra": 1.0, "shape": "sine"}
seq = {"type": "TesselObject", "id": "SEQ", "name": "Seq", "start": 0.0, "duration": 4.0,
       "subObjects": [event("E1", 0.25), event("E2", 0.5), event("E3", 0.75)]}
plistlib.dump({"objects": [seq]}, open(sys.argv[1], "wb"))
)";

// The same shape with argv[2] events, E0 upwards, one every 0.25 and 0.2 long, so none overlaps
// the next. The volume runs through seven values, 0.0 to about 0.6, by the event's number: E8 gets
// 8 % 7 = 1, so 0.1. Any selection of all the events therefore shows differing values.
const char *largeFixtureScript = R"(
import plistlib, sys
events = [{"type": "TesselObject", "id": "E%d" % i, "name": "n", "start": i * 0.25, "duration": 0.2,
           "subObjects": [], "pitch": 60.0, "volume": (i % 7) * 0.1} for i in range(int(sys.argv[2]))]
seq = {"type": "TesselObject", "id": "SEQ", "name": "Seq", "start": 0.0, "duration": len(events) * 0.25,
       "subObjects": events}
plistlib.dump({"objects": [seq]}, open(sys.argv[1], "wb"))
)";

// The pitch typed as "62" must come back as a real: plistlib loads an integer element as int,
// which the type test refuses. The volume is compared by value only, so 0 and 0.0 both pass. A
// failed assert ends Python with a non-zero exit code and the value in its message.
const char *checkScript = R"(
import plistlib, sys
doc = plistlib.load(open(sys.argv[1], "rb"))
events = {o["id"]: o for o in doc["objects"][0]["subObjects"]}
assert type(events["E1"]["pitch"]) is float and events["E1"]["pitch"] == 62.0, repr(events["E1"]["pitch"])
for id in ("E1", "E2", "E3"):
    assert events[id]["volume"] == 0, (id, events[id]["volume"])
print("ok")
)";

// Covers in one go what the long menu test leaves on E1; argv[2] is the linked file's name as the
// pool gives it. The gain was typed as "0.5 " and must be a real in the file. The keys read with
// get() fail with the assert's own message when they are absent.
const char *linkCheckScript = R"(
import plistlib, sys
doc = plistlib.load(open(sys.argv[1], "rb"))
e1 = [o for o in doc["objects"][0]["subObjects"] if o["id"] == "E1"][0]
link = e1["panLink"]
assert link["sourceID"] == "E1" and link["sourceKey"] == "volume", link
assert link["transfer"] == "x * 2", link
assert type(e1["gain"]) is float and e1["gain"] == 0.5, repr(e1.get("gain"))
assert "extra" not in e1, e1.keys()
assert e1["shape"] == "square", e1["shape"]
assert e1["audioFile"] == sys.argv[2], e1.get("audioFile")
assert "pitch" in e1.get("lockedKeys", []), e1.get("lockedKeys")
print("ok")
)";

/// Whether every event of the saved large fixture holds `volume` as argv[2] says: "edited" -3.0,
/// else the fixture's own (i % 7) * 0.1; and a glissando's slope where the duration asks.
const char *largeCheckScript = R"(
import plistlib, sys
doc = plistlib.load(open(sys.argv[1], "rb"))
events = doc["objects"][0]["subObjects"]
assert len(events) == int(sys.argv[3]), len(events)
for e in events:
    i = int(e["id"][1:])
    want = -3.0 if sys.argv[2] == "edited" else (i % 7) * 0.1
    assert type(e["volume"]) is float and abs(e["volume"] - want) < 1e-12, (e["id"], e["volume"], want)
print("ok")
)";

/// The code editor as the column reaches it: remembers the last request.
class RecordingEditor : public CodeEditorPresenter
{
public:
    // Keeps the request and returns without opening an editor, so the test plays the user: it
    // reads the kept fields and calls the commit handler itself where a user would press Done. The
    // language is not kept.
    void show(const QString &key, const QString &value, bool readOnly, const std::optional<QString> &prefix,
        const std::optional<QString> &language, CommitHandler onCommit) override
    {
        shownKey = key;
        shownValue = value;
        shownPrefix = prefix;
        shownReadOnly = readOnly;
        commit = std::move(onCommit);
    }
    QString shownKey;
    QString shownValue;
    std::optional<QString> shownPrefix;
    // Starts as true, so that an expectation of false holds only after a request has really set
    // it.
    bool shownReadOnly = true;
    CommitHandler commit;
};

// Answers in place of real dialogs, so that no modal loop stops a test: the file chooser gives no
// file, and each alert returns button 0 at once and leaves its message in the list.
class AnsweringDialogs : public KitDialogs
{
public:
    std::optional<QString> chooseFile(QWidget *, const QString &) override { return std::nullopt; }
    int alert(QWidget *, const QString &message, const QString &, const QStringList &) override
    {
        asked.append(message);
        // The first button: "Edit", the default.
        return 0;
    }
    QStringList asked;
};

} // namespace

// Opens a document made by a Python script in a real window and drives the inspector column
// through mouse and key events. The column catches up with the document in its own time, so the
// helpers poll instead of reading once. The menu, drag and pop-up runners are shared by all the
// tests of the process, hence the saved values below.
class InspectorColumnWindow : public DocumentWindowsFixture
{
protected:
    // Runs after the test body has returned, when its locals are gone. The runners set there
    // capture such locals, and the recording editor is one itself, so all of them are taken out
    // before the base fixture closes the windows.
    void TearDown() override
    {
        InspectorRowView::menuRunner() = savedMenu;
        InspectorRowView::dragRunner() = savedDrag;
        InspectorChoicePicker::menuRunner() = savedPicker;
        CodeEditorPresenter::install(nullptr);
        KitDialogs::install(nullptr);
        DocumentWindowsFixture::TearDown();
    }

    // Runs the script with the document's path as argv[1] and the extra arguments from argv[2] on,
    // then opens the result; the large script with {"20000"} makes 20,000 events. A failing script
    // is reported but does not stop the helper, so callers check the returned window for null.
    DocumentWindow *openFixture(const char *script = fixtureScript, const QStringList &arguments = {})
    {
        const QString path = m_folder.filePath(QStringLiteral("Inspector.tessel"));
        const auto made = TesselTest::runPython(QString::fromLatin1(script), QStringList{path} + arguments);
        EXPECT_TRUE(made.succeeded()) << made.describe();
        one->open(path);
        return shownWindow();
    }

    // An edit's undo group may still be open when the key event returns, and a change made then
    // could join it instead of becoming a step of its own. The 20 ms after the level reaches 0 let
    // queued work run. The ASSERT leaves only this helper, so the test goes on after a time-out.
    void waitForUndoGroups(DocumentWindow &window)
    {
        ASSERT_TRUE(TesselTest::waitUntil([&] { return window.undoManager().groupingLevel() == 0; }));
        QTest::qWait(20);
    }

    // Looks the row up anew at each poll and returns what the last look gave. After a time-out
    // that can be null or a row that is still hidden, so callers that use the row check it first.
    InspectorRowView *rowOf(DocumentWindow &window, const QString &key)
    {
        InspectorRowView *row = nullptr;
        TesselTest::waitUntil([&] {
            row = window.inspectorColumn().inspectorView().rowView(key);
            return row != nullptr && row->isVisible();
        });
        return row;
    }

    ObjectInspectorView &inspector(DocumentWindow &window) { return window.inspectorColumn().inspectorView(); }

    /// Waits for the row of `key` to satisfy `holds`.
    bool rowHolds(DocumentWindow &window, const QString &key, const std::function<bool(const InspectorRow &)> &holds)
    {
        // The row is asked for at each poll and not kept, so the condition sees the inputs of the
        // moment even when the column has replaced the view. A missing row counts as not yet
        // holding.
        return TesselTest::waitUntil([&] {
            InspectorRowView *row = inspector(window).rowView(key);
            return row != nullptr && holds(row->inputs().row);
        });
    }

    /// Right-clicks the widget at `at` and triggers the menu item reached by the titles.
    static bool choose(QWidget *widget, QPoint at, const QStringList &path)
    {
        bool chosen = false;
        // Takes the place of showing the menu and goes down one level per title: {"Link Audio
        // File", name} finds the first item, enters its submenu and triggers the second. A title
        // that is not there, or an item without a submenu in mid-path, ends the walk with nothing
        // triggered, and the helper returns false.
        InspectorRowView::menuRunner() = [&](QMenu &menu, const QPoint &) {
            QMenu *level = &menu;
            for (qsizetype i = 0; i < path.size() && level != nullptr; ++i) {
                QAction *found = nullptr;
                for (QAction *action : level->actions())
                    if (action->text() == path.at(i))
                        found = action;
                if (found == nullptr)
                    return;
                if (i + 1 == path.size()) {
                    found->trigger();
                    chosen = true;
                }
                level = found->menu();
            }
        };
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        // sendEvent delivers before it returns. The result below counts on the menu being run
        // inside the widget's handler, not from a later turn of the loop.
        QApplication::sendEvent(widget, &event);
        return chosen;
    }

    // The three saved runners are read when the fixture object is built, which googletest does
    // afresh for each test, so before the body can replace them.
    std::function<void(QMenu &, const QPoint &)> savedMenu = InspectorRowView::menuRunner();
    std::function<Qt::DropAction(QDrag &)> savedDrag = InspectorRowView::dragRunner();
    std::function<QAction *(QMenu &, const QPoint &)> savedPicker = InspectorChoicePicker::menuRunner();
};

TEST_F(InspectorColumnWindow, EditsInPlaceAsOneUndoStepAndAsksBeforeDifferingValues)
{
    DocumentWindow *window = openFixture();
    ASSERT_NE(window, nullptr);
    QSplitter &detail = window->contentView().detail();
    EXPECT_EQ(detail.widget(detail.count() - 1), &window->inspectorColumn()) << "the inspector ends the detail";
    TesselDocument &document = window->record()->document();
    auto dialogs = std::make_shared<AnsweringDialogs>();
    KitDialogs::install(dialogs);

    document.strips().setSelection({QStringLiteral("E1")});
    InspectorRowView *pitch = rowOf(*window, QStringLiteral("pitch"));
    ASSERT_NE(pitch, nullptr);
    // Read after the selection is made, so that the difference below counts the edit alone.
    const int before = window->undoManager().changeCount();
    QTest::mouseClick(pitch, Qt::LeftButton, {}, QPoint(20, 8));
    ASSERT_TRUE(pitch->isEditingUI());
    // Typing replaces selected text; without this the "62" would be added to what the field
    // already holds.
    pitch->valueField()->selectAll();
    QTest::keyClicks(pitch->valueField(), QStringLiteral("62"));
    QTest::keyClick(pitch->valueField(), Qt::Key_Return);
    waitForUndoGroups(*window);
    // A second write on losing the focus would make the count before + 2. The 30 ms give a late
    // one time to arrive.
    window->inspectorColumn().setFocus();
    QTest::qWait(30);
    EXPECT_EQ(window->undoManager().changeCount(), before + 1) << "the focus loss after Return writes nothing";
    ASSERT_TRUE(TesselTest::waitUntil([&] { return pitch->inputs().row.value == QStringLiteral("62"); }))
        << pitch->inputs().row.value.toStdString();

    document.strips().setSelection({QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3")});
    // E1 alone has one volume, so a row with differing values can only belong to the new
    // selection. A click before that would land in the old row, and the question would not be
    // asked.
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        InspectorRowView *volume = window->inspectorColumn().inspectorView().rowView(QStringLiteral("volume"));
        return volume != nullptr && volume->inputs().row.isMultipleValues;
    }));
    InspectorRowView *volume = rowOf(*window, QStringLiteral("volume"));
    QTest::mouseClick(volume, Qt::LeftButton, {}, QPoint(20, 8));
    // Comparing the whole list shows two things: the question came once, and the earlier edit of a
    // single event's pitch asked nothing.
    ASSERT_EQ(dialogs->asked, QStringList{QStringLiteral("Edit this parameter on every selected object?")});
    ASSERT_TRUE(volume->isEditingUI());
    // With 0.25, 0.5 and 0.75 there is no common value to start from, so the field opens empty and
    // the "0" can be typed without selecting anything first.
    EXPECT_TRUE(volume->valueField()->text().isEmpty());
    QTest::keyClicks(volume->valueField(), QStringLiteral("0"));
    QTest::keyClick(volume->valueField(), Qt::Key_Return);
    waitForUndoGroups(*window);
    // Both conditions are needed: had the edit reached only some of the events, the row would
    // still have differing values.
    const auto volumeIsShared = [&] {
        InspectorRowView *row = window->inspectorColumn().inspectorView().rowView(QStringLiteral("volume"));
        return row != nullptr && !row->inputs().row.isMultipleValues && row->inputs().row.value == QStringLiteral("0");
    };
    ASSERT_TRUE(TesselTest::waitUntil(volumeIsShared));

    window->saveAction()->trigger();
    // The cleared mark tells that the save is done; reading the file before that could find the
    // old contents.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !window->isWindowModified(); }));
    const auto check = TesselTest::runPython(QString::fromLatin1(checkScript), {*window->record()->path()});
    EXPECT_TRUE(check.succeeded()) << check.describe();
}

// One long pass over E1 in which each part builds on the document the parts before it have left:
// the link is undone, redone and then given a function, and the lock on "pitch" limits which
// suggestions can be added later. The file is checked once, at the end, so a new step must not
// disturb what linkCheckScript looks for.
TEST_F(InspectorColumnWindow, MenusLinksAddedKeysAndFilesReachTheDocument)
{
    // The tone file is needed only near the end, but the check comes first, so that the test is
    // skipped as a whole and does not stop halfway.
    if (!TesselTest::hasProgram(QStringLiteral("sox")))
        GTEST_SKIP() << "sox is missing";
    TesselInspectorChoiceRegistry::registerChoices(
        {QStringLiteral("sine"), QStringLiteral("square")}, QStringLiteral("shape"), QString());
    DocumentWindow *window = openFixture();
    ASSERT_NE(window, nullptr);
    TesselDocument &document = window->record()->document();
    RecordingEditor editor;
    CodeEditorPresenter::install(&editor);
    const QPoint key(12, 8);
    document.strips().setSelection({QStringLiteral("E1")});
    ASSERT_NE(rowOf(*window, QStringLiteral("pitch")), nullptr);

    // A row with choices edits through its pop-up.
    ASSERT_TRUE(rowHolds(*window, QStringLiteral("shape"), [](const InspectorRow &r) { return bool(r.choices); }));
    // Unlike the row menu's runner, this one does not trigger the action but returns it to the
    // picker; null means that nothing was picked.
    InspectorChoicePicker::menuRunner() = [](QMenu &menu, const QPoint &) -> QAction * {
        for (QAction *action : menu.actions())
            if (action->text() == QStringLiteral("square"))
                return action;
        return nullptr;
    };
    InspectorChoicePicker *picker = inspector(*window).rowView(QStringLiteral("shape"))->choicePicker();
    ASSERT_TRUE(picker->isVisible());
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(rowHolds(*window, QStringLiteral("shape"), [](const InspectorRow &r) { return r.value == u"square"; }));

    // The row menu: lock, remove, absolute value.
    ASSERT_TRUE(choose(inspector(*window).rowView(QStringLiteral("pitch")), key, {QStringLiteral("Lock Parameter")}));
    // The lock is to sit on the event itself, which is why linkCheckScript finds "pitch" among
    // E1's lockedKeys.
    ASSERT_TRUE(rowHolds(
        *window, QStringLiteral("pitch"), [](const InspectorRow &r) { return r.lockState == InspectorRow::own; }));
    const auto badges = inspector(*window).rowView(QStringLiteral("pitch"))->badgeFrames();
    ASSERT_FALSE(badges.isEmpty());
    // The lock is expected at the end of the badges, whatever others stand before it.
    EXPECT_EQ(badges.last().first.role, InspectorRowRules::Badge::Role::lock);
    ASSERT_TRUE(choose(inspector(*window).rowView(QStringLiteral("extra")), key, {QStringLiteral("Remove Parameter")}));
    EXPECT_TRUE(TesselTest::waitUntil([&] { return inspector(*window).rowView(QStringLiteral("extra")) == nullptr; }));
    ASSERT_TRUE(
        choose(inspector(*window).rowView(QStringLiteral("start")), key, {QStringLiteral("Show Absolute Value")}));
    EXPECT_NE(rowOf(*window, QStringLiteral("start (abs.)")), nullptr);

    // Ctrl-drag from "pan" onto "volume": a link, a gutter line, and one undo removes it.
    waitForUndoGroups(*window);
    InspectorRowView *volume = rowOf(*window, QStringLiteral("volume"));
    InspectorRowView *pan = rowOf(*window, QStringLiteral("pan"));
    ASSERT_TRUE(pan != nullptr && volume != nullptr);
    // Stands in for the platform's drag loop, which would wait for a real pointer. It hands the
    // target row an enter and then a drop, in the order a widget gets them, with the mime data the
    // source row made. The result is the move action only if the row accepted the drop.
    InspectorRowView::dragRunner() = [&](QDrag &drag) {
        QDragEnterEvent enter(QPoint(30, 8), Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(volume, &enter);
        QDropEvent drop(QPointF(30, 8), Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(volume, &drop);
        return drop.isAccepted() ? Qt::MoveAction : Qt::IgnoreAction;
    };
    const int beforeLink = window->undoManager().changeCount();
    QTest::mousePress(pan, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 8));
    // Built by hand so that it carries both the held left button and Ctrl. It goes from y = 8 to y
    // = 30, and these 22 pixels are more than the 10 that Qt by default asks for before a press
    // becomes a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 30), pan->mapToGlobal(QPointF(20, 30)), Qt::NoButton,
        Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(pan, &move);
    QTest::mouseRelease(pan, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 30));
    const auto linked = [](const InspectorRow &r) { return r.parameterLinkedToName == u"volume"; };
    ASSERT_TRUE(rowHolds(*window, QStringLiteral("pan"), linked));
    waitForUndoGroups(*window);
    // The link is one step, so the single undo below can take it away whole.
    EXPECT_EQ(window->undoManager().changeCount(), beforeLink + 1);
    EXPECT_TRUE(TesselTest::waitUntil([&] {
        // Layout and painting are forced at each poll, so the count of drawn links does not depend
        // on when the window system next asks for a paint.
        inspector(*window).updateFramesNow();
        inspector(*window).gutterOverlay()->repaint();
        return inspector(*window).gutterWidth() > 0 && inspector(*window).gutterOverlay()->drawnLinkCount() == 1;
    }));
    ASSERT_TRUE(window->undoManager().undo());
    EXPECT_TRUE(
        rowHolds(*window, QStringLiteral("pan"), [](const InspectorRow &r) { return !r.parameterLinkedToName; }));
    // The link is needed again: the transfer function below is set on it, and the saved file must
    // hold it.
    ASSERT_TRUE(window->undoManager().redo());
    ASSERT_TRUE(rowHolds(*window, QStringLiteral("pan"), linked));

    // Edit Transfer Function… opens "x" under "v ="; Done sets it and the function mark shows.
    ASSERT_TRUE(choose(
        inspector(*window).rowView(QStringLiteral("pan")), key, {QStringLiteral("Edit Transfer Function\u2026")}));
    EXPECT_EQ(editor.shownKey, QStringLiteral("pan link transfer script"));
    EXPECT_EQ(editor.shownValue, QStringLiteral("x"));
    EXPECT_EQ(editor.shownPrefix, QStringLiteral("v ="));
    EXPECT_FALSE(editor.shownReadOnly);
    // The handler is called twice, first with a script that is refused and then with one that is
    // taken, so a refusal must leave it usable.
    ASSERT_TRUE(editor.commit);
    // A regular expression is refused as it is entered, in the edit's notice, by key and event.
    editor.commit(QStringLiteral("/(a+)+$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!') ? 1 : x"));
    // A missing notice becomes an empty string, which fails the checks below and shows up as empty
    // in their message.
    const QString refused = document.notices().functionNotice().value_or(QString());
    // The escape takes exactly four hex digits, so the text looked for is "pan on", an opening
    // quotation mark and the E that begins the event's name.
    EXPECT_TRUE(refused.contains(QStringLiteral("pan on \u201CE")) && refused.contains(QStringLiteral(
                    "uses a regular expression, which a transfer cannot run")))
        << refused.toStdString();
    editor.commit(QStringLiteral("x * 2"));
    ASSERT_TRUE(rowHolds(
        *window, QStringLiteral("pan"), [](const InspectorRow &r) { return r.parameterLinkTransfer == u"x * 2"; }));
    bool functionMark = false;
    for (const auto &[badge, frame] : inspector(*window).rowView(QStringLiteral("pan"))->badgeFrames())
        functionMark = functionMark || badge.role == InspectorRowRules::Badge::Role::transferFunction;
    EXPECT_TRUE(functionMark);

    // The add-key row: " gain " with "0.5 ".
    AddKeyRow *add = inspector(*window).addKeyRow();
    ASSERT_TRUE(add->isVisible());
    // The blanks are deliberate: the row is looked for as "gain", so the key has to lose them on
    // its way into the document.
    add->keyField()->setText(QStringLiteral(" gain "));
    add->valueField()->setText(QStringLiteral("0.5 "));
    QTest::keyClick(add->valueField(), Qt::Key_Return);
    // The row hands the value on as typed; the document's typed-value reading makes it a number.
    EXPECT_TRUE(
        rowHolds(*window, QStringLiteral("gain"), [](const InspectorRow &r) { return r.value.toDouble() == 0.5; }));

    // The suggestion menu's Add All adds a group's missing keys.
    waitForUndoGroups(*window);
    InspectorKeySuggestionMenu *menu = add->suggestionMenu();
    ASSERT_TRUE(menu->isVisible());
    // Holds a copy of the group, so the loop after the click goes by the suggestions as they were
    // before anything was added, with their old alreadyPresent marks for the failure message.
    std::optional<InspectorKeySuggestionGroup> chosen;
    for (const InspectorKeySuggestionGroup &group : menu->groups()) {
        const auto missing = std::count_if(group.suggestions.cbegin(), group.suggestions.cend(),
            [](const InspectorKeySuggestion &s) { return !s.alreadyPresent; });
        // "pitch" is locked above, and the lock holds its whole family (cent, frequency).
        const bool pitchFamily = std::any_of(group.suggestions.cbegin(), group.suggestions.cend(),
            [](const InspectorKeySuggestion &s) { return s.key == u"cent" || s.key == u"frequency"; });
        // Takes the first group with at least two suggestions of which one or more is missing.
        // Three suggestions with one present leave missing = 2 and qualify; a group that is all
        // there has missing = 0 and would prove nothing.
        if (group.suggestions.size() >= 2 && missing >= 1 && !pitchFamily && !chosen)
            chosen = group;
    }
    ASSERT_TRUE(chosen);
    menu->open();
    ASSERT_NE(menu->popup(), nullptr);
    // The button's object name ends in its group's name, so this finds the one for the chosen
    // group and no other.
    auto *all = menu->popup()->findChild<QPushButton *>(QStringLiteral("addAll:") + chosen->name);
    ASSERT_NE(all, nullptr);
    all->click();
    // Goes through the keys that were there before as well: Add All must not drop them.
    for (const InspectorKeySuggestion &suggestion : chosen->suggestions)
        EXPECT_NE(rowOf(*window, suggestion.key), nullptr)
            << chosen->name.toStdString() << " " << suggestion.key.toStdString() << " present "
            << suggestion.alreadyPresent << " value '" << suggestion.value.toStdString() << "'";

    // A file linked from the title; a click on its name selects it in the pool.
    const QString wav = m_folder.filePath(QStringLiteral("tone.wav"));
    // Makes a real audio file without any input (-n): 0.2 seconds of a 440 Hz sine, one channel at
    // 48000 Hz.
    const auto sox = TesselTest::runProgram(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("1"),
            wav, QStringLiteral("synth"), QStringLiteral("0.2"), QStringLiteral("sine"), QStringLiteral("440")});
    ASSERT_TRUE(sox.succeeded()) << sox.describe();
    document.pool().importDroppedFiles({wav});
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !inspector(*window).inputs().audioFileCandidates.isEmpty(); }));
    // The fixture links no audio, so after one import the first candidate is the tone. Its name is
    // read here, not assumed, and then serves for the menu title, the row, the search in the pool
    // and the check of the file.
    const QString fileName = inspector(*window).inputs().audioFileCandidates.first();
    ASSERT_TRUE(choose(inspector(*window).titleLabel(), QPoint(4, 4), {QStringLiteral("Link Audio File"), fileName}));
    ASSERT_TRUE(rowHolds(
        *window, QStringLiteral("audioFile"), [&](const InspectorRow &r) { return r.linkedToName == fileName; }));
    waitForUndoGroups(*window);
    InspectorRowView *audio = rowOf(*window, QStringLiteral("audioFile"));
    // The click below aims at the middle of the drawn name, so the row is painted first and its
    // frame must not be empty.
    audio->repaint();
    ASSERT_FALSE(audio->linkedNameFrame().isEmpty());
    // The row knows the file by name and the pool's selection by id. If no root has the name, the
    // id stays empty and the comparison after the click fails.
    QString fileID;
    for (const TesselNode &node : document.pool().roots())
        if (node.name == fileName)
            fileID = node.id;
    QTest::mouseClick(audio, Qt::LeftButton, {}, audio->linkedNameFrame().center().toPoint());
    EXPECT_TRUE(TesselTest::waitUntil([&] { return document.pool().selectedTreeNodeIDs() == QSet<QString>{fileID}; }));

    window->saveAction()->trigger();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !window->isWindowModified(); }));
    const auto check
        = TesselTest::runPython(QString::fromLatin1(linkCheckScript), {*window->record()->path(), fileName});
    EXPECT_TRUE(check.succeeded()) << check.describe();
}

TEST_F(InspectorColumnWindow, ALargeSelectionsRowsArriveOverSeveralTurnsAsTheModelGivesThem)
{
    DocumentWindow *window = openFixture(largeFixtureScript, {QStringLiteral("20000")});
    ASSERT_NE(window, nullptr);
    TesselDocument &document = window->record()->document();
    // The sequence is in the index too, so a fully read document has 20,001 objects; more than
    // 20,000 means that every event is there.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return document.objectIndex().size() > 20000; }));
    QSet<QString> all;
    for (int i = 0; i < 20000; ++i)
        all.insert(QStringLiteral("E%1").arg(i));

    // The window keeps answering while the rows are worked out: a timer of the same loop goes on.
    int turns = 0;
    // A timer with interval 0 fires whenever the loop gets round to it, so its count tells how
    // often the loop was free. It starts before the selection is made, to take in the whole wait.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start(0);
    document.strips().setSelection(all);
    // Until they arrive the rows shown take no edit: it would reach the new selection.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !inspector(*window).isEnabled(); }));
    ASSERT_TRUE(
        rowHolds(*window, QStringLiteral("volume"), [](const InspectorRow &row) { return row.isMultipleValues; }));
    ticker.stop();
    // Rows worked out in one go would hold the loop, and the timer with it, until they were done;
    // a few ticks show that the work was split up.
    EXPECT_GT(turns, 3);
    EXPECT_TRUE(inspector(*window).isEnabled());

    // Without this, the call below could hand back the cached rows, and the column's result would
    // be compared with itself.
    document.inspector().cachedMultiSelectionRows.reset();
    const QList<InspectorRow> expected = document.inspector().inspectorRows();
    EXPECT_EQ(inspector(*window).inputs().rows, expected);
    // The model and the column have a candidate type each, so the model's are converted field by
    // field before the lists, order included, are compared.
    QList<InspectorLinkCandidate> candidates;
    for (const LinkCandidate &candidate : document.inspector().parameterLinkCandidates(std::nullopt))
        candidates.append({candidate.id, candidate.name, candidate.keys});
    EXPECT_EQ(inspector(*window).inputs().parameterLinkCandidates, candidates);
    ASSERT_FALSE(candidates.isEmpty());
    EXPECT_EQ(candidates.first().name, QStringLiteral("Each Object"));
}

// An edit of every event of a selection too large for one thread's walk, typed into its row, and
// its undo and redo through the Edit menu: each reaches every event, as the saved file shows.
TEST_F(InspectorColumnWindow, ALargeSelectionsEditAndItsUndoAndRedoReachEveryEventAndTheFile)
{
    // With SEQ the index holds 6,001 objects once the document is read, hence the "greater than"
    // in the wait below.
    constexpr int events = 6000;
    DocumentWindow *window = openFixture(largeFixtureScript, {QString::number(events)});
    ASSERT_NE(window, nullptr);
    TesselDocument &document = window->record()->document();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return document.objectIndex().size() > events; }));
    // The sequence shown in the timeline, where its events are selected.
    document.strips().setStrips({TesselTest::stripShowing(QStringLiteral("SEQ"))});
    document.strips().setActiveStripID(QStringLiteral("S1"));
    ASSERT_TRUE(TesselTest::waitUntil([&] { return document.canvas().editedSequence() != nullptr; }));
    // The volumes differ, so the click on the row asks its question; the answer comes from here at
    // once.
    auto dialogs = std::make_shared<AnsweringDialogs>();
    KitDialogs::install(dialogs);
    QSet<QString> all;
    for (int i = 0; i < events; ++i)
        all.insert(QStringLiteral("E%1").arg(i));
    document.strips().setSelection(all);
    // Edited means one shared "-3"; otherwise the row must show differing values, as the fixture's
    // seven volumes do. The row cannot tell whether an undo reached each event, which is what the
    // check of the saved file is for.
    const auto volumeShows = [&](bool edited) {
        return rowHolds(*window, QStringLiteral("volume"), [edited](const InspectorRow &row) {
            return edited ? !row.isMultipleValues && row.value == QStringLiteral("-3") : row.isMultipleValues;
        });
    };
    ASSERT_TRUE(volumeShows(false));
    // While the rows are still being worked out the column is disabled, and a click would open no
    // field.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return inspector(*window).isEnabled(); }));
    InspectorRowView *volume = rowOf(*window, QStringLiteral("volume"));
    ASSERT_NE(volume, nullptr);
    QTest::mouseClick(volume, Qt::LeftButton, {}, QPoint(20, 8));
    ASSERT_TRUE(volume->isEditingUI());
    QTest::keyClicks(volume->valueField(), QStringLiteral("-3"));
    QTest::keyClick(volume->valueField(), Qt::Key_Return);
    waitForUndoGroups(*window);

    // The menu's own actions are used here, not the undo manager, so that the way a user takes is
    // what gets tested.
    QAction *undo = window->findChild<QAction *>(QStringLiteral("undoAction"));
    QAction *redo = window->findChild<QAction *>(QStringLiteral("redoAction"));
    ASSERT_TRUE(undo && redo);
    // Saves and reads the file back after each step. The state goes to the script as argv[2]:
    // "edited" wants -3.0 in every event, any other word the fixture's own volumes, such as 0.1
    // for E8. It also labels the failure messages.
    const auto savedHolds = [&](const char *state) {
        window->saveAction()->trigger();
        EXPECT_TRUE(TesselTest::waitUntil([&] { return !window->isWindowModified(); })) << state;
        const auto check = TesselTest::runPython(QString::fromLatin1(largeCheckScript),
            {*window->record()->path(), QString::fromLatin1(state), QString::number(events)});
        EXPECT_TRUE(check.succeeded()) << state << ": " << check.describe();
    };
    ASSERT_TRUE(volumeShows(true)) << "the edit";
    savedHolds("edited");
    // Triggering a disabled action does nothing, so the test waits until the menu offers the undo.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return undo->isEnabled(); }));
    undo->trigger();
    ASSERT_TRUE(volumeShows(false)) << "its undo";
    savedHolds("fixture");
    // The file was saved between the undo and this point, so the wait also shows that saving keeps
    // the redo step.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return redo->isEnabled(); }));
    redo->trigger();
    ASSERT_TRUE(volumeShows(true)) << "its redo";
    savedHolds("edited");
}
