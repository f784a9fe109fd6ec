/*
 * Drives the pool's tree drops against one fixed tree and compares child order, notices and undo
 * state before and after. The fixture builds the tree for each test, `drop()` wraps one drop in
 * one undo group, and `shape()` and `childrenOf()` turn the tree into text, so whole layouts
 * compare as strings. The rows of a table run one after another on the same document, so a row has
 * to leave the tree and the undo stack as it found them. Rows that reorder siblings do this by
 * undoing; rows that change the parent also need `putBack()`, because their undo does not restore
 * the position.
 */
#include "AliasTestSupport.h"

#include <TesselCore/ObjectModel/Envelope.h>

using namespace AliasTesting;
using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

/// A "a", B "b", C "c", S "seq" [E1 "e1", E2 "e2", E3 "e3"], S2 "seq2" [F1 "f1", X (no name)],
/// ENV (envelope) "env", J "j" (alias sequence) [al "al" -> A], L "locked", locked [G1 "g1", G2 "g2"]
class PoolReorderTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        for (const char *id : {"A", "B", "C"})
            addRoot(makeObject(QString::fromLatin1(id), QString::fromLatin1(id).toLower()));
        const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("seq")));
        for (const char *id : {"E1", "E2", "E3"})
            child(sequence, QString::fromLatin1(id), QString::fromLatin1(id).toLower());
        const TesselObjectPtr second = addRoot(makeObject(QStringLiteral("S2"), QStringLiteral("seq2")));
        child(second, QStringLiteral("F1"), QStringLiteral("f1"));
        // Takes the key away altogether, so X has no name to quote; the notice for a drop into it
        // then reads "inside that".
        child(second, QStringLiteral("X"))->removeObjectForKey(TCKey("name"));
        const auto envelope = make<Envelope>(QStringLiteral("ENV"));
        envelope->setValueForKey(TCValue(QStringLiteral("env")), TCKey("name"));
        addRoot(envelope);
        const auto jelly = make<AliasSequence>(QStringLiteral("J"));
        jelly->setValueForKey(TCValue(QStringLiteral("j")), TCKey("name"));
        const auto alias = makeAlias(QStringLiteral("al"), QStringLiteral("A"));
        alias->setValueForKey(TCValue(QStringLiteral("al")), TCKey("name"));
        jelly->addSubObject(alias, false);
        addRoot(jelly);
        const TesselObjectPtr locked = addRoot(makeObject(QStringLiteral("L"), QStringLiteral("locked")));
        // The lock is set on L alone, yet the refusals below also cover G1 and G2, so it has to
        // reach the children.
        locked->setValueForKey(TCValue(true), TCKey("locked"));
        child(locked, QStringLiteral("G1"), QStringLiteral("g1"));
        child(locked, QStringLiteral("G2"), QStringLiteral("g2"));
        // `child()` attaches objects without touching the index that `addRoot()` resets, so it is
        // reset once more after the last child, before the id lookups.
        doc.resetObjectIndex();
        pool().structureRefresh();
    }

    /// "parent: child child ..." for the top level and every object with children.
    QStringList shape()
    {
        QStringList lines{QStringLiteral("<top>: ") + idsOf(top()).join(u' ')};
        for (const PoolWalkEntry &entry : pool().poolWalk())
            if (!entry.object->subObjects().empty())
                lines.append(
                    entry.object->uuid() + QStringLiteral(": ") + idsOf(entry.object->subObjects()).join(u' '));
        return lines;
    }
    // An empty `id` selects the top level. Any other id must be in the index, because the object
    // found is dereferenced unchecked.
    QString childrenOf(const char *id)
    {
        const TesselObjectList &children = *id ? doc.objectIndex().value(QString::fromLatin1(id))->subObjects() : top();
        return idsOf(children).join(u' ');
    }
    /// Sorts every list of children back into the order `shape()` gave.
    void putBack(const QStringList &shown)
    {
        // A line such as "S: E1 E2 E3" splits into the parent "S" and the wanted order [E1, E2,
        // E3].
        for (const QString &line : shown) {
            const QString parentID = line.section(QStringLiteral(": "), 0, 0);
            const QStringList wanted = line.section(QStringLiteral(": "), 1).split(u' ');
            TesselObjectList &siblings
                = parentID == QStringLiteral("<top>") ? top() : doc.objectIndex().value(parentID)->mutableSubObjects();
            // Only sorts within a parent, so each object must already be back under its old one.
            // An id that is not in `wanted` would get index -1 and sort to the front.
            std::sort(siblings.begin(), siblings.end(),
                [&](const auto &x, const auto &y) { return wanted.indexOf(x->uuid()) < wanted.indexOf(y->uuid()); });
        }
        // The lists were sorted directly, not through a pool edit, so the pool has to be told to
        // refresh.
        pool().structureRefresh();
    }
    // `step()` returns nothing, so the result comes out through the captured `done`. The undo
    // group is opened and closed even when the drop is refused.
    bool drop(const char *dragged, PoolReorderPlacement placement, const char *target)
    {
        bool done = false;
        step([&] { done = pool().dropTreeNode(QString::fromLatin1(dragged), placement, QString::fromLatin1(target)); });
        return done;
    }
};

