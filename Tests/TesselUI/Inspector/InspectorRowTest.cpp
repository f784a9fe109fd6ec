// The inspector row: the row value's derived texts, the width and commit rules, and the row view's
// click, field and alert behaviour offscreen.
#include "Inspector/InspectorChoicePicker.h"
#include "Inspector/InspectorRowRules.h"
#include "Inspector/InspectorRowView.h"
#include "Layout/PaintedTextLog.h"
#include "Text/TesselFontScope.h"
#include "Windows/KitDialogs.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

namespace {

using namespace InspectorRowRules;

// A row of plain strings; readOnly defaults to false, so a test passes the third argument just
// where the row's own read-only state matters.
InspectorRow makeRow(const QString &key, const QString &value, bool readOnly = false)
{
    return InspectorRow(key, value, readOnly);
}

// Each block builds a row and then sets public fields on it directly, so these texts are computed
// from the row's present state on every call and not fixed at construction.
TEST(InspectorRowValueTest, DerivedTexts)
{
    InspectorRow target = makeRow(QStringLiteral("targetID"), QStringLiteral("x"));
    EXPECT_EQ(target.displayLabel(), QStringLiteral("targetName"));
    // The swap to "targetName" needs the exact key: another case or a trailing space leaves the
    // label equal to the key.
    for (const char *key : {"targetid", "targetID ", "TargetID"})
        EXPECT_EQ(makeRow(QString::fromLatin1(key), {}).displayLabel(), QString::fromLatin1(key));

    InspectorRow fresh = makeRow(QStringLiteral("volume"), QStringLiteral("1"));
    // A new row offers its own key as its drop source until a caller sets another one, as the
    // companion row below does.
    EXPECT_EQ(fresh.dropSourceKey, QStringLiteral("volume"));
    EXPECT_FALSE(fresh.isLocked());
    EXPECT_FALSE(fresh.lockable);
    EXPECT_FALSE(fresh.brokenLinkTooltip());
    // isLocked() follows lockState and not lockable, which is still false here; an inherited lock
    // counts as much as an own one.
    fresh.lockState = InspectorRow::inherited;
    EXPECT_TRUE(fresh.isLocked());

    InspectorRow missing = makeRow(QStringLiteral("pitch"), {});
    // With just the missing key set, the tooltip is a sentence built around that key. A stored
    // linkBrokenReason, set a few lines further down, replaces that sentence although the missing
    // key is still there.
    missing.linkMissingSourceKey = QStringLiteral("pan");
    EXPECT_EQ(missing.brokenLinkTooltip(),
        QStringLiteral("That automation's points carry no \"pan\" values, so this link reads nothing"));
    missing.linkBrokenReason = QStringLiteral("Gone.");
    EXPECT_EQ(missing.brokenLinkTooltip(), QStringLiteral("Gone."));

    InspectorRow companion
        = makeRow(InspectorRow::absoluteValueRowKey(QStringLiteral("volume")), QStringLiteral("2"), true);
    // Both the flag and the drop source are set by hand: the row's constructor takes just the key,
    // the value and the read-only state.
    companion.isAbsoluteValueRow = true;
    companion.dropSourceKey = QStringLiteral("absolute:volume");
    EXPECT_EQ(companion.key, QStringLiteral("volume (abs.)"));
    EXPECT_EQ(companion.absoluteValueBaseKey(), QStringLiteral("volume"));
    // The same "absolute:" drop source without isAbsoluteValueRow gives no base key, so the flag
    // decides and the prefix alone does not.
    InspectorRow ordinary = makeRow(QStringLiteral("x"), {});
    ordinary.dropSourceKey = QStringLiteral("absolute:volume");
    EXPECT_FALSE(ordinary.absoluteValueBaseKey());

    // Equality must cover lockable too: two rows that differ in nothing else have to compare
    // unequal, or a comparison of old and new rows would miss the change.
    InspectorRow lockable = fresh;
    lockable.lockable = true;
    EXPECT_NE(lockable, fresh);
}

// Expected widths are written as sums, so that each term can be matched to one part of the row
// when a constant changes.
TEST(InspectorRowRulesTest, WidthEstimates)
{
    InspectorRow row = makeRow(QStringLiteral("targetID"), {});
    // The estimate counts the shown label and not the key: "targetName" has 10 characters, so 7.5
    // * 10 + 4 = 79, where the 8 characters of "targetID" would give 64.
    EXPECT_DOUBLE_EQ(leadingClusterMinWidth(row), 7.5 * 10 + 4);
    row.linkedToName = QStringLiteral("curve");
    row.inheritedLinkKind = PoolGraphNode::Kind::automation;
    row.linkBrokenReason = QStringLiteral("r");
    row.lockState = InspectorRow::own;
    row.parameterLinkedToName = QStringLiteral("pan");
    // A null transfer text adds no width of its own, so the sum is 79 + 96 = 175. The text "x*2"
    // below adds one more 20 and makes it 195.
    row.parameterLinkTransfer = QString();
    EXPECT_DOUBLE_EQ(leadingClusterMinWidth(row), 79 + 20 + 20 + 20 + 16 + 20);
    row.parameterLinkTransfer = QStringLiteral("x*2");
    EXPECT_DOUBLE_EQ(leadingClusterMinWidth(row), 79 + 20 + 20 + 20 + 16 + 20 + 20);

    // An empty text still gets 26 and two characters get 29, while a hundred characters get 260:
    // the field does not grow in proportion to a long text.
    EXPECT_DOUBLE_EQ(valueFieldIdealWidth({}), 26);
    EXPECT_DOUBLE_EQ(valueFieldIdealWidth(QStringLiteral("62")), 29);
    EXPECT_DOUBLE_EQ(valueFieldIdealWidth(QString(100, u'x')), 260);

    const InspectorRow pitch = makeRow(QStringLiteral("pitch"), {});
    // An available width of 0 gives no maximum at all, so a caller has to test the optional before
    // reading it, as the next two lines can do without because their widths are positive.
    EXPECT_FALSE(valueMaxWidth(pitch, 0));
    // "pitch" has 5 characters, so its label takes 7.5 * 5 + 4 = 41.5. With the gap of 6 and the
    // 16 taken off the row, 300 leaves 236.5 for the value.
    EXPECT_DOUBLE_EQ(*valueMaxWidth(pitch, 300), 300 - 16 - (41.5 + 6));
    // The same sum at 50 would be 50 - 16 - 47.5 = -13.5; the result stops at 20, so a narrow row
    // never hands a negative width to the layout.
    EXPECT_DOUBLE_EQ(*valueMaxWidth(pitch, 50), 20);

    // The tooltip quotes the name up to the middle dot and drops the rest; a name without a dot is
    // quoted whole.
    EXPECT_EQ(
        selectLinkedFileTooltip(QStringLiteral("a.wav \u00B7 2 ch")), QStringLiteral("Select \"a.wav\" in the Pool"));
    EXPECT_EQ(selectLinkedFileTooltip(QStringLiteral("a.wav")), QStringLiteral("Select \"a.wav\" in the Pool"));
}

// One row of each kind goes through the same rules, so that the precedence between the cases
// shows: a kind that wins does so whatever the flags would give a plain row.
TEST(InspectorRowRulesTest, ValueCasesAndClicks)
{
    InspectorRow file = makeRow(QStringLiteral("audioFile"), {});
    // The linked name is what the file case displays; the row's own value stays empty.
    file.linkedToName = QStringLiteral("a.wav");
    InspectorRow readOnly = makeRow(QStringLiteral("duration"), QStringLiteral("1"), true);
    InspectorRow choices = makeRow(QStringLiteral("mode"), QStringLiteral("a"));
    choices.choices = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    InspectorRow plain = makeRow(QStringLiteral("pitch"), QStringLiteral("60"));
    InspectorRow locked = plain;
    locked.lockState = InspectorRow::own;

    EXPECT_EQ(valueCase(file, true, false), ValueCase::fileName);
    EXPECT_EQ(valueCase(readOnly, true, false), ValueCase::readOnlyText);
    // With the first flag false the row is plain text even though the second says a field is open,
    // so losing editability wins over an edit in progress.
    EXPECT_EQ(valueCase(plain, false, true), ValueCase::readOnlyText);
    EXPECT_EQ(valueCase(choices, true, false), ValueCase::choices);
    EXPECT_EQ(valueCase(plain, true, true), ValueCase::field);
    EXPECT_EQ(valueCase(plain, true, false), ValueCase::text);
    EXPECT_DOUBLE_EQ(valueOpacity(readOnly), 0.45);
    // A locked row is dimmed exactly like a read-only one, although its readOnly field is false.
    EXPECT_DOUBLE_EQ(valueOpacity(locked), 0.45);
    EXPECT_DOUBLE_EQ(valueOpacity(plain), 0.8);

    // A plain row edits with the first flag true and the other two false. Each of the next three
    // lines flips one flag, and one flip is enough to stop the edit.
    EXPECT_TRUE(clickEdits(plain, true, false, false));
    EXPECT_FALSE(clickEdits(plain, true, false, true));
    EXPECT_FALSE(clickEdits(plain, false, false, false));
    EXPECT_FALSE(clickEdits(plain, true, true, false));
    // From here the flags are the favourable ones again, so the refusal comes from the row itself:
    // read-only, with choices, or showing a linked file.
    EXPECT_FALSE(clickEdits(readOnly, true, false, false));
    EXPECT_FALSE(clickEdits(choices, true, false, false));
    EXPECT_FALSE(clickEdits(file, true, false, false));
}

// A draft is written when its owner is still the inspected object, it does not blank out differing
// values, it was not written a moment ago, and it differs from the row's value. Each refused case
// breaks one of these.
TEST(InspectorRowRulesTest, CommitConditionsInOrder)
{
    const QString id = QStringLiteral("event-1");
    InspectorRow row = makeRow(QStringLiteral("pitch"), QStringLiteral("60"));
    InspectorRow multi = row;
    multi.isMultipleValues = true;
    struct Case
    {
        const char *name;
        // A reference into the locals above, so row and multi must be complete before the table is
        // built and outlive it.
        const InspectorRow &row;
        std::optional<QString> inspected;
        // Filled in the order draft text, the object the draft was opened on, and the text last
        // written, if there is one.
        CommitState state;
        bool writes;
    };
    // A draft "62" opened on event-2 must not land on event-1, which is now inspected. Two absent
    // owners count as the same owner, while an absent one and a present one do not.
    const Case cases[] = {
        {"changed text", row, id, {QStringLiteral("62"), id, std::nullopt}, true},
        {"other owner", row, id, {QStringLiteral("62"), QStringLiteral("event-2"), std::nullopt}, false},
        {"absent owner vs present", row, id, {QStringLiteral("62"), std::nullopt, std::nullopt}, false},
        {"both absent", row, std::nullopt, {QStringLiteral("62"), std::nullopt, std::nullopt}, true},
        {"empty over differing values", multi, id, {QString(), id, std::nullopt}, false},
        {"multi typed", multi, id, {QStringLiteral("0"), id, std::nullopt}, true},
        {"written just now", row, id, {QStringLiteral("62"), id, QStringLiteral("62")}, false},
        {"unchanged", row, id, {QStringLiteral("60"), id, std::nullopt}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(commitWrites(c.row, c.inspected, c.state), c.writes) << c.name;
}

// Takes the place of the real dialogs, so that a click that asks a question gets its answer at
// once and does not block the test in a modal window.
class ScriptedDialogs : public KitDialogs
{
public:
    std::optional<QString> chooseFile(QWidget *, const QString &) override { return std::nullopt; }
    int alert(QWidget *, const QString &message, const QString &informative, const QStringList &buttons) override
    {
        // Message, informative text and buttons go into one string, so a single comparison also
        // fixes the order of the buttons, which is what the returned index refers to.
        asked.append(message + u'|' + informative + u'|' + buttons.join(u','));
        return answer;
    }
    // The index of the button to press. The initial -1 matches no button, so a test that expects a
    // question has to set it first.
    int answer = -1;
    QStringList asked;
};

// Holds one row view in a real window, next to a second field that can take the focus away, and
// logs what the view reports through its callbacks.
class InspectorRowViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(300, 200);
        // The window owns both children through Qt's parent link, so the raw pointers are not
        // deleted here and are valid as long as the window.
        view = new InspectorRowView(&window);
        other = new QLineEdit(&window);
        // Placed well below the 40 pixels of the row, so that the two widgets do not overlap.
        other->move(0, 150);
        view->setGeometry(0, 0, 300, 40);
        window.show();
        QApplication::setActiveWindow(&window);
        // Focus is given within an active window, and the edit tests rely on focus arriving and
        // leaving. A failure here is fatal, so the test body does not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The installed dialogs are shared beyond this fixture, so they are taken out after each test,
    // whether or not the test put any in.
    void TearDown() override { KitDialogs::install(nullptr); }

    // Hands a new row to the same view, so that a second call within a test exercises the update
    // of a living view and not a fresh start.
    void show(InspectorRow row, std::optional<QString> id = QStringLiteral("event-1"), bool editable = true)
    {
        InspectorRowInputs inputs;
        inputs.row = std::move(row);
        inputs.inspectedObjectID = std::move(id);
        inputs.editable = editable;
        inputs.availableWidth = 300;
        InspectorRowCallbacks callbacks;
        callbacks.onEdit = [this](const QString &key, const QString &value) { edits.append(key + u'=' + value); };
        callbacks.onSelectLinkedFile
            = [this](const QString &key, const QString &name) { selected.append(key + u'>' + name); };
        view->setInputs(std::move(inputs), std::move(callbacks));
        // Paints at once and not at the next turn of the event loop, so a test may click or read
        // frames straight after show().
        view->repaint();
    }
    void click(Qt::KeyboardModifiers modifiers = {}, QPoint at = QPoint(20, 10))
    {
        QTest::mouseClick(view, Qt::LeftButton, modifiers, at);
    }

    QWidget window;
    InspectorRowView *view = nullptr;
    QLineEdit *other = nullptr;
    QStringList edits;
    QStringList selected;
};

/// The texts the row paints, by text.
QHash<QString, PaintedTextLog::Entry> paintedTexts(QWidget &view)
{
    // Listening has to start before grab(), which is what makes the row paint.
    PaintedTextLog::Listening listening;
    (void)view.grab();
    QHash<QString, PaintedTextLog::Entry> texts;
    // Entries are keyed by their text, so a text painted twice keeps its last entry; key and value
    // must differ in the rows used here. The const view keeps the loop from detaching the list.
    for (const PaintedTextLog::Entry &entry : std::as_const(listening.entries))
        texts.insert(entry.text, entry);
    return texts;
}

TEST_F(InspectorRowViewTest, TheRowFollowsItsWindowsTextSizeAndAValueTheKeyCrowdsOutGoesUnderIt)
{
    // The window's text size is set after the row is shown, then changed back, in place; the row's
    // parent is styled in a role, as the inspector's list of rows is.
    applyTesselFont(&window, TesselFontRole::label);
    show(makeRow(QStringLiteral("pitch"), QStringLiteral("60")));
    // Measured before the scope exists, as the baseline for the heights below.
    const int plainHeight = view->sizeHint().height();
    TesselFontScope *scope = TesselFontScope::install(&window);
    // The 0 comes after the 8 on purpose: it shows that the height and the fonts go back down, and
    // the 3 that they can grow again afterwards.
    for (const int size : {8, 0, 3}) {
        SCOPED_TRACE(size);
        scope->setAdjustment(size);
        const QHash<QString, PaintedTextLog::Entry> texts = paintedTexts(*view);
        // Asserted first because operator[] on a QHash would insert an empty entry for a missing
        // text and the checks would then compare that.
        ASSERT_TRUE(texts.contains(QStringLiteral("pitch")) && texts.contains(QStringLiteral("60")));
        EXPECT_EQ(texts[QStringLiteral("pitch")].font.pixelSize(), tesselFont(TesselFontRole::label, size).pixelSize());
        EXPECT_EQ(texts[QStringLiteral("60")].font.pixelSize(), tesselFont(TesselFontRole::value, size).pixelSize());
        // The height must exceed the baseline for 8 and 3 and must not for 0, so one line checks
        // both directions.
        EXPECT_EQ(view->sizeHint().height() > plainHeight, size > 0);
    }

    // A key that leaves the value a sliver beside it: the value, whole, on a line of its own under
    // the key; a short key keeps it beside; a long text beside a short key is cut at its tail.
    scope->setAdjustment(8);
    const struct
    {
        QString key;
        QString value;
        bool below;
        bool elided;
    } cases[] = {
        {QStringLiteral("overlapRatioOfTheWindow"), QStringLiteral("2048"), true, false},
        {QStringLiteral("hop"), QStringLiteral("2048"), false, false},
        {QStringLiteral("name"), QStringLiteral("A name far longer than any row of the inspector is wide"), false, true},
    };
    for (const auto &[key, value, below, elided] : cases) {
        SCOPED_TRACE(key.toStdString());
        show(makeRow(key, value));
        // The row takes the height it asks for before it is painted; without this a value put
        // under its key could fall outside the rectangle checked at the end.
        view->resize(300, view->sizeHint().height());
        const QHash<QString, PaintedTextLog::Entry> texts = paintedTexts(*view);
        // The log holds the full text even where the painted one is cut, so the long name is found
        // by its whole value and its cut shows in the elided flag.
        ASSERT_TRUE(texts.contains(key) && texts.contains(value));
        const PaintedTextLog::Entry &shownKey = texts[key];
        const PaintedTextLog::Entry &shownValue = texts[value];
        // Below means that the value starts at or past the key's bottom edge. Where the value
        // stays beside the key this must be false, while the two may not overlap in either
        // arrangement.
        EXPECT_EQ(shownValue.space.top() >= shownKey.space.bottom(), below);
        EXPECT_FALSE(shownValue.space.intersects(shownKey.space));
        EXPECT_EQ(shownValue.elided, elided);
        EXPECT_TRUE(QRectF(view->rect()).contains(shownValue.space));
        EXPECT_TRUE(QRectF(view->rect()).contains(shownKey.space));
    }
}

// Return closes the field, and the focus moving on afterwards is a second occasion to commit; one
// entry in the log shows that it adds no second write.
TEST_F(InspectorRowViewTest, ReturnWritesOnceAndFocusLossNothingMore)
{
    show(makeRow(QStringLiteral("pitch"), QStringLiteral("60")));
    click();
    ASSERT_TRUE(view->isEditingUI());
    EXPECT_TRUE(view->valueField()->hasFocus());
    EXPECT_EQ(view->valueField()->text(), QStringLiteral("60"));
    // Without the selection the typed "62" would be added to the "60" already there.
    view->valueField()->selectAll();
    QTest::keyClicks(view->valueField(), QStringLiteral("62"));
    QTest::keyClick(view->valueField(), Qt::Key_Return);
    EXPECT_FALSE(view->isEditingUI());
    other->setFocus();
    EXPECT_EQ(edits, QStringList{QStringLiteral("pitch=62")});
}

// Both ways out of the field are tried with the draft still "60": Return first, then loss of
// focus. Neither may report an edit, as the draft equals the row's value.
TEST_F(InspectorRowViewTest, LeavingAnUnchangedFieldWritesNothing)
{
    show(makeRow(QStringLiteral("pitch"), QStringLiteral("60")));
    click();
    QTest::keyClick(view->valueField(), Qt::Key_Return);
    click();
    ASSERT_TRUE(view->isEditingUI());
    other->setFocus();
    EXPECT_FALSE(view->isEditingUI());
    EXPECT_TRUE(edits.isEmpty());
}

// Each step changes one condition and clicks the same spot: a modifier held down, a read-only row,
// a view that is not editable, and a row with choices.
TEST_F(InspectorRowViewTest, ClicksThatDoNotEdit)
{
    show(makeRow(QStringLiteral("pitch"), QStringLiteral("60")));
    click(Qt::ControlModifier);
    EXPECT_FALSE(view->isEditingUI());
    show(makeRow(QStringLiteral("duration"), QStringLiteral("1"), true));
    click();
    EXPECT_FALSE(view->isEditingUI());
    show(makeRow(QStringLiteral("pitch"), QStringLiteral("60")), QStringLiteral("event-1"), false);
    click();
    EXPECT_FALSE(view->isEditingUI());
    InspectorRow choices = makeRow(QStringLiteral("mode"), QStringLiteral("a"));
    // One option is enough to make it a row of choices, which a click does not turn into a text
    // field.
    choices.choices = QStringList{QStringLiteral("a")};
    show(choices);
    click();
    EXPECT_FALSE(view->isEditingUI());
}

TEST_F(InspectorRowViewTest, DifferingValuesAskFirst)
{
    auto dialogs = std::make_shared<ScriptedDialogs>();
    // The test keeps its own pointer beside the installed one, to change the answer between clicks
    // and read back what was asked.
    KitDialogs::install(dialogs);
    InspectorRow row = makeRow(QStringLiteral("volume"), QString());
    row.isMultipleValues = true;
    show(row);

    // "Edit" is the first button, the one Return takes; "Cancel" the last, the one Escape takes.
    dialogs->answer = 1;
    click();
    EXPECT_FALSE(view->isEditingUI());
    // Fatal on a wrong size, since front() on an empty list is undefined.
    ASSERT_EQ(dialogs->asked.size(), 1);
    EXPECT_EQ(dialogs->asked.front(),
        QStringLiteral("Edit this parameter on every selected object?|These objects currently have different values "
                       "for \"volume\". Whatever you type will be written to all of them.|Edit,Cancel"));

    dialogs->answer = 0;
    click();
    ASSERT_TRUE(view->isEditingUI());
    EXPECT_TRUE(view->valueField()->text().isEmpty());
    // The field was opened empty and left empty. Writing that would blank the volume of every
    // selected object, so losing the focus writes nothing.
    other->setFocus();
    EXPECT_TRUE(edits.isEmpty());

    click();
    // A typed "0" is a value and not an empty draft, so it is written.
    QTest::keyClicks(view->valueField(), QStringLiteral("0"));
    QTest::keyClick(view->valueField(), Qt::Key_Return);
    EXPECT_EQ(edits, QStringList{QStringLiteral("volume=0")});
}

TEST_F(InspectorRowViewTest, ANewObjectReloadsTheDraft)
{
    show(makeRow(QStringLiteral("pitch"), QStringLiteral("60")));
    click();
    // Typing goes to the end of the text, so the draft is "609" when the other object arrives.
    QTest::keyClicks(view->valueField(), QStringLiteral("9"));
    show(makeRow(QStringLiteral("pitch"), QStringLiteral("70")), QStringLiteral("event-2"));
    EXPECT_EQ(view->valueField()->text(), QStringLiteral("70"));
    // The draft was replaced by "70", which equals the new row's value, so Return has nothing to
    // write and "609" does not reach event-2.
    QTest::keyClick(view->valueField(), Qt::Key_Return);
    EXPECT_TRUE(edits.isEmpty());
}

TEST_F(InspectorRowViewTest, AClickOnTheLinkedNameSelectsTheFile)
{
    InspectorRow row = makeRow(QStringLiteral("pitch"), QStringLiteral("60"));
    row.linkable = true;
    row.linkedToName = QStringLiteral("curve \u00B7 pitch");
    show(row);
    const QRectF name = view->linkedNameFrame();
    // An empty frame would have a centre too, and the click would then test some other spot.
    ASSERT_FALSE(name.isEmpty());
    click({}, name.center().toPoint());
    // The callback gets the whole linked name, including the part after the dot that the tooltip
    // leaves out.
    EXPECT_EQ(selected, QStringList{QStringLiteral("pitch>curve \u00B7 pitch")});
    EXPECT_FALSE(view->isEditingUI());
    // The default point lies on the same row but off the name, so there the click opens the field
    // as usual.
    click();
    EXPECT_TRUE(view->isEditingUI());
}

TEST_F(InspectorRowViewTest, ChoicesEditThroughThePopUp)
{
    InspectorRow row = makeRow(QStringLiteral("mode"), QStringLiteral("b"));
    row.choices = QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("R&B")};
    show(row);
    InspectorChoicePicker *picker = view->choicePicker();
    ASSERT_TRUE(picker->isVisible());
    QStringList offered;
    QString pick = QStringLiteral("R&B");
    // The runner is held by reference and shared by every picker, so replacing it here changes
    // them all. The original is put back before the test ends, because the replacement refers to
    // this test's locals.
    auto &runner = InspectorChoicePicker::menuRunner();
    const auto original = runner;
    runner = [&](QMenu &menu, const QPoint &) -> QAction * {
        // Stays null when no option matches pick, which stands for a menu closed without a choice.
        QAction *chosen = nullptr;
        for (QAction *action : menu.actions()) {
            // Compared by the action's data and not its title, where Qt reads "&" as the mark of a
            // shortcut letter and "R&B" would need escaping.
            offered.append(action->data().toString() + (action->isChecked() ? QStringLiteral("*") : QString()));
            if (action->data().toString() == pick)
                chosen = action;
        }
        return chosen;
    };
    QTest::mouseClick(picker, Qt::LeftButton);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("a"), QStringLiteral("b*"), QStringLiteral("R&B")}));
    // The same value writes too; a value outside the options shows unmarked.
    pick = QStringLiteral("b");
    QTest::mouseClick(picker, Qt::LeftButton);
    row.value = QStringLiteral("z");
    show(row);
    offered.clear();
    // An empty pick matches none of the options, so this last menu just lists them and the edits
    // stay at two.
    pick.clear();
    QTest::mouseClick(picker, Qt::LeftButton);
    runner = original;
    EXPECT_EQ(offered, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("R&B")}));
    EXPECT_EQ(edits, (QStringList{QStringLiteral("mode=R&B"), QStringLiteral("mode=b")}));
    EXPECT_FALSE(view->isEditingUI());

    show(makeRow(QStringLiteral("pitch"), QStringLiteral("60")));
    // The picker is the same widget as before; a row without choices hides it.
    EXPECT_FALSE(picker->isVisible());
}

} // namespace
