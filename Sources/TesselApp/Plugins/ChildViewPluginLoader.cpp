/*
 * Fills the map of child-view plug-ins from one or more folders of libraries and signals when it
 * has changed. The constructor settles the folders, and refresh() walks them in order, has
 * PluginLibraryLoader open each library and keeps the objects that pass the cast. A refresh adds
 * or replaces entries in the map and removes none, so a view type stays known after its library
 * file is gone.
 */
#include "TesselApp/Plugins/ChildViewPluginLoader.h"

#include "TesselApp/Plugins/PluginLibraryLoader.h"
#include "TesselApp/Plugins/PrivateComponents.h"

#include <TesselPluginAPI/Plugins/TesselPluginABI.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

ChildViewPluginLoader::ChildViewPluginLoader(std::optional<QString> directory, std::optional<QStringList> alsoScanning)
{
    const bool defaults = !directory.has_value();
    directoryURL = defaults ? PluginLibraryLoader::defaultFolder(QStringLiteral("ChildViews")) : directory;
    if (alsoScanning)
        alsoScannedURLs = *alsoScanning;
    else if (defaults)
        if (const std::optional<QString> views = PluginLibraryLoader::defaultFolder(QStringLiteral("ContainerViews")))
            alsoScannedURLs = {*views};
}

ChildViewPluginLoader &ChildViewPluginLoader::shared()
{
    // Allocated and never destroyed, so its plug-in objects are not torn down during static
    // destruction at exit.
    static ChildViewPluginLoader *loader = new ChildViewPluginLoader();
    return *loader;
}

bool ChildViewPluginLoader::hasKLV() const
{
    return plugins.contains(QStringLiteral("KLV")) && !PrivateComponents::shared().isHidden;
}

QStringList ChildViewPluginLoader::refresh()
{
    if (!directoryURL)
        return {PluginLibraryLoader::noFolderLine(QStringLiteral("ChildViews"))};
    QDir().mkpath(*directoryURL);
    // The flag says whether the factory symbol is required. The main folder comes first, so a
    // library linked from both folders is judged by the strict rule.
    QList<std::pair<QString, bool>> folders{{*directoryURL, true}};
    for (const QString &also : std::as_const(alsoScannedURLs))
        folders.append({also, false});
    QStringList lines;
    QSet<QString> seen;
    bool changed = false;
    for (const auto &[folder, required] : std::as_const(folders)) {
        for (const QString &entry : PluginLibraryLoader::libraryEntries(folder)) {
            const QString resolved = QFileInfo(entry).canonicalFilePath();
            if (seen.contains(resolved))
                continue;
            seen.insert(resolved);
            PluginLoadOutcome outcome
                = PluginLibraryLoader::load(entry, TesselChildViewPluginFactorySymbolName, required, openHandles);
            if (outcome.kind == PluginLoadOutcome::Kind::skipped)
                continue;
            if (outcome.kind == PluginLoadOutcome::Kind::failed) {
                lines.append(PluginLibraryLoader::failureLine(entry, outcome.message));
                continue;
            }
            auto *plugin = dynamic_cast<TesselChildViewPlugin *>(outcome.object.get());
            if (!plugin) {
                lines.append(PluginLibraryLoader::failureLine(entry,
                    outcome.object->pluginClassName() + QStringLiteral(" doesn't conform to TesselChildViewPlugin")));
                continue;
            }
            // Ownership passes from the unique_ptr to the shared_ptr; without the release both
            // would delete the object.
            outcome.object.release();
            std::shared_ptr<TesselChildViewPlugin> held(plugin);
            // On an equal type name the later library wins, so one from an also-scanned folder
            // replaces one from the main folder.
            plugins.insert(held->containerTypeName(), held);
            changed = true;
        }
    }
    if (changed)
        emit pluginsChanged();
    return lines;
}
