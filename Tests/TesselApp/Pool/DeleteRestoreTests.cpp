/*
 * Deletes nodes through the pool and follows each delete through undo and redo, checking
 * everything that hangs on the deleted subtree: aliases, wrapper sequences, automation links,
 * strip layers, selections, locks and bulk data. SetUp builds one document with an example of most
 * of these, and the helpers turn its state into sorted lists of ids and keys, so that before and
 * after can be compared in one line. Changes run inside a step, and the undo manager then moves
 * the document back and forth. Objects are looked up by id after an undo, because a deleted object
 * comes back from a snapshot.
 */
#include "AliasTestSupport.h"

#include "TesselApp/Document/SubtreeSnapshot.h"
#include "TesselApp/Strips/Strip.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselScripting/ScriptValue.h>

#include <algorithm>

using namespace AliasTesting;
using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

/// S "seq" [E1 "e1", AU (automation) [], E3 "e3" (links AU inside the subtree)] is deleted; around it:
/// O "other", P "player": three links into AU from outside
/// W "wrap" [a1 -> E1]          emptied: a top-level wrapper
/// X [a2 -> E1, b -> O]         loses a2, keeps b
/// EMPTY []                     already empty, stays
/// Y [Z [a3 -> S]]              nested: Y is recorded, Z goes back inside it
/// JH [J [a4 -> E1]] + pot      pot-managed: J stays, a4 goes
/// Layers: LS -> S, LE -> E1, LW -> W, LO -> O.
class DeleteRestoreTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        // Its children are added in the order E1, AU, E3, which later tests rely on when they
        // check that a restored child is back in its place.
        sequence = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("seq")));
        child(sequence, QStringLiteral("E1"), QStringLiteral("e1"));
        const auto automation = make<Automation>(QStringLiteral("AU"));
        sequence->addSubObject(automation, false);
        // This link lies inside the subtree with its target, so it leaves and returns with S and
        // is not counted among the links from outside.
        child(sequence, QStringLiteral("E3"), QStringLiteral("e3"))
            ->setValueForKey(
                TCValue(linkValue(QStringLiteral("AU"), QStringLiteral("curve"))), TCKey("panAutomationLink"));
        const TesselObjectPtr other = addRoot(makeObject(QStringLiteral("O"), QStringLiteral("other")));
        const TesselObjectPtr player = addRoot(makeObject(QStringLiteral("P"), QStringLiteral("player")));
        // O gets two links and P one, which is the 3 that automationLinkCount must give for S. Two
        // keys on one holder show that links are counted, not the objects holding them.
        for (const auto &[holder, key] : {std::pair{other, "volumeAutomationLink"},
                 std::pair{other, "panAutomationLink"}, std::pair{player, "volumeAutomationLink"}})
            holder->setValueForKey(TCValue(linkValue(QStringLiteral("AU"), QStringLiteral("curve"))), TCKey(key));

        aliasSequence(QStringLiteral("W"), nullptr, QStringLiteral("wrap"))
            ->addSubObject(makeAlias(QStringLiteral("a1"), QStringLiteral("E1")), false);
        const TesselObjectPtr x = aliasSequence(QStringLiteral("X"), nullptr);
        x->addSubObject(makeAlias(QStringLiteral("a2"), QStringLiteral("E1")), false);
        x->addSubObject(makeAlias(QStringLiteral("b"), QStringLiteral("O")), false);
        aliasSequence(QStringLiteral("EMPTY"), nullptr);
        // Y is made first by the inner call, then Z inside it, and a3 is added to Z.
        aliasSequence(QStringLiteral("Z"), aliasSequence(QStringLiteral("Y"), nullptr))
            ->addSubObject(makeAlias(QStringLiteral("a3"), QStringLiteral("S")), false);
        const TesselObjectPtr jellyHolder = addRoot(makeObject(QStringLiteral("JH")));
        aliasSequence(QStringLiteral("J"), jellyHolder)
            ->addSubObject(makeAlias(QStringLiteral("a4"), QStringLiteral("E1")), false);
        const std::shared_ptr<Pot> pot = make<Pot>(QStringLiteral("pot"));
        pot->setJellyID(TCValue(QStringLiteral("JH")));
        addRoot(pot);

        Strip strip;
        strip.id = QStringLiteral("s1");
        // The ids are "L" plus the object id: LS, LE1, LW and LO. They show the deleted root, a
        // child of it, a wrapper that is emptied by the delete, and an object that stays.
        for (const char *shown : {"S", "E1", "W", "O"}) {
            StripLayer layer;
            layer.id = QStringLiteral("L") + QString::fromLatin1(shown);
            layer.objectID = QString::fromLatin1(shown);
            // Differs from the names the objects carry, such as "seq" for S, so an undo that took
            // the name from the object instead of the layer's former name would show up.
            layer.name = QStringLiteral("stale");
            strip.layers.append(layer);
        }
        doc.strips().setStrips({strip});
        // The sequences and aliases above were added directly to their parents, so the index is
        // reset before a test looks anything up.
        doc.resetObjectIndex();
    }

    // A null parent means the top level. With an empty name no name is set here.
    TesselObjectPtr aliasSequence(const QString &id, const TesselObjectPtr &parent, const QString &name = {})
    {
        TesselObjectPtr made = make<AliasSequence>(id);
        if (!name.isEmpty())
            made->setValueForKey(TCValue(name), TCKey("name"));
        if (parent)
            parent->addSubObject(made, false);
        else
            addRoot(made);
        return made;
    }
    /// Each parent's children as a sorted list (restores land last), with every object's keys.
    QHash<QString, QStringList> shape()
    {
        // Children are listed by id and then the keys the object holds, each with "=" in front so
        // that a key can't be taken for a child. P shows "=volumeAutomationLink" before the delete
        // and loses it after. Values are not part of the shape, so a test that cares about them
        // has to compare them itself.
        QHash<QString, QStringList> result;
        QStringList roots = idsOf(top());
        roots.sort();
        result.insert(QStringLiteral("<top>"), roots);
        for (const TesselObjectPtr &object : doc.objectIndex()) {
            QStringList entries = idsOf(object->subObjects());
            entries.sort();
            // subObjects is skipped because the children are already listed by id. The keys keep
            // the dictionary's own order and are not sorted.
            for (const TCDictionaryEntry &entry : object->dictionary())
                if (entry.key.view() != u"subObjects")
                    entries.append(u'=' + entry.key.string());
            result.insert(object->uuid(), entries);
        }
        return result;
    }
    /// "object:name" per layer, "-" for none.
    QStringList layers()
    {
        // Reads the first strip only, which SetUp provides.
        QStringList shown;
        for (const StripLayer &layer : doc.strips().strips().at(0).layers)
            shown.append(layer.objectID.value_or(QStringLiteral("-")) + u':' + layer.name);
        return shown;
    }
    bool has(const QString &id) { return doc.objectIndex().contains(id); }
    // The id must be in the index, because the looked-up pointer is used without a check.
    QStringList childIDs(const QString &id) { return idsOf(doc.objectIndex().value(id)->subObjects()); }
    // Comparing with an empty list, not just testing for one, makes a failure print the ids that
    // occur twice.
    void expectNoRepeatedIDs(const char *when) { EXPECT_EQ(repeatedIDs(top()), QStringList()) << when; }

    TesselObjectPtr sequence;
};

