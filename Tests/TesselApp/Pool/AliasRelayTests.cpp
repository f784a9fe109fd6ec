/*
 * Edits aliases inside an alias sequence and checks what arrives at the real objects they name.
 * The edits take two paths: canvas gestures followed by undo and redo, and a direct call of the
 * pool's relay with snapshots taken before the edit. Both paths run on one fixture, whose two
 * trees are the real sequence and the alias world over it. Starts, durations and volumes are
 * expected to travel as differences, and mute as a state. Further tests cover the refresh sets,
 * deletion with dangling aliases and values that are not finite.
 */
#include "../Canvas/GestureTestSupport.h"

#include "TesselApp/Links/InspectorKeyTables.h"

#include <TesselCore/ObjectModel/Envelope.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using namespace GestureTesting;

// Tests pass ids around and look the objects up again, because undo may put another object behind
// the same id. A pointer taken before an undo can therefore refer to a detached object.
const QString S = QStringLiteral("S");
const QString A = QStringLiteral("A");
const QString L1 = QStringLiteral("L1");
const QString L5 = QStringLiteral("L5");
const QString B1 = QStringLiteral("B1");
const QString B2 = QStringLiteral("B2");
const QString C = QStringLiteral("C");
const QString REAL = QStringLiteral("REAL");
const QString SUB = QStringLiteral("SUB");
const QString T1 = QStringLiteral("T1");
const QString T2 = QStringLiteral("T2");
const QString T4 = QStringLiteral("T4");
const QString T5 = QStringLiteral("T5");

/// An alias world S shown by the active layer, over the real sequence REAL:
///   REAL (0, top level): T1 10 s, T2 20 s, T4 40 s without a volume, SUB (50 s) holding T5 at 0;
///   S: A (alias sequence at 2 s, 1 s long) holding L1 (0.5 s) -> T1 and L5 -> T5;
///      B1 (5 s) and B2 (6 s) -> T2; C (7 s) -> T4.
class AliasRelay : public GestureTest
{
public:
    void SetUp() override
    {
        GestureTest::SetUp();
        // The duration of 51 ends exactly with SUB (50 + 1). A target pushed one second past that
        // end therefore shows up as a duration of 52.
        real = addRoot(make(REAL, 0, 51));
        adopt(real, make(T1, 10, 1));
        adopt(real, make(T2, 20, 1));
        // Without this key T4 can show that a target which stores no volume still receives the
        // difference, and that a zero difference does not create the key.
        adopt(real, make(T4, 40, 1))->dictionary().remove(u"volume");
        sub = adopt(real, make(SUB, 50, 1));
        adopt(sub, make(T5, 0, 1));

        world = make<AliasSequence>(S);
        addRoot(world);
        // The starts of L1 and L5 are relative to A, so moving A leaves both at 0.5 while their
        // targets have to move.
        const TesselObjectPtr nested = adopt(world, make<AliasSequence>(A, 2, 1));
        adopt(nested, alias(L1, T1, 0.5));
        adopt(nested, alias(L5, T5, 0.5));
        adopt(world, alias(B1, T2, 5));
        adopt(world, alias(B2, T2, 6));
        adopt(world, alias(C, T4, 7));
        // Both trees are complete before the index is reset, so that lookups by id find the whole
        // scene; the layer on S is activated last.
        doc.resetObjectIndex();
        activate(addStrip(QStringLiteral("Volume"), S));
    }

    static TesselObjectPtr alias(const QString &id, const QString &target, double start)
    {
        const std::shared_ptr<Alias> made = EventCardsTesting::makeAlias(id, target);
        put(made, "start", TCValue(start));
        put(made, "duration", TCValue(1.0));
        return made;
    }

