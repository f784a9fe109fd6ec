/*
 * Creates mirrors of selected objects and copies the real targets behind aliases, then checks the
 * resulting trees, ids, selection, notices and undo steps. New mirrors are named with the word
 * jelly and a number above the highest in the document, and creation stops with a notice when too
 * few numbers are left. Copying gives each leaf that still has a target a copy of its own and
 * points the leaf at it. A separate registration makes the undo remove those copies, or parks
 * their ids while a gesture runs. Tests with tables rebuild the scene before each case.
 */
#include "AliasTestSupport.h"

#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/GestureState.h"

#include <TesselCore/ObjectModel/DataFile.h>

#include <QtCore/QRegularExpression>

#include <limits>

using namespace AliasTesting;
using namespace PoolTesting;

namespace {

/// E1, E2: plain events; S [E3, E4]: a sequence; TF, DF: plain files.
class AliasSequencesTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        populate();
    }
    // DF has to stay the last object added, because the undo test recognises the restored scene by
    // finding it at the end of the top level. No name here is a jelly number, so a case without
    // holders starts numbering at 1.
    void populate()
    {
        for (const QString &id : {QStringLiteral("E1"), QStringLiteral("E2")})
            addRoot(DocumentTesting::makeObject(id, id));
        const TesselObjectPtr sequence = addRoot(DocumentTesting::makeObject(QStringLiteral("S"), QStringLiteral("S")));
        child(sequence, QStringLiteral("E3"));
        child(sequence, QStringLiteral("E4"));
        addRoot(make<TextFile>(QStringLiteral("TF")));
        addRoot(make<DataFile>(QStringLiteral("DF")));
    }

    /// Back to the scene alone, for the next case of a table.
    void resetScene()
    {
        // Besides the tree, the undo steps, the notice and the selection are cleared, since the
        // cases check all three. The tree is emptied directly, so the object index is reset before
        // new objects are added.
        undo.removeAllActions();
        top().clear();
        doc.resetObjectIndex();
        doc.notices().setFunctionNotice(std::nullopt);
        pool().setSelectedTreeNodeIDs({});
        populate();
    }
    /// Gives the numbered names to objects that the selections never hold.
    void nameHolders(const QStringList &names)
    {
        // Only the name carries the number. The id gets a prefix, so a holder cannot be mistaken
        // for an object that a case selects.
        for (const QString &name : names)
            addRoot(DocumentTesting::makeObject(QStringLiteral("holder-") + name, name));
    }
    /// "Kind:name(children…)" in tree order.
    static QString shapeOf(const TesselObject &object)
    {
        // Builds the text recursively and leaves out the brackets for an object without children.
        // A wrapper around one alias reads "AliasSequence:jelly2(Alias:jelly1)", which shows
        // kinds, numbers and nesting in one comparison.
        QString shape = object.getType() + u':' + object.valueForKey(u"name").text();
        if (!object.subObjects().empty()) {
            QStringList children;
            for (const TesselObjectPtr &child : object.subObjects())
                children.append(shapeOf(*child));
            shape += u'(' + children.join(u',') + u')';
        }
        return shape;
    }
    static void collectTargets(const TesselObject &object, QStringList &into)
    {
        // The object itself is looked at before its children, so the mirror of a sequence
        // contributes its own target too: for S the sorted list is E3, E4, S.
        if (const TCValue target = object.valueForKey(u"targetID"); target.isText())
            into.append(target.text());
        for (const TesselObjectPtr &child : object.subObjects())
            collectTargets(*child, into);
    }
    /// The targets the mirror names, sorted: the set's order decides which mirror gets which number.
    static QStringList targetsOf(const TesselObject &object)
    {
        QStringList targets;
        collectTargets(object, targets);
        targets.sort();
        return targets;
    }
    /// The ids a mirror sequence's children stand for, in child order.
    static QStringList heldBy(const TesselObject &mirror)
    {
        // Looks at direct children only and keeps their order, unlike targetsOf, which walks the
        // whole tree and sorts.
        QStringList ids;
        for (const TesselObjectPtr &child : mirror.subObjects())
            if (const TCValue target = child->valueForKey(u"targetID"); target.isText())
                ids.append(target.text());
        return ids;
    }
    bool has(const QString &id) { return doc.objectIndex().contains(id); }
    void expectUniqueIDs() { EXPECT_TRUE(repeatedIDs(top()).isEmpty()) << repeatedIDs(top()).join(u',').toStdString(); }
};