TEST_F(DeleteRestoreTest, DeleteUndoAndRedoAlternateWithLayersAliasesAndLinks)
{
    const QHash<QString, QStringList> original = shape();
    // The shape sorts the top level, so its order is kept apart to show that S returns to its old
    // position.
    const QStringList topOrder = idsOf(top());
    const ScriptValue fingerprint = doc.scriptingFingerprint();
    EXPECT_EQ(pool().automationLinkCount({QStringLiteral("S")}), 3);

    // One call clears the outside links, the aliases and the layers too, and a single undo has to
    // bring all of it back.
    step([&] { pool().deleteTreeNode(QStringLiteral("S")); });
    expectNoRepeatedIDs("delete");
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Delete seq"));
    const QHash<QString, QStringList> deleted = shape();
    const QStringList shownDeleted = layers();
    // S and E1 are deleted and W goes as an emptied wrapper, so their three layers lose the object
    // and are named "empty". The layer of O keeps its object and its old name.
    EXPECT_EQ(shownDeleted, QStringList({"-:empty", "-:empty", "-:empty", "O:stale"}));

    // Each round starts in the deleted state, undoes and redoes. From the second round on, the
    // checks at the top therefore test the result of a redo instead of the first delete.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (const char *gone : {"S", "E1", "AU", "E3", "W", "a1", "a2", "Y", "Z", "a3", "a4"})
            EXPECT_FALSE(has(QString::fromLatin1(gone))) << gone;
        for (const char *stays : {"O", "P", "X", "b", "EMPTY", "JH", "J", "pot"})
            EXPECT_TRUE(has(QString::fromLatin1(stays))) << stays;
        EXPECT_EQ(childIDs(QStringLiteral("J")), QStringList());
        // The key itself must be gone, not merely point at nothing.
        EXPECT_FALSE(doc.objectIndex().value(QStringLiteral("O"))->hasValueForKey(u"volumeAutomationLink"));
        EXPECT_FALSE(doc.objectIndex().value(QStringLiteral("P"))->hasValueForKey(u"volumeAutomationLink"));

        ASSERT_TRUE(undo.undo());
        expectNoRepeatedIDs("undo");
        EXPECT_EQ(shape(), original);
        EXPECT_EQ(idsOf(top()), topOrder) << "back in its place";
        // Each layer shows its object again under the name it had, so the document is as it was.
        EXPECT_EQ(layers(), QStringList({"S:stale", "E1:stale", "W:stale", "O:stale"}));
        EXPECT_EQ(doc.scriptingFingerprint(), fingerprint);
        // Z was inside Y when Y was recorded, so it must come back there once and not also on its
        // own.
        EXPECT_EQ(childIDs(QStringLiteral("Y")), QStringList({"Z"}));
        // Counting again shows that the restored links reach into the restored subtree, which
        // comparing keys alone would not.
        EXPECT_EQ(pool().automationLinkCount({QStringLiteral("S")}), 3);
        EXPECT_EQ(undo.redoActionName(), QStringLiteral("Delete seq"));

        ASSERT_TRUE(undo.redo());
        expectNoRepeatedIDs("redo");
        // A redo must clear just what the first delete cleared, neither more nor less.
        EXPECT_EQ(shape(), deleted);
        EXPECT_EQ(layers(), shownDeleted);
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Delete seq"));
    }
}

