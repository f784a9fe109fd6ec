/*
 * Keeps a name-sorted list of the graph files in one folder. The constructor fills it and
 * refresh() rebuilds it from the disk; between refreshes the list does not follow the folder. A
 * file is listed when its extension, its id and its readable text name all pass, and other files
 * are left out without a message.
 */
#include "TesselApp/Functions/FolderFunctionGraphLibrary.h"

#include "TesselApp/Shell/ScriptingSwitch.h"

#include <TesselCore/LocalizedStandardComparison.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <algorithm>

namespace {

/// The top-level name of a graph file, none when the file does not read as a property-list
/// dictionary with a text name.
std::optional<QString> listedName(const QString &path)
{
    const std::optional<TCDictionary> file = FunctionGraphLibrary::readGraphFile(path);
    if (!file)
        return std::nullopt;
    const TCValue name = file->value(u"name");
    return name.isText() ? std::optional<QString>(name.text()) : std::nullopt;
}

} // namespace

FolderFunctionGraphLibrary::FolderFunctionGraphLibrary(std::optional<QString> folder)
    : m_folder(std::move(folder))
{
    refresh();
}

std::optional<QString> FolderFunctionGraphLibrary::defaultDirectory(
    const TesselUserDefaults &defaults, const QProcessEnvironment &environment)
{
    // A folder named by scripting wins over the per-user one.
    if (const std::optional<QString> scripted = ScriptingSwitch::graphLibraryDirectory(defaults, environment))
        return scripted;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty path has to stop here, because QDir would take it as the current directory.
    if (data.isEmpty())
        return std::nullopt;
    return QDir(data).filePath(QStringLiteral("Tessel/FunctionGraphs"));
}

void FolderFunctionGraphLibrary::refresh()
{
    QList<SavedFunctionGraph> entries;
    if (m_folder) {
        // Creates the folder with its parents when missing. The result is ignored: if that fails,
        // the listing is simply empty.
        QDir folder(*m_folder);
        (void)folder.mkpath(QStringLiteral("."));
        const QFileInfoList files
            = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &file : files) {
            // The extension is exact: "A.TESSELGRAPH" is no graph.
            if (file.suffix() != u"tesselgraph" || !isGraphID(file.completeBaseName()))
                continue;
            const std::optional<QString> name = listedName(file.filePath());
            if (!name)
                continue;
            QDateTime modified = file.lastModified();
            // Gives the entry a valid date, far earlier than a real file would have.
            if (!modified.isValid())
                modified = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
            entries.append(SavedFunctionGraph{file.completeBaseName(), *name, modified});
        }
    }
    // The files came in file name order and the sort is stable, so graphs of equal name keep that
    // order from one refresh to the next.
    std::stable_sort(entries.begin(), entries.end(),
        [](const SavedFunctionGraph &a, const SavedFunctionGraph &b) { return localizedStandardLess(a.name, b.name); });
    // The new list is in place before the signal, so a listener that calls entries() sees it. The
    // signal is sent even when nothing changed.
    m_entries = std::move(entries);
    emit entriesChanged();
}
