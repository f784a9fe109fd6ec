/*
 * Checks how the pool switches the locked and muted flags: what the object stores, which undo step
 * results, in what order the refreshes run, and how a lock is seen through aliases. The first test
 * drives a table of calls through undo and redo, starting each row with an empty undo stack and
 * pool. The alias tests build small object trees, lock the target with the pool's own setter, and
 * then ask the pool or its tree nodes whether an object counts as locked. Objects are named by id,
 * so a probe finds them through the document's index or the pool's tree.
 */
#include "AliasTestSupport.h"
#include "TesselApp/Pool/TesselNodeBuilder.h"

#include <TesselCore/ObjectModel/DataFile.h>

#include <gtest/gtest.h>

namespace {

using namespace AliasTesting;
using PoolTesting::PoolTest;

class LockAndMuteTest : public PoolTest
{
protected:
    /// "stored" for a Boolean true, "absent" for no value, else what is there.
    static std::string storedState(const TesselObject &object, const char *key)
    {
        if (!object.hasValueForKey(QString::fromLatin1(key)))
            return "absent";
        const TCValue value = object.valueForKey(QString::fromLatin1(key));
        // A stored false reads as "other", which no row expects. Switching off must therefore
        // remove the key, not store false under it.
        return value.isBoolean() && value.boolValue() ? "true" : "other";
    }
};

// Events take both switches in the table below. The two file kinds refuse to be switched on, and
// make a step for switching off when they carry the flag.
enum class Kind { event, dataFile, textFile };

struct FlagCase
{
    const char *label;
    Kind kind;
    const char *key;
    bool on;
    bool storedBefore; ///< "key" true before the call
    const char *after; ///< storedState after the call
    const char *actionName; ///< none: no undo step
    // Not read when actionName is none, since the loop goes on to the next row before it undoes
    // anything.
    const char *afterUndo;
};

// Undo applies the opposite of the call instead of the value stored before it. Unlocking an event
// that was never locked leaves the key absent, yet its undo stores true.
const FlagCase flagCases[] = {
    {"lock an event", Kind::event, "locked", true, false, "true", "Lock", "absent"},
    {"unlock an event", Kind::event, "locked", false, true, "absent", "Unlock", "true"},
    {"mute an event", Kind::event, "muted", true, false, "true", "Mute", "absent"},
    {"unmute an event", Kind::event, "muted", false, true, "absent", "Unmute", "true"},
    // No comparison with what was stored: the step is there and its undo switches off.
    {"lock a locked event", Kind::event, "locked", true, true, "true", "Lock", "absent"},
    {"unlock an unlocked event", Kind::event, "locked", false, false, "absent", "Unlock", "true"},
    {"lock a data file", Kind::dataFile, "locked", true, false, "absent", nullptr, nullptr},
    {"mute a text file", Kind::textFile, "muted", true, false, "absent", nullptr, nullptr},
    {"unlock a locked data file", Kind::dataFile, "locked", false, true, "absent", "Unlock", "true"},
    {"unmute a muted text file", Kind::textFile, "muted", false, true, "absent", "Unmute", "true"},
    // A file that carries no flag has nothing to switch off.
    {"unlock an unlocked data file", Kind::dataFile, "locked", false, false, "absent", nullptr, nullptr},
};

TEST_F(LockAndMuteTest, SwitchingStoresOrRemovesTheFlagAsOneNamedStep)
{
    for (const FlagCase &c : flagCases) {
        SCOPED_TRACE(c.label);
        // Without this, a step left by an earlier row would make canUndo() true for a row that
        // expects no step.
        undo.removeAllActions();
        TesselObjectPtr object;
        switch (c.kind) {
        case Kind::event:
            object = DocumentTesting::makeObject(QStringLiteral("E"), QStringLiteral("e"));
            break;
        case Kind::dataFile:
            object = make<DataFile>(QStringLiteral("E"));
            break;
        case Kind::textFile:
            object = make<TextFile>(QStringLiteral("E"));
            break;
        }
        // Every row uses the id "E", so the object of the row before has to go first.
        top().clear();
        addRoot(object);
        // The earlier state is put on the object directly, without the setter under test.
        if (c.storedBefore)
            object->setValueForKey(TCValue(true), TCKey(c.key));
        const bool isLock = qstrcmp(c.key, "locked") == 0;

        step(
            [&] { isLock ? pool().setLocked(QStringLiteral("E"), c.on) : pool().setMuted(QStringLiteral("E"), c.on); });
        EXPECT_EQ(storedState(*object, c.key), c.after);
        if (c.actionName == nullptr) {
            // A refused or empty switch must leave the undo stack untouched, not push a step that
            // does nothing.
            EXPECT_FALSE(undo.canUndo());
            continue;
        }
        // Ends the test if the step is missing, because the undo and redo checks below depend on
        // it.
        ASSERT_TRUE(undo.canUndo());
        EXPECT_EQ(undo.undoActionName(), QString::fromLatin1(c.actionName));

        undo.undo();
        EXPECT_EQ(storedState(*object, c.key), c.afterUndo);
        // The redo names what it does again: the step it was made from.
        EXPECT_EQ(undo.redoActionName(), QString::fromLatin1(c.actionName));

        // Redo has to bring back the step's name as well as the value, so that the next undo is
        // labelled as before.
        undo.redo();
        EXPECT_EQ(storedState(*object, c.key), c.after);
        EXPECT_EQ(undo.undoActionName(), QString::fromLatin1(c.actionName));
    }
}

TEST_F(LockAndMuteTest, AnUnknownIdChangesNothingAndLeavesNoStep)
{
    addRoot(DocumentTesting::makeObject(QStringLiteral("E"), QStringLiteral("e")));
    std::vector<std::string> steps;
    // The probe is handed the name of a refresh, so an empty list at the end shows that neither
    // call started one.
    pool().refreshProbe = [&steps](const char *name) { steps.emplace_back(name); };
    step([&] { pool().setLocked(QStringLiteral("missing"), true); });
    step([&] { pool().setMuted(QStringLiteral("missing"), false); });
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(steps.empty());
}

TEST_F(LockAndMuteTest, ASwitchRefreshesTreeThenValuesThenStructure)
{
    addRoot(DocumentTesting::makeObject(QStringLiteral("E"), QStringLiteral("e")));
    addRoot(make<DataFile>(QStringLiteral("DF")));
    std::vector<std::string> steps;
    pool().refreshProbe = [&steps](const char *name) { steps.emplace_back(name); };
    // Read before both calls below, so the refused switch and the accepted one together may raise
    // the revision by one at most.
    const qint64 structureBefore = pool().structureRevision();

    step([&] { pool().setMuted(QStringLiteral("DF"), true); });
    EXPECT_TRUE(steps.empty()) << "a refused switch runs no refresh";

    step([&] { pool().setMuted(QStringLiteral("E"), true); });
    // Gives the position of the first refresh of that name, or steps.size() when it did not run.
    const auto at = [&steps](const char *name) {
        return std::find(steps.begin(), steps.end(), std::string(name)) - steps.begin();
    };
    // A missing name would give steps.size(). This check on the last refresh, joined with the two
    // strict comparisons after it, proves that all three names are in the list.
    ASSERT_LT(at("structureRevision"), static_cast<std::ptrdiff_t>(steps.size()));
    EXPECT_LT(at("poolTreeRevision"), at("editRevision"));
    EXPECT_LT(at("editRevision"), at("structureRevision"));
    EXPECT_EQ(pool().structureRevision(), structureBefore + 1);
}

struct ThroughAliasCase
{
    const char *label;
    const char *probeID;
    bool expected;
};

// T is locked with an event TE inside; U is unlocked. Aliases live in alias sequences at the top.
const ThroughAliasCase throughAliasCases[] = {
    {"aliases all on a locked object", "AS-T", true},
    {"one alias of two on a locked object", "AS-MIX", true},
    {"an alias on an event inside a locked sequence", "AS-TE", true},
    {"aliases on an unlocked object", "AS-U", false},
    {"an alias whose target is missing", "AS-GONE", false},
    {"an alias without a target", "AS-NONE", false},
    {"a single alias on a locked object", "A-T", true},
    {"the locked object itself", "T", true},
    {"an event locked through its sequence", "TE", true},
    {"an unlocked object", "U", false},
};

TEST_F(LockAndMuteTest, LockedThroughAliasesFollowsEachLeafToItsTarget)
{
    const TesselObjectPtr locked = addRoot(DocumentTesting::makeObject(QStringLiteral("T"), QStringLiteral("t")));
    // TE carries no lock of its own. Its rows expect true because the lock on its parent T reaches
    // down to it.
    child(locked, QStringLiteral("TE"), QStringLiteral("te"));
    addRoot(DocumentTesting::makeObject(QStringLiteral("U"), QStringLiteral("u")));
    // Numbers the aliases from 1 under the sequence's id: "AS-MIX" with the targets U and T gets
    // "AS-MIX-1" to U and "AS-MIX-2" to T.
    const auto aliasSequence = [this](const QString &id, const QStringList &targets) {
        const std::shared_ptr<AliasSequence> sequence = make<AliasSequence>(id);
        int n = 0;
        for (const QString &target : targets)
            sequence->addSubObject(makeAlias(id + QStringLiteral("-") + QString::number(++n), target), false);
        addRoot(sequence);
    };
    aliasSequence(QStringLiteral("AS-T"), {QStringLiteral("T"), QStringLiteral("T")});
    aliasSequence(QStringLiteral("AS-MIX"), {QStringLiteral("U"), QStringLiteral("T")});
    aliasSequence(QStringLiteral("AS-TE"), {QStringLiteral("TE")});
    aliasSequence(QStringLiteral("AS-U"), {QStringLiteral("U"), QStringLiteral("U")});
    aliasSequence(QStringLiteral("AS-GONE"), {QStringLiteral("nowhere")});
    aliasSequence(QStringLiteral("AS-NONE"), {QString()});
    addRoot(makeAlias(QStringLiteral("A-T"), QStringLiteral("T")));

    // Locked through the real member, so the lock is the one the pool's toggle stores.
    pool().setLocked(QStringLiteral("T"), true);

    for (const ThroughAliasCase &c : throughAliasCases) {
        SCOPED_TRACE(c.label);
        const TesselObjectPtr object = doc.objectIndex().value(QString::fromLatin1(c.probeID));
        // A null object is answered with false, so a mistyped id would pass the rows that expect
        // false if this check were not here.
        ASSERT_TRUE(object);
        EXPECT_EQ(pool().isLockedThroughAliases(object), c.expected);
    }
    EXPECT_FALSE(pool().isLockedThroughAliases(nullptr));

    // Once T is unlocked the alias sequence must read as unlocked too, so the answer has to follow
    // the target's present state.
    pool().setLocked(QStringLiteral("T"), false);
    EXPECT_FALSE(pool().isLockedThroughAliases(doc.objectIndex().value(QStringLiteral("AS-T"))));
}

// The pool passes over the lock resolution while it holds no alias: an alias that comes later, into
// a large sequence whose other nodes are reused or at the top, follows its target's lock at once.
TEST_F(LockAndMuteTest, AnAliasThatComesAfterTheNodesWereMadeFollowsItsTargetsLock)
{
    addRoot(DocumentTesting::makeObject(QStringLiteral("T"), QStringLiteral("t")));
    const TesselObjectPtr sequence = addRoot(DocumentTesting::makeObject(QStringLiteral("S"), QStringLiteral("s")));
    for (int e = 0; e < 300; ++e)
        child(sequence, QStringLiteral("E%1").arg(e));
    pool().setLocked(QStringLiteral("T"), true);
    ASSERT_EQ(pool().roots().size(), 2);
    // The starting point of the test: T is locked, the 300 children are in place, and no alias has
    // been noted yet.
    EXPECT_TRUE(pool().nodeBuildCache.aliasIDs.isEmpty());
    // Kept in a variable because a later step removes this same object again.
    const TesselObjectPtr inside = makeAlias(QStringLiteral("A-IN"), QStringLiteral("T"));
    const std::shared_ptr<AliasSequence> top = make<AliasSequence>(QStringLiteral("AS"));
    top->addSubObject(makeAlias(QStringLiteral("A-TOP"), QStringLiteral("T")), false);
    // The steps build on each other and must stay in this order. The last one expects "AS" to be
    // locked because T was locked again two steps before and has stayed so.
    const struct
    {
        const char *step;
        std::function<void()> apply;
        const char *probe;
        bool locked;
    } steps[] = {
        {"an alias into the large sequence", [&] { sequence->addSubObject(inside, false); }, "A-IN", true},
        {"its target unlocked", [&] { pool().setLocked(QStringLiteral("T"), false); }, "A-IN", false},
        {"its target locked again", [&] { pool().setLocked(QStringLiteral("T"), true); }, "A-IN", true},
        {"the alias gone", [&] { sequence->removeSubObject(inside, false); }, "T", true},
        {"an alias sequence at the top", [&] { addRoot(top); }, "AS", true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        step.apply();
        // The steps change sub-objects directly, so the index and the tree are brought up to date
        // before the node is read.
        doc.resetObjectIndex();
        pool().treeRefresh();
        const std::optional<TesselNode> node = pool().treeNode(QString::fromLatin1(step.probe));
        ASSERT_TRUE(node);
        EXPECT_EQ(node->isEffectivelyLocked, step.locked);
    }
    // "A-IN" must have dropped out when it was removed, while the alias sequence is noted along
    // with the alias inside it.
    EXPECT_EQ(pool().nodeBuildCache.aliasIDs, (QSet<QString>{QStringLiteral("AS"), QStringLiteral("A-TOP")}));
}

} // namespace
