#pragma once

#include "TesselPluginAPI/Recipes/Recipe.h"
#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

/// The process-wide table of recipe classes by name. The first class registered under a name keeps
/// it; every access holds the table's lock.
class TESSEL_PLUGIN_API RecipeRegistry
{
public:
    RecipeRegistry() = delete;

    /// The null class and Recipe itself are refused and logged; a name held by another class keeps
    /// that class (logged); the same class again is silently ignored.
    static void registerRecipeClass(const TesselRecipeClass &recipeClass);
    /// The null class for a null, empty or unknown name.
    static TesselRecipeClass recipeClassNamed(const QString &name);
    static RecipePtr makeRecipeNamed(const QString &name);
    static bool isRegistered(const QString &name);
    /// Sorted by plain, case-sensitive comparison.
    static QStringList registeredRecipeNames();
    static void unregisterAll();
};