    /// The object with that id as the document holds it now.
    TesselObjectPtr object(const QString &id)
    {
        // The reset before the lookup makes the answer follow the present tree, even after a test
        // has changed that tree directly.
        doc.resetObjectIndex();
        return doc.objectIndex().value(id);
    }
    // A missing object, a missing key and a value that is no number all give NaN, which the tables
    // use to say that a key is absent.
    double value(const QString &id, const char *key)
    {
        const TesselObjectPtr found = object(id);
        if (!found)
            return qQNaN();
        const TCValue stored = found->valueForKey(QString::fromLatin1(key));
        return stored.isNumber() ? stored.realValue() : qQNaN();
    }
    double absoluteStart(const QString &id)
    {
        const TesselObjectPtr found = object(id);
        return found ? found->absoluteStart() : qQNaN();
    }

    /// The relay as the canvas calls it, after `edit` changed the selected children directly.
    void relayDirectly(const QStringList &ids, const QSet<QString> &keys, const std::function<void()> &edit)
    {
        // The snapshots have to be taken before the edit, as the relay compares them with the
        // state after it. They cover the alias world nodes listed for each selected object, so a
        // change of a leaf below a selected sequence is noticed too. The same key set goes to the
        // snapshots and to the relay.
        TesselObjectList selected;
        DocumentPool::RelaySnapshots before;
        for (const QString &id : ids) {
            selected.push_back(object(id));
            for (const TesselObjectPtr &node : DocumentPool::allAliasWorldNodes(selected.back()))
                before.insert(node->uuid(), TesselDocument::relaySnapshot(*node, keys));
        }
        edit();
        doc.pool().relayAliasChanges(selected, world, before, keys);
    }

    TesselObjectPtr real;
    TesselObjectPtr sub;
    std::shared_ptr<AliasSequence> world;
};

// A NaN value means that the key must be absent. The key "absolute" is not stored anywhere: the
// checks compute it with absoluteStart, which shows a move of T5 whether T5 or its parent was
// shifted.
struct Expected
{
    QString id;
    const char *key;
    double value;
};

// Each case goes through edit, undo, redo and a second undo. The last undo leaves the scene as it
// was at the start, which the next case in the table depends on.
TEST_F(AliasRelay, CanvasEditsReachTheTargetsAndUndoRedoAlternate)
{
    struct Case
    {
        const char *name;
        QSet<QString> ids;
        std::function<void(TesselCanvas &, const QSet<QString> &)> edit;
        QList<Expected> after;
        QList<Expected> before;
    };
    const auto moveBy = [](double seconds, double value) {
        return [=](TesselCanvas &canvas, const QSet<QString> &ids) { canvas.move(ids, seconds, value); };
    };
    // In the first case A goes from 2 to 3, a difference of 1. T1 goes from 10 to 11, T5 from 50
    // to 51 in absolute time, and REAL grows to 52 to hold its end. T2 stays at 20 because B1 and
    // B2 are not selected. In the second case both aliases bring the same difference of 1, and T2
    // ends at 21, not 22.
    const QList<Case> cases{
        {"the nested sequence moves every target beneath it", {A}, moveBy(1, 0),
            {{A, "start", 3}, {L1, "start", 0.5}, {T1, "start", 11}, {T5, "absolute", 51}, {REAL, "duration", 52},
                {T2, "start", 20}},
            {{A, "start", 2}, {T1, "start", 10}, {T5, "absolute", 50}, {REAL, "duration", 51}}},
        {"two aliases of one target move it once", {B1, B2}, moveBy(1, 0), {{B1, "start", 6}, {T2, "start", 21}},
            {{B1, "start", 5}, {T2, "start", 20}}},
        {"an alias's own duration reaches its target", {B1},
            [](TesselCanvas &canvas, const QSet<QString> &ids) { canvas.resize(ids, 0.5); },
            {{T2, "duration", 1.5}, {T2, "start", 20}}, {{T2, "duration", 1}}},
        {"a target without the key receives the delta", {C}, moveBy(0, -3), {{C, "volume", -3}, {T4, "volume", -3}},
            // Read back from its form, the target has the initial volume again.
            {{T4, "volume", 0}}},
        {"a muted alias mutes its target", {B1},
            [](TesselCanvas &canvas, const QSet<QString> &ids) { canvas.toggleMute(ids); }, {{T2, "muted", 1}},
            {{T2, "muted", qQNaN()}}},
    };

    const auto check = [&](const QList<Expected> &expected, const char *when) {
        for (const Expected &e : expected) {
            // The function value() reads numbers only, so a boolean mute state is turned into 1 or
            // 0 here first. An absent one falls through to value() and comes out as NaN, as the
            // table expects.
            const double actual = qstrcmp(e.key, "absolute") == 0 ? absoluteStart(e.id)
                : qstrcmp(e.key, "muted") == 0 && object(e.id)->valueForKey(u"muted").isBoolean()
                ? double(object(e.id)->valueForKey(u"muted").boolValue())
                : value(e.id, e.key);
            // NaN compares unequal even to itself, so an expected absence needs a check of its
            // own.
            if (qIsNaN(e.value))
                EXPECT_TRUE(qIsNaN(actual)) << when << ": " << e.id.toStdString() << " " << e.key << " is absent";
            else
                EXPECT_DOUBLE_EQ(actual, e.value) << when << ": " << e.id.toStdString() << " " << e.key;
        }
        EXPECT_TRUE(repeatedIDs().isEmpty()) << when;
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The selection is set before the gesture begins, since the undo is expected to bring back
        // exactly this one.
        doc.strips().setSelection(c.ids);
        canvas().beginGesture();
        c.edit(canvas(), c.ids);
        canvas().endGesture(QStringLiteral("Move"));
        settle();
        check(c.after, "after the edit");
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Move"));

        // Emptying the selection first proves that the ids found after the undo come from the undo
        // step and were not simply left in place.
        doc.strips().setSelection({});
        ASSERT_TRUE(undo.undo());
        settle();
        check(c.before, "after undo");
        EXPECT_EQ(doc.strips().selection(), c.ids) << "the selection comes back";
        ASSERT_TRUE(undo.redo());
        settle();
        check(c.after, "after redo");
        ASSERT_TRUE(undo.undo());
        settle();
        check(c.before, "after the second undo");
    }
}

