/*
 * Drives the canvas through whole gestures on the SEQ fixture and checks what they leave in the
 * objects, the cards, the object index, the tickers, the notices and the undo stack. A typical
 * test shows a sequence on a strip, brackets its edits between beginGesture and endGesture, then
 * calls settle so that the undo manager's event group closes before undo or redo is asked for.
 * Children are looked up by id after a restore, since an undo may put new objects in the place of
 * old ones. Lock behaviour runs from a table of cases, each pairing a lock with an edit, the
 * notice expected and the values that must result.
 */
#include "GestureTestSupport.h"

#include "TesselApp/Links/GestureState.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/ObjectModel/Automation.h>

#include <QtCore/QTimer>

#include <chrono>
#include <functional>

using namespace GestureTesting;

namespace {

// These ids must be defined above lockCases: objects at namespace scope in one file are
// initialised in order of definition, and the table copies the ids into its expected values.
const QString E1 = QStringLiteral("E1");
const QString E2 = QStringLiteral("E2");
const QString E3 = QStringLiteral("E3");

class CanvasGestures : public GestureTest
{ };

// Two drag steps add up before the snap: E1 goes 1 + 0.3 + 0.4 = 1.7 and E2 goes to 2.7. The snap
// then rounds them to 1.5 and 2.5. All of it, the selection change included, has to land in one
// undo step.
TEST_F(CanvasGestures, DragWithSnapIsOneNamedStepThatUndoesAndRedoes)
{
    const auto [stripID, layerID] = showOn(QStringLiteral("Volume"));
    QList<Strip> strips = doc.strips().strips();
    strips.front().layers.front().snapXEnabled = true;
    // The step is in milliseconds: 500 makes a grid of 0.5 s, on which 1.7 falls to 1.5 and 2.7 to
    // 2.5.
    strips.front().layers.front().snapXStep = 500;
    doc.strips().setStrips(strips);
    // Set before the gesture begins, so this is the selection that the undo must bring back.
    doc.strips().setSelection({E1, E2});
    // Kept apart from the selection, which changes before the snap; the snap gets the dragged ids
    // explicitly and so still moves E1 and E2 rather than E3.
    const QSet<QString> dragged{E1, E2};

    canvas().beginGesture();
    canvas().move(dragged, 0.3, 5);
    EXPECT_TRUE(repeatedIDs().isEmpty());
    canvas().move(dragged, 0.4, 5);
    EXPECT_TRUE(repeatedIDs().isEmpty());
    doc.strips().setSelection({E3});
    // The snap belongs inside the bracket. After endGesture its changes would no longer be part of
    // the "Move" step, and a single undo could not account for them.
    doc.strips().applySnapAfterMove(stripID, layerID, dragged);
    canvas().endGesture(QStringLiteral("Move"));
    settle();
    EXPECT_FALSE(doc.gesture().isUnderWay());

    struct State
    {
        double start1, start2, volume1, volume2, duration;
        QSet<QString> selection;
    };
    // Volumes follow the vertical part of the drag, 5 per step: -10 + 5 + 5 = 0 and -20 + 5 + 5 =
    // -10. The sequence's duration is 5 on both sides, so neither the drag nor its undo may alter
    // it.
    const State before{1, 2, -10, -20, 5, {E1, E2}};
    const State after{1.5, 2.5, 0, -10, 5, {E3}};
    // Compares model, selection and cards with one state, so that the drag, each undo and each
    // redo are held to the same checks. The ASSERT inside leaves only this lambda; the test itself
    // goes on.
    auto expectState = [&](const State &state, const char *when) {
        SCOPED_TRACE(when);
        EXPECT_DOUBLE_EQ(number(E1, "start"), state.start1);
        EXPECT_DOUBLE_EQ(number(E2, "start"), state.start2);
        EXPECT_DOUBLE_EQ(number(E1, "volume"), state.volume1);
        EXPECT_DOUBLE_EQ(number(E2, "volume"), state.volume2);
        EXPECT_DOUBLE_EQ(sequence->valueForKey(u"duration").realValue(), state.duration);
        EXPECT_EQ(doc.strips().selection(), state.selection);
        EXPECT_EQ(sequence->subObjectsCount(), 3U);
        EXPECT_TRUE(repeatedIDs().isEmpty());
        const ContainerEvents cards = canvas().events();
        ASSERT_TRUE(card(cards, E1));
        EXPECT_DOUBLE_EQ(card(cards, E1)->start, state.start1) << "the cards follow";
        EXPECT_DOUBLE_EQ(card(cards, E2)->value, state.volume2);
    };
    expectState(after, "after the drag");
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Move"));

    // The second round undoes a step that a redo put there, which shows that undo and redo keep
    // registering each other correctly and do not work just once.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(undo.undo());
        settle();
        expectState(before, "undone");
        EXPECT_FALSE(undo.canUndo()) << "the drag is a single step";
        EXPECT_EQ(undo.redoActionName(), QStringLiteral("Move"));
        ASSERT_TRUE(undo.redo());
        settle();
        expectState(after, "redone");
    }
}

