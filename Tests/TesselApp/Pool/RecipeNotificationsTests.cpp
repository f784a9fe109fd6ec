// Pool changes published by recipe cooking, and pot parameters with undo.
#include "PoolTestSupport.h"

#include "TesselApp/Playback/DocumentPlayback.h"

#include <TesselCore/ObjectModel/Pot.h>
#include <TesselScripting/ScriptValue.h>

#include <QtCore/QStringList>

#include <map>
#include <vector>

using PoolTesting::PoolTest;

namespace {

// Three flat top-level objects plus a log of the refresh steps the pool reports, in the order they
// happen.
class RecipeNotificationsTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        for (const char *id : {"A", "B", "C"})
            addRoot(DocumentTesting::makeObject(QString::fromLatin1(id), QString::fromLatin1(id).toLower()));
        pool().refreshProbe = [this](const char *step) { steps.append(QString::fromLatin1(step)); };
    }

    /// Builds the caches a hook may drop.
    void warmCaches()
    {
        // Called for its side effect: the lookup builds the object index, which is asserted below.
        doc.objectIndex();
        pool().roots();
        // The first lookups after a refresh go down the parents (a row asked again is answered from
        // those found); a row they do not find builds the index of rows.
        pool().treeNode(QStringLiteral("A"));
        pool().treeNode(QStringLiteral("absent"));
        // A failed ASSERT leaves only this helper, not the test that called it; the macro also
        // requires the helper to return void.
        ASSERT_TRUE(doc.isObjectIndexBuilt());
        ASSERT_TRUE(pool().cachedRoots.has_value());
        ASSERT_TRUE(pool().cachedNodeIndex.has_value());
    }

    // Gives -1 when the object has no ticker, which keeps "never made" apart from a ticker that
    // stands at 0. It looks in the map because `editTicker(id)` returns a reference and so cannot
    // report absence.
    qint64 tickOf(const QString &id) const
    {
        EditRevisionTicker *ticker = doc.perObjectEditTickers().value(id);
        return ticker == nullptr ? -1 : ticker->tick();
    }

    QStringList steps;
};

// MARK: Recording hooks