// The two functions run at different times: prepare before the snapshots, so that its changes are
// part of the starting state, and edit after them, so that its changes are what the relay sees.
// They receive the fixture as an argument because the table is built before a test object exists.
struct DirectCase
{
    const char *name;
    QStringList ids;
    QSet<QString> keys;
    std::function<void(AliasRelay &)> prepare;
    std::function<void(AliasRelay &)> edit;
    QList<Expected> after;
};

// The object is looked up when the returned function runs, not when the table is built. The id and
// the value are captured as copies, but the key only as a pointer, so pass a string literal or
// something else that lives as long as the table.
std::function<void(AliasRelay &)> storing(const QString &id, const char *key, const TCValue &stored)
{
    return [=](AliasRelay &t) { put(t.object(id), key, stored); };
}

void noPreparation(AliasRelay &) { }

// The table uses the id constants during static initialisation, which follows the order of
// definition within a file, so they must stay above it. For the value that is no number, B1 goes
// from 5 to 0, a difference of -5, which takes T2 from 20 to 15.
const DirectCase directCases[] = {
    {"a locked target stays while the others move", {A}, {QStringLiteral("start")}, storing(T1, "locked", true),
        storing(A, "start", 3.0), {{T1, "start", 10}, {T5, "absolute", 51}}},
    {"a lock on the target's sequence counts too", {A}, {QStringLiteral("start")}, storing(SUB, "locked", true),
        storing(A, "start", 3.0), {{T1, "start", 11}, {T5, "absolute", 50}}},
    {"a sequence's own duration reaches no target", {A}, {QStringLiteral("duration")}, noPreparation,
        storing(A, "duration", 2.0), {{T1, "duration", 1}, {T5, "duration", 1}}},
    {"a leaf's own change adds to its sequence's", {A}, {QStringLiteral("start")}, noPreparation,
        [](AliasRelay &t) {
            // A brings 0.5 (2 to 2.5) and L1 another 0.5 (0.5 to 1), so T1 moves by 1 in all. L5
            // has no change of its own, so T5 moves by A's 0.5 alone, from 50 to 50.5.
            put(t.object(A), "start", TCValue(2.5));
            put(t.object(L1), "start", TCValue(1.0));
        },
        {{T1, "start", 11}, {T5, "absolute", 50.5}}},
    {"a value that becomes no number counts as 0", {B1}, {QStringLiteral("start")}, noPreparation,
        storing(B1, "start", TCValue(QStringLiteral("soon"))), {{T2, "start", 15}}},
    {"an integer value counts as its number", {B1}, {QStringLiteral("volume")}, noPreparation,
        storing(B1, "volume", TCValue(-4)), {{T2, "volume", -4}}},
    {"keys outside the relay sets do not travel", {B1}, {QStringLiteral("pitchRange")}, noPreparation,
        storing(B1, "pitchRange", 7.0), {{T2, "pitchRange", qQNaN()}}},
};

