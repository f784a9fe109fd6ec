#pragma once

#include <TesselPluginAPI/Plugins/TesselPluginProtocols.h>

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

/// What opening one plug-in library gave.
struct PluginLoadOutcome
{
    enum class Kind { loaded, failed, skipped };
    Kind kind = Kind::failed;
    /// The factory's object (loaded).
    std::unique_ptr<TesselPluginObject> object;
    /// The one-line reason (failed).
    QString message;
};

/// What the four plug-in loaders share: the per-user folders, the listing and the opening of one
/// library (the ABI version is checked before any factory runs). Libraries are never closed.
namespace PluginLibraryLoader {

/// The per-user data folder; empty when there is none. Tests replace it.
std::function<QString()> &dataLocation();
/// The four per-user plug-in folders' leaves, in the order the installation check lists them.
QStringList folderLeaves();
/// "Tessel/Plugins/<leaf>", below the per-user data folder.
QString relativeFolder(const QString &leaf);
/// "<data>/Tessel/Plugins/<leaf>"; none without a per-user data folder (never a shared temporary one).
std::optional<QString> defaultFolder(const QString &leaf);
/// The line a loader gives instead of loading when there is no per-user folder.
QString noFolderLine(const QString &leaf);
/// The ".so" entries directly inside the folder, hidden ones too, in the listing's order, as
/// listed (links not resolved). A folder that cannot be listed gives none.
QStringList libraryEntries(const QString &folder);
/// Opens the library (RTLD_NOW | RTLD_LOCAL), checks TesselPluginABIVersion, then calls the
/// factory. Without the factory the library is skipped when the symbol is optional.
PluginLoadOutcome load(const QString &path, const char *symbol, bool symbolRequired, QHash<QString, void *> &handles);
/// "<entry name>: <message>".
QString failureLine(const QString &entryPath, const QString &message);

} // namespace PluginLibraryLoader