TEST_F(RecipeNotificationsTest, HooksDropWhatTheirKindOfChangeMakesStale)
{
    struct Case
    {
        const char *name;
        bool structural;
        bool objectIndexKept;
        int reconcilesScheduled;
    };
    // Both kinds drop the cached roots and the index of rows. Only a structural change also drops
    // the object index and schedules a reconcile; after a value change the same objects are still
    // there, so their index stays valid.
    const Case cases[] = {
        {"structural change: tree refresh", true, false, 1},
        {"value change: snapshots only", false, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Publishes what the previous row left pending. Without this its ids and its structural
        // flag would carry over into the exact comparisons below.
        pool().flushPendingRecipeRevision();
        warmCaches();
        // Flushing a structural note logs "structureRevision", which the check at the end of the
        // next row must not find.
        steps.clear();
        // The counters run on from row to row, so each is compared with its value just before the
        // hook.
        const qint64 treeRevision = pool().poolTreeRevision;
        const int reconciles = pool().scheduleNumberedNameReconcileCount;
        const qint64 editRevision = doc.editRevision;
        const qint64 documentTick = doc.editTicker().tick();
        const qint64 tickOfA = tickOf(QStringLiteral("A"));

        if (c.structural)
            pool().notePoolMutatedByRecipe({QStringLiteral("A"), QStringLiteral("B")});
        else
            pool().notePoolValueMutatedByRecipe({QStringLiteral("A"), QStringLiteral("B")});

        EXPECT_FALSE(pool().cachedRoots.has_value());
        EXPECT_FALSE(pool().cachedNodeIndex.has_value());
        EXPECT_EQ(doc.isObjectIndexBuilt(), c.objectIndexKept);
        // The tree revision moves at once, inside the hook, while the edit revision and the
        // tickers wait for the flush.
        EXPECT_EQ(pool().poolTreeRevision, treeRevision + 1);
        EXPECT_EQ(pool().scheduleNumberedNameReconcileCount, reconciles + c.reconcilesScheduled);
        EXPECT_TRUE(pool().pendingRevisionPublish);
        EXPECT_EQ(pool().pendingStructuralPublish, c.structural);
        // The ids are held for the flush, which later gives each of them its tick.
        EXPECT_EQ(pool().pendingRevisionAffectedObjectIDs, (QSet<QString>{QStringLiteral("A"), QStringLiteral("B")}));
        // Nothing is published before the flush.
        EXPECT_EQ(doc.editRevision, editRevision);
        EXPECT_EQ(doc.editTicker().tick(), documentTick);
        EXPECT_EQ(tickOf(QStringLiteral("A")), tickOfA);
        EXPECT_FALSE(steps.contains(QStringLiteral("structureRevision")));
    }
}

// MARK: Flush

TEST_F(RecipeNotificationsTest, FlushPublishesOneRevisionAndOneTickPerTouchedObject)
{
    // One call to a recording hook: `structural` picks which of the two, `ids` are the objects it
    // names.
    struct Note
    {
        bool structural;
        QSet<QString> ids;
    };
    struct Case
    {
        const char *name;
        std::vector<Note> notes;
        qint64 editRevisions;
        // Expected ticker value per object after the flush, counted from a new document.
        std::map<QString, qint64> ticks; // -1: no ticker made
        qint64 structureRevisions;
        QStringList steps;
    };
    const QString a = QStringLiteral("A"), b = QStringLiteral("B"), c = QStringLiteral("C");
    const QStringList structureSteps{QStringLiteral("structureRevision"), QStringLiteral("readinessEditEpoch"),
        QStringLiteral("playbackPreparation")};
    // In the second row the notes name {A}, {A, B} and {A}. They merge into {A, B}, so A ticks
    // once despite three notes, and the document gets one edit revision. In the third row a single
    // structural note among value notes is enough to publish the structure steps, once. A note
    // without ids still counts as an edit but makes no ticker.
    const Case cases[] = {
        {"nothing pending", {}, 0, {{a, -1}, {b, -1}, {c, -1}}, 0, {}},
        {"values touched often", {{false, {a}}, {false, {a, b}}, {false, {a}}}, 1, {{a, 1}, {b, 1}, {c, -1}}, 0, {}},
        {"a structural note among values", {{false, {a}}, {true, {c}}, {false, {a, c}}}, 1, {{a, 1}, {b, -1}, {c, 1}},
            1, structureSteps},
        {"a note without ids", {{false, {}}}, 1, {{a, -1}, {b, -1}, {c, -1}}, 0, {}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new document per row, so that no ticker exists yet and the expected ticks are
        // absolute. A, B and C are never added to it: a note's id alone is enough to get a ticker.
        TesselDocument fresh;
        DocumentPool &freshPool = fresh.pool();
        QStringList taken;
        for (const Note &note : testCase.notes) {
            if (note.structural)
                freshPool.notePoolMutatedByRecipe(note.ids);
            else
                freshPool.notePoolValueMutatedByRecipe(note.ids);
        }
        // Read after the notes, so the differences below measure the flush alone.
        const qint64 editRevision = fresh.editRevision;
        const qint64 documentTick = fresh.editTicker().tick();
        const qint64 structureRevision = freshPool.structureRevision();
        const qint64 readiness = fresh.playback().readinessEditEpoch;
        // Set only now, so that steps reported while the notes were made stay out of `taken`.
        freshPool.refreshProbe = [&taken](const char *step) { taken.append(QString::fromLatin1(step)); };

        freshPool.flushPendingRecipeRevision();

        EXPECT_EQ(fresh.editRevision, editRevision + testCase.editRevisions);
        // The document-wide ticker stays put; the flush reaches views through the tickers of the
        // objects.
        EXPECT_EQ(fresh.editTicker().tick(), documentTick);
        for (const auto &[id, tick] : testCase.ticks) {
            EditRevisionTicker *ticker = fresh.perObjectEditTickers().value(id);
            EXPECT_EQ(ticker == nullptr ? -1 : ticker->tick(), tick) << id.toStdString();
        }
        EXPECT_EQ(freshPool.structureRevision(), structureRevision + testCase.structureRevisions);
        // The readiness epoch moves together with the structure revision: once for a flush with a
        // structural note, not at all for values.
        EXPECT_EQ(fresh.playback().readinessEditEpoch, readiness + testCase.structureRevisions);
        EXPECT_EQ(taken, testCase.steps);
        EXPECT_FALSE(freshPool.pendingRevisionPublish);
        EXPECT_FALSE(freshPool.pendingStructuralPublish);
        EXPECT_TRUE(freshPool.pendingRevisionAffectedObjectIDs.isEmpty());

        // Everything was taken: a second flush publishes nothing.
        const qint64 afterRevision = fresh.editRevision;
        taken.clear();
        freshPool.flushPendingRecipeRevision();
        EXPECT_EQ(fresh.editRevision, afterRevision);
        EXPECT_TRUE(taken.isEmpty());
        // The probe refers to `taken`, which is destroyed before `fresh` because it was declared
        // later; the pool must not keep it beyond that.
        freshPool.refreshProbe = nullptr;
    }
}

TEST_F(RecipeNotificationsTest, FlushAdvancesTickersThatViewsAlreadyFollow)
{
    // Stands for a view that got its ticker before the change and holds on to the reference.
    EditRevisionTicker &followed = doc.editTicker(QStringLiteral("A"));
    followed.advance();
    followed.advance();
    int signalled = 0;
    // Connected after the two manual advances, so only the flush can raise the count.
    QObject::connect(&followed, &EditRevisionTicker::tickChanged, [&signalled] { ++signalled; });
    pool().notePoolValueMutatedByRecipe({QStringLiteral("A")});
    pool().notePoolValueMutatedByRecipe({QStringLiteral("A")});
    pool().flushPendingRecipeRevision();
    // The flush has to advance the existing ticker. If it put a new one in its place, whoever
    // follows the old one would hear of no further change.
    EXPECT_EQ(&doc.editTicker(QStringLiteral("A")), &followed);
    // Two manual advances and one flush make 3; the two notes for A share a single tick and a
    // single signal.
    EXPECT_EQ(followed.tick(), 3);
    EXPECT_EQ(signalled, 1);
}

// MARK: Pot parameters

class PotParameterTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        // Inside a container, so the saved form that must learn of an edit is cached above it too.
        const TesselObjectPtr holder = addRoot(DocumentTesting::makeObject(QStringLiteral("H"), QStringLiteral("h")));
        pot = TesselObject::make<Pot>();
        pot->adoptIdentity(QStringLiteral("P"));
        pot->setValueForKey(TCValue(QStringLiteral("pot")), TCKey("name"));
        pot->replaceParameters(TCDictionary{{TCKey("tempo"), TCValue(120)}, {TCKey("mode"), TCValue("major")}});
        holder->addSubObject(pot, false);
        // The pot joined its holder after `addRoot()` had reset the index, so the index is reset
        // again for "P" to be found.
        doc.resetObjectIndex();
    }

    // Copies the value out, so a result taken before an edit does not change with it; an absent
    // key gives `nullopt`.
    std::optional<TCValue> parameter(const QString &key) const
    {
        const TCValue *found = pot->parameters().find(key);
        return found == nullptr ? std::nullopt : std::optional<TCValue>(*found);
    }

    /// The parameter as a save of the document carries it, read back through a fresh document.
    std::optional<TCValue> savedParameter(const QString &key)
    {
        // Failures here use EXPECT and an early return, since a fatal ASSERT cannot be used in a
        // function that returns a value.
        const std::optional<QByteArray> bytes = doc.snapshot(std::nullopt);
        EXPECT_TRUE(bytes.has_value());
        if (!bytes)
            return std::nullopt;
        TesselError error;
        const std::unique_ptr<TesselDocument> reopened = TesselDocument::fromData(*bytes, &error);
        EXPECT_NE(reopened, nullptr) << error.message().toStdString();
        if (!reopened)
            return std::nullopt;
        // The cast gives null both when "P" is missing and when it came back as another type, so
        // this also checks that a pot is reopened as a pot.
        const auto saved = std::dynamic_pointer_cast<Pot>(reopened->objectIndex().value(QStringLiteral("P")));
        EXPECT_NE(saved, nullptr);
        if (!saved)
            return std::nullopt;
        const TCValue *found = saved->parameters().find(key);
        return found == nullptr ? std::nullopt : std::optional<TCValue>(*found);
    }

    // The same object the holder owns a share of, so edits made through the pool by id show here
    // directly.
    std::shared_ptr<Pot> pot;
};

