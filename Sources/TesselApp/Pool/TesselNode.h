#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>
#include <utility>

class TesselDocumentModel;
class TesselObject;

struct TesselNodeCache;

/// The value snapshot of one pool row. Immutable once made; children are an implicitly shared list,
/// so a reused node is handed on without copying what lies below it.
struct TesselNode
{
    using Cache = TesselNodeCache;

    QString id;
    QString name;
    QString type; ///< the object kind's class name
    double start = 0;
    double duration = 0;
    QList<TesselNode> children;
    std::optional<QString> audioFile;
    std::optional<QString> videoFile;
    std::optional<QString> filePath;
    bool isLocked = false;
    bool isEffectivelyLocked = false;
    QStringList lockedParameters;
    bool isMuted = false;
    bool isMissingLinkedFile = false;

    TesselNode() = default;
    /// `isMissingLinkedFile` follows from `filePath`.
    TesselNode(QString id, QString name, QString type, double start, double duration, QList<TesselNode> children,
        std::optional<QString> audioFile, std::optional<QString> videoFile, std::optional<QString> filePath,
        bool isLocked, bool isEffectivelyLocked, QStringList lockedParameters, bool isMuted);
    /// The node of an object with its whole subtree, made fresh.
    explicit TesselNode(const TesselObject &object);

    /// The nodes of the model's top-level objects, in the model's order.
    static QList<TesselNode> forest(const TesselDocumentModel &model);
    /// The forest, reading again only the objects whose subtree revision moved since `old` was made;
    /// answers the forest and the cache to pass to the next call (holding the entries of every object
    /// still in the model). Moving the previous cache in spares copying it.
    static std::pair<QList<TesselNode>, Cache> incrementalForest(const TesselDocumentModel &model, Cache old);
    /// Whether a linked file is missing at `path` (an absent or empty path never is).
    static bool linkedFileIsMissing(const std::optional<QString> &path);

    TesselNode withLockState(bool effectivelyLocked, const QStringList &lockedParameters) const;

    qsizetype childCount() const { return children.size(); }
    bool isLeaf() const { return children.isEmpty(); }
    double end() const { return start + duration; }
    std::optional<QList<TesselNode>> childrenOrNil() const
    {
        if (children.isEmpty())
            return std::nullopt;
        return children;
    }
    /// The node, then its descendants, depth first in pre-order.
    QList<TesselNode> flattened() const;

    /// Children compare by id only, and the mute state takes no part: a row is compared as itself.
    friend bool operator==(const TesselNode &a, const TesselNode &b);

private:
    TesselNode(const TesselObject &object, QList<TesselNode> children);
    TesselNode withMissingFileRechecked() const;
    void appendFlattened(QList<TesselNode> &into) const;
    friend class TesselNodeForestBuilder;
};

/// The nodes kept between builds of the forest: object id -> (the object's subtree revision when
/// the node was made or last reused, the node), and the top-level ids of the last build. A build
/// updates it in place, so what did not change costs nothing to keep.
struct TesselNodeCache
{
    QHash<QString, std::pair<quint64, TesselNode>> entries;
    QStringList topLevelIDs;

    bool isEmpty() const { return entries.isEmpty(); }
    qsizetype size() const { return entries.size(); }
    bool contains(const QString &id) const { return entries.contains(id); }
    std::pair<quint64, TesselNode> value(const QString &id) const;
    void clear()
    {
        entries.clear();
        topLevelIDs.clear();
    }
};

size_t qHash(const TesselNode &node, size_t seed = 0);

inline std::pair<quint64, TesselNode> TesselNodeCache::value(const QString &id) const
{
    return entries.value(id);
}