TEST_F(AliasSequencesTest, MirrorsTakeJellyNumbersAboveTheHighestAndSkipFilesAndUnknownIDs)
{
    struct Case
    {
        const char *what;
        QStringList existingNames;
        QSet<QString> selection;
        // An empty shape marks the case where the numbers of the inner mirrors are not fixed.
        QString shape;
        QStringList targets;
    };
    // With jelly4 present, two events become 5 and 6 and their wrapper 7. A lone sequence needs no
    // wrapper: its own mirror takes 5 first and its children 6 and 7. In the gap case the highest
    // number is 9, since jellyfish and tessel40 do not count, so the alias takes 10 and the
    // wrapper 11.
    const QList<Case> cases{
        {"two plain events", {"jelly4"}, {"E1", "E2"}, "AliasSequence:jelly7(Alias:jelly5,Alias:jelly6)", {"E1", "E2"}},
        {"one sequence stands alone", {"jelly4"}, {"S"}, "AliasSequence:jelly5(Alias:jelly6,Alias:jelly7)",
            {"E3", "E4", "S"}},
        {"one plain event is wrapped", {"jelly4"}, {"E1"}, "AliasSequence:jelly6(Alias:jelly5)", {"E1"}},
        {"a gap is not filled", {"jelly2", "jelly9", "jellyfish", "tessel40"}, {"E2"},
            "AliasSequence:jelly11(Alias:jelly10)", {"E2"}},
        {"no jelly yet", {}, {"E1"}, "AliasSequence:jelly2(Alias:jelly1)", {"E1"}},
        {"files and unknown ids are skipped", {}, {"TF", "E1", "DF", "gone"}, "AliasSequence:jelly2(Alias:jelly1)",
            {"E1"}},
        {"a sequence beside a file still stands alone", {"jelly1"}, {"S", "TF"},
            "AliasSequence:jelly2(Alias:jelly3,Alias:jelly4)", {"E3", "E4", "S"}},
        {"a sequence beside an event is wrapped", {}, {"S", "E1"}, "", {"E1", "E3", "E4", "S"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetScene();
        nameHolders(c.existingNames);
        // Counted after the holders were added, so the difference of one is the new sequence
        // alone, which must also be the last top-level object.
        const qsizetype before = static_cast<qsizetype>(top().size());

        std::optional<QString> made;
        step([&] { made = pool().createAliasSequence(c.selection); });
        expectUniqueIDs();
        ASSERT_TRUE(made);
        ASSERT_EQ(static_cast<qsizetype>(top().size()), before + 1);
        const TesselObjectPtr result = top().back();
        EXPECT_EQ(result->uuid(), *made);
        EXPECT_TRUE(std::dynamic_pointer_cast<AliasSequence>(result));
        // The mirrors of S, E3, E4 and E1 share the numbers 1 to 4 in an order that may vary,
        // which leaves 5 for the wrapper whichever comes first.
        if (!c.shape.isEmpty())
            EXPECT_EQ(shapeOf(*result), c.shape);
        else // Which of the two mirrors comes first is the set's order; the wrapper is numbered last.
            EXPECT_EQ(result->valueForKey(u"name").text(), QStringLiteral("jelly5"));
        EXPECT_EQ(targetsOf(*result), c.targets);
        EXPECT_EQ(pool().selectedTreeNodeIDs(), QSet<QString>{*made});
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Create Alias"));
    }
}

TEST_F(AliasSequencesTest, NothingIsCreatedWithoutMirrorsOrWhenTheJellyNumbersRunOut)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    const QString runOut = QStringLiteral("No alias was created: no free jelly number is left in this document.");
    struct Case
    {
        const char *what;
        std::optional<qint64> highest;
        QSet<QString> selection;
        // Without a value no notice may appear: a selection that yields no mirrors is passed over
        // silently, and only running out of numbers is reported.
        std::optional<QString> notice;
    };
    // The highest number in use leaves 0, 1 or 2 free ones in the last three cases. One event
    // needs two, for the alias and its wrapper, and S needs three, for itself, E3 and E4, so each
    // of these cases falls short by at least one.
    const QList<Case> cases{
        {"nothing selected", std::nullopt, {}, std::nullopt},
        {"only plain files", std::nullopt, {"TF", "DF"}, std::nullopt},
        {"only unknown ids", std::nullopt, {"gone"}, std::nullopt},
        {"the highest number is the largest", largest, {"E1"}, runOut},
        {"an alias and its wrapper need two numbers", largest - 1, {"E1"}, runOut},
        {"a lone sequence needs three numbers", largest - 2, {"S"}, runOut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetScene();
        if (c.highest)
            nameHolders({QStringLiteral("jelly") + QString::number(*c.highest)});
        const QStringList before = idsOf(top());
        // An object is selected beforehand so that a failed creation which cleared or replaced the
        // selection would be noticed.
        pool().setSelectedTreeNodeIDs({QStringLiteral("E2")});

        // Starting from a filled value proves that the empty result comes from the call.
        std::optional<QString> made = QStringLiteral("unset");
        step([&] { made = pool().createAliasSequence(c.selection); });
        EXPECT_FALSE(made);
        EXPECT_EQ(idsOf(top()), before);
        EXPECT_FALSE(undo.canUndo());
        EXPECT_EQ(pool().selectedTreeNodeIDs(), QSet<QString>{QStringLiteral("E2")});
        EXPECT_EQ(notice(), c.notice);
        expectUniqueIDs();
    }
}

TEST_F(AliasSequencesTest, TheLastJellyNumbersAreStillHandedOut)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    // Exactly two numbers stay free: the alias takes the largest minus 1 and the wrapper the
    // largest itself. This is the success next to the failing limit in the test above.
    nameHolders({QStringLiteral("jelly") + QString::number(largest - 2)});
    std::optional<QString> made;
    step([&] { made = pool().createAliasSequence({QStringLiteral("E1")}); });
    ASSERT_TRUE(made);
    EXPECT_EQ(shapeOf(*top().back()),
        QStringLiteral("AliasSequence:jelly%1(Alias:jelly%2)")
            .arg(QString::number(largest), QString::number(largest - 1)));
    EXPECT_FALSE(notice());
    expectUniqueIDs();
}

TEST_F(AliasSequencesTest, CreateAliasUndoesAndRedoes)
{
    std::optional<QString> made;
    step([&] { made = pool().createAliasSequence({QStringLiteral("E1"), QStringLiteral("S")}); });
    ASSERT_TRUE(made);
    // The shape is recorded instead of written out because the order of the two selected ids
    // decides their numbers. After a redo the same id and the same names must return, not newly
    // drawn numbers.
    const QString shape = shapeOf(*top().back());
    expectUniqueIDs();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(undo.undo());
        EXPECT_FALSE(has(*made));
        EXPECT_EQ(top().back()->uuid(), QStringLiteral("DF"));
        // Later steps are the delete's own, named after it.
        if (round == 0) {
            EXPECT_EQ(undo.redoActionName(), QStringLiteral("Create Alias"));
        }
        // The undo deletes the mirrors only; the objects they stand for must remain.
        for (const char *real : {"E1", "S", "E3", "E4"})
            EXPECT_TRUE(has(QString::fromLatin1(real))) << real;
        expectUniqueIDs();

        ASSERT_TRUE(undo.redo());
        ASSERT_TRUE(has(*made));
        EXPECT_EQ(top().back()->uuid(), *made);
        EXPECT_EQ(shapeOf(*top().back()), shape);
        expectUniqueIDs();
    }
}

