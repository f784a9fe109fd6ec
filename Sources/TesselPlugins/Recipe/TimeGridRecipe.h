#pragma once

#include <TesselPluginAPI/Recipes/Recipe.h>

#include <QtCore/QString>

#include <functional>

class TimeGridRecipe;

/// Makes the kitchen of a time grid recipe. The executable installs it; a headless build has none.
using TimeGridKitchenFactory = std::function<std::unique_ptr<RecipeKitchenViewController>(TimeGridRecipe &)>;

/// Cooks a plain grid of equally long events into its pot; re-cooked with another width.
class TimeGridRecipe : public Recipe
{
    TESSEL_RECIPE(TimeGridRecipe)

    TimeGridRecipe();
    void cook() override;
    std::unique_ptr<RecipeKitchenViewController> makeKitchenViewController() override;

    static void setKitchenFactory(TimeGridKitchenFactory factory);
    /// "Grid width: %.2fs".
    static QString labelTextForWidth(double width);
};
