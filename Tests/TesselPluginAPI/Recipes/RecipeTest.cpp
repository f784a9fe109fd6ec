/*
 * Exercises recipes against TesselBasicRecipeContext, which remembers leaves between passes. In a
 * pass a recipe begins cooking, asks for a leaf per key, finishes the role and ends under an
 * action name; leaves not asked for in that pass are dropped when the role is finished. A leaf has
 * two sides: the real object, which carries the values, and an alias in the role that points to it
 * by id. The last tests call the context directly, without a recipe.
 */
#include "../Support/PluginAPITestSupport.h"

#include <TesselPluginAPI/Recipes/Recipe.h>
#include <TesselPluginAPI/Recipes/TesselBasicRecipeContext.h>

#include <gtest/gtest.h>

using namespace PluginAPITest;

namespace {

/// Numbers "count" leaves in the jelly, the way the built-in recipe does.
class Numbering : public Recipe
{
    TESSEL_RECIPE(Numbering)

public:
    // The order matters: finishRole drops whatever leafForKey was not asked for, so it may run
    // only after the last leaf.
    void cook() override
    {
        auto kitchen = context();
        kitchen->beginCooking();
        for (std::int64_t i = 0; i < valueForKey("count").integerValue(); ++i) {
            // The index is the key, so cell 1 gets the same leaf back in the next pass.
            TesselObjectPtr leaf = kitchen->leafForKey(TCValue(i), kitchen->jelly());
            leaf->setValueForKey(TCValue(static_cast<double>(i)), TCKey("start"));
            leaf->setValueForKey(TCValue(QStringLiteral("cell %1").arg(i)), TCKey("name"));
        }
        kitchen->finishRole(kitchen->jelly());
        kitchen->endCookingNamed("Adjust Grid Width");
    }
};

QStringList targetIdsOf(const AliasSequencePtr &role)
{
    QStringList ids;
    // The id stored in an alias is the key of its real object in realObjects().
    for (const TesselObjectPtr &alias : role->subObjects())
        ids.append(alias->valueForKey(u"targetID").text());
    return ids;
}

TEST(Recipe, BaseBehaviours)
{
    Recipe recipe;
    // Without a context the base class must still cook quietly.
    recipe.cook();
    EXPECT_EQ(recipe.makeKitchenViewController(), nullptr);
    EXPECT_EQ(recipe.className(), "Recipe");
    EXPECT_TRUE(recipe.parameters().isEmpty());
    recipe.setValueForKey(TCValue(4), "count");
    EXPECT_EQ(recipe.valueForKey("count"), TCValue(4));
    // A null key is ignored.
    recipe.setValueForKey(TCValue(1), QString());
    EXPECT_TRUE(recipe.valueForKey(QString()).isNull());
    // Setting a null value removes the key instead of storing a null under it.
    recipe.setValueForKey(TCValue(), "count");
    EXPECT_TRUE(recipe.parameters().isEmpty());
    EXPECT_EQ(recipe.context(), nullptr);
}

TEST(Recipe, PassesKeepLeafIdentityAndDropUntouchedLeaves)
{
    auto context = std::make_shared<TesselBasicRecipeContext>();
    Numbering recipe;
    recipe.setContext(context);
    context->setParameterValue(TCValue(3), "count", recipe);
    recipe.cook();
    const AliasSequencePtr jelly = context->jelly();
    ASSERT_EQ(jelly->subObjectsCount(), 3u);
    // Kept for comparison with the second pass.
    const QStringList firstPass = targetIdsOf(jelly);
    EXPECT_EQ(context->realObjects().size(), 3);
    EXPECT_EQ(jelly->subObjects()[2]->valueForKey(u"recipeKey"), TCValue(2));
    EXPECT_EQ(jelly->subObjects()[2]->getType(), "Alias");
    EXPECT_EQ(context->realObjects().value(firstPass[1])->valueForKey(u"name"), TCValue("cell 1"));

    // Keys 0 and 1 are asked for again and key 2 is not, so its alias and its real object both go.
    context->setParameterValue(TCValue(2), "count", recipe);
    recipe.cook();
    // Equal ids show that the leaves were reused, not made anew.
    EXPECT_EQ(targetIdsOf(jelly), firstPass.mid(0, 2));
    EXPECT_EQ(context->realObjects().size(), 2);
    EXPECT_FALSE(context->realObjects().contains(firstPass[2]));
    EXPECT_EQ(context->keyToAlias().value(jelly->uuid()).size(), 2u);
    // Finishing the role clears its marks, so the next pass starts from nothing touched.
    EXPECT_TRUE(context->touchedThisPass().isEmpty());
    EXPECT_EQ(context->endedCookingActionNames(), QStringList({"Adjust Grid Width", "Adjust Grid Width"}));
    EXPECT_EQ(context->cookingDepth(), 0u);
}

TEST(Recipe, RolesAndLeaves)
{
    TesselBasicRecipeContext context;
    const AliasSequencePtr jelly = context.jelly();
    EXPECT_EQ(jelly->getType(), "AliasSequence");
    EXPECT_EQ(jelly->superObject(), nullptr);

    // An object of another kind with the name is not the role.
    TesselObjectPtr impostor = TesselObject::make();
    impostor->setValueForKey(TCValue("bass"), TCKey("name"));
    jelly->addSubObject(impostor, false);
    // A null parent stands for the jelly, as the next lookup shows by finding the same role there.
    const AliasSequencePtr bass = context.roleNamed("bass", nullptr);
    EXPECT_NE(bass, nullptr);
    EXPECT_EQ(context.roleNamed("bass", jelly), bass);
    EXPECT_EQ(bass->valueForKey(u"name"), TCValue("bass"));
    EXPECT_EQ(jelly->subObjectsCount(), 2u);
    // Only the children of the given parent are searched, so bass itself is not found and a new
    // role is made under it.
    const AliasSequencePtr nested = context.roleNamed("bass", bass);
    EXPECT_NE(nested, bass);
    EXPECT_EQ(nested->superObject(), bass);

    // The same key twice in one pass: one object, one alias. Keys of other kinds and roles are apart.
    TesselObjectPtr leaf = context.leafForKey(TCValue("k"), bass);
    EXPECT_EQ(context.leafForKey(TCValue("k"), bass), leaf);
    EXPECT_EQ(bass->subObjectsCount(), 2u); // nested role + one alias
    EXPECT_NE(context.leafForKey(TCValue("k"), nested), leaf);
    // An integer 1 and a real 1.0 are different keys, while arrays built separately with equal
    // contents are the same key.
    EXPECT_NE(context.leafForKey(TCValue(1), bass), context.leafForKey(TCValue(1.0), bass));
    EXPECT_EQ(context.leafForKey(TCValue(TCArray{1, "a"}), bass), context.leafForKey(TCValue(TCArray{1, "a"}), bass));

    // Finishing one role leaves the other alone.
    context.finishRole(nested);
    // The finish above used up the earlier mark; asking again is what carries the leaf through the
    // next one.
    context.leafForKey(TCValue("k"), nested);
    context.finishRole(nested);
    EXPECT_EQ(nested->subObjectsCount(), 1u);
    // The first finish keeps the four leaves asked for so far ("k", 1, 1.0 and the array); the
    // second finds no marks and drops them.
    context.finishRole(bass);
    context.finishRole(bass); // a pass that asked for nothing drops every leaf
    EXPECT_EQ(bass->subObjectsCount(), 1u); // only the nested role
    // The leaf "k" of the nested role.
    EXPECT_EQ(context.realObjects().size(), 1);
}

TEST(Recipe, CookingDepthAndReports)
{
    TesselBasicRecipeContext context;
    // An end without a begin is recorded by name but leaves the unsigned depth at 0 instead of
    // wrapping round.
    context.endCookingNamed("Cook");
    EXPECT_EQ(context.cookingDepth(), 0u);
    context.beginCooking();
    context.beginCooking();
    // A null name lowers the depth from 2 to 1 and records nothing.
    context.endCookingNamed(QString());
    EXPECT_EQ(context.cookingDepth(), 1u);
    EXPECT_EQ(context.endedCookingActionNames(), QStringList({"Cook"}));
    context.reportProgress(0.5, "half");
    context.reportError(QString());
    context.reportError("Grid: too wide");
    // The list must not change when "more" is reported later; the null message before it was
    // dropped.
    const QStringList snapshot = context.reportedErrors();
    context.reportError("more");
    EXPECT_EQ(snapshot, QStringList({"Grid: too wide"}));
}

} // namespace