TEST_F(DeleteRestoreTest, AnAliasDeletedWithItsTargetComesBackOnce)
{
    // Inside the deleted subtree: an alias of a sibling, and a sequence holding only such an alias.
    sequence->addSubObject(makeAlias(QStringLiteral("inner"), QStringLiteral("E1")), false);
    // IS is emptied by the delete but is itself part of S. If it were restored both with the
    // subtree and as a wrapper, its id would occur twice.
    aliasSequence(QStringLiteral("IS"), sequence)
        ->addSubObject(makeAlias(QStringLiteral("inner2"), QStringLiteral("E3")), false);
    // The new objects were added directly, so the index is reset before the shape is taken from
    // it.
    doc.resetObjectIndex();
    const QHash<QString, QStringList> original = shape();

    step([&] { pool().deleteTreeNode(QStringLiteral("S")); });
    expectNoRepeatedIDs("delete");
    // Two rounds, so that the records made by a redo are put to use by an undo as well.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(undo.undo());
        expectNoRepeatedIDs("undo");
        EXPECT_EQ(shape(), original);
        EXPECT_EQ(childIDs(QStringLiteral("IS")), QStringList({"inner2"}));
        ASSERT_TRUE(undo.redo());
        expectNoRepeatedIDs("redo");
    }
}

