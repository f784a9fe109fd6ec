#include "AliasTestSupport.h"

#include <TesselCore/ObjectModel/Envelope.h>

using namespace AliasTesting;
using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

/// S "seq" [E1 "e1", T "inner" [E2 "deep"]]
/// L "locked", locked, locks "pitch" [E3 "e3" locks "volume", LA (alias sequence) [a -> LT], LT "target"]
/// ENV (envelope) "env", O "other", J (alias sequence) [b -> O]; an unnamed alias sequence reads "untitled"
class DuplicateMoveTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("seq")));
        child(sequence, QStringLiteral("E1"), QStringLiteral("e1"));
        child(child(sequence, QStringLiteral("T"), QStringLiteral("inner")), QStringLiteral("E2"),
            QStringLiteral("deep"));
        const TesselObjectPtr locked = addRoot(makeObject(QStringLiteral("L"), QStringLiteral("locked")));
        locked->setValueForKey(TCValue(true), TCKey("locked"));
        locked->setValueForKey(TCValue(TCArray{TCValue(QStringLiteral("pitch"))}), TCKey("lockedKeys"));
        child(locked, QStringLiteral("E3"), QStringLiteral("e3"))
            ->setValueForKey(TCValue(TCArray{TCValue(QStringLiteral("volume"))}), TCKey("lockedKeys"));
        const auto inner = make<AliasSequence>(QStringLiteral("LA"));
        inner->addSubObject(makeAlias(QStringLiteral("a"), QStringLiteral("LT")), false);
        locked->addSubObject(inner, false);
        child(locked, QStringLiteral("LT"), QStringLiteral("target"));
        const auto envelope = make<Envelope>(QStringLiteral("ENV"));
        envelope->setValueForKey(TCValue(QStringLiteral("env")), TCKey("name"));
        addRoot(envelope);
        addRoot(makeObject(QStringLiteral("O"), QStringLiteral("other")));
        const auto jelly = make<AliasSequence>(QStringLiteral("J"));
        jelly->addSubObject(makeAlias(QStringLiteral("b"), QStringLiteral("O")), false);
        addRoot(jelly);
        doc.resetObjectIndex();
        pool().structureRefresh();
    }

    TesselObjectPtr object(const QString &id) { return doc.objectIndex().value(id); }
    /// "parent: child child ..." for the top level and every object with children, in order.
    QStringList shape()
    {
        QStringList lines{QStringLiteral("<top>: ") + idsOf(top()).join(u' ')};
        for (const PoolWalkEntry &entry : pool().poolWalk())
            if (!entry.object->subObjects().empty())
                lines.append(
                    entry.object->uuid() + QStringLiteral(": ") + idsOf(entry.object->subObjects()).join(u' '));
        return lines;
    }
    QString parentOf(const QString &id)
    {
        const TesselObjectPtr parent = object(id)->superObject();
        return parent ? parent->uuid() : QStringLiteral("<top>");
    }
    bool isLastChild(const QString &id)
    {
        const TesselObjectPtr found = object(id);
        const TesselObjectPtr parent = found->superObject();
        const TesselObjectList &siblings = parent ? parent->subObjects() : top();
        return siblings.back() == found;
    }
    void expectNoRepeatedIDs(const char *when) { EXPECT_EQ(repeatedIDs(top()), QStringList()) << when; }
    /// The ids in the subtree that hold a lock list.
    static QStringList lockListsIn(const TesselObjectPtr &root)
    {
        QStringList found;
        for (const TesselObjectPtr &each : DocumentPool::allAliasWorldNodes(root))
            if (each->hasValueForKey(u"lockedKeys"))
                found.append(each->uuid());
        return found;
    }
};

TEST_F(DuplicateMoveTest, TheWalkGivesEachObjectItsSubtreeRange)
{
    QStringList walked;
    for (const PoolWalkEntry &entry : pool().poolWalk())
        walked.append(QStringLiteral("%1 %2-%3").arg(entry.object->uuid()).arg(entry.preOrder).arg(entry.subtreeEnd));
    EXPECT_EQ(walked,
        QStringList({"S 0-4", "E1 1-2", "T 2-4", "E2 3-4", "L 4-9", "E3 5-6", "LA 6-8", "a 7-8", "LT 8-9", "ENV 9-10",
            "O 10-11", "J 11-13", "b 12-13"}));
    EXPECT_EQ(pool().poolWalkPosition(QStringLiteral("LT")), 8);
    EXPECT_EQ(pool().poolWalkPosition(QStringLiteral("missing")), std::nullopt);

    // Built at a revision: a change the pool was not told of stays unseen until the next one.
    child(object(QStringLiteral("O")), QStringLiteral("N"), QStringLiteral("new"));
    doc.resetObjectIndex();
    EXPECT_EQ(pool().poolWalkPosition(QStringLiteral("N")), std::nullopt);
    pool().structureRefresh();
    EXPECT_EQ(pool().poolWalkPosition(QStringLiteral("N")), 11);
    EXPECT_EQ(pool().poolWalk().at(10).subtreeEnd, 12);
}