class AliasRelayRule : public AliasRelay, public ::testing::WithParamInterface<DirectCase>
{ };

TEST_P(AliasRelayRule, HoldsOnADirectCall)
{
    const DirectCase &c = GetParam();
    // Preparing inside the edit instead would turn the lock or other setup into part of the change
    // that is relayed.
    c.prepare(*this);
    relayDirectly(c.ids, c.keys, [&] { c.edit(*this); });
    for (const Expected &e : c.after) {
        const double actual = qstrcmp(e.key, "absolute") == 0 ? absoluteStart(e.id) : value(e.id, e.key);
        if (qIsNaN(e.value))
            EXPECT_TRUE(qIsNaN(actual)) << e.id.toStdString() << " " << e.key;
        else
            EXPECT_DOUBLE_EQ(actual, e.value) << e.id.toStdString() << " " << e.key;
    }
}

// The suffix is built from the index because the case names contain spaces, which GoogleTest does
// not accept in test names.
INSTANTIATE_TEST_SUITE_P(Rules, AliasRelayRule, ::testing::ValuesIn(directCases),
    [](const ::testing::TestParamInfo<DirectCase> &info) { return "Case" + std::to_string(info.index); });

TEST_F(AliasRelay, AnUnchangedEditWritesNothing)
{
    // Revisions are compared instead of values, and for the containers SUB and REAL as well as the
    // four targets. Both id lists must keep the same order, since the index i pairs them.
    std::vector<std::uint64_t> revisions;
    for (const QString &id : {T1, T2, T4, T5, SUB, REAL})
        revisions.push_back(object(id)->valueRevision());
    relayDirectly({A, B1, B2, C}, InspectorKeyTables::allRelayKeys(), [] {});
    int i = 0;
    for (const QString &id : {T1, T2, T4, T5, SUB, REAL})
        EXPECT_EQ(object(id)->valueRevision(), revisions[i++]) << id.toStdString();
}

// Mute is not relayed as a difference: the target takes the state of its selected alias. That is
// why the key set and the edit are empty in these calls.
TEST_F(AliasRelay, MuteFollowsSelectedAliasesOnly)
{
    struct Case
    {
        TCValue aliasMuted;
        TCValue targetMuted;
        std::optional<bool> expected;
    };
    // A number 1 counts as muted and a text does not. An alias that is not muted clears a muted
    // target, but where the target has no mute key none is written, hence the two rows that expect
    // no value.
    const QList<Case> cases{
        {TCValue(), TCValue(), std::nullopt},
        {TCValue(false), TCValue(), std::nullopt},
        {TCValue(true), TCValue(), true},
        {TCValue(1), TCValue(false), true},
        {TCValue(), TCValue(true), false},
        {TCValue(false), TCValue(1), false},
        {TCValue(QStringLiteral("yes")), TCValue(true), false},
        {TCValue(true), TCValue(true), true},
    };
    for (qsizetype row = 0; row < cases.size(); ++row) {
        SCOPED_TRACE(row);
        const Case &c = cases[row];
        // The rows share one scene, so the key is removed from the alias and the target before a
        // row stores its own values. A null in the table leaves the key absent.
        for (const TesselObjectPtr &held : {object(B1), object(T2)})
            held->dictionary().remove(u"muted");
        if (!c.aliasMuted.isNull())
            put(object(B1), "muted", c.aliasMuted);
        if (!c.targetMuted.isNull())
            put(object(T2), "muted", c.targetMuted);
        relayDirectly({B1}, {}, [] {});
        const TCValue muted = object(T2)->valueForKey(u"muted");
        if (c.expected)
            EXPECT_EQ(muted.boolValue(), *c.expected);
        else
            EXPECT_TRUE(muted.isNull());
    }

    // An alias deeper down is not looked at: only its own selected ancestor is.
    put(object(L1), "muted", TCValue(true));
    relayDirectly({A}, {}, [] {});
    EXPECT_TRUE(object(T1)->valueForKey(u"muted").isNull());
    // A locked target keeps its state.
    put(object(T2), "locked", TCValue(true));
    put(object(B1), "muted", TCValue(true));
    // The target differs from its alias here, so without the lock it would turn to true as in the
    // table above.
    put(object(T2), "muted", TCValue(false));
    relayDirectly({B1}, {}, [] {});
    EXPECT_FALSE(object(T2)->valueForKey(u"muted").boolValue());
}