TEST_F(DeleteRestoreTest, LockedObjectsAreRefusedNamingTheObjectItself)
{
    struct Case
    {
        const char *lockedID;
        const char *deletedID;
        const char *notice;
    };
    // The first id gets the lock and the second is deleted. A lock on S also covers E1 and AU, yet
    // the notice names the object that was to be deleted, not the one holding the lock. AU has no
    // name and is called "untitled".
    const Case cases[] = {
        {"E1", "E1", "\"e1\" is locked."},
        {"S", "E1", "\"e1\" is locked."},
        {"S", "AU", "\"untitled\" is locked."},
        {"S", "S", "\"seq\" is locked."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deletedID);
        const TesselObjectPtr locked = doc.objectIndex().value(QString::fromLatin1(c.lockedID));
        locked->setValueForKey(TCValue(qint64(1)), TCKey("locked"));
        // Cleared first, so that the text checked below comes from this delete and not from an
        // earlier case.
        doc.notices().setFunctionNotice(std::nullopt);
        // Taken after the lock is set, so the shape holds the locked key and the undo further down
        // must bring the lock back too.
        const QHash<QString, QStringList> before = shape();
        const QStringList shown = layers();

        step([&] { pool().deleteTreeNode(QString::fromLatin1(c.deletedID)); });
        EXPECT_EQ(notice(), QString::fromUtf8(c.notice));
        EXPECT_EQ(shape(), before);
        EXPECT_EQ(layers(), shown);
        // A refused delete must leave nothing behind to undo.
        EXPECT_FALSE(undo.canUndo());

        // Bypassing deletes; its undo puts everything back.
        step([&] { pool().deleteTreeNode(QString::fromLatin1(c.deletedID), true); });
        EXPECT_FALSE(has(QString::fromLatin1(c.deletedID)));
        expectNoRepeatedIDs("bypassing delete");
        ASSERT_TRUE(undo.undo());
        expectNoRepeatedIDs("undo");
        EXPECT_EQ(shape(), before);
        // The next case expects an empty undo stack after its refused delete.
        undo.removeAllActions();
        // Looked up again by id, because the delete and undo above may have put a rebuilt object
        // in the place of the one held in locked.
        doc.objectIndex().value(QString::fromLatin1(c.lockedID))->removeObjectForKey(TCKey("locked"));
    }
}

TEST_F(DeleteRestoreTest, ARedoIsRefusedOnceTheObjectOrItsParentIsLocked)
{
    for (const char *lockedID : {"E1", "S"}) {
        SCOPED_TRACE(lockedID);
        // Made while nothing is locked, so the delete itself is accepted. The lock is added only
        // after the undo, which leaves the redo as the step to be refused.
        step([&] { pool().deleteTreeNode(QStringLiteral("E1")); });
        ASSERT_TRUE(undo.undo());
        doc.objectIndex().value(QString::fromLatin1(lockedID))->setValueForKey(TCValue(qint64(1)), TCKey("locked"));
        doc.notices().setFunctionNotice(std::nullopt);
        // The result is not checked here; the notice, the surviving E1 and the state of the redo
        // stack tell what happened.
        undo.redo();
        EXPECT_EQ(notice(), QStringLiteral("\"e1\" is locked."));
        EXPECT_TRUE(has(QStringLiteral("E1")));
        // The refused redo is used up and can't be tried again, even after the lock is removed.
        EXPECT_FALSE(undo.canRedo());
        expectNoRepeatedIDs("refused redo");
        undo.removeAllActions();
        doc.objectIndex().value(QString::fromLatin1(lockedID))->removeObjectForKey(TCKey("locked"));
    }
}

