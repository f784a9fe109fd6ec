/*
 * Checks three actions on the events of the active layer: muting, colouring and selecting those
 * that cannot be played. Muting is a single call on given ids. Colouring is an edit that stays
 * open across other user events: it begins with its targets and key, takes a run of colours, and
 * registers one undo step when it ends, which is why the end runs inside an undo group. The colour
 * panel feeds that edit through handlers; a fake panel and a fake player take the place of the
 * application's.
 */
#include "EventCreationTestSupport.h"
#include "FakeColorPanelBridge.h"

#include "TesselApp/Links/GestureState.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselPluginAPI/Playback/PlayableEvent.h>

#include <limits>
#include <vector>

using namespace DocumentTesting;
using namespace EventCardsTesting;
using namespace EventCreationTesting;

namespace {

/// Playback's view as the test sets it: an event is playable when the player finds a "pitch".
class FakePlayability : public EventPlayability
{
public:
    // Without a value playback has no answer, which the canvas must keep apart from an answer of
    // no unplayable events.
    std::optional<LayerContents> contents;
    // Events in the order they were asked about, so a test can see which ones the canvas passed
    // over.
    std::vector<PlayableEvent> asked;

    std::optional<LayerContents> playableLayerContents() override { return contents; }
    // Gives the childless descendants and leaves muted ones in; leaving those out is the canvas's
    // part.
    TesselObjectList leaves(const TesselObjectPtr &object) override
    {
        TesselObjectList found;
        collect(object, found);
        return found;
    }
    // A pitch is handed on only when the event itself stores one, so its absence reaches
    // missingEventRequirements.
    TCDictionary playableValues(const TesselObject &event, const QString &kind, const Strip &) override
    {
        TCDictionary values;
        if (const TCValue *pitch = event.dictionary().find(u"pitch"))
            values.insert(TCKey("pitch"), *pitch);
        values.insert(TCKey("kind"), TCValue(kind));
        return values;
    }
    QStringList missingEventRequirements(const QString &, const PlayableEvent &event) override
    {
        asked.push_back(event);
        return event.values().contains(u"pitch") ? QStringList() : QStringList{QStringLiteral("pitch")};
    }

private:
    // Depth first in child order. The object passed in is not collected, even when it has no
    // children.
    static void collect(const TesselObjectPtr &object, TesselObjectList &into)
    {
        for (const TesselObjectPtr &child : object->subObjects()) {
            if (child->subObjects().empty())
                into.push_back(child);
            else
                collect(child, into);
        }
    }
};

class EventMarksTest : public EventEditTest
{
protected:
    /// The edited sequence "seq" on the active Volume strip with children e1 (0 s), e2 (1 s), e3 (2 s).
    TesselObjectPtr threeEvents()
    {
        const TesselObjectPtr sequence = addRoot(make(QStringLiteral("seq")));
        for (int i = 1; i <= 3; ++i)
            adopt(sequence, make(QStringLiteral("e%1").arg(i), i - 1, 1));
        activate(addStrip(QStringLiteral("Volume"), sequence->uuid()));
        return sequence;
    }

    // Looks the object up by id at each call, as undo may put other objects in place of the ones a
    // test has seen. Gives a null value for an unknown id as well as for an absent key.
    TCValue stored(const QString &id, const char *key)
    {
        const TesselObjectPtr found = object(id);
        if (!found)
            return TCValue();
        const TCValue *value = found->dictionary().find(QString::fromLatin1(key));
        return value ? *value : TCValue();
    }

    QString colourOf(const QString &id, const char *key = "colour")
    {
        const TCValue value = stored(id, key);
        return value.isText() ? value.text() : QStringLiteral("(none)");
    }

    // Reads a number as a flag too, but takes text as not muted, as the "yes" row of the mute test
    // expects.
    bool mutedOf(const QString &id)
    {
        const TCValue value = stored(id, "muted");
        return (value.isBoolean() || value.isNumber()) && value.boolValue();
    }

    // Counts the steps by undoing them and redoing as many, so the document ends in the state it
    // was in.
    int undoDepth()
    {
        int depth = 0;
        while (undo.canUndo() && undo.undo())
            ++depth;
        for (int i = 0; i < depth; ++i)
            undo.redo();
        return depth;
    }