// The undo of a move puts back the moved children's values alone: every child stays the same
// object in its place in the list, though the move passed another one, and the redo does the same.
TEST_F(CanvasGestures, TheUndoOfAMovePastAnotherKeepsEveryChildInItsPlace)
{
    showOn(QStringLiteral("Volume"));
    // A list of pointers, so comparing it later tests identity and order: a restored copy with
    // equal values would fail.
    const TesselObjectList children = sequence->subObjects();
    // Reads the starts in list order rather than by id, so a change of order shows up as well as a
    // change of value.
    const auto starts = [&] {
        QList<double> values;
        for (const TesselObjectPtr &child : sequence->subObjects())
            values.append(child->valueForKey(u"start").realValue());
        return values;
    };
    const QList<double> before = starts();
    canvas().beginGesture();
    canvas().move({E1}, 1.5, 0);
    // The total is 1 + 1.5 + 1.0 = 3.5, which takes E1 past E2 at 2 but not past E3 at 4. The list
    // is not sorted again: the starts read 3.5, 2, 4.
    canvas().move({E1}, 1.0, 0);
    canvas().endGesture(QStringLiteral("Move"));
    settle();
    const QList<double> after = starts();
    EXPECT_DOUBLE_EQ(number(E1, "start"), 3.5);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(undo.undo());
        settle();
        EXPECT_EQ(starts(), before) << round;
        EXPECT_EQ(sequence->subObjects(), children) << "the same objects in the same order, " << round;
        EXPECT_DOUBLE_EQ(card(canvas().events(), E1)->start, 1) << "the cards follow, " << round;
        ASSERT_TRUE(undo.redo());
        settle();
        EXPECT_EQ(starts(), after) << round;
        EXPECT_EQ(sequence->subObjects(), children) << round;
        EXPECT_DOUBLE_EQ(card(canvas().events(), E1)->start, 3.5) << round;
    }
}

// A gesture that only moves values, and its undo, keep the document's index of objects; one that
// adds objects, and its undo, leave an index that finds what is there now. Either may have renamed
// (an inspector edit): names are reconciled.
TEST_F(CanvasGestures, TheObjectIndexStandsForAMoveAndFindsWhatADuplicateMade)
{
    showOn(QStringLiteral("Volume"));
    const struct
    {
        const char *gesture;
        bool adds;
    } gestures[] = {{"move", false}, {"duplicate", true}};
    for (const auto &g : gestures) {
        // The built flag has to be read first, because asking for objectIndex builds a missing
        // index. For a move the lookups below therefore test the index that was kept; for a
        // duplicate they test a fresh one.
        const auto indexed = [&](const char *when, const QSet<QString> &gone) {
            SCOPED_TRACE(when);
            EXPECT_EQ(doc.isObjectIndexBuilt(), !g.adds) << g.gesture;
            for (const TesselObjectPtr &child : sequence->subObjects())
                EXPECT_EQ(doc.objectIndex().value(child->uuid()), child) << g.gesture;
            for (const QString &id : gone)
                EXPECT_FALSE(doc.objectIndex().contains(id)) << g.gesture;
            EXPECT_DOUBLE_EQ(doc.objectIndex().value(E2)->valueForKey(u"start").realValue(), number(E2, "start"))
                << g.gesture;
        };
        // Builds the index up front. Without it there would be nothing for the move to keep or for
        // the duplicate to drop.
        doc.objectIndex();
        // A running count, so it is compared with its value before the gesture; the loop's earlier
        // gesture has already raised it.
        const int reconciles = doc.pool().scheduleNumberedNameReconcileCount;
        canvas().beginGesture();
        QSet<QString> made;
        if (g.adds)
            made = canvas().duplicateEvents({E1});
        canvas().move({E2}, 0.25, 0);
        canvas().endGesture(QString::fromLatin1(g.gesture));
        settle();
        EXPECT_GT(doc.pool().scheduleNumberedNameReconcileCount, reconciles) << g.gesture;
        EXPECT_EQ(made.isEmpty(), !g.adds) << g.gesture;
        indexed("done", {});
        // Makes sure an index stands before the undo, so that the flag checked afterwards tells
        // what the undo did to it.
        doc.objectIndex();
        ASSERT_TRUE(undo.undo());
        settle();
        EXPECT_DOUBLE_EQ(number(E2, "start"), 2) << g.gesture;
        // After the undo the ids of the duplicates must be gone from the index. For the plain move
        // the set is empty and there is nothing to look for.
        indexed("undone", made);
    }
}

// A move made while the tree changed under the sequence, or beside it, is no move of values alone:
// the index is made again, and the undo brings back the tree as it was.
TEST_F(CanvasGestures, AChangedTreeIsNeverTakenForAMoveOfValues)
{
    showOn(QStringLiteral("Volume"));
    const struct
    {
        const char *change;
        // Runs between the move and the end of the gesture. It finds its children by id when
        // called, since the undo of the previous case may have replaced them.
        std::function<void()> make;
    } changes[] = {
        {"a child gains a child", [&] { adopt(event(E1), make(QStringLiteral("G1"), 0, 0.5)); }},
        {"a child is swapped for another",
            [&] {
                // E4 takes E3's start, duration and place at the end, so the number of children
                // stays three. Comparing counts would miss this change; the identity of the
                // children has to be compared.
                sequence->removeSubObject(event(E3), false);
                adopt(sequence, make(QStringLiteral("E4"), 4, 1));
            }},
        {"the moved child gains a child", [&] { adopt(event(E2), make(QStringLiteral("G2"), 0, 0.5)); }},
        {"two children trade places", [&] { sequence->moveSubObject(event(E3), 0); }},
        {"a top-level object comes", [&] { addRoot(make(QStringLiteral("R2"))); }},
    };
    const QStringList ids{E1, E2, E3};
    for (const auto &c : changes) {
        SCOPED_TRACE(c.change);
        doc.objectIndex();
        canvas().beginGesture();
        canvas().move({E2}, 0.25, 0);
        c.make();
        // Builds the index again after the change, so that finding it dropped below can only be
        // the work of the gesture's end and not of the edit that changed the tree.
        doc.objectIndex();
        canvas().endGesture(QStringLiteral("Move"));
        settle();
        EXPECT_FALSE(doc.isObjectIndexBuilt());
        ASSERT_TRUE(undo.undo());
        settle();
        // The ids are collected in list order, which catches both the swapped child and the two
        // that traded places. The loop after it catches a grandchild that survived the undo.
        QStringList now;
        for (const TesselObjectPtr &child : sequence->subObjects())
            now.append(child->uuid());
        EXPECT_EQ(now, ids);
        for (const TesselObjectPtr &child : sequence->subObjects())
            EXPECT_EQ(child->subObjectsCount(), 0U) << child->uuid().toStdString();
        EXPECT_DOUBLE_EQ(number(E2, "start"), 2);
        // Each case must start with an empty stack and the original three children; the redo left
        // over from this case is dropped here.
        undo.removeAllActions();
    }
}

