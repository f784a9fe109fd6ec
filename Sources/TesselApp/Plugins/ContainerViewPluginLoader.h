#pragma once

#include <TesselPluginAPI/Plugins/TesselPluginProtocols.h>

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

/// The container-view plug-ins by container type name, loaded from the per-user
/// "ContainerViews" folder. Main thread only.
class ContainerViewPluginLoader : public QObject
{
    Q_OBJECT

public:
    explicit ContainerViewPluginLoader(std::optional<QString> directory = std::nullopt);
    static ContainerViewPluginLoader &shared();

    /// Loads every library of the folder; one line per failed library, in scan order.
    QStringList refresh();
    void announceChange() { emit pluginsChanged(); }

    QHash<QString, std::shared_ptr<TesselContainerViewPlugin>> plugins;
    std::optional<QString> directoryURL;
    QHash<QString, void *> openHandles;

signals:
    void pluginsChanged();
};