TEST_F(DuplicateMoveTest, DuplicatesAreOneStepThatUndoAndRedoAlternate)
{
    struct Case
    {
        QStringList ids;
        QString stepName;
        /// "parent: name" of each copy, in the order they are made.
        QStringList copies;
    };
    const Case cases[] = {
        // The event's copy comes with its sequence's copy.
        {{"S", "E1"}, "Duplicate seq", {"<top>: seq_copy"}},
        {{"E2"}, "Duplicate deep", {"T: deep_copy"}},
        {{"O", "E1"}, "Duplicate 2 Objects", {"S: e1_copy", "<top>: other_copy"}},
        {{"T", "E2", "O", "ENV"}, "Duplicate 3 Objects", {"S: inner_copy", "<top>: env_copy", "<top>: other_copy"}},
        {{"missing", "E1"}, "Duplicate 1 Objects", {"S: e1_copy"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stepName.toStdString());
        const QStringList before = shape();
        const qsizetype topCount = top().size();
        step([&] { pool().duplicateTreeNodes(QSet<QString>(c.ids.begin(), c.ids.end())); });
        expectNoRepeatedIDs("duplicate");
        EXPECT_EQ(undo.undoActionName(), c.stepName);
        const QSet<QString> copies = pool().selectedTreeNodeIDs();
        // The copies are made in pool order, each last in its parent, so the walk meets them in that order.
        QStringList made;
        for (const PoolWalkEntry &entry : pool().poolWalk()) {
            const QString id = entry.object->uuid();
            if (!copies.contains(id))
                continue;
            made.append(parentOf(id) + QStringLiteral(": ") + nameOf(entry.object));
            if (parentOf(id) != QStringLiteral("<top>")) {
                EXPECT_TRUE(isLastChild(id)) << id.toStdString();
            }
        }
        EXPECT_EQ(made, c.copies);
        EXPECT_EQ(top().size() - topCount, c.copies.filter(QStringLiteral("<top>")).size());
        const QStringList duplicated = shape();

        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(undo.undo());
            expectNoRepeatedIDs("undo");
            EXPECT_EQ(shape(), before);
            for (const QString &id : copies)
                EXPECT_FALSE(doc.objectIndex().contains(id));
            EXPECT_EQ(undo.redoActionName(), c.stepName);
            ASSERT_TRUE(undo.redo());
            expectNoRepeatedIDs("redo");
            EXPECT_EQ(shape(), duplicated);
            EXPECT_EQ(undo.undoActionName(), c.stepName);
        }
        ASSERT_TRUE(undo.undo());
        undo.removeAllActions();
    }
}

TEST_F(DuplicateMoveTest, ALockedSourceGivesAnUnlockedCopyWithoutParameterLocks)
{
    for (const char *source : {"L", "E3"}) {
        SCOPED_TRACE(source);
        const TesselObjectPtr original = object(QString::fromLatin1(source));
        const QString parent = parentOf(original->uuid());
        std::optional<QString> copyID;
        step([&] { copyID = pool().duplicateTreeNode(original->uuid()); });
        ASSERT_TRUE(copyID);
        const TesselObjectPtr copy = object(*copyID);
        EXPECT_EQ(nameOf(copy), nameOf(original) + QStringLiteral("_copy"));
        const TCValue locked = copy->valueForKey(u"locked");
        EXPECT_TRUE(locked.isBoolean() && !locked.boolValue());
        EXPECT_EQ(lockListsIn(copy), QStringList());
        EXPECT_EQ(parentOf(*copyID), parent);
        EXPECT_TRUE(isLastChild(*copyID));
        // The source keeps what it had.
        EXPECT_TRUE(original->hasValueForKey(u"lockedKeys"));
    }
}