// A value that changed beside the drag steps, under the sequence or on it, goes back with the
// move's undo, and comes again with its redo.
TEST_F(CanvasGestures, WhatChangedBesideTheDragIsUndoneWithIt)
{
    showOn(QStringLiteral("Volume"));
    canvas().beginGesture();
    canvas().move({E2}, 0.25, 0);
    // Written straight to the child, past the canvas and on an event the drag does not touch. The
    // step must still cover it: the undo gives -30 again and the redo -3.
    event(E3)->setValueForKey(TCValue(-3.0), TCKey("volume"));
    canvas().endGesture(QStringLiteral("Move"));
    settle();
    ASSERT_TRUE(undo.undo());
    settle();
    EXPECT_DOUBLE_EQ(number(E2, "start"), 2);
    EXPECT_DOUBLE_EQ(number(E3, "volume"), -30);
    EXPECT_DOUBLE_EQ(card(canvas().events(), E3)->value, -30);
    ASSERT_TRUE(undo.redo());
    settle();
    EXPECT_DOUBLE_EQ(number(E2, "start"), 2.25);
    EXPECT_DOUBLE_EQ(number(E3, "volume"), -3);
}

// Deletes E2 inside a gesture while the alias A2 in another top-level sequence points to it. Undo
// must restore both, and redo must remove both, in one step.
TEST_F(CanvasGestures, RemovedChildAndTheAliasesIntoItComeBackTogether)
{
    showOn(QStringLiteral("Volume"));
    const std::shared_ptr<AliasSequence> mirrors = AliasTesting::make<AliasSequence>(QStringLiteral("AS"));
    mirrors->addSubObject(AliasTesting::makeAlias(QStringLiteral("A2"), E2), false);
    mirrors->addSubObject(AliasTesting::makeAlias(QStringLiteral("A3"), E3), false);
    addRoot(mirrors);
    // Reads through the pointer held since the setup, so the aliases must come back into this same
    // AliasSequence; a replacement object would leave the list here unchanged.
    auto mirrorIDs = [&] { return AliasTesting::idsOf(mirrors->subObjects()); };

    canvas().beginGesture();
    // What a delete of events inside the gesture does: clear the aliases, hand them over, remove.
    DocumentPool &pool = doc.pool();
    // Needs E2 still in the tree. The result carries the cleared aliases and their wrappers, which
    // the next call registers with the gesture so that its undo can put them back.
    const ClearedAliases cleared = pool.clearDanglingAliases({E2});
    pool.registerClearedAliasesCleanup({E2}, cleared.clearedAliases, cleared.clearedAliasWrappers);
    sequence->removeSubObject(event(E2), true);
    // The child was removed directly from the sequence, so the index is dropped by hand; otherwise
    // it could still offer the removed E2.
    doc.resetObjectIndex();
    canvas().endGesture(QStringLiteral("Delete"));
    settle();
    ASSERT_EQ(mirrorIDs(), QStringList{QStringLiteral("A3")});

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(undo.undo());
        settle();
        EXPECT_TRUE(event(E2));
        // Being in the child list is not enough: the restored event must also point back to the
        // sequence as its parent.
        EXPECT_EQ(event(E2)->superObject(), sequence);
        EXPECT_DOUBLE_EQ(number(E2, "volume"), -20);
        EXPECT_EQ(mirrorIDs(), (QStringList{QStringLiteral("A2"), QStringLiteral("A3")})) << "back in its place";
        EXPECT_TRUE(repeatedIDs().isEmpty());
        EXPECT_FALSE(undo.canUndo());
        ASSERT_TRUE(undo.redo());
        settle();
        EXPECT_FALSE(event(E2));
        EXPECT_EQ(mirrorIDs(), QStringList{QStringLiteral("A3")});
        EXPECT_TRUE(repeatedIDs().isEmpty());
    }
}