TEST_F(AliasRelay, TargetSnapshotsListEachTopLevelObjectOnce)
{
    DocumentPool &pool = doc.pool();
    // The ids are gathered in a list, not a set, so that an object reported twice would make the
    // comparison fail.
    const auto ids = [&](const TesselObjectPtr &of) {
        QStringList listed;
        for (const auto &[id, blob] : pool.aliasTargetSnapshots(of)) {
            listed.append(id);
            EXPECT_TRUE(blob.isValid());
        }
        return listed;
    };
    doc.strips().setSelection({A, B1, B2, C});
    EXPECT_EQ(ids(world), QStringList{REAL}) << "five leaves, four targets, one top-level object";
    doc.strips().setSelection({});
    EXPECT_TRUE(ids(world).isEmpty()) << "only the selected children count";
    doc.strips().setSelection({QStringLiteral("E1")});
    EXPECT_TRUE(ids(sequence).isEmpty()) << "no alias sequence";

    // The refresh set: the world and, through the leaves, the targets' trees and their layers.
    addStrip(QStringLiteral("Volume"), T1);
    EXPECT_EQ(pool.affectedTopLevelObjectIDs({object(A)}, world, true), (QSet<QString>{S, REAL, SUB, T1}));
    // Outside the world: an edit of T2 names the aliases of T2 and their sequence.
    EXPECT_EQ(pool.affectedTopLevelObjectIDs({object(T2)}, real, false), (QSet<QString>{REAL, B1, B2, S}));

    // Kept during a gesture: a new alias met meanwhile changes nothing until the next one.
    canvas().beginGesture();
    // This first request settles the set for the rest of the gesture. B1 is then pointed at E1 in
    // SEQ, the repeated request still gives the old answer, and SEQ appears only once the gesture
    // has ended.
    const QSet<QString> first = pool.affectedTopLevelObjectIDs({object(B1)}, world, true);
    put(object(B1), "targetID", TCValue(QStringLiteral("E1")));
    EXPECT_EQ(pool.affectedTopLevelObjectIDs({object(B1)}, world, true), first);
    canvas().endGesture(QStringLiteral("Move"));
    EXPECT_TRUE(pool.affectedTopLevelObjectIDs({object(B1)}, world, true).contains(QStringLiteral("SEQ")));
}