    static QSet<QString> ids(std::initializer_list<const char *> names)
    {
        QSet<QString> set;
        for (const char *name : names)
            set.insert(QString::fromLatin1(name));
        return set;
    }
};

// MARK: Mute

TEST_F(EventMarksTest, TheEarliestSelectedEventDecidesTheMuteStateOfAll)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Event
    {
        const char *id;
        TCValue start;
        TCValue muted; // null: absent
    };
    struct Case
    {
        const char *label;
        std::vector<Event> events;
        bool mutedAfter;
    };
    // The new state is the opposite of the earliest event's, with a NaN or missing start read as
    // 0. In the first row b at 0 is unmuted, so all three become muted. In the last row a and b
    // tie at 1, and a, the first child, is muted, so both are unmuted.
    const std::vector<Case> cases = {
        {"earliest unmuted",
            {{"a", TCValue(2.0), TCValue(true)}, {"b", TCValue(0.0), TCValue(false)},
                {"c", TCValue(1.0), TCValue(true)}},
            true},
        {"earliest without a flag", {{"a", TCValue(3.0), TCValue(false)}, {"b", TCValue(1.0), TCValue()}}, true},
        {"earliest muted as a number", {{"a", TCValue(0.5), TCValue(1)}, {"b", TCValue(1.0), TCValue(false)}}, false},
        {"a flag that is text reads false", {{"a", TCValue(0.0), TCValue("yes")}, {"b", TCValue(1.0), TCValue(true)}},
            true},
        {"a NaN start reads 0", {{"a", TCValue(nan), TCValue(true)}, {"b", TCValue(0.5), TCValue(false)}}, false},
        {"a missing start reads 0", {{"a", TCValue(), TCValue(true)}, {"b", TCValue(0.5), TCValue(false)}}, false},
        {"ties go to child order", {{"a", TCValue(1.0), TCValue(true)}, {"b", TCValue(1.0), TCValue(false)}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        reset();
        const TesselObjectPtr sequence = addRoot(make(QStringLiteral("seq")));
        QSet<QString> selected;
        for (const Event &e : c.events) {
            const TesselObjectPtr child = adopt(sequence, make(QString::fromLatin1(e.id), 0, 1));
            put(child, "start", e.start);
            // A null start stands for a missing one, so the key just written is taken out again.
            if (!e.start.isNumber())
                child->dictionary().remove(u"start");
            if (!e.muted.isNull())
                put(child, "muted", e.muted);
            selected.insert(child->uuid());
        }
        const TesselObjectPtr bystander = adopt(sequence, make(QStringLiteral("bystander"), 9, 1));
        activate(addStrip(QStringLiteral("Volume"), sequence->uuid()));

        const qint64 revision = doc.editRevision;
        const int prewarms = doc.pool().scheduleCsoundAutomationPrewarmCount;
        canvas().toggleMute(selected);
        for (const QString &id : selected)
            EXPECT_EQ(mutedOf(id), c.mutedAfter) << id.toStdString();
        EXPECT_FALSE(bystander->dictionary().contains(u"muted"));
        EXPECT_GT(doc.editRevision, revision);
        EXPECT_GT(doc.pool().scheduleCsoundAutomationPrewarmCount, prewarms);
        // The flag is stored as a boolean, whatever type it had before.
        EXPECT_TRUE(stored(selected.values().front(), "muted").isBoolean());

        // Toggling again flips all of them back together.
        canvas().toggleMute(selected);
        for (const QString &id : selected)
            EXPECT_EQ(mutedOf(id), !c.mutedAfter) << id.toStdString();
    }
}

TEST_F(EventMarksTest, MuteSkipsALockedEventNamesItAndIsUndoneInItsGesture)
{
    threeEvents();
    // The lock on one event does not stop the others; the name is set because the notice quotes
    // it.
    put(object(QStringLiteral("e2")), "locked", TCValue(true));
    put(object(QStringLiteral("e2")), "name", TCValue(QStringLiteral("Held")));

    inEvent([&] {
        canvas().beginGesture();
        canvas().toggleMute(ids({"e1", "e2", "e3"}));
        canvas().endGesture(QStringLiteral("Toggle Mute"));
    });
    expectUniqueIDs("toggled");
    EXPECT_TRUE(mutedOf(QStringLiteral("e1")));
    EXPECT_FALSE(mutedOf(QStringLiteral("e2")));
    EXPECT_TRUE(mutedOf(QStringLiteral("e3")));
    EXPECT_EQ(doc.notices().functionNotice(), QStringLiteral("\"Held\" is locked."));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Toggle Mute"));

    ASSERT_TRUE(undo.undo());
    expectUniqueIDs("undone");
    EXPECT_FALSE(mutedOf(QStringLiteral("e1")));
    EXPECT_FALSE(mutedOf(QStringLiteral("e3")));

    // Nothing to do: no edited sequence, or no matching ids.
    canvas().toggleMute({QStringLiteral("nobody")});
    EXPECT_FALSE(mutedOf(QStringLiteral("e1")));
    doc.strips().setActiveStripID(std::nullopt);
    canvas().toggleMute(ids({"e1"}));
    EXPECT_FALSE(mutedOf(QStringLiteral("e1")));
}

// MARK: Event colours

TEST_F(EventMarksTest, AColourEditOpensNoGestureAndEndsAsOneStep)
{
    threeEvents();
    put(object(QStringLiteral("e1")), "fontColour", TCValue(QStringLiteral("112233")));

    // Nothing selected: no edit, no gesture.
    EXPECT_FALSE(canvas().beginEventColourEdit(std::nullopt, QStringLiteral("fontColour")));
    EXPECT_FALSE(doc.gesture().isUnderWay());
    EXPECT_TRUE(canvas().eventColourTargets().isEmpty());
    EXPECT_EQ(canvas().eventColourKey(), QStringLiteral("colour"));
    // Ending without an open edit registers nothing, so the group stays empty.
    inEvent([&] { canvas().endEventColourEdit(); });
    EXPECT_FALSE(undo.canUndo());

    // The foreign id has to drop out, and the targets come in child order, as a set has none of
    // its own.
    doc.strips().setSelection(ids({"e3", "e1", "elsewhere"}));
    ASSERT_TRUE(canvas().beginEventColourEdit(std::nullopt, QStringLiteral("fontColour")));
    EXPECT_FALSE(doc.gesture().isUnderWay());
    EXPECT_EQ(canvas().eventColourTargets(), (QStringList{QStringLiteral("e1"), QStringLiteral("e3")}));
    EXPECT_EQ(canvas().eventColourKey(), QStringLiteral("fontColour"));

    const qint64 revision = doc.editRevision;
    for (const QColor &colour : {QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 0, 0, 128)})
        canvas().applyEventColour(colour);
    // Each colour counts as an edit at once, though the three make one undo step.
    EXPECT_EQ(doc.editRevision, revision + 3);
    // The stored text is RRGGBB, with the alpha added when the colour is not opaque: 128 is 80 in
    // hex.
    EXPECT_EQ(colourOf(QStringLiteral("e1"), "fontColour"), QStringLiteral("FF000080"));
    EXPECT_EQ(colourOf(QStringLiteral("e3"), "fontColour"), QStringLiteral("FF000080"));
    EXPECT_EQ(colourOf(QStringLiteral("e2"), "fontColour"), QStringLiteral("(none)"));

    inEvent([&] { canvas().endEventColourEdit(); });
    EXPECT_EQ(canvas().eventColourKey(), QStringLiteral("colour"));
    EXPECT_FALSE(canvas().eventColourEdit);
    // The step is named after the key: fontColour gives "Set Text Colour", colour gives "Set
    // Colour".
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Set Text Colour"));
    EXPECT_EQ(undoDepth(), 1);

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(undo.undo());
        // Undo goes back to the state before the edit, past the two colours in between: e1 gets
        // its old text and e3 loses the key.
        EXPECT_EQ(colourOf(QStringLiteral("e1"), "fontColour"), QStringLiteral("112233"));
        EXPECT_EQ(colourOf(QStringLiteral("e3"), "fontColour"), QStringLiteral("(none)"));
        ASSERT_TRUE(undo.redo());
        EXPECT_EQ(colourOf(QStringLiteral("e1"), "fontColour"), QStringLiteral("FF000080"));
        EXPECT_EQ(colourOf(QStringLiteral("e3"), "fontColour"), QStringLiteral("FF000080"));
    }

