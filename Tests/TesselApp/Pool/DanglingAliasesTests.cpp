/*
 * Builds a small document whose aliases point into a subtree about to be deleted, then has the
 * pool clear them and put them back. Clearing hands back three kinds of record: emptied wrapper
 * sequences, single aliases taken out of sequences that stay, and strip layers that showed a
 * cleared object. The tests feed the first two kinds into a restore, an undo step or a running
 * gesture, and compare the tree before and after by ids. Tests that edit the top-level list or a
 * subtree by hand reset the object index before the pool is called again, because the pool's
 * results are read through that index.
 */
#include "AliasTestSupport.h"

#include "TesselApp/Document/ClearedAliases.h"
#include "TesselApp/Document/SubtreeSnapshot.h"
#include "TesselApp/Links/GestureState.h"
#include "TesselApp/Strips/Strip.h"

#include <algorithm>

using namespace AliasTesting;
using namespace PoolTesting;

namespace {

/// T [T1] is being deleted; around it:
/// W [a1 -> T]             emptied, a wrapper at the top level
/// X [a2 -> T1, b -> O]    keeps b, loses a2
/// E []                    already empty, stays
/// Y [Z [a3 -> T]]         Z empties Y, so Y is the wrapper and Z goes inside it
/// JH [J [a4 -> T]]        pot-managed (a pot names JH as its jelly), so J stays
/// Q [K [a5 -> T]]         plain parent Q: K is a wrapper with parent Q
class DanglingAliasesTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        target = addRoot(DocumentTesting::makeObject(QStringLiteral("T")));
        PoolTest::child(target, QStringLiteral("T1"));
        addRoot(DocumentTesting::makeObject(QStringLiteral("O")));
        sequence(QStringLiteral("W"), nullptr)
            ->addSubObject(makeAlias(QStringLiteral("a1"), QStringLiteral("T")), false);
        // The cleared alias a2 comes first and b second, so a restore that only appended would
        // give b, a2 and be caught by the order checks on X.
        const TesselObjectPtr x = sequence(QStringLiteral("X"), nullptr);
        x->addSubObject(makeAlias(QStringLiteral("a2"), QStringLiteral("T1")), false);
        x->addSubObject(makeAlias(QStringLiteral("b"), QStringLiteral("O")), false);
        sequence(QStringLiteral("E"), nullptr);
        // The inner call runs first: Y is made at the top level, Z is put inside it, and a3 then
        // goes into Z.
        sequence(QStringLiteral("Z"), sequence(QStringLiteral("Y"), nullptr))
            ->addSubObject(makeAlias(QStringLiteral("a3"), QStringLiteral("T")), false);
        const TesselObjectPtr jellyHolder = addRoot(DocumentTesting::makeObject(QStringLiteral("JH")));
        sequence(QStringLiteral("J"), jellyHolder)
            ->addSubObject(makeAlias(QStringLiteral("a4"), QStringLiteral("T")), false);
        const std::shared_ptr<Pot> pot = make<Pot>(QStringLiteral("pot"));
        pot->setJellyID(TCValue(QStringLiteral("JH")));
        addRoot(pot);
        quiet = addRoot(DocumentTesting::makeObject(QStringLiteral("Q")));
        sequence(QStringLiteral("K"), quiet)->addSubObject(makeAlias(QStringLiteral("a5"), QStringLiteral("T")), false);