TEST_F(AliasSequencesTest, EveryLeafGetsACopyOfItsOwnBesideTheTargetInLeafOrder)
{
    const TesselObjectPtr parent = addRoot(DocumentTesting::makeObject(QStringLiteral("P")));
    child(parent, QStringLiteral("T"), QStringLiteral("target"));
    // T-next lies behind the target to show where copies go: to the end of the parent's children,
    // not directly after T.
    child(parent, QStringLiteral("T-next"));
    addRoot(DocumentTesting::makeObject(QStringLiteral("U"), QStringLiteral("top")));
    // A fresh duplicate, not in the tree: two leaves share T, one names nothing left.
    const TesselObjectPtr duplicate = make<AliasSequence>(QStringLiteral("dup"));
    const TesselObjectPtr inner = make<AliasSequence>(QStringLiteral("dup-inner"));
    duplicate->addSubObject(makeAlias(QStringLiteral("a1"), QStringLiteral("T")), false);
    inner->addSubObject(makeAlias(QStringLiteral("a2"), QStringLiteral("T")), false);
    inner->addSubObject(makeAlias(QStringLiteral("a3"), QStringLiteral("gone")), false);
    duplicate->addSubObject(inner, false);
    duplicate->addSubObject(makeAlias(QStringLiteral("a4"), QStringLiteral("U")), false);
    // The revision may rise by only one for the whole operation, although three copies are made in
    // two different places.
    const qint64 revision = pool().poolTreeRevision;

    const QStringList copies = pool().duplicateRealTargets(duplicate);
    expectUniqueIDs();
    ASSERT_EQ(copies.size(), 3);
    EXPECT_EQ(QSet<QString>(copies.begin(), copies.end()).size(), 3);
    QStringList leafTargets;
    for (const std::shared_ptr<Alias> &leaf : DocumentPool::aliasLeaves(duplicate))
        leafTargets.append(leaf->targetID().text());
    // The leaves in order are a1, a2, a3 and a4. The first two share T but get different copies,
    // a3 keeps its unknown target, and a4 gets the third copy. The returned list therefore has no
    // entry for a3, and its positions do not match the leaf positions.
    EXPECT_EQ(leafTargets, QStringList({copies.at(0), copies.at(1), "gone", copies.at(2)}));
    EXPECT_EQ(idsOf(parent->subObjects()), QStringList({"T", "T-next", copies.at(0), copies.at(1)}));
    EXPECT_EQ(top().back()->uuid(), copies.at(2));
    for (const QString &id : copies.first(2))
        EXPECT_EQ(doc.objectIndex().value(id)->valueForKey(u"name").text(), QStringLiteral("target"));
    EXPECT_EQ(doc.objectIndex().value(copies.at(2))->valueForKey(u"name").text(), QStringLiteral("top"));
    EXPECT_EQ(pool().poolTreeRevision, revision + 1);

    // Nothing left to copy: no refresh.
    const TesselObjectPtr lone = makeAlias(QStringLiteral("lone"), QStringLiteral("gone"));
    EXPECT_TRUE(pool().duplicateRealTargets(lone).isEmpty());
    EXPECT_TRUE(pool().duplicateRealTargets(DocumentTesting::makeObject(QStringLiteral("plain"))).isEmpty());
    EXPECT_EQ(pool().poolTreeRevision, revision + 1);
}

