/*
 * Checks that an alias sequence pointing at a sequence gains an alias for objects added below that
 * sequence, either as they are added or afterwards through reconcileAliasWorld when syncing was
 * suppressed. The cases build real objects and mirrors, change the real side, then read the
 * mirrors back as flat text. New aliases are named from one running number across the document, so
 * the expected names depend on the names already in use and on the order of insertion. The last
 * case calls the mirroring function directly, without a document tree.
 */
#include "../Pool/AliasTestSupport.h"
#include "../Pool/PoolTestSupport.h"

#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Strips/DocumentStrips.h"

using namespace DocumentTesting;
using namespace PoolTesting;
using namespace AliasTesting;

namespace {

class AliasMirrorTest : public PoolTest
{
protected:
    std::shared_ptr<AliasSequence> mirrorOf(const QString &id, const QString &targetID, const QString &name)
    {
        std::shared_ptr<AliasSequence> mirror = make<AliasSequence>(id);
        mirror->setValueForKey(TCValue(targetID), TCKey("targetID"));
        mirror->setValueForKey(TCValue(name), TCKey("name"));
        return mirror;
    }
    /// Kind, name and target of each object below `object`, in pre-order.
    static QStringList shape(const TesselObject &object)
    {
        // A child's own entry goes in before the entries of its subtree, which gives the
        // pre-order. Depth is not recorded, so two children at the top and a child inside its
        // sibling read the same.
        QStringList out;
        for (const TesselObjectPtr &child : object.subObjects()) {
            out.append(child->type() + u':' + child->valueForKey(u"name").text() + u'>'
                + child->valueForKey(u"targetID").text());
            out.append(shape(*child));
        }
        return out;
    }
};

TEST_F(AliasMirrorTest, NewChildrenAreMirroredInEveryMirrorInOrder)
{
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("seq")));
    const auto first = mirrorOf(QStringLiteral("M1"), QStringLiteral("S"), QStringLiteral("jelly9"));
    const auto second = mirrorOf(QStringLiteral("M2"), QStringLiteral("S"), QStringLiteral("jelly2"));
    addRoot(first);
    addRoot(second);
    // Called for its effect, not its result: the index exists before the revision is read and the
    // child is added.
    doc.objectIndex();
    const qint64 structure = pool().structureRevision();
    const TesselObjectPtr event = makeObject(QStringLiteral("E"));
    event->setValueForKey(TCValue(1.5), TCKey("start"));
    event->setValueForKey(TCValue(QStringLiteral("x")), TCKey("comment"));
    sequence->addSubObject(event, false);
    // The highest number in use is 9, from the first mirror, so counting goes on at 10 although
    // the second mirror is named jelly2. The mirrors are served in root order, 10 and then 11.
    EXPECT_EQ(shape(*first), QStringList{"Alias:jelly10>E"});
    EXPECT_EQ(shape(*second), QStringList{"Alias:jelly11>E"});
    EXPECT_EQ(first->subObjects().front()->valueForKey(u"start"), TCValue(1.5));
    EXPECT_FALSE(first->subObjects().front()->hasValueForKey(u"comment")) << "texts are not relayed";
    // The real child and both of its aliases together count as one structural change.
    EXPECT_EQ(pool().structureRevision(), structure + 1);

    // A folded child becomes a mirror sequence, numbered in pre-order.
    const TesselObjectPtr folded = makeObject(QStringLiteral("F"), QStringLiteral("f"));
    // The children go in before F joins the sequence, so a single insertion brings a whole
    // subtree. The first mirror numbers all of it, 12 to 14, without a gap for the second mirror.
    child(folded, QStringLiteral("F1"));
    child(folded, QStringLiteral("F2"));
    sequence->addSubObject(folded, false);
    EXPECT_EQ(shape(*first),
        (QStringList{"Alias:jelly10>E", "AliasSequence:jelly12>F", "Alias:jelly13>F1", "Alias:jelly14>F2"}));
    // Mirrors are never mirrored.
    sequence->addSubObject(makeAlias(QStringLiteral("A"), QStringLiteral("E")), false);
    // Still the aliases of E and F; those of F1 and F2 sit inside the latter and are not counted
    // here.
    EXPECT_EQ(first->subObjects().size(), 2u);
}

