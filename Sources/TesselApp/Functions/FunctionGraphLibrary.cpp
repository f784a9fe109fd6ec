#include "TesselApp/Functions/FunctionGraphLibrary.h"

#include <TesselCore/TCFiles.h>
#include <TesselCore/TCPropertyList.h>
#include <TesselPluginAPI/Graphs/GraphFunction.h>
#include <TesselPluginAPI/Graphs/TesselFunctionGraph.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>

struct FunctionGraphLibrary::ExposedInputs
{
    struct Entry
    {
        /// The time the library listed the entry with.
        QDateTime listed;
        QDateTime modified;
        qint64 size = -1;
        std::optional<QStringList> types;
    };
    QHash<QString, Entry> byPath;
};

std::optional<QStringList> FunctionGraphLibrary::exposedInputTypes(const SavedFunctionGraph &entry) const
{
    const std::optional<QString> folder = directoryURL();
    if (!folder)
        return std::nullopt;
    const QString path = QDir(*folder).filePath(entry.id + QStringLiteral(".tesselgraph"));
    if (!m_exposedInputs)
        m_exposedInputs = std::make_shared<ExposedInputs>();
    ExposedInputs::Entry &cached = m_exposedInputs->byPath[path];
    // The library's entry carries the file's time, so a known entry needs no look at the file;
    // an entry without one is checked against the file itself.
    if (cached.size >= 0 && entry.modificationDate.isValid() && cached.listed == entry.modificationDate)
        return cached.types;
    const QFileInfo info(path);
    if (cached.size >= 0 && !entry.modificationDate.isValid() && cached.size == info.size()
        && cached.modified == info.lastModified())
        return cached.types;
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

QList<SavedFunctionGraph> FunctionGraphLibrary::selectionScopedEntries() const
{
    QList<SavedFunctionGraph> scoped;
    for (const SavedFunctionGraph &entry : entries())
        if (const std::optional<QStringList> types = exposedInputTypes(entry);
            types && types->size() == 1 && types->front() == u"TesselObject")
            scoped.append(entry);
    return scoped;
}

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
    constexpr qint64 maximumGraphFileBytes = qint64(64) << 20;
    QByteArray bytes;
    if (!TCReadRegularFile(path, maximumGraphFileBytes, &bytes))
        return nullptr;
    const TCValue file = TCPropertyList::read(bytes);
    if (!file.isDictionary())
        return nullptr;
    const TCValue graph = file.dictionary().value(u"graph");
    if (!graph.isDictionary())
        return nullptr;
    return TesselFunctionGraph::graphFromXMLDictionary(graph);
}
