/*
 * Stores function graphs as property list files holding a name, the graph and its layout, and
 * reads them back. Reading runs in stages, from raw dictionary to graph with layout to graph
 * alone, and a stage that fails yields nothing to its caller. The input types of each graph are
 * cached by file path, because the filtered entry lists ask for them for every entry. Saving and
 * removing both end with a refresh, whether or not they succeeded.
 */
#include "TesselApp/Functions/FunctionGraphLibrary.h"

#include <TesselCore/TCFiles.h>
#include <TesselCore/TCIdentifier.h>
#include <TesselCore/TCPropertyList.h>
#include <TesselPluginAPI/Graphs/GraphFunction.h>
#include <TesselPluginAPI/Graphs/TesselFunctionGraph.h>
#include <TesselPluginAPI/Graphs/TesselFunctionGraphRunner.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>

#include <cmath>

// Remembers the input types per file path, together with the file state they were read from.
struct FunctionGraphLibrary::ExposedInputs
{
    struct Entry
    {
        /// The time the library listed the entry with.
        QDateTime listed;
        QDateTime modified;
        // Stays -1 until the file has been seen to exist, which marks the entry as unusable for a
        // cache hit.
        qint64 size = -1;
        // None means the graph could not be read, which is distinct from an empty list for a graph
        // without inputs.
        std::optional<QStringList> types;
    };
    QHash<QString, Entry> byPath;
};

std::optional<QStringList> FunctionGraphLibrary::exposedInputTypes(const SavedFunctionGraph &entry) const
{
    const std::optional<QString> file = graphPath(entry.id);
    if (!file)
        return std::nullopt;
    const QString &path = *file;
    if (!m_exposedInputs)
        m_exposedInputs = std::make_shared<ExposedInputs>();
    // A path met for the first time gets a default entry here, whose size of -1 fails both checks
    // below and so forces a read.
    ExposedInputs::Entry &cached = m_exposedInputs->byPath[path];
    // The library's entry carries the file's time, so a known entry needs no look at the file;
    // an entry without one is checked against the file itself.
    if (cached.size >= 0 && entry.modificationDate.isValid() && cached.listed == entry.modificationDate)
        return cached.types;
    const QFileInfo info(path);
    // Without a listed time, size and modification time must both match for the cached types to
    // stand.
    if (cached.size >= 0 && !entry.modificationDate.isValid() && cached.size == info.size()
        && cached.modified == info.lastModified())
        return cached.types;
    // The file state is recorded before the load, so a failed read is remembered too and an
    // unreadable file is not parsed again until it changes. A missing file keeps size -1 and is
    // looked up on each call.
    cached.listed = entry.modificationDate;
    cached.modified = info.lastModified();
    cached.size = info.exists() ? info.size() : -1;
    cached.types.reset();
    if (const std::shared_ptr<TesselFunctionGraph> graph = load(path)) {
        QStringList types;
        for (const TesselInputDescriptor &input : GraphFunction(graph).inputDescriptors())
            types.append(input.type());
        cached.types = types;
    }
    return cached.types;
}

// Keeps the graphs with exactly one input whose type is `TesselObject`. The size is tested before
// `front()`, which needs a non-empty list.
QList<SavedFunctionGraph> FunctionGraphLibrary::selectionScopedEntries() const
{
    QList<SavedFunctionGraph> scoped;
    for (const SavedFunctionGraph &entry : entries())
        if (const std::optional<QStringList> types = exposedInputTypes(entry);
            types && types->size() == 1 && types->front() == u"TesselObject")
            scoped.append(entry);
    return scoped;
}

// Keeps graphs with at least one input of whatever type; unreadable graphs and those without
// inputs drop out.
QList<SavedFunctionGraph> FunctionGraphLibrary::batchEntries() const
{
    QList<SavedFunctionGraph> taking;
    for (const SavedFunctionGraph &entry : entries())
        if (const std::optional<QStringList> types = exposedInputTypes(entry); types && !types->isEmpty())
            taking.append(entry);
    return taking;
}

std::shared_ptr<TesselFunctionGraph> FunctionGraphLibrary::load(const QString &path) const
{
    const std::optional<LoadedGraph> loaded = loadContents(path);
    return loaded ? loaded->graph : nullptr;
}

std::optional<TCDictionary> FunctionGraphLibrary::readGraphFile(const QString &path)
{
    // 64 shifted left by 20 is 67,108,864 bytes, or 64 MiB.
    constexpr qint64 maximumGraphFileBytes = qint64(64) << 20;
    QByteArray bytes;
    if (!TCReadRegularFile(path, maximumGraphFileBytes, &bytes))
        return std::nullopt;
    const TCValue file = TCPropertyList::read(bytes);
    if (!file.isDictionary())
        return std::nullopt;
    return file.dictionary();
}

