/*
 * Opens the libraries of one folder and passes the recipe classes they describe to RecipeRegistry.
 * A library that does not load, or whose object is of another plug-in kind, gives one line and the
 * scan goes on. Libraries are left open, since the registered classes may point into their code.
 */
#include "TesselApp/Plugins/RecipePluginLoader.h"

#include "TesselApp/Plugins/PluginLibraryLoader.h"

#include <TesselPluginAPI/Plugins/TesselPluginABI.h>
#include <TesselPluginAPI/Registries/RecipeRegistry.h>

#include <QtCore/QDir>

RecipePluginLoader::RecipePluginLoader(std::optional<QString> directory)
    : directoryURL(directory ? directory : PluginLibraryLoader::defaultFolder(QStringLiteral("Recipes")))
{ }

RecipePluginLoader &RecipePluginLoader::shared()
{
    static RecipePluginLoader loader;
    return loader;
}

QStringList RecipePluginLoader::refresh()
{
    if (!directoryURL)
        return {PluginLibraryLoader::noFolderLine(QStringLiteral("Recipes"))};
    QDir().mkpath(*directoryURL);
    QStringList lines;
    for (const QString &entry : PluginLibraryLoader::libraryEntries(*directoryURL)) {
        PluginLoadOutcome outcome
            = PluginLibraryLoader::load(entry, TesselRecipePluginFactorySymbolName, true, openHandles);
        if (outcome.kind != PluginLoadOutcome::Kind::loaded) {
            lines.append(PluginLibraryLoader::failureLine(entry, outcome.message));
            continue;
        }
        // The object stays owned by the outcome and dies with this loop pass; its classes are
        // handed on before that.
        const auto *plugin = dynamic_cast<const TesselRecipePlugin *>(outcome.object.get());
        if (!plugin) {
            lines.append(PluginLibraryLoader::failureLine(
                entry, outcome.object->pluginClassName() + QStringLiteral(" doesn't conform to TesselRecipePlugin")));
            continue;
        }
        for (const TesselRecipeClass &recipeClass : plugin->recipeClasses()) {
            RecipeRegistry::registerRecipeClass(recipeClass);
            // Grows with each refresh, also by names that are already in it.
            registeredRecipeNames.append(recipeClass.name());
        }
    }
    return lines;
}
