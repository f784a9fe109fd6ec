/*
 * Cooks a time grid into a recording context and checks the events it leaves there. One recipe is
 * cooked repeatedly, so each step also proves that a new cook replaces the previous result.
 */
#include "Support/TesselRecordingContexts.h"

#include <TesselPlugins/Recipe/TimeGridRecipe.h>

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <gtest/gtest.h>

namespace {

struct Leaf
{
    double start;
    double duration;
    QString name;
};

// Collects events by trying keys 0, 1, 2 and so on in every alias map and resolving each alias to
// its real object. The first key without an object ends the walk, so a gap in the numbering hides
// whatever follows it.
std::vector<Leaf> leaves(TesselRecordingRecipeContext &context)
{
    std::vector<Leaf> result;
    for (long long key = 0;; ++key) {
        bool found = false;
        for (const auto &aliases : context.keyToAlias()) {
            const auto it = aliases.find(TCValue(key));
            if (it == aliases.end())
                continue;
            const TesselObjectPtr object = context.realObjects().value(it->second->targetID().text());
            if (!object)
                continue;
            result.push_back({TOReadReal(object->valueForKey(u"start")), TOReadReal(object->valueForKey(u"duration")),
                object->valueForKey(u"name").text()});
            found = true;
        }
        if (!found)
            return result;
    }
}

} // namespace

TEST(TesselPluginsRecipe, CookingTheGrid)
{
    TimeGridRecipe recipe;
    EXPECT_EQ(recipe.valueForKey("width"), TCValue(0.5));
    EXPECT_EQ(recipe.valueForKey("duration"), TCValue(10.0));
    const auto context = std::make_shared<TesselRecordingRecipeContext>();
    recipe.setContext(context);

    recipe.cook();
    std::vector<Leaf> cooked = leaves(*context);
    // Starts run from 0 to 10 in steps of 0.5, both ends included; the last event has no room left
    // and gets duration 0.
    ASSERT_EQ(cooked.size(), 21u);
    EXPECT_EQ(context->jelly()->subObjectsCount(), 21u);
    EXPECT_EQ(cooked.front().name, "grid1");
    EXPECT_EQ(cooked.back().name, "grid21");
    EXPECT_DOUBLE_EQ(cooked.back().start, 10);
    EXPECT_DOUBLE_EQ(cooked.back().duration, 0);

    recipe.setValueForKey(1.0, "width");
    recipe.cook();
    EXPECT_EQ(context->jelly()->subObjectsCount(), 11u);
    EXPECT_EQ(leaves(*context).size(), 11u);

    recipe.setValueForKey(3.0, "width");
    recipe.cook();
    cooked = leaves(*context);
    // Starts are 0, 3, 6 and 9, and the last event is cut to 1 to end at 10.
    ASSERT_EQ(cooked.size(), 4u);
    EXPECT_DOUBLE_EQ(cooked[3].start, 9);
    EXPECT_DOUBLE_EQ(cooked[3].duration, 1);

    for (const double width : {0.0, -1.0}) {
        recipe.setValueForKey(width, "width");
        recipe.cook();
        EXPECT_EQ(context->log.back(), "error: TimeGridRecipe: width and duration must both be positive.");
        // A refused cook leaves the four earlier events in place.
        EXPECT_EQ(context->jelly()->subObjectsCount(), 4u);
    }
    EXPECT_EQ(TimeGridRecipe::labelTextForWidth(0.5), "Grid width: 0.50s");
}