        Strip strip;
        strip.id = QStringLiteral("s1");
        // Gives layers LW, LO and LZ. W is a wrapper itself, Z only lies inside the wrapper Y, and
        // O is not cleared, so the three layers cover a direct hit, a nested hit and a miss.
        for (const QString &shown : {QStringLiteral("W"), QStringLiteral("O"), QStringLiteral("Z")}) {
            StripLayer layer;
            layer.id = QStringLiteral("L") + shown;
            layer.objectID = shown;
            strip.layers.append(layer);
        }
        doc.strips().setStrips({strip});
    }

    // A null parent puts the new sequence at the top level. The sequence is returned so that calls
    // can be nested or an alias added to it at once.
    TesselObjectPtr sequence(const QString &id, const TesselObjectPtr &parent)
    {
        TesselObjectPtr made = make<AliasSequence>(id);
        if (parent)
            parent->addSubObject(made, false);
        else
            addRoot(made);
        return made;
    }
    QStringList topIDs() { return idsOf(top()); }
    bool has(const QString &id) { return doc.objectIndex().contains(id); }
    // The id must be in the index, since the looked-up pointer is used without a check; tests call
    // this for objects they expect to be present.
    QStringList childIDs(const QString &id) { return idsOf(doc.objectIndex().value(id)->subObjects()); }
    /// Each parent's children as a sorted list, restores landing last being allowed.
    QHash<QString, QStringList> shape()
    {
        // The top level is stored under the null string and each indexed object under its own id,
        // so X gives [a2, b] before clearing and [b] after. Because the lists are sorted, a test
        // that cares about position has to check childIDs as well.
        QHash<QString, QStringList> result;
        QStringList roots = topIDs();
        roots.sort();
        result.insert(QString(), roots);
        for (const TesselObjectPtr &object : doc.objectIndex()) {
            QStringList children = idsOf(object->subObjects());
            children.sort();
            result.insert(object->uuid(), children);
        }
        return result;
    }
    QStringList layerObjects()
    {
        // Reads the first strip only, which SetUp provides. A layer that has lost its object still
        // gives an entry, "-", so the length of the list also shows that no layer was removed.
        QStringList shown;
        for (const StripLayer &layer : doc.strips().strips().at(0).layers)
            shown.append(layer.objectID.value_or(QStringLiteral("-")));
        return shown;
    }
    // Names the child T1 as well as T, because a2 points at T1 and not at the root of the subtree.
    static QSet<QString> deleted() { return {QStringLiteral("T"), QStringLiteral("T1")}; }

    // Kept so that a test can add objects inside T and take T out of the top level itself.
    TesselObjectPtr target;
    TesselObjectPtr quiet;
};

TEST_F(DanglingAliasesTest, ClearingRemovesWrappersAliasesAndLayersAndRestoringPutsThemBack)
{
    const QHash<QString, QStringList> before = shape();
    // Read before clearing, because only the rise of the counter is checked and setting up the
    // strip may already have moved it.
    const int drops = doc.strips().cachedSequenceDropCount;
    const ClearedAliases cleared = pool().clearDanglingAliases(deleted());

    QStringList wrappers;
    // Writes each wrapper as id@parent, with the id taken from the stored blob. Y gives "Y@top"; Z
    // has no entry of its own because it travels inside Y's blob.
    for (const ClearedAliasWrapper &record : cleared.clearedAliasWrappers)
        wrappers.append(record.blob.form().dictionary().value(u"id").text() + u'@'
            + record.parentID.value_or(QStringLiteral("top")));
    wrappers.sort();
    QStringList aliases;
    for (const ClearedAlias &record : cleared.clearedAliases)
        aliases.append(record.sequenceID);
    aliases.sort();
    // Only a4 from J and a2 from X need alias records. The other three, a1, a3 and a5, went away
    // inside their wrappers.
    EXPECT_EQ(aliases, QStringList({"J", "X"}));
    EXPECT_EQ(wrappers, QStringList({"K@Q", "W@top", "Y@top"}));
    EXPECT_EQ(cleared.clearedLayers, QList<ClearedLayer>({{"s1", "LW", "W", {}}, {"s1", "LZ", "Z", {}}}));
    // The layers stay in the strip and lose only their object, so LO keeps its place in the
    // middle.
    EXPECT_EQ(layerObjects(), QStringList({"-", "O", "-"}));
    EXPECT_GT(doc.strips().cachedSequenceDropCount, drops);

    for (const char *gone : {"W", "a1", "a2", "Y", "Z", "a3", "a4", "K", "a5"})
        EXPECT_FALSE(has(QString::fromLatin1(gone))) << gone;
    for (const char *stays : {"T", "T1", "X", "b", "E", "J", "JH", "Q"})
        EXPECT_TRUE(has(QString::fromLatin1(stays))) << stays;
    EXPECT_EQ(childIDs(QStringLiteral("X")), QStringList({"b"}));
    EXPECT_TRUE(childIDs(QStringLiteral("J")).isEmpty());

    // Takes the alias and wrapper records but not the layer records, so the checks from here on
    // concern the tree alone.
    pool().restoreClearedAliases(cleared.clearedAliases, cleared.clearedAliasWrappers);
    EXPECT_EQ(shape(), before);
    EXPECT_EQ(childIDs(QStringLiteral("X")), QStringList({"a2", "b"})) << "back in its place";
    // The id alone would not show that the object rebuilt from the wrapper's blob has its proper
    // type again.
    EXPECT_TRUE(std::dynamic_pointer_cast<Alias>(doc.objectIndex().value(QStringLiteral("a1"))));
    EXPECT_TRUE(repeatedIDs(top()).isEmpty());

    // Every record's ids are held again now, so a second restore adds nothing.
    pool().restoreClearedAliases(cleared.clearedAliases, cleared.clearedAliasWrappers);
    EXPECT_EQ(shape(), before);
    EXPECT_TRUE(repeatedIDs(top()).isEmpty()) << repeatedIDs(top()).join(u',').toStdString();
}