TEST_F(CanvasGestures, CopiesMadeForAliasesGoWithTheGesturesUndoEvenWhenLocked)
{
    showOn(QStringLiteral("Volume"));
    canvas().beginGesture();
    canvas().move({E1}, 1, 0);
    // A copy of a real target made during the gesture, locked like the original it copies.
    const TesselObjectPtr copy = addRoot(make(QStringLiteral("COPY"), 0, 1));
    put(copy, "locked", TCValue(true));
    // COPY is a top-level object outside the sequence shown, so its id is put on this list before
    // the gesture ends. The end takes the list over and empties it, and the undo then removes the
    // object named there.
    doc.gesture().pendingDuplicatedRealTargetIDs.append(QStringLiteral("COPY"));
    canvas().endGesture(QStringLiteral("Duplicate"));
    settle();
    EXPECT_TRUE(doc.gesture().pendingDuplicatedRealTargetIDs.isEmpty());

    // Asks the index afresh each time, so it reflects the document after the undo or redo and not
    // the pointer the test still holds.
    const auto holdsCopy = [&] { return doc.objectIndex().contains(QStringLiteral("COPY")); };
    ASSERT_TRUE(undo.undo());
    settle();
    EXPECT_FALSE(holdsCopy()) << "a lock must not leave the copy behind";
    EXPECT_DOUBLE_EQ(number(E1, "start"), 1);
    EXPECT_FALSE(undo.canUndo());
    ASSERT_TRUE(undo.redo());
    settle();
    EXPECT_TRUE(holdsCopy());
    EXPECT_DOUBLE_EQ(number(E1, "start"), 2);
    EXPECT_TRUE(repeatedIDs().isEmpty());
}

// Covers the brackets that do not match up: a begin inside a gesture, an end with no gesture under
// way, and a begin on a layer that shows nothing.
TEST_F(CanvasGestures, NestedBeginsEndsWithoutGestureAndLayersWithoutObject)
{
    showOn(QStringLiteral("Volume"));
    canvas().beginGesture();
    canvas().move({E1}, 1, 0);
    canvas().beginGesture(); // ignored: the first snapshot stays
    // E1 has now gone 1, 2, 3. The undo must give 1; had the second begin taken a new snapshot, it
    // would give 2.
    canvas().move({E1}, 1, 0);
    canvas().endGesture(QStringLiteral("Move"));
    settle();
    ASSERT_TRUE(undo.undo());
    EXPECT_DOUBLE_EQ(number(E1, "start"), 1);

    // Both revisions are read after the undo, so that a stray end can be shown to leave them alone
    // as well as to register no step.
    const qint64 edits = doc.editRevision;
    const qint64 structure = doc.pool().structureRevision();
    canvas().endGesture(QStringLiteral("Move"));
    settle();
    EXPECT_EQ(doc.editRevision, edits);
    EXPECT_EQ(doc.pool().structureRevision(), structure);
    EXPECT_EQ(undo.undoActionName(), QString());

    // A layer without an object: nothing is recorded, even once an object appears there.
    const auto empty = addStrip(QStringLiteral("Volume"), std::nullopt);
    activate(empty);
    canvas().beginGesture();
    // The begin is refused outright, so the end further down has no snapshot to compare with,
    // although the layer shows SEQ by then.
    EXPECT_FALSE(doc.gesture().isUnderWay());
    QList<Strip> strips = doc.strips().strips();
    strips.back().layers.front().objectID = QStringLiteral("SEQ");
    doc.strips().setStrips(strips);
    canvas().endGesture(QStringLiteral("New Event"));
    settle();
    EXPECT_FALSE(undo.canUndo());
}

// The snapshot a begin is handed is made ahead over turns of its own. An edit that lands before
// them or between two of them is never taken for the state the gesture began from: the undo puts
// back what the gesture changed and keeps the edit.
TEST_F(CanvasGestures, APreparedSnapshotHoldsOnlyWhileNothingMovedAcrossItsTurns)
{
    showOn(QStringLiteral("Volume"));
    enum class Edit { None, BeforeItsTurns, BetweenItsTurns };
    const struct
    {
        const char *name;
        Edit edit;
    } cases[] = {{"nothing edited", Edit::None}, {"an edit before its turns", Edit::BeforeItsTurns},
        {"an edit between its turns", Edit::BetweenItsTurns}};
    // Counts down with each edit, giving -2 in the second case and -3 in the third. Every edit
    // thus writes a value E1 did not have, and is a real change.
    double edited = -1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, because an edit from the case before it stays in place: the
        // third case starts with E1 at -2, not at -10.
        const double volume1 = number(E1, "volume");
        const double volume2 = number(E2, "volume");
        const auto editE1 = [&] { event(E1)->setValueForKey(TCValue(--edited), TCKey("volume")); };
        canvas().prepareGesture(sequence);
        // Runs at once, before the event loop has given the preparation any turn.
        if (c.edit == Edit::BeforeItsTurns)
            editE1();
        // Posted now, it runs after the first turn and before the one that turn posts.
        if (c.edit == Edit::BetweenItsTurns)
            QTimer::singleShot(0, &canvas(), editE1);
        settle();
        const double e1 = c.edit == Edit::None ? volume1 : edited;
        // Guards the check that follows: if the posted edit had not run yet, a missing snapshot
        // would prove nothing.
        ASSERT_DOUBLE_EQ(number(E1, "volume"), e1);
        EXPECT_EQ(doc.gesture().preparedSnapshot && doc.gesture().preparedSnapshot->snapshot, c.edit == Edit::None)
            << "made only while nothing moved";

        // Works with or without a prepared snapshot. Where the preparation was given up, the begin
        // must take the state as it is now, including the edit to E1.
        canvas().beginGesture();
        // Changes E2 only. An undo that also moved E1's volume would therefore betray a snapshot
        // from before the edit.
        canvas().forEachChild(
            {E2}, {QStringLiteral("volume")}, [](TesselObject &child) { child.setValueForKey(TCValue(-1.0), TCKey("volume")); });
        canvas().endGesture(QStringLiteral("Edit volume"));
        settle();
        ASSERT_TRUE(undo.undo());
        settle();
        EXPECT_DOUBLE_EQ(number(E1, "volume"), e1) << "the edit stands";
        EXPECT_DOUBLE_EQ(number(E2, "volume"), volume2);
        EXPECT_TRUE(repeatedIDs().isEmpty());
        ASSERT_TRUE(undo.redo());
        settle();
        EXPECT_DOUBLE_EQ(number(E1, "volume"), e1);
        EXPECT_DOUBLE_EQ(number(E2, "volume"), -1);
        // Leaves E2 at its first volume for the next case.
        ASSERT_TRUE(undo.undo());
        settle();
    }
}

