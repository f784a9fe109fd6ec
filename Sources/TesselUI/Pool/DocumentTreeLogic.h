#pragma once

#include "Values/TesselNode.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// The pure rules of the pool list: which rows show, in which order, and what the arrow keys and
/// the disclosure triangles do. They read nothing but their arguments.
namespace DocumentTreeLogic {

/// Name order for texts: negative, zero or positive as `a` sorts before, with or after `b`. The host
/// fills it with the file browser's order; the kit cannot reach that itself.
using TextComparator = int (*)(const QString &a, const QString &b);

enum class SortKey { type, name, start, duration };

/// One line of the list.
struct VisibleRow
{
    TesselNode node;
    int depth = 0;

    friend bool operator==(const VisibleRow &a, const VisibleRow &b) { return a.depth == b.depth && a.node == b.node; }
};

/// The nodes whose ancestors are all expanded, in pre-order, with their depths.
QList<VisibleRow> visibleRows(const QList<TesselNode> &nodes, const QSet<QString> &expanded);
/// The list ordered by the key at every level: stable ascending; descending is its exact reverse.
QList<TesselNode> sorted(const QList<TesselNode> &nodes, SortKey key, bool ascending, TextComparator compare);
/// The pre-order ids of the node and its descendants that have children.
QStringList subtreeIDs(const TesselNode &node);
/// Every node of the forest in pre-order, collapsed ones included.
QList<TesselNode> allNodes(const QList<TesselNode> &roots);
/// No node of the list has a child (an empty pool is flat).
bool isFlatPool(const QList<TesselNode> &allNodes);

struct ArrowKeyResult
{
    QSet<QString> expanded;
    std::optional<QSet<QString>> select;
};
/// Right expands the selected rows; Left collapses the selected expanded rows, or, when none is,
/// selects the parents of the selected rows.
ArrowKeyResult arrowKey(
    bool right, const QSet<QString> &selected, const QList<VisibleRow> &rows, const QSet<QString> &expanded);

/// The ids a disclosure click changes, and whether it expands them: the node alone, or with Alt its
/// subtree, following the clicked node's own state.
QSet<QString> disclosureClick(const TesselNode &node, bool subtree, const QSet<QString> &expanded);

/// The least width of a row's Name column at a depth.
inline double nameMinimum(int depth)
{
    return depth >= 2 ? 24.0 : 56.0 - 16.0 * depth;
}

} // namespace DocumentTreeLogic
