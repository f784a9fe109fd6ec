/*
 * Drives the canvas's copy, paste, duplicate and delete of events through a test document and
 * compares the resulting object tree, strip selection, notices and undo stack with worked values.
 * A shared fixture shows SEQ on an active strip, and a derived fixture makes an alias sequence the
 * edited one instead. Copied events travel through one process-wide clipboard, so the fixture
 * empties it around each test. Edits run either bare or between beginGesture and endGesture, and
 * the undo expectations differ between the two. After a gesture ends, or an undo or redo inside
 * one of those tests, settle() is called before the result is read.
 */
#include "GestureTestSupport.h"

#include "TesselApp/Document/TesselEventClipboard.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/GestureState.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace GestureTesting;

namespace {

const QString E1 = QStringLiteral("E1");
const QString E2 = QStringLiteral("E2");
const QString E3 = QStringLiteral("E3");

/// SEQ (E1 at 1 s, E2 at 2 s, E3 at 4 s) on an active Volume strip; the clipboard starts empty.
class EventClipboardTest : public GestureTest
{
public:
    // The base fixture goes first because showOn works on the document it prepares. The clipboard
    // outlives a single test, so it is emptied here as well as in TearDown; content left by other
    // code in the same process cannot reach the first paste.
    void SetUp() override
    {
        GestureTest::SetUp();
        TesselEventClipboard::shared().store({});
        layer = showOn(QStringLiteral("Volume"));
    }
    void TearDown() override
    {
        // Emptied before the base fixture is taken down, so that no event stays in the shared
        // clipboard after the test.
        TesselEventClipboard::shared().store({});
        GestureTest::TearDown();
    }

    /// The clipboard holding plain events with those starts (NaN: no start), named C0, C1, ...
    static void clip(const QList<double> &starts)
    {
        TesselObjectList objects;
        for (qsizetype i = 0; i < starts.size(); ++i) {
            // These objects are only handed to the clipboard and never added to the document, so
            // pasted() cannot find them; it sees just the copies that a paste makes.
            const TesselObjectPtr object = make(QStringLiteral("C%1").arg(i), 0, 0.5);
            // NaN never equals itself, hence isnan and not a comparison. The key is removed, not
            // set to 0, so the paste meets an event that truly has no start.
            if (std::isnan(starts[i]))
                object->dictionary().remove(u"start");
            else
                put(object, "start", TCValue(starts[i]));
            // Pasted copies carry new ids, so the name is what ties a copy to its source in the
            // checks.
            put(object, "name", TCValue(QStringLiteral("C%1").arg(i)));
            objects.push_back(object);
        }
        TesselEventClipboard::shared().store(objects);
    }

    /// The children that are not E1..E3, in child order.
    TesselObjectList pasted() const
    {
        // Found by exclusion: a child with any other id counts as pasted, including copies left by
        // an earlier paste. Tests that paste in a loop therefore remove them between rounds. The
        // list is built anew on each call and keeps child order, which lets tests match it to the
        // clipboard by index.
        TesselObjectList found;
        for (const TesselObjectPtr &child : sequence->subObjects())
            if (child->uuid() != E1 && child->uuid() != E2 && child->uuid() != E3)
                found.push_back(child);
        return found;
    }

    static QString nameOf(const TesselObjectPtr &object) { return object->valueForKey(u"name").text(); }

