#pragma once

#include <TesselPluginAPI/Plugins/TesselPluginProtocols.h>

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

/// The child-view plug-ins by container type name, loaded from the per-user "ChildViews" folder
/// and, with the symbol optional, from the "ContainerViews" folder. Main thread only.
class ChildViewPluginLoader : public QObject
{
    Q_OBJECT

public:
    /// No folder: the per-user one (none without a per-user data folder); no list: the default
    /// container-view folder when no folder was given either.
    explicit ChildViewPluginLoader(
        std::optional<QString> directory = std::nullopt, std::optional<QStringList> alsoScanning = std::nullopt);
    static ChildViewPluginLoader &shared();

    /// Loads every library of the folders; one line per failed library, in scan order.
    QStringList refresh();
    /// Whether the "KLV" plug-in is loaded and private components are shown.
    bool hasKLV() const;
    /// Tells observers to read the plug-ins again.
    void announceChange() { emit pluginsChanged(); }

    QHash<QString, std::shared_ptr<TesselChildViewPlugin>> plugins;
    std::optional<QString> directoryURL;
    QStringList alsoScannedURLs;
    QHash<QString, void *> openHandles;

signals:
    void pluginsChanged();
};