TEST_F(DuplicateMoveTest, TheUndoOfADuplicateInsideALockedSequenceRemovesTheCopyEveryTime)
{
    struct Case
    {
        const char *source;
        const char *stepName;
        /// How many objects the duplicate adds to the pool, real-target copies included.
        qsizetype added;
    };
    // LA's alias gets a copy of its target LT, which lands in the locked sequence too.
    const Case cases[] = {{"E3", "Duplicate e3", 1}, {"LA", "Duplicate untitled", 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        const QStringList before = shape();
        const qsizetype count = doc.objectIndex().size();
        std::optional<QString> copyID;
        step([&] { copyID = pool().duplicateTreeNode(QString::fromLatin1(c.source)); });
        ASSERT_TRUE(copyID);
        ASSERT_TRUE(object(*copyID)->isEffectivelyLocked());
        EXPECT_EQ(doc.objectIndex().size(), count + c.added);
        const QStringList duplicated = shape();
        doc.notices().setFunctionNotice(std::nullopt);
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(undo.undo());
            expectNoRepeatedIDs("undo");
            EXPECT_EQ(shape(), before);
            EXPECT_EQ(doc.objectIndex().size(), count);
            EXPECT_EQ(notice(), std::nullopt);
            EXPECT_EQ(undo.redoActionName(), QString::fromLatin1(c.stepName));
            ASSERT_TRUE(undo.redo());
            expectNoRepeatedIDs("redo");
            EXPECT_EQ(shape(), duplicated);
            EXPECT_TRUE(doc.objectIndex().contains(*copyID));
        }
        ASSERT_TRUE(undo.undo());
        EXPECT_FALSE(doc.objectIndex().contains(*copyID));
        undo.removeAllActions();
    }
}

