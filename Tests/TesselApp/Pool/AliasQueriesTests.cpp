/*
 * Checks how alias leaves are listed, resolved and cached, and how mirrors of real objects are
 * built and updated. The first three tests share the tree from buildWorld(), add its two roots to
 * the pool and compare lists of IDs in walking order. The static walks need just the tree, while
 * resolving targets depends on what the document holds and caching depends on whether a gesture is
 * running. The remaining tests go through DocumentLinks, which makes mirrors, refreshes their
 * relay keys and adds new children to them.
 */
#include "AliasTestSupport.h"

#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/GestureState.h"
#include "TesselApp/Links/InspectorKeyTables.h"

using namespace AliasTesting;
using namespace PoolTesting;

namespace {

using AliasQueriesTest = PoolTest;

/// S [a1 -> T, N [a2 -> T1], P (plain) [a3 -> T]], with T [T1] elsewhere in the pool.
struct AliasWorld
{
    // sequence and target are separate roots. nested and plain are children of sequence, and just
    // nested is an alias sequence.
    TesselObjectPtr target, sequence, nested, plain;
    std::shared_ptr<Alias> a1, a2, a3;
};

// Builds the objects without adding them to the pool, so a test can still change the tree and must
// call addRoot() itself. The order in which children are added to S (a1, N, P) fixes the order of
// the expected lists.
AliasWorld buildWorld()
{
    AliasWorld world;
    world.target = DocumentTesting::makeObject(QStringLiteral("T"));
    world.target->addSubObject(DocumentTesting::makeObject(QStringLiteral("T1")), false);
    world.sequence = make<AliasSequence>(QStringLiteral("S"));
    world.a1 = makeAlias(QStringLiteral("a1"), QStringLiteral("T"));
    world.nested = make<AliasSequence>(QStringLiteral("N"));
    world.a2 = makeAlias(QStringLiteral("a2"), QStringLiteral("T1"));
    // An ordinary object holding an alias, there to show which walks go into it: a3 turns up in a
    // list only if they do.
    world.plain = DocumentTesting::makeObject(QStringLiteral("P"));
    world.a3 = makeAlias(QStringLiteral("a3"), QStringLiteral("T"));
    world.sequence->addSubObject(world.a1, false);
    world.sequence->addSubObject(world.nested, false);
    world.nested->addSubObject(world.a2, false);
    world.sequence->addSubObject(world.plain, false);
    world.plain->addSubObject(world.a3, false);
    return world;
}

// The leaf walk skips a3 because P is no alias sequence, while the node walk goes into P. Neither
// steps from an alias to its target, so T and T1 stay out of both.
TEST_F(AliasQueriesTest, LeafWalksEnterOnlyAliasSequencesAndWorldNodesNeverFollowTargets)
{
    const AliasWorld world = buildWorld();
    addRoot(world.target);
    addRoot(world.sequence);

    const struct
    {
        // May be null, which must give an empty list. An alias taken as the starting point is its
        // own single leaf.
        TesselObjectPtr beneath;
        QStringList leaves;
    } cases[] = {
        {world.sequence, {"a1", "a2"}},
        {world.nested, {"a2"}},
        {world.a1, {"a1"}},
        {world.plain, {}},
        {world.target, {}},
        {nullptr, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(idsOf(DocumentPool::aliasLeaves(c.beneath)), c.leaves)
            << (c.beneath ? c.beneath->uuid().toStdString() : "none");

    // Parents come before their children, and the starting node is part of the list.
    EXPECT_EQ(idsOf(DocumentPool::allAliasWorldNodes(world.sequence)), QStringList({"S", "a1", "N", "a2", "P", "a3"}));
    EXPECT_EQ(idsOf(DocumentPool::allAliasWorldNodes(world.a1)), QStringList({"a1"}));
}

// The new leaves follow P in S, so the leaves in order are a1, a2, gone, blank and again. gone
// names an ID the document lacks and blank names none, which leaves T, T1, T. A target reached
// twice is listed twice.
TEST_F(AliasQueriesTest, ResolvedTargetsLeaveOutLeavesWithoutATargetInTheDocument)
{
    const AliasWorld world = buildWorld();
    world.sequence->addSubObject(makeAlias(QStringLiteral("gone"), QStringLiteral("missing")), false);
    world.sequence->addSubObject(makeAlias(QStringLiteral("blank"), {}), false);
    world.sequence->addSubObject(makeAlias(QStringLiteral("again"), QStringLiteral("T")), false);
    addRoot(world.target);
    addRoot(world.sequence);

    EXPECT_EQ(idsOf(pool().resolvedAliasTargets(world.sequence)), QStringList({"T", "T1", "T"}));
}

// Outside a gesture the leaves are walked afresh and nothing is stored. During one, the first
// answer for a node is kept, even when the tree changes.
TEST_F(AliasQueriesTest, CachedLeavesAreKeptForOneGestureOnly)
{
    const AliasWorld world = buildWorld();
    addRoot(world.target);
    addRoot(world.sequence);
    const auto addLeaf
        = [&](const QString &id) { world.nested->addSubObject(makeAlias(id, QStringLiteral("T")), false); };

    addLeaf(QStringLiteral("outside"));
    EXPECT_EQ(idsOf(pool().cachedAliasLeaves(world.nested)), QStringList({"a2", "outside"}));
    EXPECT_TRUE(doc.gesture().gestureAliasLeavesCache.isEmpty());

    ASSERT_TRUE(doc.gesture().beginForTesting());
    // Beginning a gesture while one is running is refused and returns false, as is ending one when
    // none is running.
    EXPECT_FALSE(doc.gesture().beginForTesting());
    // This first call within the gesture fills the cache, so it has to come before the next leaf
    // is added.
    EXPECT_EQ(idsOf(pool().cachedAliasLeaves(world.nested)), QStringList({"a2", "outside"}));
    addLeaf(QStringLiteral("during"));
    EXPECT_EQ(idsOf(pool().cachedAliasLeaves(world.nested)), QStringList({"a2", "outside"}));
    // The uncached walk sees the new leaf at once, which shows that the shorter list above came
    // from the cache.
    EXPECT_EQ(idsOf(DocumentPool::aliasLeaves(world.nested)), QStringList({"a2", "outside", "during"}));
    ASSERT_TRUE(doc.gesture().endForTesting());
    EXPECT_FALSE(doc.gesture().endForTesting());

    // A cache left over from an earlier gesture is emptied when the next one begins.
    doc.gesture().gestureAliasLeavesCache.insert(QStringLiteral("N"), {});
    ASSERT_TRUE(doc.gesture().beginForTesting());
    EXPECT_EQ(idsOf(pool().cachedAliasLeaves(world.nested)), QStringList({"a2", "outside", "during"}));
    doc.gesture().endForTesting();
}

// Mirrors a tree of four objects, R [C1, C2 [C3]]. Objects with children become alias sequences
// and childless ones plain aliases, each with the ID of its real object as target.
TEST_F(AliasQueriesTest, MirrorsTakeRunningJellyNumbersAndOnlyNumericRelayValues)
{
    TesselObjectPtr real = DocumentTesting::makeObject(QStringLiteral("R"), QStringLiteral("real"));
    TesselObjectPtr leaf = PoolTest::child(real, QStringLiteral("C1"), QStringLiteral("leaf"));
    TesselObjectPtr folded = PoolTest::child(real, QStringLiteral("C2"));
    PoolTest::child(folded, QStringLiteral("C3"));
    leaf->setValueForKey(TCValue(0.5), TCKey("volume"));
    leaf->setValueForKey(TCValue(2), TCKey("duration"));
    // Dropped because the value is text, whereas colour below is a number but no relay key.
    leaf->setValueForKey(TCValue(QStringLiteral("left")), TCKey("pan"));
    leaf->setValueForKey(TCValue(7), TCKey("colour"));
    real->setValueForKey(TCValue(100), TCKey("start"));

    qint64 next = 5;
    // The counter is passed by reference and moves on by one for each mirror: four objects
    // starting at 5 take jelly5 to jelly8 and leave it at 9.
    const TesselObjectPtr mirror = DocumentLinks::aliasMirror(*real, next);
    EXPECT_EQ(next, 9);
    ASSERT_TRUE(std::dynamic_pointer_cast<AliasSequence>(mirror));
    EXPECT_EQ(mirror->valueForKey(u"targetID").text(), QStringLiteral("R"));
    EXPECT_EQ(mirror->valueForKey(u"name").text(), QStringLiteral("jelly5"));
    EXPECT_EQ(mirror->valueForKey(u"start"), real->valueForKey(u"start"));
    ASSERT_EQ(mirror->subObjectsCount(), 2u);
    const auto leafMirror = std::dynamic_pointer_cast<Alias>(mirror->subObjects().at(0));
    ASSERT_TRUE(leafMirror);
    EXPECT_EQ(leafMirror->targetID().text(), QStringLiteral("C1"));
    EXPECT_EQ(leafMirror->valueForKey(u"name").text(), QStringLiteral("jelly6"));
    EXPECT_EQ(leafMirror->valueForKey(u"volume"), leaf->valueForKey(u"volume"));
    EXPECT_EQ(leafMirror->valueForKey(u"duration"), leaf->valueForKey(u"duration"));
    // The value must arrive as a number, not as its text.
    EXPECT_TRUE(leafMirror->valueForKey(u"duration").isNumber());
    EXPECT_FALSE(leafMirror->hasValueForKey(u"pan"));
    EXPECT_FALSE(leafMirror->hasValueForKey(u"colour"));
    const TesselObjectPtr foldedMirror = mirror->subObjects().at(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<AliasSequence>(foldedMirror));
    EXPECT_EQ(foldedMirror->valueForKey(u"name").text(), QStringLiteral("jelly7"));
    ASSERT_EQ(foldedMirror->subObjectsCount(), 1u);
    EXPECT_EQ(foldedMirror->subObjects().at(0)->valueForKey(u"name").text(), QStringLiteral("jelly8"));
    EXPECT_EQ(InspectorKeyTables::allRelayKeys(),
        InspectorKeyTables::ancestorSummedRelayKeys() | InspectorKeyTables::directOnlyRelayKeys());
    // The fixed count makes a key added to or removed from the tables show up here, which the
    // union above would not.
    EXPECT_EQ(InspectorKeyTables::allRelayKeys().size(), 9);
}

// These keys can be removed from a mirror by a snapshot but never added or overwritten by it.
TEST_F(AliasQueriesTest, GlissandoKeysAreDroppedWhenTheRealObjectLacksThemAndNeverCopied)
{
    const struct
    {
        bool realHas, mirrorHad, mirrorHas;
    } cases[] = {
        {false, true, false},
        {true, true, true},
        {true, false, false},
        {false, false, false},
    };
    for (const auto &c : cases) {
        TesselObjectPtr real = DocumentTesting::makeObject(QStringLiteral("R"));
        TesselObjectPtr mirror = makeAlias(QStringLiteral("M"), QStringLiteral("R"));
        for (const char *key : {"frequencyB", "pitchRange", "glissDir"}) {
            if (c.realHas)
                real->setValueForKey(TCValue(3), TCKey(QString::fromLatin1(key)));
            if (c.mirrorHad)
                mirror->setValueForKey(TCValue(4), TCKey(QString::fromLatin1(key)));
        }
        DocumentLinks::snapshotRelayKeys(*real, *mirror);
        for (const char *key : {"frequencyB", "pitchRange", "glissDir"}) {
            EXPECT_EQ(mirror->hasValueForKey(QString::fromLatin1(key)), c.mirrorHas) << key << c.realHas << c.mirrorHad;
            if (c.mirrorHas) {
                EXPECT_EQ(mirror->valueForKey(QString::fromLatin1(key)), TCValue(4));
            }
        }
    }
}

// Of the four children just c1 gets a mirror: c2 arrives while syncing is suppressed, and c3 and
// c4 are themselves an alias and an alias sequence.
TEST_F(AliasQueriesTest, MirrorSyncReturnsAtOnceWhileSuppressedOrForAliasChildren)
{
    const TesselObjectPtr parent = addRoot(DocumentTesting::makeObject(QStringLiteral("P")));
    const TesselObjectPtr mirror = addRoot(make<AliasSequence>(QStringLiteral("M")));
    // This target ID is what makes M a mirror of P. Both are roots of the document, so the sync
    // can find M from P.
    mirror->setValueForKey(TCValue(QStringLiteral("P")), TCKey("targetID"));
    const struct
    {
        TesselObjectPtr child;
        bool suppressed;
        bool mirrored;
    } cases[] = {
        {DocumentTesting::makeObject(QStringLiteral("c1")), false, true},
        {DocumentTesting::makeObject(QStringLiteral("c2")), true, false},
        {makeAlias(QStringLiteral("c3"), QStringLiteral("P")), false, false},
        {make<AliasSequence>(QStringLiteral("c4")), false, false},
    };
    for (const auto &c : cases) {
        doc.strips().suppressAliasMirrorSync = c.suppressed;
        // Counted afresh for each case, because the mirror of c1 stays in M: the first case goes
        // from 0 to 1 and the later ones stay at 1.
        const std::size_t before = mirror->subObjects().size();
        doc.links().syncAliasMirrors(c.child, *parent);
        EXPECT_EQ(mirror->subObjects().size(), before + (c.mirrored ? 1 : 0)) << c.child->uuid().toStdString();
    }
    // Clears the flag whatever the last case set it to.
    doc.strips().suppressAliasMirrorSync = false;
}

} // namespace