TEST_F(DanglingAliasesTest, RestoringWithoutTheParentsMovesWrappersToTheTopAndDropsAliases)
{
    const ClearedAliases cleared = pool().clearDanglingAliases(deleted());
    // The parents go meanwhile: Q held wrapper K, X held alias a2.
    top().erase(std::remove_if(top().begin(), top().end(),
                    [](const TesselObjectPtr &o) { return o->uuid() == u"Q" || o->uuid() == u"X"; }),
        top().end());
    // The erase above went straight to the list. Without the reset the index could still answer
    // for Q and X, and the restore would find parents that are no longer in the document.
    doc.resetObjectIndex();

    pool().restoreClearedAliases(cleared.clearedAliases, cleared.clearedAliasWrappers);
    EXPECT_TRUE(has(QStringLiteral("K")));
    EXPECT_EQ(doc.objectIndex().value(QStringLiteral("K"))->superObject(), nullptr);
    EXPECT_TRUE(topIDs().contains(QStringLiteral("K")));
    EXPECT_FALSE(has(QStringLiteral("a2")));
    // J was left in place, so its alias returns as usual while a2, whose sequence X is gone, is
    // dropped.
    EXPECT_EQ(childIDs(QStringLiteral("J")), QStringList({"a4"}));
    EXPECT_TRUE(repeatedIDs(top()).isEmpty());
}

TEST_F(DanglingAliasesTest, NothingIsClearedWithoutIDsOrDanglingAliases)
{
    const QHash<QString, QStringList> before = shape();
    // Tries an empty set and an id nobody points at. E has no children in either case, so this
    // also shows that being empty does not by itself make a sequence a wrapper.
    for (const QSet<QString> &ids : {QSet<QString>{}, QSet<QString>{QStringLiteral("nobody")}}) {
        const ClearedAliases cleared = pool().clearDanglingAliases(ids);
        EXPECT_TRUE(cleared.clearedAliases.isEmpty() && cleared.clearedAliasWrappers.isEmpty()
            && cleared.clearedLayers.isEmpty());
    }
    EXPECT_EQ(shape(), before);
}