TEST_F(AliasSequencesTest, MirrorSyncIsSuppressedWhileCopyingAndPutBackAfter)
{
    const TesselObjectPtr parent = addRoot(DocumentTesting::makeObject(QStringLiteral("P")));
    child(parent, QStringLiteral("T"));
    // M mirrors P, the parent that receives the copies, so a mirror sync during the copying would
    // add children to M.
    const TesselObjectPtr mirror = addRoot(make<AliasSequence>(QStringLiteral("M")));
    mirror->setValueForKey(TCValue(QStringLiteral("P")), TCKey("targetID"));
    // Running with both starting values shows that the earlier state of the flag is put back, not
    // merely set to false.
    for (const bool suppressedBefore : {false, true}) {
        SCOPED_TRACE(suppressedBefore);
        doc.strips().suppressAliasMirrorSync = suppressedBefore;
        QList<bool> seenAtRefresh;
        pool().refreshProbe = [&](const char *refresh) {
            if (QByteArrayView(refresh) == "dropCaches")
                seenAtRefresh.append(doc.strips().suppressAliasMirrorSync);
        };
        const QStringList copies = pool().duplicateRealTargets(makeAlias(QStringLiteral("a"), QStringLiteral("T")));
        ASSERT_EQ(copies.size(), 1);
        // The list holds one entry, so the caches were dropped once, and the flag was still on at
        // that moment.
        EXPECT_EQ(seenAtRefresh, QList<bool>{true});
        EXPECT_EQ(heldBy(*mirror), QStringList()) << "the copies are not mirrored";
        EXPECT_EQ(doc.strips().suppressAliasMirrorSync, suppressedBefore);
        // The probe refers to a list that lives only for this round, so it has to be removed
        // before the round ends.
        pool().refreshProbe = nullptr;
    }
    // The same kind of insertion outside the operation does sync mirrors.
    doc.strips().suppressAliasMirrorSync = false;
    // The counterpart to the loop: with the flag off the insertion reaches M. Only the new child
    // appears there, so the earlier copies are not caught up on either.
    parent->addSubObject(DocumentTesting::makeObject(QStringLiteral("fresh")), true);
    EXPECT_EQ(heldBy(*mirror), QStringList({"fresh"}));
    expectUniqueIDs();
}