TEST_F(DeleteRestoreTest, TheUndoOfACreationRemovesItsObjectWhateverLocksCoverItEveryTime)
{
    // An edit creates C inside a locked sequence; its undo removes C. Only the creation's own
    // delete is redone past the lock; a user's bypassing delete is not.
    struct Case
    {
        const char *name;
        bool created;
        bool goneAfterSecondUndo;
    };
    // Both rows remove C at the first undo despite the lock. At the second undo the created row
    // removes it again, while the user delete row is refused, keeps C and gives a notice.
    const Case cases[] = {{"created", true, true}, {"user delete", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Locked before C is made, so C is covered by its parent's lock for the whole round.
        sequence->setValueForKey(TCValue(qint64(1)), TCKey("locked"));
        step([&] {
            child(sequence, QStringLiteral("C"), QStringLiteral("made"));
            doc.resetObjectIndex();
            // Stands in for the undo an edit would register. It holds c by reference, so it must
            // not outlive the round; removeAllActions at the end drops it.
            undo.registerUndo(&doc, [&] {
                if (c.created)
                    pool().deleteCreatedTreeNode(QStringLiteral("C"));
                else
                    pool().deleteTreeNode(QStringLiteral("C"), true);
            });
        });
        doc.notices().setFunctionNotice(std::nullopt);
        ASSERT_TRUE(undo.undo());
        EXPECT_FALSE(has(QStringLiteral("C")));
        expectNoRepeatedIDs("undo");
        // Undoes the delete that the first undo made, so C comes back from that delete's records
        // and must be the last child of S again.
        ASSERT_TRUE(undo.redo());
        EXPECT_TRUE(has(QStringLiteral("C")));
        EXPECT_EQ(childIDs(QStringLiteral("S")).last(), QStringLiteral("C"));
        expectNoRepeatedIDs("redo");
        // The result is not asserted because the two rows differ here; the lines below check which
        // of them happened.
        undo.undo();
        EXPECT_EQ(has(QStringLiteral("C")), !c.goneAfterSecondUndo);
        EXPECT_EQ(notice().has_value(), !c.goneAfterSecondUndo);
        expectNoRepeatedIDs("second undo");
        // Runs the created row once more around, to show that passing the lock does not wear off
        // after one repeat.
        if (c.goneAfterSecondUndo) {
            ASSERT_TRUE(undo.redo());
            EXPECT_TRUE(has(QStringLiteral("C")));
            ASSERT_TRUE(undo.undo());
            EXPECT_FALSE(has(QStringLiteral("C")));
        }
        undo.removeAllActions();
        sequence->removeObjectForKey(TCKey("locked"));
        // After the user delete row C is still in the tree. Taking it out keeps a later row from
        // adding a second object with the same id; in the created row there is nothing to find.
        if (const TesselObjectPtr left = doc.objectIndex().value(QStringLiteral("C")))
            sequence->removeSubObject(left, false);
        doc.resetObjectIndex();
    }
}

// Runs the same delete and undo of E1 under three kinds of name. A text value is used in the
// action name, while a missing name or a number gives "Delete Object".
TEST_F(DeleteRestoreTest, ActionNamesSelectionsPlacementAndTransientTags)
{
    struct Case
    {
        const char *id;
        // No value means that the name key is removed, which is a different case from a name that
        // is not text.
        std::optional<TCValue> name;
        const char *actionName;
    };
    const Case cases[] = {
        {"E1", TCValue(QStringLiteral("first")), "Delete first"},
        {"E1", std::nullopt, "Delete Object"},
        {"E1", TCValue(qint64(7)), "Delete Object"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.actionName);
        // Looked up in each round, because the undo of the round before brought E1 back from a
        // snapshot.
        const TesselObjectPtr object = doc.objectIndex().value(QString::fromLatin1(c.id));
        if (c.name)
            object->setValueForKey(*c.name, TCKey("name"));
        else
            object->removeObjectForKey(TCKey("name"));
        // A tag that must not survive: it is set before the delete and has to be missing from the
        // object that the undo brings back.
        object->setValueForKey(TCValue(QStringLiteral("source")), TCKey(TesselObjectSourceIDKey));
        // Each selection holds the object to be deleted and one that stays, so the checks show
        // that only E1 is dropped and the rest is kept.
        pool().setSelectedTreeNodeIDs({QStringLiteral("E1"), QStringLiteral("O")});
        doc.strips().setSelection({QStringLiteral("E1"), QStringLiteral("E3")});

        step([&] { pool().deleteTreeNode(QString::fromLatin1(c.id)); });
        EXPECT_EQ(undo.undoActionName(), QString::fromLatin1(c.actionName));
        EXPECT_EQ(pool().selectedTreeNodeIDs(), QSet<QString>({QStringLiteral("O")}));
        EXPECT_EQ(doc.strips().selection(), QSet<QString>({QStringLiteral("E3")}));

        ASSERT_TRUE(undo.undo());
        expectNoRepeatedIDs("undo");
        // Undo restores the object but does not select it again, in the tree or in the strips.
        EXPECT_EQ(pool().selectedTreeNodeIDs(), QSet<QString>({QStringLiteral("O")}));
        EXPECT_EQ(doc.strips().selection(), QSet<QString>({QStringLiteral("E3")}));
        EXPECT_EQ(childIDs(QStringLiteral("S")), QStringList({"E1", "AU", "E3"})) << "back in its place";
        EXPECT_FALSE(doc.objectIndex().value(QStringLiteral("E1"))->hasValueForKey(TesselObjectSourceIDKey));
        undo.removeAllActions();
    }
}

TEST_F(DeleteRestoreTest, UnknownIDsInvalidBlobsAndAVanishedParent)
{
    // An id that is not in the document does nothing and registers no undo.
    step([&] { pool().deleteTreeNode(QStringLiteral("nowhere")); });
    EXPECT_FALSE(undo.canUndo());

    // A default snapshot is not valid, so nothing can be restored. The call must then register no
    // step either, although an action name is given.
    pool().restoreDeletedNode(SubtreeSnapshot(), std::nullopt, {}, {}, {}, {}, QStringLiteral("Delete x"));
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());

    // The parent is gone by the time of the undo: the object comes back at the top level.
    step([&] { pool().deleteTreeNode(QStringLiteral("E1")); });
    // Goes around the pool, so no undo is registered for it and the delete of E1 is still the next
    // action to undo.
    top().erase(std::find(top().begin(), top().end(), sequence));
    doc.resetObjectIndex();
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(idsOf(top()).contains(QStringLiteral("E1")));
    // No parent is left, so the object must count as a top-level one and not keep a link to the
    // removed S.
    EXPECT_FALSE(doc.objectIndex().value(QStringLiteral("E1"))->superObject());
    expectNoRepeatedIDs("undo");

    // An object with a deleted id entered meanwhile: the undo brings back no second holder.
    step([&] { pool().deleteTreeNode(QStringLiteral("E3")); });
    const TesselObjectPtr newcomer = addRoot(makeObject(QStringLiteral("E3"), QStringLiteral("newcomer")));
    undo.undo();
    expectNoRepeatedIDs("undo over a taken id");
    EXPECT_EQ(doc.objectIndex().value(QStringLiteral("E3")), newcomer);
}