TEST_F(DuplicateMoveTest, CopyOutPutsACopyAtTheTopLevelSaveForLockedObjects)
{
    struct Case
    {
        const char *source;
        /// Empty: nothing is made.
        const char *stepName;
    };
    const Case cases[] = {{"E2", "Copy deep Out of Sequence"}, {"O", "Copy other Out of Sequence"}, {"E3", ""},
        {"L", ""}, {"missing", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        const QStringList before = shape();
        doc.notices().setFunctionNotice(std::nullopt);
        std::optional<QString> copyID;
        step([&] { copyID = pool().copyTreeNodeOut(QString::fromLatin1(c.source)); });
        EXPECT_EQ(notice(), std::nullopt);
        if (!*c.stepName) {
            EXPECT_EQ(copyID, std::nullopt);
            EXPECT_FALSE(undo.canUndo());
            EXPECT_EQ(shape(), before);
            continue;
        }
        ASSERT_TRUE(copyID);
        EXPECT_EQ(top().back(), object(*copyID));
        // Left as copied: the name too.
        EXPECT_EQ(nameOf(object(*copyID)), nameOf(object(QString::fromLatin1(c.source))));
        EXPECT_EQ(undo.undoActionName(), QString::fromLatin1(c.stepName));
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(shape(), before);
        EXPECT_EQ(undo.redoActionName(), QString::fromLatin1(c.stepName));
        undo.removeAllActions();
    }
}

TEST_F(DuplicateMoveTest, MoveOutTakesUnlockedObjectsToTheTopLevelFromAnyDepth)
{
    pool().setSelectedTreeNodeIDs({QStringLiteral("E1")});
    step([&] { pool().moveTreeNodesOutOfSequence({QStringLiteral("E2"), QStringLiteral("E3"), QStringLiteral("O")}); });
    EXPECT_EQ(parentOf(QStringLiteral("E2")), QStringLiteral("<top>"));
    EXPECT_EQ(top().back(), object(QStringLiteral("E2")));
    EXPECT_EQ(parentOf(QStringLiteral("E3")), QStringLiteral("L"));
    EXPECT_EQ(notice(), std::nullopt);
    EXPECT_EQ(pool().selectedTreeNodeIDs(), QSet<QString>({"E1"}));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Move deep Out of Sequence"));

    child(object(QStringLiteral("T")), QStringLiteral("E4"), QStringLiteral("later"));
    doc.resetObjectIndex();
    ASSERT_TRUE(undo.undo());
    // Back into its old parent, last.
    EXPECT_EQ(idsOf(object(QStringLiteral("T"))->subObjects()), QStringList({"E4", "E2"}));
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Move deep Out of Sequence"));
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(parentOf(QStringLiteral("E2")), QStringLiteral("<top>"));
}

TEST_F(DuplicateMoveTest, MoveIntoTakesOnlyEventsAndSequencesIntoASequence)
{
    struct Case
    {
        const char *id;
        const char *sequence;
        /// Empty: moved, and the step is named "Move <name> Into Sequence".
        const char *notice;
    };
    const Case cases[] = {
        {"ENV", "S", "\"env\" is Envelope — only events and sequences can go inside a sequence."},
        {"J", "S", "\"untitled\" is AliasSequence — only events and sequences can go inside a sequence."},
        {"O", "ENV", "A sequence is the only thing an object can be moved into."},
        {"O", "missing", "A sequence is the only thing an object can be moved into."},
        {"O", "L", "\"locked\" is locked."},
        {"E3", "S", "\"e3\" is locked."},
        {"S", "E2", nullptr},
        {"E1", "S", nullptr},
        {"O", "T", ""},
        {"S", "O", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " into " + c.sequence);
        doc.notices().setFunctionNotice(std::nullopt);
        const QStringList before = shape();
        step([&] { pool().moveTreeNodeIntoSequence(QString::fromLatin1(c.id), QString::fromLatin1(c.sequence)); });
        if (c.notice == nullptr || *c.notice) {
            // Into itself, a descendant or its own parent: nothing, silently.
            EXPECT_EQ(notice(), c.notice ? std::optional(QString::fromUtf8(c.notice)) : std::nullopt);
            EXPECT_EQ(shape(), before);
            EXPECT_FALSE(undo.canUndo());
            continue;
        }
        EXPECT_EQ(notice(), std::nullopt);
        EXPECT_EQ(parentOf(QString::fromLatin1(c.id)), QString::fromLatin1(c.sequence));
        EXPECT_TRUE(isLastChild(QString::fromLatin1(c.id)));
        EXPECT_EQ(undo.undoActionName(),
            QStringLiteral("Move %1 Into Sequence").arg(nameOf(object(QString::fromLatin1(c.id)))));
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(parentOf(QString::fromLatin1(c.id)), QStringLiteral("<top>"));
        EXPECT_TRUE(isLastChild(QString::fromLatin1(c.id)));
        ASSERT_TRUE(undo.redo());
        EXPECT_EQ(parentOf(QString::fromLatin1(c.id)), QString::fromLatin1(c.sequence));
        ASSERT_TRUE(undo.undo());
        undo.removeAllActions();
    }
}

TEST_F(DuplicateMoveTest, MoveTargetsAreTheSequencesOutsideTheObjectsSubtree)
{
    struct Case
    {
        const char *id;
        QStringList targets;
    };
    const Case cases[] = {
        {"S", {"L", "E3", "LT", "O"}},
        {"T", {"S", "E1", "L", "E3", "LT", "O"}},
        {"E2", {"S", "E1", "T", "L", "E3", "LT", "O"}},
        {"ENV", {}},
        {"J", {}},
        {"missing", {}},
    };
    // The menu's question of one pair answers as the list does, before the list is kept and after.
    const auto expectPairsAsListed = [this](const char *moving, const QStringList &targets, const char *when) {
        for (const char *into : {"S", "E1", "T", "E2", "L", "E3", "LT", "O", "ENV", "J", "missing"})
            EXPECT_EQ(pool().isMoveTarget(QString::fromLatin1(moving), QString::fromLatin1(into)),
                targets.contains(QString::fromLatin1(into)))
                << moving << " into " << into << " (" << when << ")";
    };
    pool().structureRefresh();
    for (const Case &c : cases)
        expectPairsAsListed(c.id, c.targets, "not listed");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        QStringList ids;
        for (const PoolMoveTarget &target : pool().moveTargets(QString::fromLatin1(c.id)))
            ids.append(target.id);
        EXPECT_EQ(ids, c.targets);
        expectPairsAsListed(c.id, c.targets, "listed first");
    }
    const auto unnamed = child(object(QStringLiteral("O")), QStringLiteral("U"));
    doc.resetObjectIndex();
    // Kept until the structure revision moves.
    EXPECT_EQ(pool().moveTargets(QStringLiteral("S")).size(), 4);
    pool().structureRefresh();
    const QList<PoolMoveTarget> targets = pool().moveTargets(QStringLiteral("S"));
    ASSERT_EQ(targets.size(), 5);
    EXPECT_EQ(targets.back(), (PoolMoveTarget{QStringLiteral("U"), QStringLiteral("untitled")}));
    EXPECT_EQ(targets.front(), (PoolMoveTarget{QStringLiteral("L"), QStringLiteral("locked")}));
    EXPECT_TRUE(pool().canMoveIntoSequence(QStringLiteral("U")));
    EXPECT_FALSE(pool().canMoveIntoSequence(QStringLiteral("ENV")));
    EXPECT_FALSE(pool().canMoveIntoSequence(QStringLiteral("missing")));
}

} // namespace
