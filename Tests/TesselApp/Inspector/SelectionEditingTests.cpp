/*
 * Drives the inspector with a selection of several events and checks the values on the events, the
 * name of the undo action and what undo and redo bring back. The tests share the fixture's
 * document and undo stack, with the events E1, E2 and E3 at volumes -10, -20 and -30. Values typed
 * as text go in through the inspector and are read back from the objects themselves. A call to
 * settle() usually stands between an edit and the undo, redo or edit after it. Starting values
 * written straight on an object are no undo step, so the steps counted are the inspector's alone.
 */
#include "../Canvas/GestureTestSupport.h"
#include "TesselTestSupport.h"

#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/GestureState.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/ObjectModel/Automation.h>

using namespace GestureTesting;

namespace {

/// Inspector edits of several selected events inside the edited sequence run as one gesture.
class SelectionEditingTest : public GestureTest
{
protected:
    void SetUp() override
    {
        // GoogleTest calls just the most derived SetUp(), so without this call the document and
        // its events would not be prepared for showOn().
        GestureTest::SetUp();
        showOn(QStringLiteral("Volume"));
    }
    void select(const QSet<QString> &ids) { doc.inspector().setSelection(ids); }
    // The event is dereferenced without a check, so id has to name an object that exists.
    TCValue value(const QString &id, const char *key) const { return event(id)->valueForKey(QString::fromLatin1(key)); }
};

TEST_F(SelectionEditingTest, SelectionEditsSkipLockedObjectsInOneStep)
{
    DocumentInspector &inspector = doc.inspector();
    // Written on the object itself, so the lock is a starting condition and not part of the step
    // undone below.
    event(QStringLiteral("E2"))->setValueForKey(TCValue(true), TCKey("locked"));
    select({QStringLiteral("E1"), QStringLiteral("E2")});
    // The typed text is turned into a number where it reads as one: "-6" is stored as -6.0.
    inspector.setParameterForSelection(QStringLiteral("volume"), QStringLiteral("-6"));
    EXPECT_EQ(event(QStringLiteral("E1"))->valueForKey(u"volume"), TCValue(-6.0));
    EXPECT_EQ(event(QStringLiteral("E2"))->valueForKey(u"volume"), TCValue(-20.0));
    EXPECT_EQ(notice(), QStringLiteral("\"Two\" is locked."));
    // The count is of events changed, not of events selected: two are selected, one is locked, so
    // the name says 1.
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Edit volume (1 events)"));
    settle();
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(event(QStringLiteral("E1"))->valueForKey(u"volume"), TCValue(-10.0));

    select({QStringLiteral("E1"), QStringLiteral("E3")});
    // The blanks around the name are dropped before it is checked, as the notice quotes "tessel12"
    // without them. The refusal covers the whole selection: E1 keeps "One" instead of being the
    // one object that gets the number.
    inspector.setParameterForSelection(QStringLiteral("name"), QStringLiteral(" tessel12 "));
    EXPECT_EQ(notice(),
        QStringLiteral("\"tessel12\" can't be given to 2 objects at once \u2014 every tessel number is used once "
                       "in a document."));
    EXPECT_EQ(event(QStringLiteral("E1"))->valueForKey(u"name"), TCValue(QStringLiteral("One")));

    // Text that is no number is stored as a string, so a parameter usually holding a number
    // accepts "abc" as it stands.
    inspector.setParameterForSelection(QStringLiteral("gain"), QStringLiteral("abc"));
    EXPECT_EQ(event(QStringLiteral("E3"))->valueForKey(u"gain"), TCValue(QStringLiteral("abc")));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Edit gain (2 events)"));
    // Removing takes the key itself away. A key left behind with an empty value would still answer
    // hasValueForKey().
    inspector.removeParameterFromSelection(QStringLiteral("gain"));
    EXPECT_FALSE(event(QStringLiteral("E1"))->hasValueForKey(u"gain"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Remove gain (2 events)"));
}

TEST_F(SelectionEditingTest, AnEditOfValuesKeepsTheLookUpAndWalksNoTree)
{
    // An edit of a key that is no name or id, its undo and its redo keep the selection's objects
    // where the index has them: the look-up stands, and the numbering checks the edited objects
    // alone. A name typed for the selection walks the tree once.
    DocumentInspector &inspector = doc.inspector();
    // What the next edit needs is made ahead once the selection stands again after each step.
    const auto waitForSettle = [&] {
        // ASSERT_TRUE returns from the function it stands in, here the lambda. After a timeout the
        // failure is recorded, but the test itself goes on with its next statement.
        ASSERT_TRUE(TesselTest::waitUntil([&] {
            // Both pointers are tested in this order because preparedSnapshot may still be null
            // while the preparation runs, and its member can be read only once it is set.
            return !inspector.isPreparingSelectionEdit() && doc.gesture().preparedSnapshot
                && doc.gesture().preparedSnapshot->snapshot;
        }));
    };
    select({QStringLiteral("E1"), QStringLiteral("E3")});
    // This first edit is a warm-up: the look-up the new selection needs happens before the
    // counters are read, so it does not count against the steps measured below.
    inspector.setParameterForSelection(QStringLiteral("duration"), QStringLiteral("0.5"));
    waitForSettle();
    // The counters keep running over the document's life, so the test compares with these readings
    // and not with zero.
    const qint64 lookUps = inspector.selectionLookUpCount;
    const int walks = doc.pool().numberedNameTreeWalkCount;
    inspector.setParameterForSelection(QStringLiteral("duration"), QStringLiteral("0.4"));
    waitForSettle();
    // Takes back the 0.4 alone. The warm-up edit is a step of its own, so the duration returns to
    // 0.5 and not to what the event started with.
    ASSERT_TRUE(undo.undo());
    waitForSettle();
    EXPECT_EQ(event(QStringLiteral("E3"))->valueForKey(u"duration"), TCValue(0.5));
    ASSERT_TRUE(undo.redo());
    waitForSettle();
    EXPECT_EQ(event(QStringLiteral("E1"))->valueForKey(u"duration"), TCValue(0.4));
    EXPECT_EQ(event(QStringLiteral("E3"))->valueForKey(u"duration"), TCValue(0.4));
    // Unchanged after an edit, an undo and a redo. Had one of the three dropped the look-up or
    // walked the tree, the difference would show here.
    EXPECT_EQ(inspector.selectionLookUpCount, lookUps);
    EXPECT_EQ(doc.pool().numberedNameTreeWalkCount, walks);

    // An ordinary name may be given to several objects at once, unlike a tessel number. The walk
    // is counted once for the edit, not once for each of the two objects.
    inspector.setParameterForSelection(QStringLiteral("name"), QStringLiteral("Both"));
    waitForSettle();
    EXPECT_EQ(event(QStringLiteral("E1"))->valueForKey(u"name"), TCValue(QStringLiteral("Both")));
    EXPECT_EQ(doc.pool().numberedNameTreeWalkCount, walks + 1);
}

TEST_F(SelectionEditingTest, EditsOfASelectionAreStepsWhateverTheActiveLayerShows)
{
    // The selection's events stay those of SEQ while the active layer shows nothing (a strip just
    // added), another sequence, or SEQ itself, with a gesture of the canvas under way or not.
    const TesselObjectPtr other = addRoot(make(QStringLiteral("OTHER"), 0, 5));
    adopt(other, make(QStringLiteral("O1"), 0, 1));
    // Done once OTHER and O1 are both in the document, so that the index holds them before
    // select() asks for O1 by its id.
    doc.resetObjectIndex();
    // A copy, taken before addStrip() extends the strips: a reference into the list might not
    // outlive that.
    const Strip first = doc.strips().strips().front();
    // Strip id and layer id, the same pair addStrip() returns, so activate() can take each of the
    // three alike. The dereference relies on the first strip having an active layer.
    const std::pair<QString, QString> itself{first.id, *first.activeLayerID};
    const std::pair<QString, QString> nothing = addStrip(QStringLiteral("Volume"), std::nullopt);
    const std::pair<QString, QString> another = addStrip(QStringLiteral("Volume"), QStringLiteral("OTHER"));
    DocumentInspector &inspector = doc.inspector();
    const QSet<QString> all{QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3")};
    // Three layers, each without and with a canvas gesture, make six passes over the same three
    // edits.
    for (const auto &[shown, layer] : {std::pair("nothing", nothing), std::pair("another sequence", another),
             std::pair("the selection's sequence", itself)}) {
        for (const bool underWay : {false, true}) {
            SCOPED_TRACE(std::string(shown) + (underWay ? ", a gesture under way" : ""));
            // The layer has to be active before the gesture begins, since the sequence shown at
            // that moment decides whether the gesture carries the selection's edits.
            activate(layer);
            if (underWay)
                canvas().beginGesture();
            select(all);
            settle();
            // Empties the stack after the set-up of this pass, so the loop that counts steps below
            // meets this pass's edits alone. The change count is read after it for the same
            // reason.
            undo.removeAllActions();
            const int changes = undo.changeCount();
            inspector.setParameterForSelection(QStringLiteral("volume"), QStringLiteral("-3"));
            settle();
            // None of the three events has a gain yet, so each one gets 2. The removal further
            // down takes it off all three again, which is why its name counts 3 events.
            inspector.addMissingParameters({{QStringLiteral("gain"), QStringLiteral("2")}}, QStringLiteral("Gain"));
            settle();
            EXPECT_EQ(number(QStringLiteral("E3"), "gain"), 2.0);
            inspector.removeParameterFromSelection(QStringLiteral("gain"));
            // A gesture under way on the selection's sequence carries the edits: its end is their step.
            const bool carried = underWay && layer == itself;
            // A carried edit puts nothing on the stack while the gesture is open. In the other
            // five passes each edit is a step at once, even with a gesture open on a different
            // sequence.
            EXPECT_EQ(undo.canUndo(), !carried);
            if (!carried) {
                EXPECT_EQ(undo.undoActionName(), QStringLiteral("Remove gain (3 events)"));
            }
            // Ending the gesture turns carried edits into one step. In the passes where it carried
            // nothing it must add none, or the count below would be 4 instead of 3.
            if (underWay)
                canvas().endGesture(QStringLiteral("Move"));
            settle();
            EXPECT_NE(undo.changeCount(), changes) << "the document is edited";
            int steps = 0;
            // Undoes until the stack is empty and counts on the way, with time to settle after
            // each step as in use.
            while (undo.undo()) {
                ++steps;
                settle();
            }
            // Not carried, the volume edit, the added gain and the removed gain are three steps.
            // Carried, they are the single step of the gesture.
            EXPECT_EQ(steps, carried ? 1 : 3);
            for (const QString &id : all)
                EXPECT_FALSE(event(id)->hasValueForKey(u"gain")) << id.toStdString();
            // With everything undone the volumes are back from -3 to their own values, so each
            // event's old value was kept separately.
            EXPECT_EQ(number(QStringLiteral("E1"), "volume"), -10.0);
            EXPECT_EQ(number(QStringLiteral("E3"), "volume"), -30.0);
            // Redoing to the end replays the edits in order: the volume is -3 again, and gain is
            // absent because its removal came last.
            while (undo.redo())
                settle();
            EXPECT_EQ(number(QStringLiteral("E2"), "volume"), -3.0);
            EXPECT_FALSE(event(QStringLiteral("E2"))->hasValueForKey(u"gain"));
            // Leaves the events as the next pass expects them. Were the -3 left in place, that
            // pass would undo to -3 and miss the -10 and -30 it checks.
            while (undo.undo())
                settle();
        }
    }

    // Events of two sequences: one step puts both back.
    activate(nothing);
    const TesselObjectPtr o1 = other->subObjects().front();
    // Gives O1 a volume different from E1's, so that undo has two distinct values to put back.
    o1->setValueForKey(TCValue(-7.0), TCKey("volume"));
    select({QStringLiteral("E1"), QStringLiteral("O1")});
    settle();
    inspector.setParameterForSelection(QStringLiteral("volume"), QStringLiteral("-5"));
    EXPECT_EQ(o1->valueForKey(u"volume"), TCValue(-5.0));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Edit volume (2 events)"));
    settle();
    ASSERT_TRUE(undo.undo());
    // After one undo nothing is left, so the edit across SEQ and OTHER was one step and not one
    // for each sequence.
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(number(QStringLiteral("E1"), "volume"), -10.0);
    // Read through the sequence again and not through o1, so the check holds for the object that
    // is in the tree after the undo.
    EXPECT_EQ(other->subObjects().front()->valueForKey(u"volume"), TCValue(-7.0));
}

TEST_F(SelectionEditingTest, AddingAGroupAddsOnlyWhatIsMissing)
{
    DocumentInspector &inspector = doc.inspector();
    event(QStringLiteral("E2"))->setValueForKey(TCValue(QStringLiteral("keep")), TCKey("oscAddress"));
    select({QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3")});
    // What is missing is decided for each event and key: E2 already has an address and keeps it,
    // while E1 and E3 are given "/a".
    inspector.addMissingParameters(
        {{QStringLiteral("oscAddress"), QStringLiteral("/a")}, {QStringLiteral("oscPort"), QStringLiteral("9000")},
            {QStringLiteral("type"), QStringLiteral("x")}},
        QStringLiteral("OSC"));
    EXPECT_EQ(event(QStringLiteral("E2"))->valueForKey(u"oscAddress"), TCValue(QStringLiteral("keep")));
    EXPECT_EQ(event(QStringLiteral("E3"))->valueForKey(u"oscAddress"), TCValue(QStringLiteral("/a")));
    // Added values are read like typed ones: "9000" becomes the number 9000.0, while "/a" stays
    // text.
    EXPECT_EQ(event(QStringLiteral("E1"))->valueForKey(u"oscPort"), TCValue(9000.0));
    // The last argument becomes part of the action's name, and the whole group of keys over all
    // events is one step.
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Add OSC Parameters"));
    settle();
    ASSERT_TRUE(undo.undo());
    EXPECT_FALSE(event(QStringLiteral("E1"))->hasValueForKey(u"oscPort"));
}

TEST_F(SelectionEditingTest, AnnotationsToggleAndSelection)
{
    DocumentInspector &inspector = doc.inspector();
    // Takes the id of its target directly, so no selection is needed. The text is kept under the
    // key "description".
    inspector.setAnnotationText(QStringLiteral("note"), QStringLiteral("E1"));
    EXPECT_EQ(event(QStringLiteral("E1"))->valueForKey(u"description"), TCValue(QStringLiteral("note")));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Edit Annotation"));
    settle();
    ASSERT_TRUE(undo.undo());
    // An annotation stays text even when it looks like a number: "12" is stored as a string, where
    // setParameterForSelection() would store 12.0.
    inspector.setAnnotationText(QStringLiteral("12"), QStringLiteral("E1"));
    EXPECT_EQ(event(QStringLiteral("E1"))->valueForKey(u"description"), TCValue(QStringLiteral("12")));
    // The revision is compared instead of the action's name, since a second step would carry the
    // same name and go unnoticed.
    const qint64 revision = doc.editRevision;
    inspector.setAnnotationText(QStringLiteral("12"), QStringLiteral("E1"));
    EXPECT_EQ(doc.editRevision, revision) << "an unchanged annotation records nothing";

    // The keys form a set: the first toggle puts "start" in, the second takes it out and leaves
    // the set empty.
    inspector.toggleAbsoluteValueVisible(QStringLiteral("start"));
    EXPECT_EQ(inspector.absoluteValueVisibleKeys(), (QSet<QString>{"start"}));
    inspector.toggleAbsoluteValueVisible(QStringLiteral("start"));
    EXPECT_TRUE(inspector.absoluteValueVisibleKeys().isEmpty());

    // An empty selection leaves the pool's tree selection alone, while a selection with an event
    // in it clears the tree's. Clearing on the empty one as well would lose E3 at the first
    // select() below.
    doc.pool().setSelectedTreeNodeIDs({QStringLiteral("E3")});
    select({});
    EXPECT_EQ(doc.pool().selectedTreeNodeIDs(), (QSet<QString>{"E3"}));
    select({QStringLiteral("E1")});
    EXPECT_TRUE(doc.pool().selectedTreeNodeIDs().isEmpty());
}

TEST_F(SelectionEditingTest, LinkingFromTheInspectorIsOneStepForEveryTarget)
{
    DocumentInspector &inspector = doc.inspector();
    // Gives both events a pan of 0, a value that differs from their volumes and that undo can
    // return to.
    for (const char *id : {"E1", "E2"})
        event(QString::fromLatin1(id))->setValueForKey(TCValue(0.0), TCKey("pan"));
    select({QStringLiteral("E1"), QStringLiteral("E2")});
    // Without an object id the candidates are for the selection. The two events share one entry,
    // "Each Object", instead of having an entry each.
    const QList<LinkCandidate> candidates = inspector.parameterLinkCandidates(std::nullopt);
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates[0].name, QStringLiteral("Each Object"));
    EXPECT_TRUE(candidates[0].keys.contains(QStringLiteral("volume")));
    EXPECT_TRUE(candidates[0].keys.contains(QStringLiteral("absolute:volume")));
    EXPECT_FALSE(candidates[0].keys.contains(QStringLiteral("absolute:pan"))) << "pan takes no offset";

    // E1 is named as the source, but every target is linked to itself: E2 gets its own id as
    // source and shows -20, not E1's -10. The linked value is written to pan at once.
    inspector.setInspectorParameterLink(QStringLiteral("pan"), QStringLiteral("E1"), QStringLiteral("volume"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Link pan"));
    EXPECT_EQ(value(QStringLiteral("E1"), "pan"), TCValue(-10.0));
    EXPECT_EQ(value(QStringLiteral("E2"), "pan"), TCValue(-20.0)) << "each event reads its own volume";
    EXPECT_EQ(
        ParameterLink::forObject(*event(QStringLiteral("E2")), QStringLiteral("pan"))->sourceID, QStringLiteral("E2"));
    settle();
    ASSERT_TRUE(undo.undo());
    // The link is kept under its own key, "panLink", beside the value. Undo has to take back both,
    // or pan would keep the value the link gave it.
    for (const char *id : {"E1", "E2"}) {
        EXPECT_FALSE(event(QString::fromLatin1(id))->hasValueForKey(u"panLink")) << id;
        EXPECT_EQ(value(QString::fromLatin1(id), "pan"), TCValue(0.0)) << id;
    }
    ASSERT_TRUE(undo.redo());
    EXPECT_TRUE(event(QStringLiteral("E2"))->hasValueForKey(u"panLink"));

    // Transfers: the identity is none, anything else stays as typed; nothing changed, no step.
    settle();
    // The blanks are ignored when deciding whether this is the identity, so "  x " leaves the link
    // without a transfer.
    inspector.setInspectorParameterLinkTransfer(QStringLiteral("pan"), QStringLiteral("  x "));
    EXPECT_FALSE(ParameterLink::forObject(*event(QStringLiteral("E1")), QStringLiteral("pan"))->transfer);
    settle();
    // A transfer that does something is kept letter for letter, including the blank in front.
    inspector.setInspectorParameterLinkTransfer(QStringLiteral("pan"), QStringLiteral(" x*2"));
    EXPECT_EQ(ParameterLink::forObject(*event(QStringLiteral("E1")), QStringLiteral("pan"))->transfer,
        QStringLiteral(" x*2"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Edit Transfer Function"));
    settle();
    inspector.setInspectorLinkTransfer(QStringLiteral("volume"), QStringLiteral("x*3"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Edit Transfer Function")) << "no automation link, no step";
    settle();
    const int before = int(undo.undoActionName().size());
    inspector.setInspectorLinkMode(QStringLiteral("pan"), QStringLiteral("Replacing"));
    EXPECT_EQ(int(undo.undoActionName().size()), before);

    // No source object and no source key together mean removal, and the "panLink" key disappears
    // from the event.
    inspector.setInspectorParameterLink(QStringLiteral("pan"), std::nullopt, std::nullopt);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Remove Link"));
    EXPECT_FALSE(event(QStringLiteral("E1"))->hasValueForKey(u"panLink"));
}

TEST_F(SelectionEditingTest, AutomationLinksFromTheInspectorAndThePool)
{
    DocumentInspector &inspector = doc.inspector();
    const std::shared_ptr<Automation> automation = make<Automation>(QStringLiteral("AU"));
    const TesselObjectPtr point = make(QStringLiteral("P"), 0, 0);
    point->setValueForKey(TCValue(1.0), TCKey("volume"));
    // The automation gets its one point, which supplies the volume it offers as a source, before
    // it joins the document.
    automation->addSubObject(point, false);
    addRoot(automation);
    select({QStringLiteral("E1"), QStringLiteral("E2")});
    // The mode of a new link follows from the target key: volume starts as additive, while pan,
    // which takes no offset, starts as replacing.
    inspector.setInspectorLink(QStringLiteral("volume"), QStringLiteral("AU"), QStringLiteral("volume"));
    inspector.setInspectorLink(QStringLiteral("pan"), QStringLiteral("AU"), QStringLiteral("volume"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Link pan"));
    EXPECT_EQ(doc.links().automationLink(*event(QStringLiteral("E1")), QStringLiteral("volume"))->mode,
        AutomationLinkMode::additive);
    EXPECT_EQ(doc.links().automationLink(*event(QStringLiteral("E2")), QStringLiteral("pan"))->mode,
        AutomationLinkMode::replacing);
    settle();
    // Changes the existing link on both selected events, as the check on E2 shows. The mode is
    // given as text.
    inspector.setInspectorLinkMode(QStringLiteral("volume"), QStringLiteral("replacing"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Link Mode"));
    EXPECT_EQ(doc.links().automationLink(*event(QStringLiteral("E2")), QStringLiteral("volume"))->mode,
        AutomationLinkMode::replacing);
    settle();
    // Here a source without a source key removes the link, even though the automation is still
    // named.
    inspector.setInspectorLink(QStringLiteral("volume"), QStringLiteral("AU"), std::nullopt);
    EXPECT_FALSE(doc.links().automationLink(*event(QStringLiteral("E1")), QStringLiteral("volume")));

    // From the pool the same missing source key does not remove anything: the link is made, and
    // its source key ends up as volume.
    inspector.setPoolLink(QStringLiteral("E3"), QStringLiteral("volume"), QStringLiteral("AU"), std::nullopt);
    EXPECT_EQ(doc.links().automationLink(*event(QStringLiteral("E3")), QStringLiteral("volume"))->sourceKey,
        QStringLiteral("volume"));
    // An id that belongs to no object has to be tolerated. Getting past this call is the whole
    // check.
    inspector.setPoolLink(QStringLiteral("GONE"), QStringLiteral("volume"), QStringLiteral("AU"), std::nullopt);

    // One inspected object without source keys offers nothing, not the selection's keys.
    const TesselObjectPtr bare = addRoot(make(QStringLiteral("BARE"), 0, 0));
    // Put straight into the dictionary as text, these keys do not count as sources for a link,
    // which leaves BARE with nothing to offer.
    for (const char *key : {"start", "duration", "volume"})
        bare->dictionary().insert(TCKey(key), TCValue(QStringLiteral("text")));
    // BARE is looked up by its id next, so the index has to know it first.
    doc.resetObjectIndex();
    // E1 and E2 are still selected and have keys to offer, so falling back on the selection would
    // make this list non-empty.
    EXPECT_TRUE(inspector.parameterLinkCandidates(QStringLiteral("BARE")).isEmpty());
    // value(0) gives a default candidate for an empty list, so a missing entry fails as a wrong
    // name instead of an access out of range.
    EXPECT_EQ(inspector.parameterLinkCandidates(QStringLiteral("E1")).value(0).name, QStringLiteral("This Object"));
}

} // namespace
