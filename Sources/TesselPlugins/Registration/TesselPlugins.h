#pragma once

#include <TesselPluginAPI/Functions/Function.h>
#include <TesselPluginAPI/Recipes/Recipe.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <vector>

/// The application's own functions and recipe, and their registration at start-up. Stateless.
class TesselPlugins
{
public:
    TesselPlugins() = delete;

    /// One row of the class table: the public name and how to get the class (null while pending).
    struct Row
    {
        const char *name;
        TesselFunctionClass (*functionClass)();
    };
    static constexpr std::size_t rowCount = 78;
    /// Every built-in name in list order, pending rows included.
    static const std::array<Row, rowCount> &classTable();

    /// The classes of the rows that are built, in table order.
    static std::vector<TesselFunctionClass> functionClasses();
    static QStringList functionClassNames();
    static void registerAll();

    static std::vector<TesselRecipeClass> recipeClasses();
    static QStringList recipeClassNames();
    static void registerAllRecipes();

    /// The inspector's choice lists for values that built-ins write.
    static void registerInspectorChoices();
};