TEST_F(AliasSequencesTest, CleanupIsParkedDuringAGestureAndOneUnnamedStepOtherwise)
{
    ASSERT_TRUE(doc.gesture().beginForTesting());
    // Two calls during one gesture add to the same list in call order, and no undo step is
    // registered meanwhile.
    pool().registerDuplicatedRealTargetCleanup({QStringLiteral("c1"), QStringLiteral("c2")});
    pool().registerDuplicatedRealTargetCleanup({QStringLiteral("c3")});
    EXPECT_EQ(doc.gesture().pendingDuplicatedRealTargetIDs, QStringList({"c1", "c2", "c3"}));
    EXPECT_FALSE(undo.canUndo());
    ASSERT_TRUE(doc.gesture().endForTesting());
    EXPECT_EQ(doc.gesture().pendingDuplicatedRealTargetIDs, QStringList({"c1", "c2", "c3"}));

    // Ending the gesture this way leaves the parked ids in place, so they are cleared by hand.
    // Otherwise the last check could not tell whether the call outside a gesture had parked
    // anything.
    doc.gesture().pendingDuplicatedRealTargetIDs.clear();
    step([&] { pool().registerDuplicatedRealTargetCleanup({QStringLiteral("E1")}); });
    EXPECT_TRUE(undo.canUndo());
    EXPECT_TRUE(undo.undoActionName().isEmpty());
    EXPECT_TRUE(doc.gesture().pendingDuplicatedRealTargetIDs.isEmpty());
}

TEST_F(AliasSequencesTest, TheUndoRemovesCopiesThatLandedUnderALock)
{
    const TesselObjectPtr locked = addRoot(DocumentTesting::makeObject(QStringLiteral("L"), QStringLiteral("locked")));
    // Parent and target are both locked, so the copy of T is locked as well and also lies under a
    // lock. The undo has to remove it all the same.
    locked->setValueForKey(TCValue(true), TCKey("locked"));
    child(locked, QStringLiteral("T"), QStringLiteral("target"))->setValueForKey(TCValue(true), TCKey("locked"));
    const TesselObjectPtr duplicate = make<AliasSequence>(QStringLiteral("dup"));
    duplicate->addSubObject(makeAlias(QStringLiteral("a"), QStringLiteral("T")), false);

    QStringList copies;
    step([&] {
        // Copying and registering share one step, and the registration needs the ids that the
        // copying returns, so the order is fixed.
        copies = pool().duplicateRealTargets(duplicate);
        pool().registerDuplicatedRealTargetCleanup(copies);
    });
    ASSERT_EQ(copies.size(), 1);
    const QString copy = copies.first();
    ASSERT_TRUE(has(copy));
    EXPECT_TRUE(doc.objectIndex().value(copy)->isLocked());
    expectUniqueIDs();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(undo.undo());
        EXPECT_FALSE(has(copy));
        EXPECT_EQ(idsOf(locked->subObjects()), QStringList({"T"}));
        EXPECT_TRUE(undo.canRedo());
        expectUniqueIDs();
        // The second round ends after its undo, which makes the sequence undo, redo, undo: a copy
        // brought back by a redo must be removable again.
        if (round == 1)
            break;
        ASSERT_TRUE(undo.redo());
        EXPECT_TRUE(has(copy));
        // The redo must bring the copy back under its old id and at its old place behind T.
        EXPECT_EQ(idsOf(locked->subObjects()), QStringList({"T", copy}));
        expectUniqueIDs();
    }
}

} // namespace