    std::pair<QString, QString> layer;
};

TEST_F(EventClipboardTest, PasteKeepsDistancesFromTheEarliestAndNothingGoesBelowZero)
{
    // Used in two roles: in the clipboard column it tells clip() to leave out the start, in the
    // time column it is passed to the paste as it is.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *name;
        QList<double> clipboard;
        double at;
        QList<double> landing;
    };
    // Each landing is the paste time plus the event's distance from the earliest start. For {5, 2}
    // at 0 the earliest is 2, giving 5 - 2 = 3 and 2 - 2 = 0. The time is brought up to 0 before
    // the distances are added: at -4 the pair lands on 0 and 1.5, whereas clamping each event
    // alone would put both on 0. NaN and infinity count as 0 too.
    const Case cases[] = {
        {"later", {2.0, 3.5}, 10.0, {10.0, 11.5}},
        {"earlier", {2.0, 3.5}, 1.0, {1.0, 2.5}},
        {"earliest second", {5, 2}, 0, {3, 0}},
        {"negative time", {2.0, 3.5}, -4, {0, 1.5}},
        {"no start is 0", {nan, 1}, 2, {2, 3}},
        {"time not a number", {1, 2}, nan, {0, 1}},
        {"infinite time", {1, 2}, std::numeric_limits<double>::infinity(), {0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the copies of the case before would be counted again. pasted() returns a
        // list of its own, so removing children does not disturb the loop.
        for (const TesselObjectPtr &child : pasted())
            sequence->removeSubObject(child, false);
        clip(c.clipboard);
        const QSet<QString> ids = canvas().pasteEvents(c.at);
        const TesselObjectList added = pasted();
        // An assertion, not an expectation, because the loop below indexes added by the expected
        // count.
        ASSERT_EQ(added.size(), std::size_t(c.landing.size()));
        QSet<QString> addedIDs;
        for (qsizetype i = 0; i < c.landing.size(); ++i) {
            EXPECT_EQ(nameOf(added[i]), QStringLiteral("C%1").arg(i)) << "clipboard order";
            EXPECT_DOUBLE_EQ(added[i]->valueForKey(u"start").realValue(), c.landing[i]);
            addedIDs.insert(added[i]->uuid());
        }
        // The returned ids, the new children and the strip selection must be one and the same set.
        EXPECT_EQ(ids, addedIDs);
        EXPECT_EQ(doc.strips().selection(), ids);
        EXPECT_TRUE(repeatedIDs().isEmpty());
    }
}

TEST_F(EventClipboardTest, PasteTimeIsOnTheDocumentAxisOfAShiftedSequence)
{
    // The layer draws SEQ's children 5 s to the right: a paste at 12 s on the timeline is 7 s
    // into the sequence, and one before the sequence begins lands on its start.
    put(sequence, "start", TCValue(5.0));
    struct Case
    {
        // The paste time on the timeline; local is the start expected to be stored in the first
        // copy, counted from the beginning of the sequence.
        double at;
        double local;
    };
    // With the sequence at 5 s: 12 - 5 = 7, 5.5 - 5 = 0.5, and 3 - 5 = -2, which is raised to 0.
    for (const Case c : {Case{12, 7}, Case{5.5, 0.5}, Case{3, 0}}) {
        SCOPED_TRACE(c.at);
        clip({2.0, 3.5});
        const QSet<QString> ids = canvas().pasteEvents(c.at);
        ASSERT_EQ(ids.size(), 2);
        const TesselObjectList added = pasted();
        EXPECT_DOUBLE_EQ(added[0]->valueForKey(u"start").realValue(), c.local);
        // The absolute start adds the sequence's own 5 s back: 7 + 5 = 12 for the first case. For
        // the paste at 3 s it is 0 + 5 = 5, later than the time asked for.
        EXPECT_DOUBLE_EQ(added[0]->absoluteStart(), c.local + 5);
        EXPECT_DOUBLE_EQ(added[1]->valueForKey(u"start").realValue(), c.local + 1.5);
        for (const TesselObjectPtr &child : added)
            sequence->removeSubObject(child, false);
    }
}

TEST_F(EventClipboardTest, PastedValuesAreClampedToTheStripAndOthersKeepTheirs)
{
    // This is a copy of the strip list, so the range takes effect only when setStrips hands it
    // back.
    QList<Strip> strips = doc.strips().strips();
    strips.front().clampRange = Strip::ValueRange{-60, 0};
    doc.strips().setStrips(strips);
    clip({0, 1, 2, 3});
    // The values are put on the clipboard's own objects, reached through shared pointers, so they
    // need not be stored again before the paste.
    const TesselObjectList &clipboard = TesselEventClipboard::shared().objects();
    put(clipboard[0], "volume", TCValue(12.0));
    put(clipboard[1], "volume", TCValue(-90.0));
    put(clipboard[2], "volume", TCValue(qint64(-30)));
    put(clipboard[3], "volume", TCValue(QStringLiteral("loud")));

    canvas().pasteEvents(0);
    const TesselObjectList added = pasted();
    ASSERT_EQ(added.size(), 4U);
    // With the range -60 to 0, 12 comes down to 0 and -90 comes up to -60. The integer -30 lies
    // inside, and the text is no number to clamp, so both pass through.
    EXPECT_EQ(added[0]->valueForKey(u"volume"), TCValue(0.0)) << "the nearer bound";
    EXPECT_EQ(added[1]->valueForKey(u"volume"), TCValue(-60.0));
    EXPECT_EQ(added[2]->valueForKey(u"volume"), TCValue(qint64(-30))) << "inside: kept as stored";
    EXPECT_EQ(added[3]->valueForKey(u"volume"), TCValue(QStringLiteral("loud")));
}

TEST_F(EventClipboardTest, CopiesAreIndependentAndEachPasteMakesFreshOnes)
{
    canvas().copyEvents({E2, E3});
    // The rename comes between copy and paste, so the name of the pasted event tells whether the
    // clipboard holds a snapshot or the live event.
    put(event(E2), "name", TCValue("Changed after the copy"));
    canvas().pasteEvents(10);
    const QSet<QString> second = canvas().pasteEvents(20);
    const TesselObjectList added = pasted();
    ASSERT_EQ(added.size(), 4U);
    QSet<QString> ids;
    for (const TesselObjectPtr &object : added)
        ids.insert(object->uuid());
    EXPECT_EQ(ids.size(), 4) << "two independent sets";
    EXPECT_EQ(nameOf(added[0]), QStringLiteral("Two"));
    // E2 and E3 start at 2 and 4, so the second copy lies 2 s after the paste time: 10 + 2 = 12,
    // and 20 + 2 = 22 for the later paste. Indexes 0 and 1 belong to the first paste, 2 and 3 to
    // the second.
    EXPECT_DOUBLE_EQ(added[1]->valueForKey(u"start").realValue(), 12);
    EXPECT_DOUBLE_EQ(added[3]->valueForKey(u"start").realValue(), 22);
    EXPECT_EQ(doc.strips().selection(), second);
    EXPECT_EQ(TesselEventClipboard::shared().objects().size(), 2U) << "pasting does not empty it";
    EXPECT_TRUE(repeatedIDs().isEmpty());
}

TEST_F(EventClipboardTest, CopyOfIdsThatAreNoDirectChildrenKeepsTheClipboard)
{
    const TesselObjectPtr grandchild = adopt(event(E1), make(QStringLiteral("G1"), 0, 1));
    const TesselObjectPtr other = addRoot(make(QStringLiteral("OTHER"), 0, 1));
    canvas().copyEvents({E1});
    // Kept to compare by pointer: an equal count alone would not show whether the clipboard had
    // been filled again with a new copy.
    const TesselObjectPtr held = TesselEventClipboard::shared().objects().front();
    // In turn: a child of E1 and so not a direct child of SEQ, a root outside SEQ, an id that
    // names nothing, and no ids at all.
    for (const QSet<QString> &ids : {QSet<QString>{QStringLiteral("G1")}, QSet<QString>{QStringLiteral("OTHER")},
             QSet<QString>{QStringLiteral("NOTHING")}, QSet<QString>{}}) {
        canvas().copyEvents(ids);
        ASSERT_EQ(TesselEventClipboard::shared().objects().size(), 1U);
        EXPECT_EQ(TesselEventClipboard::shared().objects().front(), held);
    }
    EXPECT_EQ(nameOf(held), QStringLiteral("One"));
    // The clipboard's object has an id of its own, so it is a copy and not E1 itself.
    EXPECT_NE(held->uuid(), E1);
}

TEST_F(EventClipboardTest, PasteIntoAnEmptyLayerMakesItsSequenceFirst)
{
    // A strip whose layer names no sequence yet, so the paste has to make one before it can place
    // anything.
    const auto empty = addStrip(QStringLiteral("Volume"), std::nullopt);
    activate(empty);
    EXPECT_TRUE(canvas().pasteEvents(1).isEmpty()) << "empty clipboard";
    // Held across the second paste: the count below is read from this object, which shows that the
    // paste reused the sequence and made no other.
    const TesselObjectPtr made = canvas().editedSequence();
    ASSERT_TRUE(made) << "the sequence made for the layer stays";
    EXPECT_TRUE(made->subObjects().empty());

    clip({1, 2});
    const QSet<QString> ids = canvas().pasteEvents(1);
    EXPECT_EQ(ids.size(), 2);
    EXPECT_EQ(made->subObjectsCount(), 2U);
    EXPECT_TRUE(repeatedIDs().isEmpty());
}

TEST_F(EventClipboardTest, PasteInAGestureIsOneStep)
{
    clip({0, 1});
    // Only compared with the later value; the test asks that it grows, not by how much.
    const qint64 revision = doc.pool().structureRevision();
    canvas().beginGesture();
    canvas().pasteEvents(3);
    canvas().endGesture(QStringLiteral("Paste"));
    settle();
    EXPECT_GT(doc.pool().structureRevision(), revision);
    EXPECT_EQ(sequence->subObjectsCount(), 5U);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Paste"));
    ASSERT_TRUE(undo.undo());
    settle();
    EXPECT_EQ(sequence->subObjectsCount(), 3U);
    // One undo takes both pasted events away and leaves nothing more to undo, so the gesture made
    // a single step named by endGesture.
    EXPECT_FALSE(undo.canUndo());
    ASSERT_TRUE(undo.redo());
    settle();
    EXPECT_EQ(sequence->subObjectsCount(), 5U);
    EXPECT_TRUE(repeatedIDs().isEmpty());
}

// MARK: Duplicate

TEST_F(EventClipboardTest, DuplicatesLieOnTheirSourcesWithoutLocksAndLockedOnesAreSkipped)
{
    // Two kinds of lock: the flag on the whole event makes duplication skip E1, while locked keys
    // on E3 and on its child do not stop E3 from being copied.
    put(event(E1), "locked", TCValue(true));
    lockKeys(event(E3), {QStringLiteral("volume")});
    adopt(event(E3), make(QStringLiteral("E3C"), 0, 1));
    lockKeys(event(E3)->subObjects().front(), {QStringLiteral("start")});
    doc.resetObjectIndex();

    // E3C is no direct child of the sequence, so it gets no duplicate of its own and comes along
    // only inside the copy of E3. With E1 skipped, two of the four ids give a copy.
    const QSet<QString> ids = canvas().duplicateEvents({E1, E2, E3, QStringLiteral("E3C")});
    ASSERT_EQ(ids.size(), 2);
    ASSERT_EQ(sequence->subObjectsCount(), 5U);
    // The three originals hold places 0 to 2, so the copies are at 3 and 4.
    const TesselObjectPtr two = sequence->subObjects()[3];
    const TesselObjectPtr three = sequence->subObjects()[4];
    EXPECT_EQ(ids, (QSet<QString>{two->uuid(), three->uuid()}));
    EXPECT_EQ(nameOf(two), QStringLiteral("Two")) << "in child order, last";
    EXPECT_EQ(nameOf(three), QStringLiteral("Three"));
    EXPECT_DOUBLE_EQ(two->valueForKey(u"start").realValue(), 2) << "on its source";
    EXPECT_DOUBLE_EQ(three->valueForKey(u"start").realValue(), 4);
    EXPECT_FALSE(three->dictionary().contains(u"lockedKeys"));
    EXPECT_FALSE(three->subObjects().front()->dictionary().contains(u"lockedKeys"));
    EXPECT_TRUE(event(E3)->dictionary().contains(u"lockedKeys")) << "the source keeps its locks";
    EXPECT_EQ(doc.strips().selection(), ids);
    EXPECT_EQ(notice(), QStringLiteral("\"One\" is locked."));
    EXPECT_TRUE(repeatedIDs().isEmpty());

    // When all the given events are locked, the result is empty and the sequence is unchanged.
    EXPECT_TRUE(canvas().duplicateEvents({E1}).isEmpty());
    EXPECT_EQ(sequence->subObjectsCount(), 5U);
}

/// An edited alias sequence WORLD: alias A of T (in SRC), and SUB holding alias B of the locked L.
class AliasWorldDuplicate : public EventClipboardTest
{
public:
    // The base SetUp activates SEQ's strip first; activating WORLD's strip at the end makes WORLD
    // the edited sequence. In these tests sequence and pasted() still refer to SEQ, so the checks
    // read world and source instead.
    void SetUp() override
    {
        EventClipboardTest::SetUp();
        source = addRoot(make(QStringLiteral("SRC"), 0, 2));
        put(adopt(source, make(QStringLiteral("T"), 0.5, 1)), "name", TCValue("Target"));
        const TesselObjectPtr locked = addRoot(make(QStringLiteral("L"), 0, 1));
        put(locked, "name", TCValue("Locked target"));
        // The lock sits on L alone, neither on SUB nor on B, so a refusal to copy SUB can only
        // come from following the alias inside it to its target.
        put(locked, "locked", TCValue(true));
        world = AliasTesting::make<AliasSequence>(QStringLiteral("WORLD"));
        world->addSubObject(AliasTesting::makeAlias(QStringLiteral("A"), QStringLiteral("T")), false);
        const std::shared_ptr<AliasSequence> sub = AliasTesting::make<AliasSequence>(QStringLiteral("SUB"));
        put(sub, "name", TCValue("Sub"));
        sub->addSubObject(AliasTesting::makeAlias(QStringLiteral("B"), QStringLiteral("L")), false);
        world->addSubObject(sub, false);
        addRoot(world);
        activate(addStrip(QStringLiteral("Volume"), QStringLiteral("WORLD")));
    }
    // Null when the child at that index is not an Alias, which is why the test asserts the new one
    // before reading its target.
    std::shared_ptr<Alias> aliasAt(std::size_t index) const
    {
        return std::dynamic_pointer_cast<Alias>(world->subObjects().at(index));
    }

    // SRC, the parent of T. Copies of the target are expected here, outside the sequence being
    // edited.
    TesselObjectPtr source;
    std::shared_ptr<AliasSequence> world;
};

TEST_F(AliasWorldDuplicate, AliasCopyGetsATargetOfItsOwnThatTheGestureUndoRemoves)
{
    canvas().beginGesture();
    const QSet<QString> ids = canvas().duplicateEvents({QStringLiteral("A"), QStringLiteral("SUB")});
    // Has to be read while the gesture is still open. The one entry is for the copy of T; SUB was
    // refused and adds none.
    EXPECT_EQ(doc.gesture().pendingDuplicatedRealTargetIDs.size(), 1) << "parked for the gesture's end";
    canvas().endGesture(QStringLiteral("Duplicate"));
    settle();

    ASSERT_EQ(ids.size(), 1) << "SUB names a locked target";
    EXPECT_EQ(notice(), QStringLiteral("\"Sub\" is locked."));
    ASSERT_EQ(world->subObjectsCount(), 3U);
    ASSERT_EQ(source->subObjectsCount(), 2U) << "the target copy lies beside the target";
    const TesselObjectPtr targetCopy = source->subObjects().back();
    EXPECT_EQ(nameOf(targetCopy), QStringLiteral("Target"));
    ASSERT_TRUE(aliasAt(2));
    EXPECT_EQ(ids, QSet<QString>{aliasAt(2)->uuid()});
    // The new alias must point at the copy of T, not at T, so that changing one does not change
    // the other.
    EXPECT_EQ(aliasAt(2)->targetID(), TCValue(targetCopy->uuid()));
    EXPECT_EQ(aliasAt(0)->targetID(), TCValue(QStringLiteral("T"))) << "the source alias keeps its target";
    EXPECT_TRUE(repeatedIDs().isEmpty());

    // The alias copy is in WORLD and the target copy in SRC, two separate roots, yet a single undo
    // has to remove both.
    ASSERT_TRUE(undo.undo());
    settle();
    EXPECT_FALSE(undo.canUndo()) << "one step";
    EXPECT_EQ(world->subObjectsCount(), 2U);
    EXPECT_EQ(source->subObjectsCount(), 1U);
    EXPECT_TRUE(repeatedIDs().isEmpty());
    ASSERT_TRUE(undo.redo());
    settle();
    EXPECT_EQ(world->subObjectsCount(), 3U);
    EXPECT_EQ(source->subObjectsCount(), 2U);
    EXPECT_TRUE(repeatedIDs().isEmpty());
}

TEST_F(AliasWorldDuplicate, WithoutAGestureTheTargetCopyGetsItsOwnStep)
{
    const QSet<QString> ids = canvas().duplicateEvents({QStringLiteral("A")});
    settle();
    ASSERT_EQ(ids.size(), 1);
    ASSERT_EQ(source->subObjectsCount(), 2U);
    ASSERT_TRUE(undo.canUndo());
    ASSERT_TRUE(undo.undo());
    // Without a gesture, the step under test is the one for the target copy, so the count is taken
    // in SRC.
    EXPECT_EQ(source->subObjectsCount(), 1U);
    EXPECT_TRUE(repeatedIDs().isEmpty());
}

// MARK: Delete

TEST_F(EventClipboardTest, DeletingAnAliasedEventTakesItsAliasesAndTheGestureUndoBringsBothBack)
{
    // A2 points at this child and not at E2, so the delete has to look for aliases into the whole
    // subtree. A3 points at E3, which is not deleted, and must survive.
    adopt(event(E2), make(QStringLiteral("E2C"), 0, 0.5));
    const std::shared_ptr<AliasSequence> mirrors = AliasTesting::make<AliasSequence>(QStringLiteral("AS"));
    mirrors->addSubObject(AliasTesting::makeAlias(QStringLiteral("A2"), QStringLiteral("E2C")), false);
    mirrors->addSubObject(AliasTesting::makeAlias(QStringLiteral("A3"), E3), false);
    addRoot(mirrors);
    put(event(E1), "locked", TCValue(true));
    // All three are selected so that the result separates the cases: E2 leaves because it is
    // deleted, E1 because its id was given although its lock keeps it, and E3 stays.
    doc.strips().setSelection({E1, E2, E3});

    canvas().beginGesture();
    canvas().deleteEvents({E1, E2});
    canvas().endGesture(QStringLiteral("Delete"));
    settle();
    // A lambda, so that the children are read afresh after each undo and redo.
    auto aliasIDs = [&] { return AliasTesting::idsOf(mirrors->subObjects()); };
    EXPECT_EQ(AliasTesting::idsOf(sequence->subObjects()), (QStringList{E1, E3})) << "the locked one stays";
    EXPECT_EQ(aliasIDs(), QStringList{QStringLiteral("A3")}) << "the alias into E2's subtree went";
    EXPECT_EQ(doc.strips().selection(), QSet<QString>{E3}) << "no given id stays selected";
    EXPECT_EQ(notice(), QStringLiteral("\"One\" is locked."));

    // The second round checks that a redo leaves an undo that again restores events, aliases and
    // selection together.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(undo.undo());
        settle();
        EXPECT_FALSE(undo.canUndo());
        EXPECT_EQ(AliasTesting::idsOf(sequence->subObjects()), (QStringList{E1, E2, E3}));
        EXPECT_EQ(aliasIDs(), (QStringList{QStringLiteral("A2"), QStringLiteral("A3")})) << "back in its place";
        EXPECT_EQ(doc.strips().selection(), (QSet<QString>{E1, E2, E3}));
        EXPECT_TRUE(repeatedIDs().isEmpty());
        ASSERT_TRUE(undo.redo());
        settle();
        EXPECT_EQ(AliasTesting::idsOf(sequence->subObjects()), (QStringList{E1, E3}));
        EXPECT_EQ(aliasIDs(), QStringList{QStringLiteral("A3")});
        EXPECT_TRUE(repeatedIDs().isEmpty());
    }
}

TEST_F(EventClipboardTest, DeleteOutsideAGestureRegistersTheAliasRestoreAtOnce)
{
    const std::shared_ptr<AliasSequence> mirrors = AliasTesting::make<AliasSequence>(QStringLiteral("AS"));
    mirrors->addSubObject(AliasTesting::makeAlias(QStringLiteral("A2"), E2), false);
    mirrors->addSubObject(AliasTesting::makeAlias(QStringLiteral("A3"), E3), false);
    addRoot(mirrors);
    canvas().deleteEvents({E2});
    settle();
    EXPECT_EQ(AliasTesting::idsOf(mirrors->subObjects()), QStringList{QStringLiteral("A3")});
    ASSERT_TRUE(undo.canUndo());
    ASSERT_TRUE(undo.undo());
    // Only the alias list comes back. E2 itself stays deleted, since outside a gesture the
    // sequence's own change has no undo step here.
    EXPECT_EQ(AliasTesting::idsOf(mirrors->subObjects()), (QStringList{QStringLiteral("A2"), QStringLiteral("A3")}))
        << "back in its place";

    // Without aliases into it nothing is registered.
    undo.removeAllActions();
    canvas().deleteEvents({E1});
    settle();
    // The stack was cleared before this delete and no alias points at E1, so it must still be
    // empty.
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(sequence->subObjectsCount(), 1U) << "E2 stays deleted: the sequence was not restored";
}

} // namespace