    // Without an edited sequence there is nothing to colour.
    doc.strips().setActiveStripID(std::nullopt);
    EXPECT_FALSE(canvas().beginEventColourEdit(ids({"e1"}), QStringLiteral("colour")));
}

TEST_F(EventMarksTest, ADragOnAnotherLayerDuringTheColourEditGetsItsOwnMoveStep)
{
    threeEvents();
    const TesselObjectPtr other = addRoot(make(QStringLiteral("other")));
    adopt(other, make(QStringLiteral("f1"), 0, 1));
    // Added but not activated yet, so the colour edit begins on the first strip.
    const auto otherLayer = addStrip(QStringLiteral("Volume"), other->uuid());

    ASSERT_TRUE(canvas().beginEventColourEdit(ids({"e1"}), QStringLiteral("colour")));
    canvas().applyEventColour(QColor(255, 0, 0));

    // The panel stays up while the user drags on the other strip.
    activate(otherLayer);
    moveInGesture(ids({"f1"}), 1.5);
    expectUniqueIDs("moved");
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Move"));
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("f1"), "start").realValue(), 1.5);
    EXPECT_EQ(colourOf(QStringLiteral("e1")), QStringLiteral("FF0000"));

    // The edit holds on to the targets it began with, so the colour goes to e1 although the other
    // layer is active now.
    canvas().applyEventColour(QColor(0, 0, 255));
    inEvent([&] { canvas().endEventColourEdit(); });
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Set Colour"));
    // The colour step is registered when the edit ends, so it lies above the move though the edit
    // began first; undo takes the colour back first.
    EXPECT_EQ(undoDepth(), 2);

    ASSERT_TRUE(undo.undo());
    expectUniqueIDs("colour undone");
    EXPECT_EQ(colourOf(QStringLiteral("e1")), QStringLiteral("(none)"));
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("f1"), "start").realValue(), 1.5);

    ASSERT_TRUE(undo.undo());
    expectUniqueIDs("move undone");
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("f1"), "start").realValue(), 0);
    EXPECT_EQ(colourOf(QStringLiteral("e1")), QStringLiteral("(none)"));

    ASSERT_TRUE(undo.redo());
    ASSERT_TRUE(undo.redo());
    expectUniqueIDs("both redone");
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("f1"), "start").realValue(), 1.5);
    // Redo gives the last colour, not the red from before the move.
    EXPECT_EQ(colourOf(QStringLiteral("e1")), QStringLiteral("0000FF"));
}

