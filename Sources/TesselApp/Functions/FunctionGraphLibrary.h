#pragma once

#include <TesselCore/TCValue.h>

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

class TesselFunctionGraph;

/// One saved function graph as the library lists it.
struct SavedFunctionGraph
{
    QString id;
    QString name;
    QDateTime modificationDate;
    friend bool operator==(const SavedFunctionGraph &, const SavedFunctionGraph &) = default;
};

/// The user's saved function graphs. This base keeps none; the application puts in the library of
/// its graph folder (`FolderFunctionGraphLibrary`), tests one of their own. `entriesChanged` follows
/// every refresh.
class FunctionGraphLibrary : public QObject
{
    Q_OBJECT

public:
    /// A graph file's graph, in its current form, and the editor's node centres by node id.
    struct LoadedGraph
    {
        std::shared_ptr<TesselFunctionGraph> graph;
        QHash<QString, QPointF> layout;
    };

    virtual ~FunctionGraphLibrary() = default;

    /// Every saved graph, in the library's order, as of the last `refresh()`.
    virtual QList<SavedFunctionGraph> entries() const { return {}; }
    /// Reads the folder anew for `entries()`. Main thread.
    virtual void refresh() { }
    /// The saved graphs that can run on a selection of events (exactly one input, of any object
    /// type), in the library's order.
    virtual QList<SavedFunctionGraph> selectionScopedEntries() const;
    /// The saved graphs that take at least one input, in the library's order.
    virtual QList<SavedFunctionGraph> batchEntries() const;
    /// The folder of the graph files; none while the library keeps none.
    virtual std::optional<QString> directoryURL() const { return std::nullopt; }
    /// The graph of a saved graph file (a property list whose "graph" is the graph's form; its
    /// "layout" is the editor's), in its current form; none when the file is unreadable or holds
    /// no graph.
    virtual std::shared_ptr<TesselFunctionGraph> load(const QString &path) const;
    /// The graph and layout of a graph file; none when the file is unreadable or holds no graph. A
    /// damaged layout reads as empty; a position that is not finite or lies past
    /// `maximumCoordinate` reads as absent.
    static std::optional<LoadedGraph> loadContents(const QString &path);
    static constexpr double maximumCoordinate = 1000000;
    /// A graph file's property-list dictionary; none for an unreadable file or another root.
    static std::optional<TCDictionary> readGraphFile(const QString &path);

    /// Whether an id names a file directly inside the folder: not empty, not "." or "..", and
    /// without a path separator.
    static bool isGraphID(const QString &id);
    /// The file of a saved graph's id; none without a folder or for an id that names no file of it.
    std::optional<QString> graphPath(const QString &id) const;

    /// Writes the graph file of `id` (a new identifier when none is given; an existing file is
    /// replaced) and refreshes. The id it was stored under, or none with `errorMessage` naming the
    /// file (or the missing folder) and the fault; a failed write leaves the previous file whole.
    std::optional<QString> save(const TesselFunctionGraph &graph, const QHash<QString, QPointF> &layout,
        const std::optional<QString> &id = std::nullopt, QString *errorMessage = nullptr);
    /// Removes the graph file of `id` (a missing one, or an id that names no file, is no fault) and
    /// refreshes.
    void remove(const QString &id);
    /// Writes one graph file at `path`, anywhere; false with `errorMessage` when it was not written.
    static bool exportGraph(const TesselFunctionGraph &graph, const QHash<QString, QPointF> &layout,
        const QString &path, QString *errorMessage = nullptr);
    /// The property list of a graph file: "name" ("Untitled Graph" for an unnamed graph), "graph"
    /// and "layout" with real "x" and "y".
    static TCDictionary fileDictionary(const TesselFunctionGraph &graph, const QHash<QString, QPointF> &layout);

    /// The application-wide library; main thread.
    static std::shared_ptr<FunctionGraphLibrary> shared() { return slot(); }
    /// Replaces it; none puts the empty library back.
    static void setShared(std::shared_ptr<FunctionGraphLibrary> library);

signals:
    void entriesChanged();

private:
    struct ExposedInputs;
    /// The input types of a saved graph, read once per (path, modification time, size); none when
    /// the file does not load.
    std::optional<QStringList> exposedInputTypes(const SavedFunctionGraph &entry) const;
    static std::shared_ptr<FunctionGraphLibrary> &slot();

    mutable std::shared_ptr<ExposedInputs> m_exposedInputs;
};

namespace FunctionGraphLibraryDetail {
class Empty final : public FunctionGraphLibrary
{
public:
    QList<SavedFunctionGraph> selectionScopedEntries() const override { return {}; }
    QList<SavedFunctionGraph> batchEntries() const override { return {}; }
};
} // namespace FunctionGraphLibraryDetail

inline std::shared_ptr<FunctionGraphLibrary> &FunctionGraphLibrary::slot()
{
    static std::shared_ptr<FunctionGraphLibrary> library = std::make_shared<FunctionGraphLibraryDetail::Empty>();
    return library;
}

inline void FunctionGraphLibrary::setShared(std::shared_ptr<FunctionGraphLibrary> library)
{
    if (!library)
        library = std::make_shared<FunctionGraphLibraryDetail::Empty>();
    slot() = std::move(library);
}