TEST_F(DanglingAliasesTest, TheCleanupStepUndoesAndRedoesWithoutLimitAndRegistersNothingForNoRecords)
{
    // The ids are given but both record lists are empty, and that must not leave an empty undo
    // step behind.
    pool().registerClearedAliasesCleanup(deleted(), {}, {});
    EXPECT_FALSE(undo.canUndo());

    const QHash<QString, QStringList> before = shape();
    // Clearing has to come first, as the cleanup is registered with the records it returns.
    step([&] {
        const ClearedAliases cleared = pool().clearDanglingAliases(deleted());
        pool().registerClearedAliasesCleanup(deleted(), cleared.clearedAliases, cleared.clearedAliasWrappers);
    });
    const QHash<QString, QStringList> after = shape();
    // Without a real difference between the two shapes the undo and redo checks below would prove
    // nothing.
    ASSERT_NE(after, before);
    EXPECT_TRUE(undo.undoActionName().isEmpty());
    // The second round shows that a redo registers its own undo again.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(shape(), before);
        EXPECT_TRUE(repeatedIDs(top()).isEmpty());
        ASSERT_TRUE(undo.redo());
        EXPECT_EQ(shape(), after);
    }
}

TEST_F(DanglingAliasesTest, DuringAGestureTheRecordsOfEveryDeletionAreParked)
{
    // The gesture must be running before the first registration; otherwise the records would go to
    // the undo manager, as in the test above.
    ASSERT_TRUE(doc.gesture().beginForTesting());
    const ClearedAliases first = pool().clearDanglingAliases({QStringLiteral("T1")});
    pool().registerClearedAliasesCleanup({QStringLiteral("T1")}, first.clearedAliases, first.clearedAliasWrappers);
    // The first call finds only a2, giving one alias record and no wrapper. This one finds the
    // rest: a4 as an alias record and W, Y and K as wrappers, so two aliases and three wrappers
    // end up parked.
    const ClearedAliases second = pool().clearDanglingAliases({QStringLiteral("T")});
    pool().registerClearedAliasesCleanup({QStringLiteral("T")}, second.clearedAliases, second.clearedAliasWrappers);
    EXPECT_FALSE(undo.canUndo());

    ASSERT_TRUE(doc.gesture().pendingClearedAliasesForGesture);
    const PendingClearedAliases &pending = *doc.gesture().pendingClearedAliasesForGesture;
    EXPECT_EQ(pending.subtreeIDs, deleted());
    EXPECT_EQ(pending.clearedAliases.size(), first.clearedAliases.size() + second.clearedAliases.size());
    EXPECT_EQ(
        pending.clearedAliasWrappers.size(), first.clearedAliasWrappers.size() + second.clearedAliasWrappers.size());
    // The reference above points into the gesture's state, so the checks come before the gesture
    // ends.
    doc.gesture().endForTesting();
}

TEST_F(DanglingAliasesTest, AnAliasDeletedTogetherWithItsTargetComesBackOnce)
{
    PoolTest::child(target, QStringLiteral("inner"))
        ->addSubObject(makeAlias(QStringLiteral("ai"), QStringLiteral("T1")), false);
    doc.resetObjectIndex();
    // Taken before clearing, while ai is still inside the subtree, so the blob carries it.
    const SubtreeSnapshot whole = DocumentPool::snapshotBlob(*target);
    const ClearedAliases cleared
        = pool().clearDanglingAliases(deleted() | QSet<QString>{QStringLiteral("inner"), QStringLiteral("ai")});
    // Clearing leaves T itself in the tree, so the test removes it by hand to stand for the
    // delete.
    top().erase(std::find(top().begin(), top().end(), target));
    doc.resetObjectIndex();

    // The delete's undo brings the subtree back with the alias inside it, then the cleared records.
    top().push_back(whole.restore());
    // Lets the restore see that ai is already held by the returned subtree, so a record of it adds
    // no second copy.
    doc.resetObjectIndex();
    pool().restoreClearedAliases(cleared.clearedAliases, cleared.clearedAliasWrappers);
    EXPECT_TRUE(repeatedIDs(top()).isEmpty()) << repeatedIDs(top()).join(u',').toStdString();
    EXPECT_EQ(childIDs(QStringLiteral("inner")), QStringList({"ai"}));
    EXPECT_EQ(childIDs(QStringLiteral("X")), QStringList({"a2", "b"})) << "back in its place";
}

} // namespace
