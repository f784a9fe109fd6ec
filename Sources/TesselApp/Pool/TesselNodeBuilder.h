#pragma once

#include "Values/TesselNode.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TesselDocumentModel;
class TesselObject;

/// The nodes kept between builds of the forest: object id -> (the object's subtree revision when
/// the node was made or last reused, the node), and the top-level ids of the last build. A build
/// updates it in place, so what did not change costs nothing to keep. The leaves of a large object
/// have no entry of their own: its track and node hold theirs.
struct TesselNodeCache
{
    /// The children of a large object as its node was last made: an edit of a few of them makes
    /// their nodes again and reuses the others' in place, without a pass over every child's entry.
    struct ChildTrack
    {
        /// The children in list order (not owning: a child that went never matches again).
        std::vector<std::weak_ptr<const TesselObject>> children;
        std::vector<quint64> revisions;
        /// Per child in list order, where its node stands among the node's children.
        std::vector<qsizetype> positions;
        /// Whether a child's node links a file, which every refresh looks for again.
        bool linksFiles = false;
        /// The object the track is of, and its value revision when the track was last brought up
        /// to date (its subtree revision is its entry's).
        std::weak_ptr<const TesselObject> object;
        quint64 valueRevision = 0;
        quint64 derivedRevision = 0;
        /// The children (list indices) found changed the last time: an undo or a redo of that
        /// edit changes them again.
        std::vector<std::size_t> lastChanged;
    };

    QHash<QString, std::pair<quint64, TesselNode>> entries;
    QStringList topLevelIDs;
    QHash<QString, ChildTrack> tracks;
    /// The ids of the alias and alias sequence nodes among the entries: without one, no node's
    /// lock needs resolving through a target.
    QSet<QString> aliasIDs;
    /// The children the tracks let go of since the cache was last taken up. Each may be the last
    /// hold of a large block (an object made with its count): tens of thousands freed at once held
    /// the turn, so the taker of a build in turns lets go of them when it likes (`incrementalForest`
    /// lets go of them itself).
    std::vector<std::weak_ptr<const TesselObject>> retired;

    bool isEmpty() const { return entries.isEmpty(); }
    qsizetype size() const { return entries.size(); }
    bool contains(const QString &id) const { return entries.contains(id); }
    std::pair<quint64, TesselNode> value(const QString &id) const { return entries.value(id); }
    void clear()
    {
        entries.clear();
        topLevelIDs.clear();
        tracks.clear();
        aliasIDs.clear();
        retired.clear();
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

class TesselNodeForestBuilder;

/// `TesselNodeBuilder::incrementalForest` a top-level object at a time, over several calls, so that
/// a large pool's nodes are built across turns. The model must stand between the calls.
class TesselForestInTurns
{
public:
    explicit TesselForestInTurns(TesselNodeCache cache);
    ~TesselForestInTurns();
    TesselForestInTurns(const TesselForestInTurns &) = delete;
    TesselForestInTurns &operator=(const TesselForestInTurns &) = delete;

    /// Builds the model's next top-level objects until `deadline` (none: to the end); true once
    /// every one is built. Each call gets on by one object at least, or by a share of the patch of
    /// a large one, which the next call takes up where it stopped (or begins again, should the
    /// object have changed since).
    bool buildUntil(const TesselDocumentModel &model, std::optional<std::chrono::steady_clock::time_point> deadline);
    /// What `incrementalForest` answers, once every object is built.
    std::pair<QList<TesselNode>, TesselNodeCache> take();
    /// The cache as far as it was brought up to date, for the next build.
    TesselNodeCache abandon();

private:
    TesselNodeCache m_cache;
    std::unique_ptr<TesselNodeForestBuilder> m_builder;
    QList<TesselNode> m_nodes;
    QStringList m_topLevelIDs;
};
