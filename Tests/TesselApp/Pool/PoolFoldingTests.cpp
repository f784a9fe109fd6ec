/*
 * Checks folding pool objects into a new sequence and unfolding a sequence into its parent, along
 * with undo and redo of both. The tests build a small object tree by hand, run one pool command on
 * it, and compare the tree's order, the children's values, the strip layers and the selections
 * before and after. Starts are relative to the parent, so the expected numbers show each child
 * keeping its place in time as it moves between levels. Undo and redo may put new instances in the
 * tree, so objects are mostly looked up again by id instead of through pointers taken earlier.
 */
#include "AliasTestSupport.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Strips/Strip.h"

#include <TesselCore/ObjectModel/Envelope.h>

#include <functional>
#include <vector>

using namespace AliasTesting;
using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

const QString typeNotice = QStringLiteral(
    "Fold Selection works on sequences and events — not on an Envelope, FFT, PitchContour, Automation or audio file.");
const QString parentNotice = QStringLiteral("Fold Selection needs every selected object to share the same parent.");

class PoolFoldingTest : public PoolTest
{
protected:
    // Makes an object named after its id in lower case, which is why the notices quote "lk" for
    // LK. `start` counts from the parent's start, or from zero at the top level when no parent is
    // given.
    TesselObjectPtr event(const QString &id, double start, const TesselObjectPtr &parent = nullptr)
    {
        TesselObjectPtr made = makeObject(id, id.toLower());
        made->setValueForKey(TCValue(start), TCKey("start"));
        if (parent)
            parent->addSubObject(made, false);
        else
            addRoot(made);
        return made;
    }
    // Marks just the object itself. That its children count as locked too is for the code under
    // test to work out.
    static void lock(const TesselObjectPtr &object) { object->setValueForKey(TCValue(true), TCKey("locked")); }
    TesselObjectPtr find(const QString &id) { return doc.objectIndex().value(id); }
    double number(const QString &id, const char *key)
    {
        const TesselObjectPtr found = find(id);
        // NaN is unequal to every number, itself included, so a missing object fails an EXPECT_EQ
        // instead of passing as 0.
        return found ? found->valueForKey(QString::fromLatin1(key)).realValue() : qQNaN();
    }
    /// Each object's children in order, the top level under "<top>".
    QHash<QString, QStringList> shape()
    {
        // Holds order and parentage but no values: two equal shapes don't prove that starts or
        // volumes stayed the same.
        QHash<QString, QStringList> result{{QStringLiteral("<top>"), idsOf(top())}};
        for (const TesselObjectPtr &object : doc.objectIndex())
            result.insert(object->uuid(), idsOf(object->subObjects()));
        return result;
    }
    /// One strip; each entry is a layer showing that object id.
    void showInLayers(const QStringList &objectIDs)
    {
        // Replaces whatever strips the document had. The list must not be empty, because its first
        // layer becomes the active one and so decides what the canvas edits.
        Strip strip;
        strip.id = QStringLiteral("s1");
        for (const QString &objectID : objectIDs) {
            StripLayer layer;
            // The size is read before the append, so the ids run L0, L1, L2. The same object may
            // stand in several layers.
            layer.id = QStringLiteral("L%1").arg(strip.layers.size());
            layer.objectID = objectID;
            strip.layers.append(layer);
        }
        strip.activeLayerID = strip.layers.front().id;
        doc.strips().setStrips({strip});
        doc.strips().setActiveStripID(strip.id);
    }
    QStringList layers()
    {
        QStringList shown;
        // Reads the first strip, so `showInLayers` has to come first. A layer emptied of its
        // object appears as "-".
        for (const StripLayer &layer : doc.strips().strips().at(0).layers)
            shown.append(layer.objectID.value_or(QStringLiteral("-")));
        return shown;
    }
    void expectNoRepeatedIDs(const char *when) { EXPECT_EQ(repeatedIDs(top()), QStringList()) << when; }
    /// The one top-level object that holds children.
    TesselObjectPtr onlySequence()
    {
        TesselObjectPtr found;
        for (const TesselObjectPtr &object : top())
            if (object->isFolded()) {
                // This failure doesn't end the search, so with two sequences the last one is
                // returned; with none the result is null.
                EXPECT_FALSE(found) << "two sequences at the top level";
                found = object;
            }
        return found;
    }
};