TEST_F(DeleteRestoreTest, BulkDataIsByteEqualAfterUndoRedoAndUndo)
{
    // Copies the floats as raw bytes, four bytes for each value on the usual platforms, so that
    // the later comparison is of exact bytes and not of rounded numbers.
    const auto floats = [](std::vector<float> values) {
        return TCByteBlock::fromByteArray(
            QByteArray(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(float))));
    };
    const auto fft = make<FFT>(QStringLiteral("F"));
    fft->setBinCount(2);
    fft->setMagnitudeData(floats({1, 2, 3, 4}));
    fft->setPhaseData(floats({-0.5f, 0.25f, 3.0f, -1.0f}));
    // F goes inside S and V stands alone at the top level, so the data is tested both in a child
    // and in the root of a deleted subtree.
    sequence->addSubObject(fft, false);
    const auto envelope = make<Envelope>(QStringLiteral("V"));
    envelope->setSampleData(floats({0.125f, 0.5f, 0.75f}));
    addRoot(envelope);
    // Copied before the delete, so the expected bytes don't depend on objects that are about to
    // leave the document.
    const QByteArray magnitude = fft->magnitudeData().toByteArray();
    const QByteArray phase = fft->phaseData().toByteArray();
    const QByteArray samples = envelope->sampleData().toByteArray();

    // Finds both objects by id each time. The casts also fail if a restored object has lost its
    // type, and that assertion ends only this lambda, so the test goes on.
    const auto expectData = [&](const char *when) {
        const auto f = std::dynamic_pointer_cast<FFT>(doc.objectIndex().value(QStringLiteral("F")));
        const auto v = std::dynamic_pointer_cast<Envelope>(doc.objectIndex().value(QStringLiteral("V")));
        ASSERT_TRUE(f && v) << when;
        EXPECT_EQ(f->magnitudeData().toByteArray(), magnitude) << when;
        EXPECT_EQ(f->phaseData().toByteArray(), phase) << when;
        EXPECT_EQ(f->binCount(), 2u) << when;
        EXPECT_EQ(v->sampleData().toByteArray(), samples) << when;
    };
    // Two deletes in one step: the single undo below must bring back both F and V.
    step([&] {
        pool().deleteTreeNode(QStringLiteral("S"));
        pool().deleteTreeNode(QStringLiteral("V"));
    });
    EXPECT_FALSE(has(QStringLiteral("F")));
    ASSERT_TRUE(undo.undo());
    expectData("undo");
    ASSERT_TRUE(undo.redo());
    EXPECT_FALSE(has(QStringLiteral("F")));
    EXPECT_FALSE(has(QStringLiteral("V")));
    // This undo works from the records made by the redo, so the bytes have been through a second
    // snapshot by now.
    ASSERT_TRUE(undo.undo());
    expectData("second undo");
    expectNoRepeatedIDs("second undo");
}