/// Deleting events inside a gesture on SEQ, which also holds an envelope with samples and an alias
/// of its own into the deleted event; the world W holds another alias of it.
TEST_F(AliasRelay, DeletesWithDanglingAliasesUndoThroughTheSnapshot)
{
    const std::shared_ptr<Envelope> envelope = make<Envelope>(QStringLiteral("ENV"), 3, 1);
    // The expected bytes are taken from this same array, so the later comparison covers the sample
    // block bit for bit, 16 bytes in all.
    const float samples[] = {0.25F, -0.5F, 1.0F, 0.125F};
    envelope->setSampleData(TCByteBlock::copy(samples, sizeof samples));
    const QByteArray sampleBytes(reinterpret_cast<const char *>(samples), sizeof samples);
    adopt(sequence, envelope);
    const TesselObjectPtr inner = adopt(sequence, make(QStringLiteral("INNER"), 4.5, 0.5));
    adopt(inner, make(QStringLiteral("DEEP"), 0, 0.5));
    // X sits in the edited sequence and WA in another world, and both name E1, so both go with it.
    // WB names E2, which is not deleted, and has to survive.
    adopt(sequence, EventCardsTesting::makeAlias(QStringLiteral("X"), QStringLiteral("E1")));
    const std::shared_ptr<AliasSequence> w = make<AliasSequence>(QStringLiteral("W"));
    addRoot(w);
    adopt(w, EventCardsTesting::makeAlias(QStringLiteral("WA"), QStringLiteral("E1")));
    adopt(w, EventCardsTesting::makeAlias(QStringLiteral("WB"), QStringLiteral("E2")));
    doc.resetObjectIndex();
    const auto layer = showOn(QStringLiteral("Volume"));

    doc.strips().setSelection({QStringLiteral("E1")});
    canvas().beginGesture();
    canvas().deleteEvents({QStringLiteral("E1")});
    canvas().endGesture(QStringLiteral("Delete"));
    settle();
    const auto present = [&](const char *id) { return object(QString::fromLatin1(id)) != nullptr; };
    ASSERT_FALSE(present("E1"));
    ASSERT_FALSE(present("WA"));
    ASSERT_FALSE(present("X"));

    // The layer now shows INNER, a child the fallback restore replaces.
    QList<Strip> strips = doc.strips().strips();
    for (Strip &strip : strips)
        for (StripLayer &shown : strip.layers)
            if (shown.id == layer.second)
                shown.objectID = QStringLiteral("INNER");
    // The loop above changed only a copy of the strips, so the new layer target takes effect with
    // this call.
    doc.strips().setStrips(strips);
    // Asking for the edited sequence also fills the canvas cache, which the loop below requires to
    // be filled before it undoes.
    ASSERT_EQ(canvas().editedSequence(), inner);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int drops = doc.strips().cachedSequenceDropCount;
        ASSERT_TRUE(canvas().cachedSequence.has_value());
        ASSERT_TRUE(undo.undo());
        settle();
        EXPECT_TRUE(present("E1"));
        EXPECT_TRUE(present("WA")) << "the world's alias comes back";
        EXPECT_TRUE(present("X")) << "the alias inside the sequence comes back once";
        EXPECT_TRUE(repeatedIDs().isEmpty());
        EXPECT_EQ(doc.strips().selection(), QSet<QString>{QStringLiteral("E1")});
        const auto *restored = dynamic_cast<const Envelope *>(object(QStringLiteral("ENV")).get());
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->sampleData().view(), sampleBytes) << "samples come back with their envelope";
        // The children were replaced: no edit may land in the detached INNER.
        EXPECT_FALSE(canvas().cachedSequence.has_value());
        // The cache is checked before editedSequence() is called again, because that call would
        // fill it once more and hide a drop that never happened.
        EXPECT_EQ(doc.strips().cachedSequenceDropCount, drops + 1);
        // The pointer inner still holds the old object, so the two addresses can be compared
        // reliably: the restored child is a new object under the same id.
        const TesselObjectPtr liveInner = object(QStringLiteral("INNER"));
        EXPECT_NE(liveInner, inner);
        EXPECT_EQ(canvas().editedSequence(), liveInner);
        const double deep = absoluteStart(QStringLiteral("DEEP"));
        // This move runs outside a gesture and must leave the redo step in place, as the redo
        // below is still expected to work. An edit of the detached tree would leave the absolute
        // start found through the document unchanged.
        canvas().move({QStringLiteral("DEEP")}, 0.25, 0);
        EXPECT_DOUBLE_EQ(absoluteStart(QStringLiteral("DEEP")), deep + 0.25) << "the edit lands in the live tree";
        ASSERT_TRUE(undo.redo());
        settle();
        EXPECT_FALSE(present("E1"));
        EXPECT_FALSE(present("WA")) << "redo clears the dangling aliases again";
        EXPECT_FALSE(present("X"));
        EXPECT_TRUE(present("WB"));
        EXPECT_TRUE(repeatedIDs().isEmpty());
        // The result is not needed; the call fills the cache again for the assertion at the start
        // of the next round.
        canvas().editedSequence();
    }
}