TEST_F(PoolFoldingTest, RefusedFoldsChangeNothingAndSayWhy)
{
    struct Case
    {
        const char *name;
        QStringList ids;
        // Runs after the tree is built, so it can look objects up by id. Left empty where the
        // common tree will do.
        std::function<void()> arrange;
        std::optional<QString> expectedNotice;
    };
    // Top level: E1, E2, S1 [C1, C2], S2 [D1], EN (envelope), LK (locked), LS (locked) [L1, L2].
    const std::vector<Case> cases{
        {"one object", {"E1"}, {}, std::nullopt},
        {"an unknown id", {"E1", "nowhere"}, {}, std::nullopt},
        {"two sequences and an envelope", {"S1", "S2", "EN"}, {}, typeNotice},
        {"a top-level and a nested event", {"E1", "C1"}, {}, parentNotice},
        {"both faults: the type notice wins", {"C1", "E1", "EN"}, {}, typeNotice},
        {"a locked event", {"E1", "LK"}, {}, QStringLiteral("\"lk\" is locked.")},
        {"the children of a locked sequence", {"L1", "L2"}, {}, QStringLiteral("2 locked objects — nothing changed.")},
        {"a lock and two parents: the parent notice wins", {"LK", "C1"}, {}, parentNotice},
        {"one locked child of an unlocked sequence", {"C1", "C2"}, [this] { lock(find(QStringLiteral("C2"))); },
            QStringLiteral("\"c2\" is locked.")},
    };
    // When several faults meet, the type notice comes first, then the parent notice, then the
    // lock: LK with C1 reports the parents although LK is locked. L1 and L2 carry no lock of their
    // own, yet both count as locked through LS. Fewer than two known objects is no fault to
    // report, so those cases stay silent.
    for (const Case &c : cases) {
        doc.model().objects().clear();
        doc.resetObjectIndex();
        doc.notices().setFunctionNotice(std::nullopt);
        // Starting from an empty undo stack makes the last check of the loop speak for this case's
        // fold alone.
        undo.removeAllActions();
        event(QStringLiteral("E1"), 1);
        event(QStringLiteral("E2"), 2);
        const TesselObjectPtr s1 = event(QStringLiteral("S1"), 3);
        event(QStringLiteral("C1"), 0, s1);
        event(QStringLiteral("C2"), 1, s1);
        event(QStringLiteral("D1"), 0, event(QStringLiteral("S2"), 4));
        addRoot(make<Envelope>(QStringLiteral("EN")));
        lock(event(QStringLiteral("LK"), 5));
        const TesselObjectPtr lockedSequence = event(QStringLiteral("LS"), 6);
        lock(lockedSequence);
        event(QStringLiteral("L1"), 0, lockedSequence);
        event(QStringLiteral("L2"), 1, lockedSequence);
        if (c.arrange)
            c.arrange();
        // Taken after `arrange`, so that just the fold can make a difference.
        const QHash<QString, QStringList> before = shape();

        step([&] { pool().foldTreeSelection(QSet<QString>(c.ids.begin(), c.ids.end())); });

        EXPECT_EQ(shape(), before) << c.name;
        EXPECT_EQ(notice(), c.expectedNotice) << c.name;
        EXPECT_FALSE(undo.canUndo()) << c.name;
    }
}