TEST_F(DeleteRestoreTest, LinksGivenAfterTheIndexWasBuiltAreClearedAndRestored)
{
    // The index is built before the link exists; the delete must still find it.
    ASSERT_TRUE(has(QStringLiteral("O")));
    // The alias b lies in X outside S and survives the delete, so its link has to be cleared and
    // not carried away with the subtree.
    const TesselObjectPtr late = doc.objectIndex().value(QStringLiteral("b"));
    late->setValueForKey(
        TCValue(linkValue(QStringLiteral("E3"), QStringLiteral("volume"))), TCKey("muteAutomationLink"));
    // The three links from SetUp plus this one. It points at E3 and not at AU, so links to other
    // objects in the subtree count as well.
    EXPECT_EQ(pool().automationLinkCount({QStringLiteral("S")}), 4);

    step([&] { pool().deleteTreeNode(QStringLiteral("S")); });
    EXPECT_FALSE(doc.objectIndex().value(QStringLiteral("b"))->hasValueForKey(u"muteAutomationLink"));
    ASSERT_TRUE(undo.undo());
    // Compares the whole value, so a key that came back with another target or property would
    // fail.
    EXPECT_EQ(doc.objectIndex().value(QStringLiteral("b"))->valueForKey(u"muteAutomationLink"),
        TCValue(linkValue(QStringLiteral("E3"), QStringLiteral("volume"))));
    EXPECT_EQ(pool().automationLinkCount({QStringLiteral("S")}), 4);
}

} // namespace