// Needs a readable `graph` dictionary, but treats the layout as optional: a missing or damaged one
// still gives the graph, with no positions.
std::optional<FunctionGraphLibrary::LoadedGraph> FunctionGraphLibrary::loadContents(const QString &path)
{
    const std::optional<TCDictionary> file = readGraphFile(path);
    if (!file)
        return std::nullopt;
    const TCValue graph = file->value(u"graph");
    if (!graph.isDictionary())
        return std::nullopt;
    std::shared_ptr<TesselFunctionGraph> read = TesselFunctionGraph::graphFromXMLDictionary(graph);
    if (!read)
        return std::nullopt;
    // Older graphs come in their current form, a copy of their own.
    const TesselFunctionGraphPtr current = TesselFunctionGraphRunner::currentFormOfGraph(read);
    // A different pointer means the graph was converted, and only then is it copied. When no
    // current form comes back, the graph stays as read.
    if (current && current.get() != read.get())
        read = std::make_shared<TesselFunctionGraph>(*current);
    LoadedGraph loaded{std::move(read), {}};
    // One damaged entry empties the whole layout; entries without both coordinates are skipped.
    const TCValue layout = file->value(u"layout");
    if (layout.isDictionary()) {
        bool damaged = false;
        for (const TCDictionaryEntry &entry : layout.dictionary()) {
            if (!entry.value.isDictionary()) {
                damaged = true;
                break;
            }
            const TCDictionary &point = entry.value.dictionary();
            // Every value of a point is checked, so a non-number under a key other than x or y
            // also counts as damage.
            for (const TCDictionaryEntry &coordinate : point)
                damaged = damaged || !coordinate.value.isNumber();
            if (damaged)
                break;
            const TCValue *x = point.find(u"x");
            const TCValue *y = point.find(u"y");
            // A position no canvas reaches reads as absent, as one without both coordinates does.
            const auto usable = [](const TCValue *c) {
                // The null test must come first, as `find` may have found no such key. Infinities
                // and NaN are refused, and the limit applies to negative coordinates as well.
                return c && std::isfinite(c->realValue()) && std::fabs(c->realValue()) <= maximumCoordinate;
            };
            if (usable(x) && usable(y))
                loaded.layout.insert(entry.key.string(), QPointF(x->realValue(), y->realValue()));
        }
        // Drops the positions collected before the damaged entry was reached, so the result does
        // not depend on where in the dictionary it sits.
        if (damaged)
            loaded.layout.clear();
    }
    return loaded;
}

// An id becomes a file name, so it may not be empty, name a folder step or contain a separator or
// a NUL character. Other dots are allowed, as in "a.b".
bool FunctionGraphLibrary::isGraphID(const QString &id)
{
    return !id.isEmpty() && id != u"." && id != u".." && !id.contains(u'/') && !id.contains(QChar(0));
}

// None stands for two cases, no folder or an unusable id; `save` tells them apart by asking for
// the folder itself. The id "abc" gives "abc.tesselgraph" in that folder.
std::optional<QString> FunctionGraphLibrary::graphPath(const QString &id) const
{
    const std::optional<QString> folder = directoryURL();
    if (!folder || !isGraphID(id))
        return std::nullopt;
    return QDir(*folder).filePath(id + QStringLiteral(".tesselgraph"));
}

// The keys `graph`, `layout`, `x` and `y` must match those `loadContents` looks up. Only a null
// name is replaced by the default; an empty one that is not null is written as it is.
TCDictionary FunctionGraphLibrary::fileDictionary(
    const TesselFunctionGraph &graph, const QHash<QString, QPointF> &layout)
{
    TCDictionary points;
    for (auto entry = layout.cbegin(); entry != layout.cend(); ++entry)
        points.insert(TCKey(entry.key()),
            TCValue(TCDictionary{
                {TCKey(u"x"), TCValue(double(entry.value().x()))}, {TCKey(u"y"), TCValue(double(entry.value().y()))}}));
    TCDictionary file;
    file.insert(TCKey(u"name"), TCValue(graph.name().isNull() ? QStringLiteral("Untitled Graph") : graph.name()));
    file.insert(TCKey(u"graph"), TCValue(graph.xmlDictionary()));
    file.insert(TCKey(u"layout"), TCValue(std::move(points)));
    return file;
}

bool FunctionGraphLibrary::exportGraph(
    const TesselFunctionGraph &graph, const QHash<QString, QPointF> &layout, const QString &path, QString *errorMessage)
{
    TesselError error;
    const QByteArray bytes
        = TCPropertyList::write(TCValue(fileDictionary(graph, layout)), TCPropertyListFormat::XML, &error);
    // Empty output counts as a failed conversion, and the file is then not touched. Both steps
    // report into the same `error`; if neither set it, the message names the path instead. Callers
    // may pass null for `errorMessage`.
    if (bytes.isEmpty() || !TCWriteFileAtomically(path, bytes, &error)) {
        if (errorMessage)
            *errorMessage = error.isSet()
                ? error.message()
                : QStringLiteral("The graph file \u201c%1\u201d could not be written.").arg(path);
        return false;
    }
    return true;
}

// Returns the id the graph is stored under, or none on failure. Passing an id writes to that id's
// file, while no id makes a new one, so a caller must keep the returned id to save to the same
// file again.
std::optional<QString> FunctionGraphLibrary::save(const TesselFunctionGraph &graph,
    const QHash<QString, QPointF> &layout, const std::optional<QString> &id, QString *errorMessage)
{
    const QString stored = id ? *id : TCMakeIdentifier();
    const std::optional<QString> path = graphPath(stored);
    std::optional<QString> saved;
    if (!directoryURL()) {
        if (errorMessage)
            *errorMessage = QStringLiteral("There is no folder for saved graphs.");
    } else if (!path) {
        if (errorMessage)
            *errorMessage
                = QStringLiteral("\u201c%1\u201d names no graph file of the saved graphs folder.").arg(stored);
    } else {
        // The folder may not exist yet (nothing was saved before, or it was removed since).
        (void)QDir().mkpath(QFileInfo(*path).absolutePath());
        // The result of creating the folder is ignored above, since a folder that could not be
        // made shows up as a failed write here.
        if (exportGraph(graph, layout, *path, errorMessage))
            saved = stored;
    }
    refresh();
    return saved;
}

// An id that gives no path deletes nothing, and a failed deletion is not reported.
void FunctionGraphLibrary::remove(const QString &id)
{
    if (const std::optional<QString> path = graphPath(id))
        (void)QFile::remove(*path);
    refresh();
}