TEST_F(PoolFoldingTest, TopLevelFoldUndoAndRedo)
{
    event(QStringLiteral("O"), 0);
    event(QStringLiteral("E1"), 2.0);
    event(QStringLiteral("E2"), 5.0);
    event(QStringLiteral("X"), 9.0);
    // Read before the fold uses it up; the new sequence is expected to be named with exactly this
    // number.
    const qint64 tesselNumber = *pool().nextTesselNumber();

    // The ids go in as a set, which has no order, so the order of the children below can't come
    // from the order they are written in here.
    step([&] { pool().foldTreeSelection({QStringLiteral("E2"), QStringLiteral("E1")}); });
    expectNoRepeatedIDs("fold");
    ASSERT_EQ(top().size(), 3u);
    const TesselObjectPtr group = top().back();
    EXPECT_EQ(idsOf(top()).mid(0, 2), (QStringList{"O", "X"}));
    EXPECT_EQ(group->getType(), QStringLiteral("TesselObject"));
    EXPECT_EQ(idsOf(group->subObjects()), (QStringList{"E1", "E2"}));
    // The sequence starts where its earliest child did: the smaller of 2 and 5 is 2, and the
    // children become 2 - 2 = 0 and 5 - 2 = 3.
    const TCValue start = group->valueForKey(u"start");
    EXPECT_TRUE(start.isReal());
    EXPECT_EQ(start.realValue(), 2.0);
    const TCValue volume = group->valueForKey(u"volume");
    // The type is checked on its own because `realValue` reads an integer 0 as 0.0 as well.
    EXPECT_TRUE(volume.isInteger());
    EXPECT_EQ(volume.realValue(), 0.0);
    EXPECT_EQ(number("E1", "start"), 0.0);
    EXPECT_EQ(number("E2", "start"), 3.0);
    EXPECT_EQ(nameOf(group), QStringLiteral("tessel%1").arg(tesselNumber));
    EXPECT_EQ(pool().selectedTreeNodeIDs(), QSet<QString>{group->uuid()});
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Fold Selection"));

    ASSERT_TRUE(undo.undo());
    expectNoRepeatedIDs("undo");
    // Undo puts the events back at the end and not in their old places: the order was O, E1, E2, X
    // before the fold.
    EXPECT_EQ(idsOf(top()), (QStringList{"O", "X", "E1", "E2"}));
    EXPECT_EQ(number("E1", "start"), 2.0);
    EXPECT_EQ(number("E2", "start"), 5.0);
    EXPECT_FALSE(find(group->uuid()));
    EXPECT_EQ(pool().selectedTreeNodeIDs(), (QSet<QString>{"E1", "E2"}));
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Fold Selection"));

    ASSERT_TRUE(undo.redo());
    expectNoRepeatedIDs("redo");
    const TesselObjectPtr again = onlySequence();
    ASSERT_TRUE(again);
    // Redo folds afresh instead of bringing the first sequence back, so both id and name are new.
    // Code that keeps the id of a folded sequence across undo and redo would find nothing.
    EXPECT_NE(again->uuid(), group->uuid());
    EXPECT_NE(nameOf(again), nameOf(group));
    EXPECT_EQ(number("E1", "start"), 0.0);
    EXPECT_EQ(number("E2", "start"), 3.0);
    EXPECT_EQ(again->valueForKey(u"start").realValue(), 2.0);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Fold Selection"));

    // This undo has to take apart the sequence made by the redo; one that still looked for the
    // first sequence's id would leave the new one standing.
    ASSERT_TRUE(undo.undo());
    expectNoRepeatedIDs("second undo");
    EXPECT_FALSE(onlySequence());
    EXPECT_EQ(number("E1", "start"), 2.0);
    EXPECT_EQ(number("E2", "start"), 5.0);
}