constexpr auto before = PoolReorderPlacement::before;
constexpr auto after = PoolReorderPlacement::after;
constexpr auto into = PoolReorderPlacement::into;

TEST_F(PoolReorderTest, ADropAmongSiblingsLandsWhereTheIndexArithmeticPutsIt)
{
    struct Case
    {
        const char *dragged;
        PoolReorderPlacement placement;
        const char *target;
        /// The parent's children afterwards ("" names the top level); empty: nothing changes.
        const char *parent;
        const char *order;
    };
    // The landing index counts the siblings without the dragged object. For A after C, A is at 0
    // and C at 2; taking A out moves C to 1, so A lands at 2: B C A. For C after A nothing before
    // the target shifts, and C lands at 1. A null order marks a drop onto the place the object
    // already has, such as A before B, which must return false.
    const Case cases[] = {
        {"A", after, "B", "", "B A C S S2 ENV J L"},
        {"A", before, "B", "", nullptr},
        {"B", after, "A", "", nullptr},
        {"A", before, "C", "", "B A C S S2 ENV J L"},
        {"A", after, "C", "", "B C A S S2 ENV J L"},
        {"C", before, "A", "", "C A B S S2 ENV J L"},
        {"C", after, "A", "", "A C B S S2 ENV J L"},
        {"J", before, "A", "", "J A B C S S2 ENV L"},
        {"A", after, "L", "", "B C S S2 ENV J L A"},
        {"E1", after, "E3", "S", "E2 E3 E1"},
        {"E1", after, "E2", "S", "E2 E1 E3"},
        {"E3", before, "E1", "S", "E3 E1 E2"},
        {"E2", before, "E3", "S", nullptr},
        {"E2", before, "E2", "S", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dragged) + (c.placement == before ? " before " : " after ") + c.target);
        const QStringList original = shape();
        const QString unchanged = childrenOf(c.parent);
        const bool done = drop(c.dragged, c.placement, c.target);
        EXPECT_EQ(done, c.order != nullptr);
        EXPECT_EQ(childrenOf(c.parent), c.order ? QString::fromLatin1(c.order) : unchanged);
        if (!c.order) {
            // Holds only because each row that did change something ends by clearing the undo
            // stack.
            EXPECT_FALSE(undo.canUndo());
            continue;
        }
        // Fixture names are the lower-case ids, so dragging E1 gives "Reorder e1".
        const QString name = QStringLiteral("Reorder ") + QString::fromLatin1(c.dragged).toLower();
        EXPECT_EQ(undo.undoActionName(), name);
        ASSERT_TRUE(undo.undo());
        // Undoing a reorder restores the exact position, unlike undoing a move to another parent,
        // which brings the object back last.
        EXPECT_EQ(shape(), original);
        EXPECT_EQ(undo.redoActionName(), name);
        ASSERT_TRUE(undo.redo());
        EXPECT_EQ(childrenOf(c.parent), QString::fromLatin1(c.order));
        ASSERT_TRUE(undo.undo());
        // The last undo left a redo entry behind; clearing both stacks lets the next row start
        // with nothing to undo.
        undo.removeAllActions();
    }

    // An index past the end puts the object last; one before the start, first.
    step([&] { EXPECT_TRUE(pool().reorderTreeNode(QStringLiteral("E1"), 99, QStringLiteral("Last"))); });
    EXPECT_EQ(childrenOf("S"), QStringLiteral("E2 E3 E1"));
    step([&] { EXPECT_TRUE(pool().reorderTreeNode(QStringLiteral("E1"), -4, QStringLiteral("First"))); });
    // The second call also restores the fixture order that the index check below relies on.
    EXPECT_EQ(childrenOf("S"), QStringLiteral("E1 E2 E3"));
    // E1 is under S and F1 under S2, so there is no common list to index into.
    EXPECT_EQ(pool().reorderSiblingIndices(QStringLiteral("E1"), QStringLiteral("F1")).has_value(), false);
    const std::optional<PoolReorderSiblings> siblings
        = pool().reorderSiblingIndices(QStringLiteral("E3"), QStringLiteral("E1"));
    ASSERT_TRUE(siblings);
    EXPECT_EQ(std::pair(siblings->draggedIndex, siblings->targetIndex), std::pair(2, 0));
}

