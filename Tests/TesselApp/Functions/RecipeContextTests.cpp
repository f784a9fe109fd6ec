// Kitchen sessions and the document-backed recipe context: roles, leaves, passes and one undo step
// per cook.
#include "../Pool/PoolTestSupport.h"

#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Functions/TesselRecipeContext.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Pot.h>
#include <TesselPluginAPI/Registries/RecipeRegistry.h>
#include <TesselScripting/ScriptValue.h>

#include <gtest/gtest.h>

using DocumentTesting::linkValue;
using DocumentTesting::makeObject;
using PoolTesting::PoolTest;

namespace {

/// Cooks keys 0 to "count" − 1 into the jelly: start = key, duration = 1. Sets its own default
/// "style" when made.
class CountingRecipe : public Recipe
{
    TESSEL_RECIPE(CountingRecipe)

public:
    CountingRecipe() { setValueForKey(TCValue(QStringLiteral("plain")), QStringLiteral("style")); }
    void cook() override
    {
        const auto kitchen = context();
        const AliasSequencePtr jelly = kitchen->jelly();
        const qint64 count = valueForKey(QStringLiteral("count")).integerValue();
        for (qint64 key = 0; key < count; ++key) {
            const TesselObjectPtr leaf = kitchen->leafForKey(TCValue(key), jelly);
            leaf->setValueForKey(TCValue(double(key)), TCKey("start"));
            leaf->setValueForKey(TCValue(1.0), TCKey("duration"));
        }
        kitchen->finishRole(jelly);
    }
};

class RecipeContextTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        RecipeRegistry::registerRecipeClass(TesselRecipeClass::of<CountingRecipe>());
        jelly = TesselObject::make<AliasSequence>();
        jelly->adoptIdentity(QStringLiteral("J"));
        addRoot(jelly);
        pantry = addRoot(makeObject(QStringLiteral("P"), QStringLiteral("pantry")));
        pot = TesselObject::make<Pot>();
        pot->adoptIdentity(QStringLiteral("POT"));
        pot->setRecipeName(TCValue(CountingRecipe::staticClassName()));
        pot->setJellyID(TCValue(QStringLiteral("J")));
        pot->setPantryID(TCValue(QStringLiteral("P")));
        addRoot(pot);
    }
    void TearDown() override
    {
        RecipeRegistry::unregisterAll();
        PoolTest::TearDown();
    }

    KitchenSession begin()
    {
        std::optional<KitchenSession> session = doc.functions().beginKitchenSession(QStringLiteral("POT"));
        EXPECT_TRUE(session.has_value());
        return session.value_or(KitchenSession{});
    }
    /// One cook as a kitchen view runs it: the count through the context, then "Cook".
    static void cook(KitchenSession &session, qint64 count)
    {
        session.context->beginCooking();
        session.context->setParameterValue(TCValue(count), QStringLiteral("count"), *session.recipe);
        session.recipe->cook();
        session.context->endCookingNamed(QStringLiteral("Cook Count"));
    }
    /// Per alias of the jelly: its key, name and whether its leaf is in the pantry.
    QStringList jellyKeys()
    {
        QStringList keys;
        for (const TesselObjectPtr &child : jelly->subObjects()) {
            auto alias = std::dynamic_pointer_cast<Alias>(child);
            if (!alias)
                continue;
            const bool held = doc.objectIndex().contains(alias->targetID().text())
                && doc.objectIndex().value(alias->targetID().text())->superObject() == pantry;
            keys.append(QString::number(alias->valueForKey(u"recipeKey").integerValue()) + (held ? "" : "?"));
        }
        return keys;
    }

    AliasSequencePtr jelly;
    TesselObjectPtr pantry;
    std::shared_ptr<Pot> pot;
};