TEST_F(AliasMirrorTest, AChildOfALeafMirrorGoesToTheNearestMirroredAncestor)
{
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S")));
    const TesselObjectPtr event = child(sequence, QStringLiteral("E"));
    const auto mirror = mirrorOf(QStringLiteral("M"), QStringLiteral("S"), QStringLiteral("jelly1"));
    // AE is a plain Alias rather than an AliasSequence, so it is a leaf and the alias of G has to
    // land in M, the mirror of E's parent.
    mirror->addSubObject(makeAlias(QStringLiteral("AE"), QStringLiteral("E")), false);
    addRoot(mirror);
    event->addSubObject(makeObject(QStringLiteral("G")), false);
    EXPECT_EQ(shape(*mirror), (QStringList{"Alias:untitled>E", "Alias:jelly2>G"}));
}

TEST_F(AliasMirrorTest, SuppressedSyncsAreMadeGoodByTheReconcile)
{
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S")));
    const TesselObjectPtr gone = addRoot(makeObject(QStringLiteral("GONE")));
    const auto mirror = mirrorOf(QStringLiteral("M"), QStringLiteral("S"), QStringLiteral("jelly1"));
    addRoot(mirror);
    const auto other = make<AliasSequence>(QStringLiteral("O"));
    // O holds one alias whose target will disappear and one whose target stays, to show that the
    // reconcile removes only the dead one.
    other->addSubObject(makeAlias(QStringLiteral("AG"), QStringLiteral("GONE")), false);
    other->addSubObject(makeAlias(QStringLiteral("AS"), QStringLiteral("S")), false);
    addRoot(other);
    doc.strips().suppressAliasMirrorSync = true;
    child(sequence, QStringLiteral("E1"));
    child(sequence, QStringLiteral("E2"));
    // Clearing the flag does not catch up by itself: the mirror is still empty until the reconcile
    // runs.
    doc.strips().suppressAliasMirrorSync = false;
    EXPECT_TRUE(mirror->subObjects().empty());

    // The function run removed GONE: its alias goes (undoably), the mirror is filled.
    top().erase(std::find(top().begin(), top().end(), gone));
    // The root was erased from the list directly, so the index is reset by hand; otherwise GONE
    // could still be found through it.
    doc.resetObjectIndex();
    step([&] { doc.links().reconcileAliasWorld({}); });
    EXPECT_EQ(shape(*mirror), (QStringList{"Alias:jelly2>E1", "Alias:jelly3>E2"}));
    EXPECT_EQ(idsOf(other->subObjects()), QStringList{"AS"});
    EXPECT_TRUE(undo.canUndo());
    // A second run over a consistent document must recognise E1 and E2 as already mirrored.
    step([&] { doc.links().reconcileAliasWorld({}); });
    EXPECT_EQ(mirror->subObjects().size(), 2u) << "nothing twice";
}

TEST_F(AliasMirrorTest, MirrorsCopyNumericRelayValuesOnly)
{
    const TesselObjectPtr real = makeObject(QStringLiteral("R"));
    real->setValueForKey(TCValue(2.0), TCKey("start"));
    real->setValueForKey(TCValue(3.0), TCKey("duration"));
    real->setValueForKey(TCValue(-3.0), TCKey("volume"));
    // A relay key holding text, which must be left out although the same key with a number would
    // be copied.
    real->setValueForKey(TCValue(QStringLiteral("loud")), TCKey("pan"));
    // Passed by reference: the mirror takes 5 for its name and leaves 6 for the next one.
    qint64 next = 5;
    const TesselObjectPtr mirror = DocumentLinks::aliasMirror(*real, next);
    EXPECT_EQ(next, 6);
    EXPECT_EQ(mirror->valueForKey(u"name"), TCValue(QStringLiteral("jelly5")));
    for (const char *key : {"start", "duration", "volume"})
        EXPECT_EQ(mirror->valueForKey(key), real->valueForKey(key)) << key;
    EXPECT_FALSE(mirror->hasValueForKey(u"pan"));
    // These keys are not set on the real object by this test, so the mirror must lack them rather
    // than carry a default.
    for (const char *key : {"frequencyB", "pitchRange", "glissDir"})
        EXPECT_FALSE(mirror->hasValueForKey(key)) << key;
}

} // namespace
