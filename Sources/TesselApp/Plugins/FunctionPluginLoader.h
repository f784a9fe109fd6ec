#pragma once

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <optional>

/// Registers the function classes of the libraries in the per-user "Functions" folder. Main
/// thread only.
class FunctionPluginLoader
{
public:
    explicit FunctionPluginLoader(std::optional<QString> directory = std::nullopt);
    static FunctionPluginLoader &shared();

    /// Loads every library of the folder; one line per failed library, in scan order.
    QStringList refresh();

    /// Every class name handed over, whether or not the registry kept it.
    QStringList registeredFunctionNames;
    std::optional<QString> directoryURL;
    QHash<QString, void *> openHandles;
};