TEST_F(PoolReorderTest, ADropUnderAnotherParentMovesAndReordersAsOneStep)
{
    struct Case
    {
        const char *dragged;
        PoolReorderPlacement placement;
        const char *target;
        const char *newParent;
        const char *order;
        const char *oldParent;
        /// The old parent's children after the undo: the object comes back last.
        const char *restored;
    };
    // In the fourth row A leaves the top level and lands at index 1 of S, giving E1 A E2 E3; the
    // undo appends it to the top level, after L.
    const Case cases[] = {
        {"E1", before, "F1", "S2", "E1 F1 X", "S", "E2 E3 E1"},
        {"E1", after, "F1", "S2", "F1 E1 X", "S", "E2 E3 E1"},
        {"E2", after, "X", "S2", "F1 X E2", "S", "E1 E3 E2"},
        {"A", before, "E2", "S", "E1 A E2 E3", "", "B C S S2 ENV J L A"},
        // Out to the top level next to the row, whatever its kind.
        {"al", before, "B", "", "A al B C S S2 ENV J L", "J", "al"},
        {"F1", after, "L", "", "A B C S S2 ENV J L F1", "S2", "X F1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dragged) + (c.placement == before ? " before " : " after ") + c.target);
        const QStringList original = shape();
        ASSERT_TRUE(drop(c.dragged, c.placement, c.target));
        EXPECT_EQ(childrenOf(c.newParent), QString::fromLatin1(c.order));
        const QStringList dropped = shape();
        const QString name = QStringLiteral("Move ") + QString::fromLatin1(c.dragged).toLower();
        // The second round proves that a redo registers an undo that works as well as the first
        // one.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(undo.undoActionName(), name);
            ASSERT_TRUE(undo.undo());
            // A single undo must empty the stack: the change of parent and the placing among the
            // new siblings share one step.
            EXPECT_FALSE(undo.canUndo());
            EXPECT_EQ(childrenOf(c.oldParent), QString::fromLatin1(c.restored));
            EXPECT_EQ(undo.redoActionName(), name);
            ASSERT_TRUE(undo.redo());
            EXPECT_EQ(shape(), dropped);
        }
        // The loop ends on a redo, so the object has to go back to its old parent before
        // `putBack()` can sort it.
        ASSERT_TRUE(undo.undo());
        undo.removeAllActions();
        // The undo put the object back last; the next case starts from the fixture's order.
        putBack(original);
        ASSERT_EQ(shape(), original);
    }
}

