#pragma once

#include "Values/TesselNode.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <utility>

class TesselDocumentModel;
class TesselObject;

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
    std::pair<quint64, TesselNode> value(const QString &id) const { return entries.value(id); }
    void clear()
    {
        entries.clear();
        topLevelIDs.clear();
    }
};

/// Turns objects into pool nodes: sub-objects in chronological order (by start, equal starts in
/// list order), top-level objects in the model's order.
class TesselNodeBuilder
{
public:
    /// The node of an object with its whole subtree, made fresh.
    static TesselNode node(const TesselObject &object);
    /// The nodes of the model's top-level objects, in the model's order.
    static QList<TesselNode> forest(const TesselDocumentModel &model);
    /// The forest, reading again only the objects whose subtree revision moved since `old` was made;
    /// answers the forest and the cache to pass to the next call (holding the entries of every object
    /// still in the model). Moving the previous cache in spares copying it.
    static std::pair<QList<TesselNode>, TesselNodeCache> incrementalForest(
        const TesselDocumentModel &model, TesselNodeCache old);
};