TEST_F(AliasRelay, AStepWhoseSequenceIsGoneDoesNothing)
{
    doc.strips().setSelection({B1});
    canvas().beginGesture();
    // B1 goes from 5 to 6 and takes T2 from 20 to 21, the value that must still be there after the
    // undo.
    canvas().move({B1}, 1, 0);
    canvas().endGesture(QStringLiteral("Move"));
    settle();
    // The world leaves the tree outside undo.
    std::erase(doc.model().objects(), TesselObjectPtr(world));
    doc.resetObjectIndex();
    // The undo itself succeeds, since a step was waiting, but it finds no sequence to restore and
    // so leaves nothing to redo.
    ASSERT_TRUE(undo.undo());
    settle();
    EXPECT_FALSE(undo.canRedo()) << "no redo step";
    EXPECT_DOUBLE_EQ(value(T2, "start"), 21) << "the targets stay as they are too";
}

TEST_F(AliasRelay, NonFiniteValuesCountAsZeroAndAnUnchangedEditWritesNothing)
{
    // Values stored past the rules, as an old file may hold them.
    object(B1)->dictionary().insert(TCKey("start"), TCValue(std::nan("")));
    object(C)->dictionary().insert(TCKey("volume"), TCValue(std::numeric_limits<double>::infinity()));
    doc.strips().setSelection({B1, C});
    const std::uint64_t t4Revision = object(T4)->valueRevision();

    // The volume moves; the start that is no number moves nothing and is not written across.
    canvas().beginGesture();
    // B1's volume rises by 3 and takes T2 from 0 to 3. C stays at infinity, which counts as 0 both
    // before and after, so its difference is 0 and T4 is not written.
    canvas().move({B1, C}, 0, 3);
    canvas().endGesture(QStringLiteral("Move"));
    EXPECT_DOUBLE_EQ(value(T2, "start"), 20);
    EXPECT_DOUBLE_EQ(value(T2, "volume"), 3);
    EXPECT_EQ(object(T4)->valueRevision(), t4Revision) << "inf + 3 is no change of the target";
    EXPECT_FALSE(object(T4)->dictionary().contains(u"volume"));

    // A move in time of the alias whose start is NaN leaves the target where it is.
    canvas().beginGesture();
    // NaN + 1 is still NaN, so the start counts as 0 on both sides of the move and T2 gets no
    // difference. Adding the raw value would have made its start NaN as well.
    canvas().move({B1}, 1, 0);
    canvas().endGesture(QStringLiteral("Move"));
    EXPECT_DOUBLE_EQ(value(T2, "start"), 20);
    EXPECT_TRUE(std::isfinite(value(T2, "start")));
}

TEST_F(AliasRelay, ASnapInsideTheWorldMovesTheTargetOnce)
{
    doc.strips().setSnap(
        doc.strips().activeStripID().value(), doc.strips().strips().front().layers.front().id, true, 300, false, 1);
    // B1 at 5 s snaps to 5.1 s; B2 (6 s) is on the grid already.
    canvas().beginGesture();
    doc.strips().applySnapAfterMove(
        doc.strips().activeStripID().value(), doc.strips().strips().front().layers.front().id, {B1, B2});
    canvas().endGesture(QStringLiteral("Move"));
    EXPECT_DOUBLE_EQ(value(B1, "start"), 5.1);
    EXPECT_DOUBLE_EQ(value(B2, "start"), 6);
    // B1 brings 0.1 and B2 brings nothing for the same target. The result of 20 + 0.1 shows that
    // the unmoved alias does not cancel the other one's change.
    EXPECT_DOUBLE_EQ(value(T2, "start"), 20.1);
}

} // namespace