// An empty bracket must not register anything, since a new step would throw away the redo that is
// waiting. The undone move supplies that redo.
TEST_F(CanvasGestures, AGestureThatChangesNothingIsNoStepAndKeepsTheRedo)
{
    showOn(QStringLiteral("Glissando"));
    canvas().beginGesture();
    canvas().move({E1}, 1, 0);
    canvas().endGesture(QStringLiteral("Move"));
    settle();
    ASSERT_TRUE(undo.undo());
    settle();
    // Taken after the undo has settled; any registration by the brackets below would raise it.
    const int changes = undo.changeCount();

    // None of the events carries a frequency: a Ctrl-click has no glissando to flip or flatten.
    const struct
    {
        const char *name;
        std::function<void()> gesture;
    } brackets[] = {
        {"Flip Direction", [&] { event(E2)->switchGlissandoDirection(); }},
        {"Remove Glissando", [&] { event(E2)->makeGlissandoFlat(); }},
    };
    for (const auto &bracket : brackets) {
        canvas().beginGesture();
        bracket.gesture();
        canvas().endGesture(QString::fromLatin1(bracket.name));
        settle();
        EXPECT_EQ(undo.changeCount(), changes) << bracket.name;
        EXPECT_TRUE(undo.canRedo()) << bracket.name;
        EXPECT_EQ(undo.redoActionName(), QStringLiteral("Move")) << bracket.name;
    }
    ASSERT_TRUE(undo.redo());
    EXPECT_DOUBLE_EQ(number(E1, "start"), 2);

    // A flip that makes a glissando is a step.
    put(event(E2), "frequency", TCValue(440.0));
    // The frequency was set before this begin, so the step holds the flip alone. With a frequency
    // present the same call that did nothing above now changes the event.
    canvas().beginGesture();
    event(E2)->switchGlissandoDirection();
    canvas().endGesture(QStringLiteral("Flip Direction"));
    settle();
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Flip Direction"));
    EXPECT_FALSE(undo.canRedo());
}

