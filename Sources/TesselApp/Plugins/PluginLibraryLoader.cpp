/*
 * Finds the per-user plug-in folders, lists the libraries in them and opens one library at a time
 * for the typed loaders. load() is a chain of checks, from dlopen over the factory symbol and the
 * interface version to the made object, and the first one that fails ends it with a message. The
 * outcome starts as failed, so an early return for a failure sets just the message.
 */
#include "TesselApp/Plugins/PluginLibraryLoader.h"

#include <TesselPluginAPI/Plugins/TesselPluginABI.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <dlfcn.h>

namespace PluginLibraryLoader {

std::function<QString()> &dataLocation()
{
    // Returned by reference so that a caller can put another function in place; defaultFolder()
    // asks it afresh on each call.
    static std::function<QString()> location
        = [] { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); };
    return location;
}

QStringList folderLeaves()
{
    return {QStringLiteral("Functions"), QStringLiteral("Recipes"), QStringLiteral("ChildViews"),
        QStringLiteral("ContainerViews")};
}

QString relativeFolder(const QString &leaf)
{
    return QStringLiteral("Tessel/Plugins/") + leaf;
}

std::optional<QString> defaultFolder(const QString &leaf)
{
    // An empty std::function throws when called, so it counts as having no data folder.
    const QString data = dataLocation() ? dataLocation()() : QString();
    if (data.isEmpty())
        return std::nullopt;
    return data + u'/' + relativeFolder(leaf);
}

QString noFolderLine(const QString &leaf)
{
    return leaf + QStringLiteral(": there is no per-user data folder, so no plug-ins were loaded.");
}

QStringList libraryEntries(const QString &folder)
{
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    if (resolved.isEmpty())
        return {};
    const QDir dir(resolved);
    QStringList paths;
    // The System filter also lists dangling links, so a broken one can reach dlopen and be
    // reported. The suffix is what follows the last dot: "libdemo.so" is taken, "libdemo.so.1" is
    // not.
    for (const QString &name :
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted))
        if (QFileInfo(name).suffix() == u"so")
            paths.append(dir.filePath(name));
    return paths;
}

QString failureLine(const QString &entryPath, const QString &message)
{
    return QFileInfo(entryPath).fileName() + QStringLiteral(": ") + message;
}

PluginLoadOutcome load(const QString &path, const char *symbol, bool symbolRequired, QHash<QString, void *> &handles)
{
    PluginLoadOutcome outcome;
    // Clears an error left by an earlier call, so that the text read below belongs to this dlopen.
    dlerror();
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *error = dlerror();
        outcome.message = QStringLiteral("dlopen failed: ")
            + (error ? QString::fromLocal8Bit(error) : QStringLiteral("unknown dlopen failure"));
        return outcome;
    }
    // Recorded before the checks, so a library that fails one of them stays open and is listed
    // too.
    handles.insert(path, handle);
    void *factory = dlsym(handle, symbol);
    if (!factory) {
        // Comes before the version check: a library without an optional factory is passed over
        // without a message, whatever version it was built for.
        if (!symbolRequired) {
            outcome.kind = PluginLoadOutcome::Kind::skipped;
            return outcome;
        }
        outcome.message
            = QStringLiteral("missing exported symbol '") + QString::fromLatin1(symbol) + QStringLiteral("'");
        return outcome;
    }
    // The version is asked before any factory runs: a library built for other classes must not
    // make objects of them.
    const auto version
        = reinterpret_cast<TesselPluginABIVersionFunction>(dlsym(handle, TesselPluginABIVersionSymbolName));
    if (!version) {
        outcome.message = QStringLiteral("missing exported symbol '")
            + QString::fromLatin1(TesselPluginABIVersionSymbolName) + QStringLiteral("'");
        return outcome;
    }
    if (const std::uint32_t built = version(); built != TESSEL_PLUGIN_ABI_VERSION) {
        outcome.message = QStringLiteral("built for plug-in interface version ") + QString::number(built)
            + QStringLiteral(", but this Tessel takes version ") + QString::number(TESSEL_PLUGIN_ABI_VERSION);
        return outcome;
    }
    std::unique_ptr<TesselPluginObject> object(reinterpret_cast<TesselPluginFactory>(factory)());
    if (!object) {
        outcome.message = QString::fromLatin1(symbol) + QStringLiteral(" made no plug-in object");
        return outcome;
    }
    outcome.kind = PluginLoadOutcome::Kind::loaded;
    outcome.object = std::move(object);
    return outcome;
}

} // namespace PluginLibraryLoader
