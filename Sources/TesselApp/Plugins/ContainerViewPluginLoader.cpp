/*
 * Fills the map of container-view plug-ins from one folder, along the path open, cast, take
 * ownership, insert, and sends one change signal at the end of a refresh that loaded something.
 * Failures become lines in the returned list and do not stop the scan.
 */
#include "TesselApp/Plugins/ContainerViewPluginLoader.h"

#include "TesselApp/Plugins/PluginLibraryLoader.h"

#include <TesselPluginAPI/Plugins/TesselPluginABI.h>

#include <QtCore/QDir>

ContainerViewPluginLoader::ContainerViewPluginLoader(std::optional<QString> directory)
    : directoryURL(directory ? directory : PluginLibraryLoader::defaultFolder(QStringLiteral("ContainerViews")))
{ }

ContainerViewPluginLoader &ContainerViewPluginLoader::shared()
{
    static ContainerViewPluginLoader *loader = new ContainerViewPluginLoader();
    return *loader;
}

QStringList ContainerViewPluginLoader::refresh()
{
    if (!directoryURL)
        return {PluginLibraryLoader::noFolderLine(QStringLiteral("ContainerViews"))};
    QDir().mkpath(*directoryURL);
    QStringList lines;
    bool changed = false;
    for (const QString &entry : PluginLibraryLoader::libraryEntries(*directoryURL)) {
        PluginLoadOutcome outcome
            = PluginLibraryLoader::load(entry, TesselContainerViewPluginFactorySymbolName, true, openHandles);
        // The symbol is required here, so load() gives no skipped outcome and whatever is not
        // loaded carries a message.
        if (outcome.kind != PluginLoadOutcome::Kind::loaded) {
            lines.append(PluginLibraryLoader::failureLine(entry, outcome.message));
            continue;
        }
        auto *plugin = dynamic_cast<TesselContainerViewPlugin *>(outcome.object.get());
        if (!plugin) {
            lines.append(PluginLibraryLoader::failureLine(entry,
                outcome.object->pluginClassName() + QStringLiteral(" doesn't conform to TesselContainerViewPlugin")));
            continue;
        }
        outcome.object.release();
        std::shared_ptr<TesselContainerViewPlugin> held(plugin);
        // A plug-in with a type name already held replaces the old one, which lives on while
        // somebody else holds its shared_ptr.
        plugins.insert(held->containerTypeName(), held);
        changed = true;
    }
    if (changed)
        emit pluginsChanged();
    return lines;
}