TEST_F(PoolReorderTest, RefusedDropsSayWhyAndLeaveNoUndoStep)
{
    struct Case
    {
        const char *dragged;
        PoolReorderPlacement placement;
        const char *target;
        /// None: refused silently.
        const char *notice;
    };
    // A refused kind is worded differently for a drop beside a row than for one into it. With E1
    // before G1 the notice names the locked destination, while G1 after A and G2 before G1 name
    // the dragged object.
    const Case cases[] = {
        {"ENV", before, "E1", "\"env\" is Envelope — only events and sequences can go inside a sequence."},
        // The notice names the dragged event's own type.
        {"E1", before, "al", "\"e1\" is TesselObject — only events and sequences can go inside a sequence."},
        {"S", before, "E2", "\"seq\" cannot be moved inside itself."},
        {"S", into, "E2", "\"seq\" cannot go inside \"e2\"."},
        {"S2", into, "X", "\"seq2\" cannot go inside that."},
        {"ENV", into, "S", "\"env\" cannot go inside \"seq\"."},
        {"E1", into, "S", "\"e1\" cannot go inside \"seq\"."},
        {"A", into, "ENV", "A sequence is the only thing an object can be moved into."},
        {"A", into, "J", "A sequence is the only thing an object can be moved into."},
        // Locks are the move's to refuse; the drop's undo group then holds nothing.
        {"A", into, "L", "\"locked\" is locked."},
        {"G1", after, "A", "\"g1\" is locked."},
        {"G2", before, "G1", "\"g2\" is locked."},
        {"E1", before, "G1", "\"locked\" is locked."},
        {"A", before, "A", nullptr},
        {"A", into, "missing", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dragged) + " " + c.target);
        // Clears the notice of the row before, which a silently refused row would otherwise appear
        // to have raised.
        doc.notices().setFunctionNotice(std::nullopt);
        const QStringList original = shape();
        EXPECT_FALSE(drop(c.dragged, c.placement, c.target));
        // The texts contain a dash outside Latin-1, so they are read as UTF-8.
        EXPECT_EQ(notice(), c.notice ? std::optional(QString::fromUtf8(c.notice)) : std::nullopt);
        EXPECT_EQ(shape(), original);
        EXPECT_FALSE(undo.canUndo());
        EXPECT_EQ(undo.undoActionName(), QString());
    }
}

TEST_F(PoolReorderTest, ADropIntoASequenceIsTheMoveIntoItAndIgnoresLocksWhenAsked)
{
    struct Case
    {
        const char *dragged;
        const char *target;
        bool allowed;
    };
    // Answers whether kind and position permit the drop, leaving locks out: A into L and G1 into S
    // are allowed here, though the real drop of A into L is refused. E1 into S is false because S
    // is already its parent.
    const Case cases[] = {
        {"A", "S", true},
        {"E1", "S2", true},
        {"E1", "X", true},
        {"A", "L", true},
        {"G1", "S", true},
        {"S", "E1", false},
        {"E1", "S", false},
        {"ENV", "S", false},
        {"A", "ENV", false},
        {"A", "A", false},
        {"A", "missing", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pool().canDropTreeNode(QString::fromLatin1(c.dragged), QString::fromLatin1(c.target)), c.allowed)
            << c.dragged << " into " << c.target;

    ASSERT_TRUE(drop("A", into, "S"));
    // A drop into a sequence appends, and its action name differs from the plain "Move a" of a
    // drop beside a row.
    EXPECT_EQ(childrenOf("S"), QStringLiteral("E1 E2 E3 A"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Move a Into Sequence"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(childrenOf(""), QStringLiteral("B C S S2 ENV J L A"));
}

} // namespace
