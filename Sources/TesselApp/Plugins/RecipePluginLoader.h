#pragma once

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <optional>

/// Registers the recipe classes of the libraries in the per-user "Recipes" folder. Main thread only.
class RecipePluginLoader
{
public:
    explicit RecipePluginLoader(std::optional<QString> directory = std::nullopt);
    static RecipePluginLoader &shared();

    /// Loads every library of the folder; one line per failed library, in scan order.
    QStringList refresh();

    /// Every class name handed over, whether or not the registry kept it.
    QStringList registeredRecipeNames;
    std::optional<QString> directoryURL;
    QHash<QString, void *> openHandles;
};