// Mended: a pool row chosen before kept its hold on the Edit menu's Lock and Mute after the canvas
// had made and selected new events. What the canvas makes and selects takes over from the rows.
TEST_F(EventClipboardTest, EventsTheCanvasMakesTakeOverFromThePoolsRows)
{
    // One event is enough to give the paste something to make and select.
    clip({0});
    // The edits run in this order on the same document, each on top of the ones before. None of
    // the first three removes E2 or E3, which the fold needs.
    const std::pair<const char *, std::function<void()>> edits[] = {
        {"paste", [&] { canvas().pasteEvents(3); }},
        {"duplicate", [&] { canvas().duplicateEvents({E1}); }},
        {"create", [&] { canvas().createEvent(6, -6, 1); }},
        {"fold", [&] { canvas().foldSelection({E2, E3}); }},
    };
    for (const auto &[name, edit] : edits) {
        // Chosen again in every round, because the edit before is expected to have cleared the
        // rows.
        doc.pool().setSelectedTreeNodeIDs({sequence->uuid()});
        edit();
        EXPECT_TRUE(doc.pool().selectedTreeNodeIDs().isEmpty()) << name;
        EXPECT_FALSE(doc.strips().selection().isEmpty()) << name;
    }
    // A choice that selects nothing leaves the rows as they are.
    doc.pool().setSelectedTreeNodeIDs({sequence->uuid()});
    doc.inspector().setSelection({});
    EXPECT_EQ(doc.pool().selectedTreeNodeIDs(), QSet<QString>{sequence->uuid()});
}

TEST_F(EventClipboardTest, TheClipboardSaysWhenItsContentChanges)
{
    int changes = 0;
    // The fixture's own emptying of the clipboard happened before this connection, so it is not
    // counted.
    const QMetaObject::Connection counting = QObject::connect(
        &TesselEventClipboard::shared(), &TesselEventClipboard::changed, [&changes] { ++changes; });
    canvas().copyEvents({E1});
    canvas().pasteEvents(5);
    // The lambda holds a reference to a local variable, and the clipboard lives on after the test.
    // Were the connection left in place, the store in TearDown could call it after that variable
    // is gone.
    QObject::disconnect(counting);
    EXPECT_EQ(changes, 1) << "a paste leaves the content as it was";
}