/// One lock-aware edit: what is locked, the edit, the notice it leaves and the values after it.
struct LockCase
{
    const char *what;
    const char *containerType;
    // Gets the fixture as an argument, since the table exists before any test object does. It runs
    // before the gesture begins, so the locks are part of the starting state.
    std::function<void(GestureTest &)> lock;
    std::function<void(TesselCanvas &)> edit;
    // Empty when the edit must pass without any notice.
    std::optional<QString> notice;
    /// (event, key, value after the edit).
    std::vector<std::tuple<QString, const char *, double>> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's description on
// a failure; without it the parameter would be shown as raw bytes.
void PrintTo(const LockCase &c, std::ostream *out)
{
    *out << c.what;
}

class CanvasLocks : public GestureTest, public ::testing::WithParamInterface<LockCase>
{ };

// Applies the locks, runs the edit in one gesture and reads the result directly, without undo. The
// tolerance allows for rounding where pitch and frequency are converted into each other.
TEST_P(CanvasLocks, RefuseLockedEventsAndProtectLockedKeys)
{
    const LockCase &c = GetParam();
    showOn(QString::fromLatin1(c.containerType));
    c.lock(*this);
    canvas().beginGesture();
    c.edit(canvas());
    canvas().endGesture(QStringLiteral("Edit"));
    EXPECT_EQ(notice(), c.notice);
    for (const auto &[id, key, value] : c.expected)
        EXPECT_NEAR(number(id, key), value, 1e-9) << id.toStdString() << " " << key;
}

// Locks act per key where they can: with start locked, a trim by 0.25 keeps start 1 and still
// shortens the duration to 1 - 0.25 = 0.75, and a resize by 0.5 still gives 1.5. A locked
// duration, in contrast, leaves the event out of the edit altogether.
const LockCase lockCases[] = {
    {"one of two locked", "Volume", [](GestureTest &t) { put(t.event(E2), "locked", TCValue(true)); },
        [](TesselCanvas &c) {
            // One locked event does not stop the others: E1 goes from 1 to 2 while E2 stays at 2.
            c.move({E1, E2}, 1, 0);
        },
        QStringLiteral("\"Two\" is locked."), {{E1, "start", 2}, {E2, "start", 2}}},
    {"every selected event locked", "Volume",
        [](GestureTest &t) {
            put(t.event(E1), "locked", TCValue(true));
            put(t.event(E2), "locked", TCValue(true));
            // Left unnormalised on purpose: a refused edit must not normalise either.
            put(t.sequence, "duration", TCValue(99.0));
        },
        [](TesselCanvas &c) {
            // With nothing left to edit, the notice counts the objects instead of naming one.
            c.move({E1, E2}, 1, 0);
        },
        QStringLiteral("2 locked objects \u2014 nothing changed."), {{E1, "start", 1}, {E2, "start", 2}}},
    {"pitch family, vertical drag", "Pitch",
        [](GestureTest &t) {
            // Setting 440 also yields pitchF 69, the value expected below to survive the drag.
            t.event(E1)->setValueForKey(TCValue(440.0), TCKey("frequency"));
            // The lock names pitch while the drag writes pitchF. Both belong to one family of
            // values that describe the same tone, so a lock on either protects all of them, and
            // the notice names the key being written.
            GestureTest::lockKeys(t.event(E1), {QStringLiteral("pitch")});
        },
        [](TesselCanvas &c) { c.move({E1}, 0, 2); }, QStringLiteral("pitchF is locked on \"One\"."),
        {{E1, "pitchF", 69}, {E1, "frequency", 440}, {E1, "start", 1}}},
    {"pitch family, diagonal drag", "Pitch",
        [](GestureTest &t) {
            t.event(E1)->setValueForKey(TCValue(440.0), TCKey("frequency"));
            // A lock on cent holds the whole family too, but not the time: the diagonal drag still
            // takes start from 1 to 1.5.
            GestureTest::lockKeys(t.event(E1), {QStringLiteral("cent")});
        },
        [](TesselCanvas &c) { c.move({E1}, 0.5, 2); }, QStringLiteral("pitchF is locked on \"One\"."),
        {{E1, "pitchF", 69}, {E1, "frequency", 440}, {E1, "pitch", 69}, {E1, "start", 1.5}}},
    {"locked start under a trim keeps the start", "Volume",
        [](GestureTest &t) { GestureTest::lockKeys(t.event(E1), {QStringLiteral("start")}); },
        [](TesselCanvas &c) { c.trimStart({E1}, 0.25); }, QStringLiteral("start is locked on \"One\"."),
        {{E1, "start", 1}, {E1, "duration", 0.75}}},
    {"locked start under a resize", "Volume",
        [](GestureTest &t) { GestureTest::lockKeys(t.event(E1), {QStringLiteral("start")}); },
        [](TesselCanvas &c) { c.resize({E1}, 0.5); }, QStringLiteral("start is locked on \"One\"."),
        {{E1, "start", 1}, {E1, "duration", 1.5}}},
    {"locked duration drops the event", "Volume",
        [](GestureTest &t) { GestureTest::lockKeys(t.event(E1), {QStringLiteral("duration")}); },
        [](TesselCanvas &c) {
            // E1 is left out and keeps duration 1; E2 grows from 1 to 1.5.
            c.resize({E1, E2}, 0.5);
        },
        QStringLiteral("duration is locked on \"One\"."), {{E1, "duration", 1}, {E2, "duration", 1.5}}},
    {"locks on the sequence reach every child", "Volume",
        [](GestureTest &t) { GestureTest::lockKeys(t.sequence, {QStringLiteral("start")}); },
        [](TesselCanvas &c) {
            // The sequence's lock stops the horizontal part for both children, while the vertical
            // part goes through: -10 + 5 = -5 and -20 + 5 = -15.
            c.move({E1, E2}, 1, 5);
        },
        QStringLiteral("start is locked on 2 objects."),
        {{E1, "start", 1}, {E2, "start", 2}, {E1, "volume", -5}, {E2, "volume", -15}}},
    {"only the first key in child order is reported", "Volume",
        [](GestureTest &t) {
            // E1 has both keys of the trim locked and does not change. E2 has only start locked,
            // so its duration becomes 1 - 0.5 = 0.5. The single notice is about E1's duration,
            // though start is locked on both.
            GestureTest::lockKeys(t.event(E1), {QStringLiteral("start"), QStringLiteral("duration")});
            GestureTest::lockKeys(t.event(E2), {QStringLiteral("start")});
        },
        [](TesselCanvas &c) {
            c.trimStart({E1, E2}, 0.5);
        },
        QStringLiteral("duration is locked on \"One\"."),
        {{E1, "start", 1}, {E1, "duration", 1}, {E2, "start", 2}, {E2, "duration", 0.5}}},
    {"a lock on a key the edit does not change", "Volume",
        [](GestureTest &t) { GestureTest::lockKeys(t.event(E1), {QStringLiteral("volume")}); },
        [](TesselCanvas &c) { c.move({E1}, 1, 0); }, std::nullopt, {{E1, "start", 2}, {E1, "volume", -10}}},
};

// GoogleTest accepts only letters, digits and underscores in these names, so the descriptions with
// their spaces and commas cannot serve. The index does, which means that inserting a case
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, CanvasLocks, ::testing::ValuesIn(lockCases),
    [](const ::testing::TestParamInfo<LockCase> &info) { return "case" + std::to_string(info.index); });

// With no keys named, locks on single keys have nothing to protect: E1 is visited despite its two
// locked keys. The lock on the whole object still keeps E2 out.
TEST_F(CanvasGestures, EmptyRelevantKeysRefuseOnlyLockedEvents)
{
    showOn(QStringLiteral("Volume"));
    lockKeys(event(E1), {QStringLiteral("start"), QStringLiteral("volume")});
    put(event(E2), "locked", TCValue(true));
    QStringList called;
    canvas().forEachChild({E1, E2, E3}, {}, [&](TesselObject &object) { called.append(object.uuid()); });
    EXPECT_EQ(called, (QStringList{E1, E3}));
    EXPECT_EQ(notice(), QStringLiteral("\"Two\" is locked."));
}

