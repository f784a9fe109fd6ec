/*
 * Opens the libraries of one folder and hands the function classes they list to
 * TesselFunctionRegistry. The plug-in object is just the messenger: it is destroyed at the end of
 * its loop pass, while the library stays open, so code that the registered classes refer to
 * remains mapped.
 */
#include "TesselApp/Plugins/FunctionPluginLoader.h"

#include "TesselApp/Plugins/PluginLibraryLoader.h"

#include <TesselPluginAPI/Plugins/TesselPluginABI.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <QtCore/QDir>

FunctionPluginLoader::FunctionPluginLoader(std::optional<QString> directory)
    : directoryURL(directory ? directory : PluginLibraryLoader::defaultFolder(QStringLiteral("Functions")))
{ }

FunctionPluginLoader &FunctionPluginLoader::shared()
{
    static FunctionPluginLoader loader;
    return loader;
}

QStringList FunctionPluginLoader::refresh()
{
    if (!directoryURL)
        return {PluginLibraryLoader::noFolderLine(QStringLiteral("Functions"))};
    // Creates missing parents too and leaves an existing folder alone, so the first run makes the
    // whole path.
    QDir().mkpath(*directoryURL);
    QStringList lines;
    for (const QString &entry : PluginLibraryLoader::libraryEntries(*directoryURL)) {
        PluginLoadOutcome outcome
            = PluginLibraryLoader::load(entry, TesselFunctionPluginFactorySymbolName, true, openHandles);
        if (outcome.kind != PluginLoadOutcome::Kind::loaded) {
            lines.append(PluginLibraryLoader::failureLine(entry, outcome.message));
            continue;
        }
        const auto *plugin = dynamic_cast<const TesselFunctionPlugin *>(outcome.object.get());
        if (!plugin) {
            lines.append(PluginLibraryLoader::failureLine(
                entry, outcome.object->pluginClassName() + QStringLiteral(" doesn't conform to TesselFunctionPlugin")));
            continue;
        }
        for (const TesselFunctionClass &functionClass : plugin->functionClasses()) {
            TesselFunctionRegistry::registerFunctionClass(functionClass);
            // Recorded without asking the registry. Names are appended on each refresh, so a
            // second one lists the same names again.
            registeredFunctionNames.append(functionClass.name());
        }
    }
    return lines;
}