TEST_F(PotParameterTest, SetUndoAndRedoAlternateWithoutNameOrRefresh)
{
    struct Case
    {
        const char *name;
        QString key;
        std::optional<TCValue> value;
        std::optional<TCValue> before;
    };
    // `before` repeats what `SetUp()` put in the pot. Each row ends undone, so the rows do not
    // depend on their order. Removing a key that is absent changes no value but still has to leave
    // a step that can be undone and redone.
    const Case cases[] = {
        {"new key", QStringLiteral("swing"), TCValue(0.25), std::nullopt},
        {"replaced value", QStringLiteral("tempo"), TCValue(90), TCValue(120)},
        {"none removes the key", QStringLiteral("mode"), std::nullopt, TCValue("major")},
        {"none for an absent key", QStringLiteral("absent"), std::nullopt, std::nullopt},
        {"a container value", QStringLiteral("steps"), TCValue(TCArray{TCValue(1), TCValue(2)}), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        undo.removeAllActions();
        const qint64 treeRevision = pool().poolTreeRevision;
        const qint64 editRevision = doc.editRevision;
        const qint64 documentTick = doc.editTicker().tick();
        const qint64 structureRevision = pool().structureRevision();
        ASSERT_EQ(parameter(c.key), c.before);

        step([&] { pool().setPotParameter(QStringLiteral("P"), c.key, c.value); });
        EXPECT_EQ(parameter(c.key), c.value);
        ASSERT_TRUE(undo.canUndo());
        // The step carries no action name, unlike the pool's moves and reorders.
        EXPECT_EQ(undo.undoActionName(), QString());

        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(parameter(c.key), c.before);
        ASSERT_TRUE(undo.canRedo());
        EXPECT_EQ(undo.redoActionName(), QString());

        ASSERT_TRUE(undo.redo());
        EXPECT_EQ(parameter(c.key), c.value);
        // Undoing once more shows that the redo registered its own way back, and restores the pot
        // for the next row.
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(parameter(c.key), c.before);

        // After one edit, two undos and a redo, none of the counters has moved: a parameter edit
        // refreshes no tree and publishes no revision.
        EXPECT_EQ(pool().poolTreeRevision, treeRevision);
        EXPECT_EQ(doc.editRevision, editRevision);
        EXPECT_EQ(doc.editTicker().tick(), documentTick);
        EXPECT_EQ(pool().structureRevision(), structureRevision);
    }
}

TEST_F(PotParameterTest, UndoKeepsTheOldContainerAsItWas)
{
    // Set on the pot directly, outside the undo manager, so the edit below is the only step to
    // undo.
    pot->setParameterValue(TCKey("steps"), TCValue(TCArray{TCValue(1)}));
    step([&] { pool().setPotParameter(QStringLiteral("P"), QStringLiteral("steps"), TCValue(TCArray{TCValue(9)})); });
    ASSERT_TRUE(undo.undo());
    // The undo must bring back the array [1]; had the edit written into the stored container, [9]
    // would show here.
    EXPECT_EQ(parameter(QStringLiteral("steps")), TCValue(TCArray{TCValue(1)}));
}

TEST_F(PotParameterTest, UndoingTheFirstParameterLeavesAPotWithoutParametersAsItWas)
{
    const auto bare = TesselObject::make<Pot>();
    bare->adoptIdentity(QStringLiteral("BARE"));
    addRoot(bare);
    // The key itself must be missing, which is not the same as an empty set of parameters.
    ASSERT_EQ(bare->dictionary().find(u"parameters"), nullptr);
    const ScriptValue before = doc.scriptingFingerprint();
    step([&] { pool().setPotParameter(QStringLiteral("BARE"), QStringLiteral("tempo"), TCValue(60)); });
    const ScriptValue after = doc.scriptingFingerprint();
    // The redo creates the set again, so the second round checks that the undo it registered
    // removes the whole set too, not just "tempo".
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(bare->dictionary().find(u"parameters"), nullptr) << "no empty set where there was none";
        // The fingerprint compares more than the pot's one key: undo and redo must each bring the
        // document back to exactly the state recorded for it.
        EXPECT_EQ(doc.scriptingFingerprint(), before);
        ASSERT_TRUE(undo.redo());
        EXPECT_EQ(doc.scriptingFingerprint(), after);
    }
}