TEST_F(CanvasGestures, PublicationIsThrottledToSixtyPerSecond)
{
    showOn(QStringLiteral("Volume"));
    auto now = std::chrono::steady_clock::time_point(std::chrono::seconds(1000));
    // Replaces the canvas's clock with one the test moves by hand, so the outcome does not depend
    // on how fast the machine runs.
    canvas().gestureClock = [&now] { return now; };
    const EditRevisionTicker &ticker = doc.editTicker(QStringLiteral("SEQ"));
    const qint64 documentTicks = doc.editTicker().tick();
    canvas().beginGesture();

    // (milliseconds since the previous update, whether it publishes)
    const std::pair<int, bool> updates[] = {{0, true}, {5, false}, {5, false}, {7, true}, {16, false}, {1, true}};
    qint64 revision = doc.editRevision;
    qint64 ticks = ticker.tick();
    int calls = 0;
    for (const auto &[elapsed, publishes] : updates) {
        now += std::chrono::milliseconds(elapsed);
        canvas().forEachChild({E1}, {QStringLiteral("start")}, [&](TesselObject &child) {
            // Counts the updates that reach the child. All six must, since throttling holds back
            // the publication and never the edit; the growing value makes each one a real change.
            ++calls;
            child.setValueForKey(TCValue(1.0 + 0.1 * calls), TCKey("start"));
        });
        EXPECT_EQ(doc.editRevision - revision, publishes ? 1 : 0) << "after " << elapsed << " ms";
        EXPECT_EQ(ticker.tick() - ticks, publishes ? 1 : 0);
        // Both baselines move on with every update, so each check sees the effect of that update
        // alone.
        revision = doc.editRevision;
        ticks = ticker.tick();
    }
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(doc.editTicker().tick(), documentTicks) << "only the gesture's end ticks the document";
    canvas().endGesture(QStringLiteral("Move"));
    EXPECT_EQ(doc.editTicker().tick(), documentTicks + 1);
}

// Edits aliases while the locks sit on their targets in SEQ. The edit must respect those locks,
// pass on to the targets what is allowed, and undo both sides in one step.
TEST_F(CanvasGestures, AliasWorldsLockThroughTargetsRelayAndUndoTheTargets)
{
    const std::shared_ptr<AliasSequence> world = make<AliasSequence>(QStringLiteral("AS"));
    addRoot(world);
    const std::shared_ptr<Alias> first = makeAlias(QStringLiteral("A1"), E1);
    const std::shared_ptr<Alias> second = makeAlias(QStringLiteral("A2"), E2);
    put(first, "start", TCValue(1.0));
    put(second, "start", TCValue(2.0));
    // The aliases get names unlike their targets', so a notice shows which of the two it names:
    // "Second" and not "Two".
    put(first, "name", TCValue("First"));
    put(second, "name", TCValue("Second"));
    adopt(world, first);
    adopt(world, second);
    doc.resetObjectIndex();
    activate(addStrip(QStringLiteral("Volume"), QStringLiteral("AS")));

    put(event(E2), "locked", TCValue(true));
    lockKeys(event(E1), {QStringLiteral("volume")});
    // The two trees have tickers of their own, and a move of an alias must tick both: AS for the
    // alias and SEQ for the target it carries along.
    const qint64 sequenceTicks = doc.editTicker(QStringLiteral("SEQ")).tick();
    const qint64 worldTicks = doc.editTicker(QStringLiteral("AS")).tick();

    doc.strips().setSelection({QStringLiteral("A1"), QStringLiteral("A2")});
    canvas().beginGesture();
    canvas().move({QStringLiteral("A1"), QStringLiteral("A2")}, 0.5, 0);
    EXPECT_EQ(notice(), QStringLiteral("\"Second\" is locked.")) << "A2's target is locked";
    EXPECT_DOUBLE_EQ(number(E1, "start"), 1.5) << "the real target follows its alias";
    EXPECT_DOUBLE_EQ(number(E2, "start"), 2) << "a locked target stays";
    EXPECT_EQ(doc.editTicker(QStringLiteral("SEQ")).tick(), sequenceTicks + 1) << "the target's tree is touched";
    EXPECT_EQ(doc.editTicker(QStringLiteral("AS")).tick(), worldTicks + 1);

    // A key locked on the real target is locked on its alias too.
    canvas().move({QStringLiteral("A1")}, 0, 3);
    EXPECT_EQ(notice(), QStringLiteral("volume is locked on \"First\"."));
    EXPECT_DOUBLE_EQ(number(E1, "volume"), -10) << "nothing reached the target";
    canvas().endGesture(QStringLiteral("Move"));
    settle();

    // Restores replace objects: look them up by id.
    const auto aliasStart = [&] {
        // An alias that is missing gives NaN, which equals nothing, so the comparisons below fail
        // instead of passing by chance.
        for (const TesselObjectPtr &child : world->subObjects())
            if (child->uuid() == QStringLiteral("A1"))
                return child->valueForKey(u"start").realValue();
        return qQNaN();
    };
    ASSERT_TRUE(undo.undo());
    settle();
    EXPECT_DOUBLE_EQ(aliasStart(), 1);
    EXPECT_DOUBLE_EQ(number(E1, "start"), 1) << "alias targets come back from their own snapshots";
    EXPECT_TRUE(repeatedIDs().isEmpty());
    ASSERT_TRUE(undo.redo());
    settle();
    EXPECT_DOUBLE_EQ(aliasStart(), 1.5);
    EXPECT_DOUBLE_EQ(number(E1, "start"), 1.5);
    EXPECT_TRUE(repeatedIDs().isEmpty());
}