TEST_F(RecipeContextTest, APotThatCannotHostAKitchenGivesNoSession)
{
    struct Case
    {
        const char *name;
        std::function<void(Pot &)> spoil;
    };
    const Case cases[] = {
        {"no recipe name", [](Pot &p) { p.setRecipeName(TCValue()); }},
        {"unregistered recipe", [](Pot &p) { p.setRecipeName(TCValue(QStringLiteral("Nope"))); }},
        {"no jelly id", [](Pot &p) { p.setJellyID(TCValue()); }},
        {"jelly not an alias sequence", [](Pot &p) { p.setJellyID(TCValue(QStringLiteral("P"))); }},
        {"missing pantry", [](Pot &p) { p.setPantryID(TCValue(QStringLiteral("gone"))); }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto spoilt = std::static_pointer_cast<Pot>(pot->copy());
        const QString id = QStringLiteral("SPOILT") + QString::number(++n);
        spoilt->adoptIdentity(id);
        c.spoil(*spoilt);
        addRoot(spoilt);
        EXPECT_FALSE(doc.functions().beginKitchenSession(id).has_value());
    }
    EXPECT_FALSE(doc.functions().beginKitchenSession(QStringLiteral("missing")).has_value());
    EXPECT_FALSE(doc.functions().beginKitchenSession(QStringLiteral("P")).has_value());
    EXPECT_TRUE(jelly->subObjects().empty());
    EXPECT_TRUE(doc.functions().beginKitchenSession(QStringLiteral("POT")).has_value());
}

TEST_F(RecipeContextTest, ASessionLoadsThePotsParametersAndClosingWritesTheRecipesBack)
{
    pot->setParameterValue(TCKey("count"), TCValue(qint64(3)));
    KitchenSession session = begin();
    ASSERT_TRUE(session.recipe);
    EXPECT_EQ(session.recipe->valueForKey(QStringLiteral("count")), TCValue(qint64(3)));
    EXPECT_EQ(session.recipe->context(), session.context);

    session.recipe->setValueForKey(TCValue(qint64(5)), QStringLiteral("count"));
    doc.functions().endKitchenSession(*session.recipe, QStringLiteral("POT"));
    // The recipe's own default comes along.
    EXPECT_EQ(pot->parameters(), session.recipe->parameters());
    EXPECT_EQ(pot->parameters().value("style"), TCValue(QStringLiteral("plain")));
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(RecipeContextTest, ACookKeepsTheKeysItAskedForAndUndoBringsTheRestBack)
{
    KitchenSession session = begin();
    cook(session, 10);
    ASSERT_EQ(jellyKeys(), (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    const TesselObjectPtr leafTwo
        = doc.objectIndex().value(std::dynamic_pointer_cast<Alias>(jelly->subObjects()[2])->targetID().text());

    cook(session, 5);
    EXPECT_EQ(jellyKeys(), (QStringList{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(pantry->subObjects().size(), 5u);
    for (const TesselObjectPtr &child : jelly->subObjects()) {
        const TesselObjectPtr leaf
            = doc.objectIndex().value(std::dynamic_pointer_cast<Alias>(child)->targetID().text());
        EXPECT_EQ(child->valueForKey(u"start"), leaf->valueForKey(u"start"));
        EXPECT_EQ(child->valueForKey(u"duration"), leaf->valueForKey(u"duration"));
    }
    // A kept key reuses its leaf.
    EXPECT_EQ(
        doc.objectIndex().value(std::dynamic_pointer_cast<Alias>(jelly->subObjects()[2])->targetID().text()), leafTwo);

    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Cook Count"));
    ASSERT_TRUE(undo.undo());
    QStringList restored = jellyKeys();
    restored.sort();
    EXPECT_EQ(restored, (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(pot->parameters().value("count"), TCValue(qint64(10)));
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(jellyKeys(), (QStringList{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(pot->parameters().value("count"), TCValue(qint64(5)));

    // Undoing both cooks leaves nothing behind.
    ASSERT_TRUE(undo.undo());
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(jelly->subObjects().empty());
    EXPECT_TRUE(pantry->subObjects().empty());
    EXPECT_FALSE(pot->parameters().contains("count"));
}

TEST_F(RecipeContextTest, UndoGivesBackEachCookExactlyUnderItsOwnName)
{
    // As a saved document has them: the jelly and the pantry with durations of their own, the pot
    // with its parameters.
    jelly->setValueForKey(TCValue(2.0), TCKey("duration"));
    pantry->setValueForKey(TCValue(2.0), TCKey("duration"));
    pot->setParameterValue(TCKey("style"), TCValue(QStringLiteral("plain")));
    const ScriptValue opened = doc.scriptingFingerprint();
    KitchenSession session = begin();
    cook(session, 4);
    const ScriptValue afterFirst = doc.scriptingFingerprint();
    const QStringList firstOrder = jellyKeys();
    cook(session, 2);
    const ScriptValue afterSecond = doc.scriptingFingerprint();

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(jellyKeys(), firstOrder) << "the dropped leaves come back in their order";
        EXPECT_EQ(doc.scriptingFingerprint(), afterFirst);
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Cook Count"));
        EXPECT_EQ(undo.redoActionName(), QStringLiteral("Cook Count"));
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(doc.scriptingFingerprint(), opened) << "the durations too";
        EXPECT_EQ(jelly->valueForKey(u"duration").realValue(), 2.0);
        EXPECT_EQ(pantry->valueForKey(u"duration").realValue(), 2.0);
        EXPECT_EQ(undo.redoActionName(), QStringLiteral("Cook Count"));
        ASSERT_TRUE(undo.redo());
        EXPECT_EQ(doc.scriptingFingerprint(), afterFirst);
        ASSERT_TRUE(undo.redo());
        EXPECT_EQ(doc.scriptingFingerprint(), afterSecond);
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Cook Count"));
    }
    // The session cooks on from the restored tree.
    cook(session, 3);
    EXPECT_EQ(jellyKeys(), (QStringList{"0", "1", "2"}));
    EXPECT_EQ(pantry->subObjects().size(), 3u);
}

TEST_F(RecipeContextTest, UndoingACookGivesBackWhatHeldTheLeavesItDroppedOutsideTheJelly)
{
    struct Case
    {
        const char *name;
        /// Makes the holder "OUT" of a reference to the leaf; answers what the cook takes away.
        std::function<QString(const QString &leafID)> hold;
    };
    const Case cases[] = {
        {"an alias in a sequence",
            [this](const QString &leafID) {
                const TesselObjectPtr elsewhere = addRoot(makeObject(QStringLiteral("OUT"), QStringLiteral("elsewhere")));
                const auto outside = TesselObject::make<Alias>();
                outside->adoptIdentity(QStringLiteral("OUTA"));
                outside->setTargetID(TCValue(leafID));
                elsewhere->addSubObject(outside, false);
                return QStringLiteral("OUTA");
            }},
        {"an alias sequence of its own in a sequence",
            [this](const QString &leafID) {
                const TesselObjectPtr elsewhere = addRoot(makeObject(QStringLiteral("OUT"), QStringLiteral("elsewhere")));
                const auto wrapper = TesselObject::make<AliasSequence>();
                wrapper->adoptIdentity(QStringLiteral("OUTW"));
                const auto outside = TesselObject::make<Alias>();
                outside->adoptIdentity(QStringLiteral("OUTA"));
                outside->setTargetID(TCValue(leafID));
                wrapper->addSubObject(outside, false);
                elsewhere->addSubObject(wrapper, false);
                return QStringLiteral("OUTW");
            }},
        {"an automation link on an object",
            [this](const QString &leafID) {
                const TesselObjectPtr event = addRoot(makeObject(QStringLiteral("OUT"), QStringLiteral("event")));
                event->setValueForKey(TCValue(linkValue(leafID, QStringLiteral("duration"))), TCKey("gainAutomationLink"));
                return QString();
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KitchenSession session = begin();
        cook(session, 4);
        QString leafID;
        for (const TesselObjectPtr &child : jelly->subObjects())
            if (auto alias = std::dynamic_pointer_cast<Alias>(child);
                alias && alias->valueForKey(u"recipeKey").integerValue() == 3)
                leafID = alias->targetID().text();
        ASSERT_FALSE(leafID.isEmpty());
        const QString held = c.hold(leafID);
        doc.resetObjectIndex();
        const ScriptValue before = doc.scriptingFingerprint();
        const TesselObjectPtr out = doc.objectIndex().value(QStringLiteral("OUT"));
        ASSERT_TRUE(out);
        const auto holds = [&] {
            return held.isEmpty() ? out->valueForKey(u"gainAutomationLink").isDictionary()
                                  : doc.objectIndex().contains(held);
        };
        ASSERT_TRUE(holds());

        cook(session, 2);
        const ScriptValue after = doc.scriptingFingerprint();
        ASSERT_FALSE(doc.objectIndex().contains(leafID));
        ASSERT_FALSE(holds()) << "the cook takes the reference away with the leaf";
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(undo.undo());
            EXPECT_TRUE(doc.objectIndex().contains(leafID));
            EXPECT_TRUE(holds()) << "what held the leaf outside the jelly holds it again";
            EXPECT_EQ(doc.scriptingFingerprint(), before);
            EXPECT_EQ(undo.redoActionName(), QStringLiteral("Cook Count"));
            ASSERT_TRUE(undo.redo());
            EXPECT_FALSE(holds());
            EXPECT_EQ(doc.scriptingFingerprint(), after);
            EXPECT_EQ(undo.undoActionName(), QStringLiteral("Cook Count"));
        }
        // The next case starts from the document as opened.
        while (undo.canUndo())
            undo.undo();
        pool().deleteTreeNode(QStringLiteral("OUT"), true);
        undo.removeAllActions();
    }
}

TEST_F(RecipeContextTest, UndoingACookTakesBackWhatItMadeEvenWhenTheJellyIsLockedSince)
{
    KitchenSession session = begin();
    session.context->beginCooking();
    const AliasSequencePtr role = session.context->roleNamed(QStringLiteral("Bass"), nullptr);
    session.context->leafForKey(TCValue(qint64(1)), role);
    session.context->finishRole(role);
    session.context->endCookingNamed(QStringLiteral("Cook Count"));
    ASSERT_EQ(jelly->subObjects().size(), 1u);
    jelly->setValueForKey(TCValue(true), TCKey("locked"));
    pantry->setValueForKey(TCValue(true), TCKey("locked"));

    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(jelly->subObjects().empty());
    EXPECT_TRUE(pantry->subObjects().empty());
    EXPECT_FALSE(notice().has_value());
    ASSERT_TRUE(undo.canRedo());
    ASSERT_TRUE(undo.redo());
    ASSERT_EQ(jelly->subObjects().size(), 1u);
    EXPECT_EQ(jelly->subObjects()[0]->subObjects().size(), 1u);
    EXPECT_EQ(pantry->subObjects().size(), 1u);
    // And again, the redo has not turned into a delete that respects the lock.
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(jelly->subObjects().empty());
    EXPECT_TRUE(pantry->subObjects().empty());
}

TEST_F(RecipeContextTest, KeysRolesAndAliasNamesFollowTheirRules)
{
    addRoot(makeObject(QStringLiteral("X3"), QStringLiteral("jelly3")));
    addRoot(makeObject(QStringLiteral("X7"), QStringLiteral("jelly7")));
    KitchenSession session = begin();
    RecipeContext &kitchen = *session.context;

    const AliasSequencePtr melody = kitchen.roleNamed(QStringLiteral("Melody"), nullptr);
    EXPECT_EQ(kitchen.roleNamed(QStringLiteral("Melody"), nullptr), melody);
    const AliasSequencePtr inner = kitchen.roleNamed(QStringLiteral("Melody"), melody);
    EXPECT_NE(inner, melody);
    EXPECT_EQ(inner->superObject(), melody);
    EXPECT_EQ(jelly->subObjects().size(), 1u);

    // The same key twice, and 1 as an integer, a real and another integer object: one leaf each.
    const TesselObjectPtr one = kitchen.leafForKey(TCValue(qint64(1)), melody);
    EXPECT_EQ(kitchen.leafForKey(TCValue(1.0), melody), one);
    EXPECT_EQ(kitchen.leafForKey(TCValue(qint64(1)), melody), one);
    const TesselObjectPtr text = kitchen.leafForKey(TCValue(QStringLiteral("a")), melody);
    EXPECT_NE(text, one);
    QStringList names;
    for (const TesselObjectPtr &child : melody->subObjects())
        if (std::dynamic_pointer_cast<Alias>(child))
            names.append(child->valueForKey(u"name").text());
    EXPECT_EQ(names, (QStringList{"jelly8", "jelly9"}));
    EXPECT_EQ(pantry->subObjects().size(), 2u);

    // A leaf that vanished is made again under the same key.
    pool().deleteTreeNode(one->uuid(), true);
    const TesselObjectPtr again = kitchen.leafForKey(TCValue(qint64(1)), melody);
    EXPECT_NE(again, one);
    EXPECT_EQ(again->superObject(), pantry);

    kitchen.reportError(QStringLiteral("too hot"));
    EXPECT_EQ(session.context->reportedErrors(), QStringList{QStringLiteral("too hot")});
}

// The saved documents, read by Python's plistlib: after a cook the jelly's aliases point into the
// pantry and the file carries the cook's parameter; undoing it gives back the file of before; the
// closed kitchen leaves the recipe's own parameters in the saved pot.
const char *const savedCookScript = R"PY(
import plistlib, sys
def objects(path):
    return {o['id']: o for o in plistlib.load(open(path, 'rb'))['objects']}
def shape(path):
    objs = objects(path)
    return {k: sorted((c.get('name'), c.get('targetID'), c.get('recipeKey')) for c in v.get('subObjects', []))
            for k, v in objs.items()}, objs['POT'].get('parameters') or {}
before, cooked, undone, closed = sys.argv[1:5]
objs = objects(cooked)
leaves = {c['id'] for c in objs['P']['subObjects']}
aliases = objs['J']['subObjects']
assert len(aliases) == 3 and len(leaves) == 3, (len(aliases), len(leaves))
assert sorted(a['name'] for a in aliases) == ['jelly1', 'jelly2', 'jelly3'], [a['name'] for a in aliases]
assert {a['targetID'] for a in aliases} == leaves
assert sorted(a['recipeKey'] for a in aliases) == [0, 1, 2]
assert objs['POT']['parameters'] == {'count': 3}, objs['POT'].get('parameters')
assert shape(undone) == shape(before), (shape(undone), shape(before))
assert objects(closed)['POT']['parameters'] == {'count': 3, 'style': 'plain'}, objects(closed)['POT']['parameters']
print('ok')
)PY";

TEST_F(RecipeContextTest, SavedDocumentsCarryTheCookAndItsUndoAsPythonReadsThem)
{
    TesselTest::TemporaryFolder folder;
    const auto save = [&](const char *name) {
        const std::optional<QByteArray> bytes = doc.snapshot(std::nullopt);
        EXPECT_TRUE(bytes);
        return folder.write(QString::fromLatin1(name), bytes.value_or(QByteArray()));
    };
    const QString before = save("before.tessel");
    KitchenSession session = begin();
    cook(session, 3);
    const QString cooked = save("cooked.tessel");
    ASSERT_TRUE(undo.undo());
    const QString undone = save("undone.tessel");
    ASSERT_TRUE(undo.redo());
    doc.functions().endKitchenSession(*session.recipe, QStringLiteral("POT"));
    const QString closed = save("closed.tessel");

    const TesselTest::ProgramResult read
        = TesselTest::runPython(QString::fromLatin1(savedCookScript), {before, cooked, undone, closed});
    ASSERT_TRUE(read.succeeded()) << read.describe();
    EXPECT_EQ(read.standardOutput.trimmed(), QByteArray("ok"));
}

} // namespace