TEST_F(PotParameterTest, ObjectsThatAreNotPotsGetNoStep)
{
    // H exists but is no pot, and "nobody" matches no object; both calls must do nothing.
    for (const QString &id : {QStringLiteral("H"), QStringLiteral("nobody")}) {
        SCOPED_TRACE(id.toStdString());
        const TCDictionary before = doc.objectIndex().value(QStringLiteral("H"))->dictionary();
        step([&] { pool().setPotParameter(id, QStringLiteral("tempo"), TCValue(60)); });
        EXPECT_FALSE(undo.canUndo());
        EXPECT_EQ(doc.objectIndex().value(QStringLiteral("H"))->dictionary(), before);
        // The pot inside H must not receive a value that was addressed to its holder.
        EXPECT_EQ(parameter(QStringLiteral("tempo")), TCValue(120));
    }
}

TEST_F(PotParameterTest, ASaveAfterTheEditCarriesIt)
{
    // The first save caches the saved forms; the edit must reach the next one.
    ASSERT_EQ(savedParameter(QStringLiteral("tempo")), TCValue(120));
    step([&] { pool().setPotParameter(QStringLiteral("P"), QStringLiteral("tempo"), TCValue(90)); });
    EXPECT_EQ(savedParameter(QStringLiteral("tempo")), TCValue(90));
    // Passing no value removes the key, and the save must then lack it rather than carry an empty
    // value.
    step([&] { pool().setPotParameter(QStringLiteral("P"), QStringLiteral("mode"), std::nullopt); });
    EXPECT_EQ(savedParameter(QStringLiteral("mode")), std::nullopt);

    // Steps come off in reverse, "mode" first and then "tempo". The final redo therefore brings
    // back tempo 90 while the removal of "mode" stays undone. A save follows each of these, so
    // undo and redo must renew the cached saved forms just as the edit does.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(savedParameter(QStringLiteral("mode")), TCValue("major"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(savedParameter(QStringLiteral("tempo")), TCValue(120));
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(savedParameter(QStringLiteral("tempo")), TCValue(90));
}

} // namespace