TEST_F(PoolFoldingTest, FoldInsideAnAliasSequenceMakesANumberedAliasSequenceAtTheSmallerIndex)
{
    for (const char *target : {"T0", "T1", "T2"})
        event(QString::fromLatin1(target), 0);
    const TesselObjectPtr named = addRoot(make<AliasSequence>(QStringLiteral("J7")));
    // The highest number in use is 7, so the next alias sequence is expected to be jelly8.
    named->setValueForKey(TCValue(QStringLiteral("jelly7")), TCKey("name"));
    const TesselObjectPtr world = addRoot(make<AliasSequence>(QStringLiteral("W")));
    // Paired with the ids by position: a0 starts at 1, a2 at 4 and a1 at 2.5. The later alias
    // comes before the earlier one, so that index and start point to different objects.
    const double starts[] = {1.0, 4.0, 2.5};
    int i = 0;
    for (const char *id : {"a0", "a2", "a1"}) {
        const std::shared_ptr<Alias> alias = makeAlias(QString::fromLatin1(id), QStringLiteral("T%1").arg(i));
        // The increment belongs here, after `i` has picked the target name above; both uses must
        // see the same value.
        alias->setValueForKey(TCValue(starts[i++]), TCKey("start"));
        world->addSubObject(alias, false);
    }
    doc.resetObjectIndex();

    step([&] { pool().foldTreeSelection({QStringLiteral("a1"), QStringLiteral("a2")}); });
    expectNoRepeatedIDs("fold");
    ASSERT_EQ(world->subObjectsCount(), 2u);
    // a2 sat at index 1 and a1 at index 2, so the new sequence takes index 1. Its start comes from
    // a1 instead, the earlier of the two: 2.5, which leaves a1 at 0 and a2 at 4 - 2.5 = 1.5.
    const TesselObjectPtr group = world->subObjects().at(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<AliasSequence>(group));
    EXPECT_EQ(nameOf(group), QStringLiteral("jelly8"));
    EXPECT_EQ(group->valueForKey(u"start").realValue(), 2.5);
    EXPECT_EQ(group->valueForKey(u"volume").realValue(), 0.0);
    EXPECT_EQ(number("a1", "start"), 0.0);
    EXPECT_EQ(number("a2", "start"), 1.5);
    EXPECT_EQ(pool().selectedTreeNodeIDs(), QSet<QString>{group->uuid()});

    // The folded aliases come back last in the sequence, at the starts they had.
    ASSERT_TRUE(undo.undo());
    expectNoRepeatedIDs("undo");
    // The sequence is looked up anew, so the check holds whether the undo kept the instance or put
    // another in its place.
    EXPECT_EQ(idsOf(find(QStringLiteral("W"))->subObjects()), (QStringList{"a0", "a2", "a1"}));
    EXPECT_EQ(number("a1", "start"), 2.5);
    EXPECT_EQ(number("a2", "start"), 4.0);
    EXPECT_FALSE(find(group->uuid()));
}

TEST_F(PoolFoldingTest, TopLevelUnfoldCarriesStartAndVolumeAndEmptiesTheLayers)
{
    event(QStringLiteral("O"), 0);
    const TesselObjectPtr sequence = event(QStringLiteral("S"), 10);
    sequence->setValueForKey(TCValue(-6.0), TCKey("volume"));
    event(QStringLiteral("C"), 1, sequence)->setValueForKey(TCValue(-3.0), TCKey("volume"));
    // Stands behind S so that the order tells where the child goes: at the top level it is
    // appended after K and does not take the place of S.
    event(QStringLiteral("K"), 0);
    showInLayers({"S", "O", "S"});
    doc.resetObjectIndex();

    step([&] { pool().unfoldTreeNode(QStringLiteral("S")); });
    expectNoRepeatedIDs("unfold");
    EXPECT_EQ(idsOf(top()), (QStringList{"O", "K", "C"}));
    // Both values add up: 10 + 1 for the start and -6 + -3 for the volume, so C sounds when and as
    // loud as it did inside S.
    EXPECT_EQ(number("C", "start"), 11.0);
    EXPECT_EQ(number("C", "volume"), -9.0);
    // Both layers that showed S are emptied, not just the active one, while the layer showing O is
    // untouched.
    EXPECT_EQ(layers(), (QStringList{"-", "O", "-"}));
    EXPECT_EQ(pool().selectedTreeNodeIDs(), QSet<QString>{"C"});
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Unfold"));

    ASSERT_TRUE(undo.undo());
    expectNoRepeatedIDs("undo");
    EXPECT_EQ(idsOf(top()), (QStringList{"O", "S", "K"})) << "back in its place";
    EXPECT_EQ(idsOf(find(QStringLiteral("S"))->subObjects()), QStringList{"C"});
    EXPECT_EQ(number("S", "start"), 10.0);
    EXPECT_EQ(number("S", "volume"), -6.0);
    EXPECT_EQ(number("C", "start"), 1.0);
    EXPECT_EQ(number("C", "volume"), -3.0);
    EXPECT_EQ(layers(), (QStringList{"S", "O", "S"}));
    EXPECT_EQ(pool().selectedTreeNodeIDs(), QSet<QString>{"S"});

    // Covers the path where the objects unfolded are the ones the undo restored.
    ASSERT_TRUE(undo.redo());
    expectNoRepeatedIDs("redo");
    EXPECT_EQ(number("C", "start"), 11.0);
    EXPECT_EQ(layers(), (QStringList{"-", "O", "-"}));
}