TEST_F(CanvasGestures, LockedValuesGoBackAsTheyWere)
{
    const TesselObjectPtr e = event(E1);
    e->setValueForKey(TCValue(440.0), TCKey("frequency"));
    // Asking for pitchF takes in its whole family: pitchF, pitch, cent and frequency. Together
    // with colour, which the event does not have, that makes five entries.
    const LockedValueSnapshot snapshot
        = DocumentPool::snapshotLockedValues({QStringLiteral("pitchF"), QStringLiteral("colour")}, e);
    EXPECT_EQ(snapshot.values.size(), 5) << "the pitch family and the absent colour";
    // The result tells whether anything had to be put back, so an untouched event gives false.
    EXPECT_FALSE(DocumentPool::restoreLockedValues(snapshot)) << "nothing changed yet";

    e->setValueForKey(TCValue(880.0), TCKey("frequency"));
    put(e, "colour", TCValue("FF0000"));
    EXPECT_TRUE(DocumentPool::restoreLockedValues(snapshot));
    EXPECT_NEAR(number(E1, "frequency"), 440, 1e-9);
    EXPECT_NEAR(number(E1, "pitchF"), 69, 1e-9);
    EXPECT_NEAR(number(E1, "pitch"), 69, 1e-9);
    EXPECT_NEAR(number(E1, "cent"), 0, 1e-9);
    // An absent value is remembered as absent: restoring removes the colour that was added since.
    EXPECT_FALSE(e->hasValueForKey(u"colour"));

    // Locks are cleared through the whole subtree; notices for none post nothing.
    lockKeys(sequence, {QStringLiteral("start")});
    lockKeys(e, {QStringLiteral("volume")});
    DocumentPool::clearParameterLocks(*sequence);
    EXPECT_FALSE(sequence->hasValueForKey(u"lockedKeys"));
    EXPECT_FALSE(e->hasValueForKey(u"lockedKeys"));
    // An empty list of objects must leave no notice at all.
    doc.pool().noticeLockedParameter(QStringLiteral("start"), {});
    EXPECT_FALSE(notice().has_value());
}

TEST_F(CanvasGestures, AutomationStaysLegatoAndChildSequencesStartAtTheirContent)
{
    const std::shared_ptr<Automation> automation = make<Automation>(QStringLiteral("AUTO"));
    addRoot(automation);
    const TesselObjectPtr folder = addRoot(make(QStringLiteral("FOLDER"), 0, 10));
    const TesselObjectPtr inner = adopt(folder, make(QStringLiteral("INNER"), 2, 3));
    // Both owners get children at 0, 1 and 3, each 0.25 long. The gaps are uneven on purpose of
    // the sums below, so a duration stretched to the next point differs from the 0.25 it had.
    for (const TesselObjectPtr &owner : {TesselObjectPtr(automation), inner})
        for (int i = 0; i < 3; ++i)
            adopt(owner, make(owner->uuid() + QString::number(i), i == 2 ? 3 : i, 0.25));
    doc.resetObjectIndex();
    // Goes by position in the list, not by id or start; a point added later is found at the end,
    // at index 3.
    const auto value = [](const TesselObjectPtr &owner, int i, const char *key) {
        return owner->subObjects().at(std::size_t(i))->valueForKey(QString::fromLatin1(key)).realValue();
    };

    activate(addStrip(QStringLiteral("Volume"), QStringLiteral("AUTO")));
    canvas().beginGesture();
    // AUTO1 moves from 1 to 1.5 and the durations close the gaps: AUTO0 lasts 1.5 - 0 = 1.5 and
    // AUTO1 lasts 3 - 1.5 = 1.5.
    canvas().move({QStringLiteral("AUTO1")}, 0.5, 0);
    EXPECT_DOUBLE_EQ(value(automation, 1, "start"), 1.5);
    EXPECT_DOUBLE_EQ(value(automation, 0, "duration"), 1.5);
    EXPECT_DOUBLE_EQ(value(automation, 1, "duration"), 1.5);
    // The first point leaves 0: a point at 0 is put back before it.
    canvas().move({QStringLiteral("AUTO0")}, 0.5, 0);
    // Has to stop the test on failure, because the lines below read index 3.
    ASSERT_EQ(automation->subObjectsCount(), 4U);
    EXPECT_DOUBLE_EQ(value(automation, 3, "start"), 0);
    EXPECT_DOUBLE_EQ(value(automation, 3, "duration"), 0.5);
    // AUTO0 now runs from 0.5 to AUTO1 at 1.5, and the new point fills the 0.5 before it.
    EXPECT_DOUBLE_EQ(value(automation, 0, "duration"), 1);
    // Must end before the next strip's gesture, since a begin during a gesture is ignored.
    canvas().endGesture(QStringLiteral("Move"));
    EXPECT_TRUE(repeatedIDs().isEmpty());

    activate(addStrip(QStringLiteral("Volume"), QStringLiteral("INNER")));
    canvas().beginGesture();
    // Every event 1 s later: the child sequence starts 1 s later, absolute times stay.
    canvas().move({QStringLiteral("INNER0"), QStringLiteral("INNER1"), QStringLiteral("INNER2")}, 1, 0);
    // The children first go to 1, 2 and 4. The leading gap of 1 is then moved into INNER's own
    // start, 2 + 1 = 3, and the children return to 0, 1 and 3. The first one's absolute start is 3
    // + 0 = 3, one second later than before.
    EXPECT_DOUBLE_EQ(inner->valueForKey(u"start").realValue(), 3);
    EXPECT_DOUBLE_EQ(value(inner, 0, "start"), 0);
    EXPECT_DOUBLE_EQ(value(inner, 2, "start"), 3);
    EXPECT_DOUBLE_EQ(inner->subObjects().front()->absoluteStart(), 3);
    canvas().endGesture(QStringLiteral("Move"));
}

} // namespace