TEST_F(EventMarksTest, AnUndoDuringTheColourEditLeavesNothingStaleBehind)
{
    threeEvents();
    moveInGesture(ids({"e2"}), 2);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("e2"), "start").realValue(), 3);

    ASSERT_TRUE(canvas().beginEventColourEdit(ids({"e1"}), QStringLiteral("colour")));
    canvas().applyEventColour(QColor(255, 0, 0));
    // The user undoes the move while the panel is up; the coloured children are put back anew.
    ASSERT_TRUE(undo.undo());
    expectUniqueIDs("move undone");
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("e2"), "start").realValue(), 1);
    // Pointers kept since the begin may now lead to objects outside the document, so the edit has
    // to reach the e1 that is in it.
    canvas().applyEventColour(QColor(0, 255, 0));
    EXPECT_EQ(colourOf(QStringLiteral("e1")), QStringLiteral("00FF00"));
    inEvent([&] { canvas().endEventColourEdit(); });
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Set Colour"));

    ASSERT_TRUE(undo.undo());
    expectUniqueIDs("colour undone");
    EXPECT_EQ(colourOf(QStringLiteral("e1")), QStringLiteral("(none)"));
    // The undone move stays undone.
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("e2"), "start").realValue(), 1);
    // The undone move is off the stack and the colour edit was one step, so nothing is left.
    EXPECT_FALSE(undo.canUndo());

    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(colourOf(QStringLiteral("e1")), QStringLiteral("00FF00"));
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("e2"), "start").realValue(), 1);
    // Registering the colour step dropped the undone move from the redo side.
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(EventMarksTest, ASecondBeginEndsTheOpenEditFirst)
{
    threeEvents();
    ASSERT_TRUE(canvas().beginEventColourEdit(ids({"e1"}), QStringLiteral("colour")));
    canvas().applyEventColour(QColor(255, 0, 0));
    // The second begin ends the first edit and so registers its step, which needs an open group. A
    // failing ASSERT inside leaves just the lambda, not the test.
    inEvent([&] { ASSERT_TRUE(canvas().beginEventColourEdit(ids({"e2"}), QStringLiteral("fontColour"))); });
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Set Colour"));
    EXPECT_EQ(canvas().eventColourTargets(), QStringList{QStringLiteral("e2")});
    canvas().applyEventColour(QColor(0, 0, 255));
    EXPECT_EQ(colourOf(QStringLiteral("e1")), QStringLiteral("FF0000"));
    inEvent([&] { canvas().endEventColourEdit(); });
    EXPECT_EQ(undoDepth(), 2);

    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(colourOf(QStringLiteral("e2"), "fontColour"), QStringLiteral("(none)"));
    EXPECT_EQ(colourOf(QStringLiteral("e1")), QStringLiteral("FF0000"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(colourOf(QStringLiteral("e1")), QStringLiteral("(none)"));
}

TEST_F(EventMarksTest, ThePanelOpensOnTheNextTurnAndOnlyTheCurrentEditHearsIt)
{
    threeEvents();
    {
        // The block ends the fake panel's life, so that the last part runs with no panel
        // installed.
        FakeColorPanelBridge panel;
        ASSERT_TRUE(canvas().beginEventColourEdit(ids({"e1"}), QStringLiteral("colour")));
        canvas().openEventColourPanel(QColor(10, 20, 30));
        // Opening is put off to a later turn of the event loop, so nothing has happened until spin
        // runs it.
        EXPECT_EQ(panel.openCount, 0);
        spin(20);
        ASSERT_EQ(panel.openCount, 1);
        EXPECT_EQ(panel.lastInitial, QColor(10, 20, 30));
        panel.pick(QColor(255, 255, 0));
        EXPECT_EQ(colourOf(QStringLiteral("e1")), QStringLiteral("FFFF00"));

        // A later edit takes over; what the first panel client still holds writes nowhere.
        const ColorPanelBridge::ChangeHandler staleChange = panel.takeChangeHandler();
        const ColorPanelBridge::CloseHandler staleClose = panel.takeCloseHandler();
        inEvent([&] { ASSERT_TRUE(canvas().beginEventColourEdit(ids({"e3"}), QStringLiteral("colour"))); });
        canvas().openEventColourPanel(std::nullopt);
        spin(20);
        ASSERT_EQ(panel.openCount, 2);
        EXPECT_FALSE(panel.lastInitial);
        // Both handlers belong to the first edit, which is over: a late change must not colour e1
        // or e3, and a late close must not end the second edit.
        staleChange(QColor(0, 0, 0));
        staleClose();
        EXPECT_EQ(colourOf(QStringLiteral("e1")), QStringLiteral("FFFF00"));
        EXPECT_EQ(colourOf(QStringLiteral("e3")), QStringLiteral("(none)"));
        ASSERT_TRUE(canvas().eventColourEdit);

        panel.pick(QColor(0, 128, 255));
        // Closing the panel ends the edit, which registers the step, hence the group.
        inEvent([&] { panel.close(); });
        EXPECT_FALSE(canvas().eventColourEdit);
        EXPECT_EQ(colourOf(QStringLiteral("e3")), QStringLiteral("0080FF"));
        EXPECT_EQ(undoDepth(), 2);
    }

    // With no panel installed the edit closes at once.
    ASSERT_TRUE(canvas().beginEventColourEdit(ids({"e2"}), QStringLiteral("colour")));
    canvas().openEventColourPanel(std::nullopt);
    spin(20);
    EXPECT_FALSE(canvas().eventColourEdit);
}

TEST_F(EventMarksTest, AnotherPanelClientEndsTheOpenEventColourEditWithItsUndoStep)
{
    threeEvents();
    FakeColorPanelBridge panel;
    ASSERT_TRUE(canvas().beginEventColourEdit(ids({"e1"}), QStringLiteral("colour")));
    canvas().openEventColourPanel(QColor(10, 20, 30));
    spin(20);
    ASSERT_EQ(panel.openCount, 1);
    panel.pick(QColor(255, 255, 0));
    // The edit is still open and has registered nothing, so this count is without its step.
    const int before = undoDepth();
    // An envelope's double-click takes the panel over: the event edit closes with its step.
    int envelopeChanges = 0;
    // The panel serves one client at a time: opening it for another closes the event edit, whose
    // step lands in this group.
    inEvent([&] {
        panel.open(
            std::nullopt, [&](const QColor &) { ++envelopeChanges; }, [] {});
    });
    EXPECT_FALSE(canvas().eventColourEdit);
    EXPECT_EQ(undoDepth(), before + 1);
    // Goes to the new client; e1 must keep the colour it was last given.
    panel.pick(QColor(0, 0, 0));
    EXPECT_EQ(envelopeChanges, 1);
    EXPECT_EQ(colourOf(QStringLiteral("e1")), QStringLiteral("FFFF00"));
}

// MARK: Unplayable events

TEST_F(EventMarksTest, TheUnplayableSelectionAsksThePlayerAboutAudibleLeavesOnly)
{
    const TesselObjectPtr sequence = threeEvents();
    // A sequence start other than 0 lets the test tell absolute times from times within the
    // sequence.
    put(sequence, "start", TCValue(10.0));
    put(object(QStringLiteral("e1")), "pitch", TCValue(60));
    // Silent by its own flag, while inMutedGroup below is silent through its parent.
    put(object(QStringLiteral("e3")), "muted", TCValue(true));
    const TesselObjectPtr group = adopt(sequence, make(QStringLiteral("group"), 4, 2));
    put(group, "muted", TCValue(true));
    adopt(group, make(QStringLiteral("inMutedGroup"), 0, 1));
    const TesselObjectPtr open = adopt(sequence, make(QStringLiteral("open"), 6, 2));
    adopt(open, make(QStringLiteral("nested"), 0.5, 0.25));
    doc.strips().setSelection(ids({"e1"}));

    // The application has no playback answer yet: none, the selection stays.
    EXPECT_FALSE(canvas().selectUnplayableEventsInActiveLayer());
    auto playback = std::make_shared<FakePlayability>();
    canvas().playability = playback;
    // A player is set now, but it gives no layer contents yet.
    EXPECT_FALSE(canvas().selectUnplayableEventsInActiveLayer());
    EXPECT_EQ(doc.strips().selection(), ids({"e1"}));

    Strip strip = doc.strips().strips().front();
    playback->contents = EventPlayability::LayerContents{strip, QStringLiteral("midi"), sequence};
    // Of the five leaves e3 and inMutedGroup are silent. The other three are asked about, and e1
    // has a pitch, which leaves e2 and nested.
    EXPECT_EQ(canvas().selectUnplayableEventsInActiveLayer(), 2);
    EXPECT_EQ(doc.strips().selection(), ids({"e2", "nested"}));
    ASSERT_EQ(playback->asked.size(), 3u);
    // A reference into asked, so it is good only until the next call to the canvas appends to that
    // vector.
    const PlayableEvent &nested = playback->asked.back();
    EXPECT_EQ(nested.objectID(), QStringLiteral("nested"));
    EXPECT_EQ(nested.stripID(), strip.id);
    // Nested starts add up: the sequence at 10, open at 6, and 0.5 within it.
    EXPECT_DOUBLE_EQ(nested.time(), 10 + 6 + 0.5);
    EXPECT_DOUBLE_EQ(nested.duration(), 0.25);
    EXPECT_EQ(nested.values().find(u"kind")->text(), QStringLiteral("midi"));

    // Everything playable: 0 and an empty selection.
    put(object(QStringLiteral("e2")), "pitch", TCValue(62));
    put(object(QStringLiteral("nested")), "pitch", TCValue(64));
    // An answer of 0 does replace the selection, where no answer left it alone.
    EXPECT_EQ(canvas().selectUnplayableEventsInActiveLayer(), 0);
    EXPECT_TRUE(doc.strips().selection().isEmpty());
}

} // namespace