TEST_F(PoolFoldingTest, UnfoldInsideAParentCarriesItsOffsetKeys)
{
    struct Case
    {
        const char *name;
        // Null leaves the key unset on the sequence, so its default keys apply.
        std::optional<QStringList> offsetKeys;
        double start, volume, pitch, pitchF;
    };
    // P [X, S (start 1, volume -2, pitch 2) [C (start 0.5, volume -1, pitch 60, pitchF 60.25)], Y]
    const std::vector<Case> cases{
        {"the default keys, pitch raising pitchF", std::nullopt, 1.5, -3, 62, 62.25},
        {"only the listed key", QStringList{"volume"}, 0.5, -3, 60, 60.25},
    };
    for (const Case &c : cases) {
        doc.model().objects().clear();
        undo.removeAllActions();
        const TesselObjectPtr parent = event(QStringLiteral("P"), 0);
        event(QStringLiteral("X"), 0, parent);
        const TesselObjectPtr sequence = event(QStringLiteral("S"), 1, parent);
        event(QStringLiteral("Y"), 3, parent);
        sequence->setValueForKey(TCValue(-2.0), TCKey("volume"));
        sequence->setValueForKey(TCValue(2.0), TCKey("pitch"));
        if (c.offsetKeys) {
            TCArray keys;
            for (const QString &key : *c.offsetKeys)
                keys.append(TCValue(key));
            sequence->setValueForKey(TCValue(keys), TCKey("offsetKeys"));
        }
        const TesselObjectPtr inner = event(QStringLiteral("C"), 0.5, sequence);
        inner->setValueForKey(TCValue(-1.0), TCKey("volume"));
        inner->setPitch(TCValue(60.0), false);
        // The fraction tells two results apart: raised by 2 it becomes 62.25, while a pitchF
        // derived anew from the pitch would be 62.
        inner->setPitchF(TCValue(60.25), false);
        doc.resetObjectIndex();

        step([&] { pool().unfoldTreeNodes({QStringLiteral("S")}); });
        expectNoRepeatedIDs(c.name);
        // Inside a parent the child takes the place of its sequence, between X and Y, unlike at
        // the top level, where it goes to the end.
        EXPECT_EQ(idsOf(find(QStringLiteral("P"))->subObjects()), (QStringList{"X", "C", "Y"})) << c.name;
        EXPECT_EQ(number("C", "start"), c.start) << c.name;
        EXPECT_EQ(number("C", "volume"), c.volume) << c.name;
        EXPECT_EQ(number("C", "pitch"), c.pitch) << c.name;
        EXPECT_EQ(number("C", "pitchF"), c.pitchF) << c.name;

        ASSERT_TRUE(undo.undo()) << c.name;
        expectNoRepeatedIDs(c.name);
        EXPECT_EQ(idsOf(find(QStringLiteral("P"))->subObjects()), (QStringList{"X", "S", "Y"})) << c.name;
        EXPECT_EQ(number("C", "start"), 0.5) << c.name;
        EXPECT_EQ(number("C", "pitch"), 60.0) << c.name;
    }
}

TEST_F(PoolFoldingTest, UnfoldsThatDoNothing)
{
    struct Case
    {
        const char *name;
        const char *id;
        std::optional<QString> expectedNotice;
    };
    // A (locked) [B [C]], E (no children).
    const std::vector<Case> cases{
        {"locked itself", "A", QStringLiteral("\"a\" is locked.")},
        {"locked through an ancestor", "B", QStringLiteral("\"b\" is locked.")},
        {"no children", "E", std::nullopt},
        {"an unknown id", "nowhere", std::nullopt},
    };
    const TesselObjectPtr a = event(QStringLiteral("A"), 0);
    lock(a);
    // The inner call runs first and makes B under A; C then goes into B. B has no lock of its own,
    // and the notice names B, the object asked for, not the locked A above it.
    event(QStringLiteral("C"), 0, event(QStringLiteral("B"), 0, a));
    event(QStringLiteral("E"), 0);
    const QHash<QString, QStringList> before = shape();
    // All cases share one tree, which works because none of them may change it.
    for (const Case &c : cases) {
        doc.notices().setFunctionNotice(std::nullopt);
        step([&] { pool().unfoldTreeNode(QString::fromLatin1(c.id)); });
        EXPECT_EQ(shape(), before) << c.name;
        EXPECT_EQ(notice(), c.expectedNotice) << c.name;
        EXPECT_FALSE(undo.canUndo()) << c.name;
    }
}

TEST_F(PoolFoldingTest, ThreeUnfoldsAreThreeSteps)
{
    // The inner call makes the sequence at 0, 10 or 20, the outer one its child at 1.
    for (int i = 0; i < 3; ++i)
        event(QStringLiteral("C%1").arg(i), 1, event(QStringLiteral("S%1").arg(i), 10.0 * i));
    event(QStringLiteral("E"), 0);
    const QHash<QString, QStringList> before = shape();

    // Outside a group every registration is a step of its own.
    pool().unfoldTreeNodes({QStringLiteral("S0"), QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("E")});
    expectNoRepeatedIDs("unfold");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(find(QStringLiteral("S%1").arg(i)));
    // Exactly three undos must empty the stack. E has no children, so unfolding it may not add a
    // fourth step.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Unfold")) << i;
        ASSERT_TRUE(undo.undo()) << i;
        expectNoRepeatedIDs("undo");
    }
    EXPECT_FALSE(undo.canUndo());
    QHash<QString, QStringList> restored = shape();
    // The top level is taken out and compared sorted, since its order after three undos is not
    // what is tested here; the children's lists are still compared in order.
    QStringList roots = restored.take(QStringLiteral("<top>"));
    QHash<QString, QStringList> expected = before;
    QStringList expectedRoots = expected.take(QStringLiteral("<top>"));
    roots.sort();
    expectedRoots.sort();
    EXPECT_EQ(roots, expectedRoots);
    EXPECT_EQ(restored, expected);
    // The shape doesn't show values, so the starts are checked apart: C2, for one, must come back
    // from 20 + 1 = 21 to 1.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(number(QStringLiteral("C%1").arg(i), "start"), 1.0);
}

TEST_F(PoolFoldingTest, UndoingAFoldShownOnTheCanvasLeavesNoStaleEditedSequence)
{
    event(QStringLiteral("E1"), 2);
    event(QStringLiteral("E2"), 5);
    step([&] { pool().foldTreeSelection({QStringLiteral("E1"), QStringLiteral("E2")}); });
    const QString groupID = top().back()->uuid();
    showInLayers({groupID, QStringLiteral("E1")});
    ASSERT_EQ(doc.canvas().editedSequence(), top().back());
    // The cache has to be filled before the undo, or finding it empty afterwards would prove
    // nothing.
    ASSERT_TRUE(doc.canvas().cachedSequence);
    const int drops = doc.strips().cachedSequenceDropCount;

    ASSERT_TRUE(undo.undo());
    // Checked before `editedSequence()` is asked again, so that call can't affect the result.
    EXPECT_FALSE(doc.canvas().cachedSequence);
    EXPECT_GT(doc.strips().cachedSequenceDropCount, drops);
    EXPECT_FALSE(doc.canvas().editedSequence());
    // The sequence is gone for good (a redo folds afresh), so its layer is emptied; the restored
    // event keeps its layer.
    EXPECT_EQ(layers(), (QStringList{QStringLiteral("-"), QStringLiteral("E1")}));
    // An emptied layer also changes its name, so it doesn't go on naming a sequence that no longer
    // exists.
    EXPECT_EQ(doc.strips().strips().at(0).layers.at(0).name, QStringLiteral("empty"));
}

TEST_F(PoolFoldingTest, UndoingAnUnfoldLeavesNoDetachedEditedSequence)
{
    // The canvas edits the nested sequence N, which the undo replaces by a restored instance.
    const TesselObjectPtr sequence = event(QStringLiteral("S"), 10);
    const TesselObjectPtr nested = event(QStringLiteral("N"), 1, sequence);
    event(QStringLiteral("C"), 0, nested);
    showInLayers({"N"});
    doc.resetObjectIndex();
    step([&] { pool().unfoldTreeNode(QStringLiteral("S")); });
    // Unfolding moves N to the top level as the same instance, so the canvas still edits it. The
    // undo below is what swaps the instance.
    ASSERT_EQ(doc.canvas().editedSequence(), nested);

    ASSERT_TRUE(undo.undo());
    const auto &cached = doc.canvas().cachedSequence;
    // An empty cache is as good as a fresh one; what must not remain is an object the document no
    // longer holds.
    EXPECT_TRUE(!cached || doc.holds(*cached->second));
    const TesselObjectPtr edited = doc.canvas().editedSequence();
    ASSERT_TRUE(edited);
    // `nested` keeps the old instance alive, so its address can't be reused and unequal pointers
    // do mean another object.
    EXPECT_NE(edited, nested);
    EXPECT_EQ(edited->superObject(), find(QStringLiteral("S")));
}

TEST_F(PoolFoldingTest, EnvelopeSamplesSurviveUnfoldAndItsUndo)
{
    const TesselObjectPtr sequence = event(QStringLiteral("S"), 4);
    const std::shared_ptr<Envelope> envelope = make<Envelope>(QStringLiteral("EN"));
    // The last value is tiny on purpose: passing through a rounded text form would change it, and
    // the comparison is byte by byte.
    const std::vector<float> values{0.0f, 0.25f, 1.0f, -0.5f, 3.5e-7f};
    // Copies the 5 floats as 20 raw bytes, so the array doesn't depend on `values` afterwards.
    const QByteArray bytes(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(float)));
    envelope->setSampleData(TCByteBlock::fromByteArray(bytes));
    sequence->addSubObject(envelope, false);
    event(QStringLiteral("C"), 1, sequence);
    doc.resetObjectIndex();

    step([&] { pool().unfoldTreeNode(QStringLiteral("S")); });
    // Looks the envelope up on each call, because an undo replaces the instance. The marker is 7
    // bytes long and can't equal the 20 expected.
    const auto samples = [&] {
        const auto found = std::dynamic_pointer_cast<Envelope>(find(QStringLiteral("EN")));
        return found ? found->sampleData().toByteArray() : QByteArray("missing");
    };
    EXPECT_EQ(samples(), bytes);
    ASSERT_TRUE(undo.undo());
    expectNoRepeatedIDs("undo");
    EXPECT_EQ(find(QStringLiteral("EN"))->superObject(), find(QStringLiteral("S")));
    // The samples must have been carried over to a new instance, which is the step where they
    // could get lost.
    EXPECT_NE(find(QStringLiteral("EN")), envelope);
    EXPECT_EQ(samples(), bytes);
    // A second round restores from the envelope that the first undo made, not from the one built
    // above.
    ASSERT_TRUE(undo.redo());
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(samples(), bytes);
}

} // namespace

// Mended: Fold Selection on events of the edited sequence left the canvas with no selection it
// showed, the new sequence unselected; a fold elsewhere leaves the canvas's selection alone.
TEST_F(PoolFoldingTest, FoldingEventsOfTheEditedSequenceSelectsTheNewSequenceOnTheCanvas)
{
    const TesselObjectPtr sequence = event(QStringLiteral("S"), 0);
    event(QStringLiteral("E1"), 1, sequence);
    event(QStringLiteral("E2"), 2, sequence);
    const TesselObjectPtr other = event(QStringLiteral("T"), 0);
    event(QStringLiteral("F1"), 1, other);
    event(QStringLiteral("F2"), 2, other);
    // Puts S on the canvas as the edited sequence; T is in no layer, so its events are not on
    // show.
    showInLayers({"S"});
    doc.resetObjectIndex();
    // Sets the canvas selection to the events about to be folded. They leave S's own list of
    // children, so the selection has to move on to the new sequence.
    doc.strips().setSelection({QStringLiteral("E1"), QStringLiteral("E2")});

    step([&] { pool().foldTreeSelection({QStringLiteral("E1"), QStringLiteral("E2")}); });
    ASSERT_EQ(sequence->subObjects().size(), 1u);
    const QString groupID = sequence->subObjects().front()->uuid();
    // The canvas and the tree keep separate selections, and both must end up on the new sequence.
    EXPECT_EQ(doc.strips().selection(), QSet<QString>{groupID});
    EXPECT_EQ(pool().selectedTreeNodeIDs(), QSet<QString>{groupID});

    // Set explicitly, so the second half has a known selection to preserve even if the first half
    // failed.
    doc.strips().setSelection({groupID});
    step([&] { pool().foldTreeSelection({QStringLiteral("F1"), QStringLiteral("F2")}); });
    EXPECT_EQ(doc.strips().selection(), QSet<QString>{groupID}) << "a fold the canvas does not show";
}
