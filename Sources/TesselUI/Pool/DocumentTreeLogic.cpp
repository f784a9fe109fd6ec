/*
 * Flattens the node forest into the rows the list shows, orders it by a column, and works out the
 * new expansion or selection after an arrow key or a disclosure click. Sorting comes before
 * flattening: `sorted` returns a reordered forest, which `visibleRows` then walks with the
 * expanded ids. Results are new values, so the caller compares them with its own state and stores
 * them itself.
 */
#include "Pool/DocumentTreeLogic.h"

#include <algorithm>
#include <vector>

namespace DocumentTreeLogic {

namespace {

void addVisible(const TesselNode &node, int depth, const QSet<QString> &expanded, QList<VisibleRow> &rows)
{
    rows.append(VisibleRow{node, depth});
    // A collapsed node ends the walk down its branch, so an expanded id below it stays in the set
    // yet gives no row until the node opens again.
    if (node.children.isEmpty() || !expanded.contains(node.id))
        return;
    for (const TesselNode &child : node.children)
        addVisible(child, depth + 1, expanded, rows);
}

int plainCompare(const QString &a, const QString &b)
{
    return QString::compare(a, b);
}

template <class List>
QList<TesselNode> sortedLevel(const List &nodes, SortKey key, bool ascending, TextComparator compare)
{
    std::vector<const TesselNode *> order;
    order.reserve(std::size_t(nodes.size()));
    for (const TesselNode &node : nodes)
        order.push_back(&node);
    const auto before = [key, compare](const TesselNode *a, const TesselNode *b) {
        switch (key) {
        case SortKey::type:
            return compare(a->type, b->type) < 0;
        case SortKey::name:
            return compare(a->name, b->name) < 0;
        case SortKey::start:
            return a->start < b->start;
        case SortKey::duration:
            return a->duration < b->duration;
        }
        return false;
    };
    std::stable_sort(order.begin(), order.end(), before);
    // Reversing after the stable sort also reverses ties: nodes A and B with equal starts come as
    // A, B ascending and as B, A descending.
    if (!ascending)
        std::reverse(order.begin(), order.end());
    QList<TesselNode> result;
    result.reserve(nodes.size());
    for (const TesselNode *node : order) {
        result.append(*node);
        // The copy's child list is replaced by its sorted form, so the caller's forest keeps its
        // order.
        if (!node->children.isEmpty())
            result.last().children = sortedLevel(node->children, key, ascending, compare);
    }
    return result;
}

void addSubtreeIDs(const TesselNode &node, QStringList &ids)
{
    // A leaf adds nothing, so asking for a leaf's own subtree gives an empty list.
    if (node.children.isEmpty())
        return;
    ids.append(node.id);
    for (const TesselNode &child : node.children)
        addSubtreeIDs(child, ids);
}

} // namespace

QList<VisibleRow> visibleRows(const QList<TesselNode> &nodes, const QSet<QString> &expanded)
{
    QList<VisibleRow> rows;
    rows.reserve(nodes.size());
    for (const TesselNode &node : nodes)
        addVisible(node, 0, expanded, rows);
    return rows;
}

QList<TesselNode> sorted(const QList<TesselNode> &nodes, SortKey key, bool ascending, TextComparator compare)
{
    return sortedLevel(nodes, key, ascending, compare != nullptr ? compare : plainCompare);
}

QStringList subtreeIDs(const TesselNode &node)
{
    QStringList ids;
    addSubtreeIDs(node, ids);
    return ids;
}

QList<TesselNode> allNodes(const QList<TesselNode> &roots)
{
    QList<TesselNode> all;
    all.reserve(roots.size());
    for (const TesselNode &root : roots)
        root.appendFlattened(all);
    return all;
}

bool isFlatPool(const QList<TesselNode> &allNodes)
{
    return std::none_of(allNodes.begin(), allNodes.end(), [](const TesselNode &node) { return !node.isLeaf(); });
}

ArrowKeyResult arrowKey(
    bool right, const QSet<QString> &selected, const QList<VisibleRow> &rows, const QSet<QString> &expanded)
{
    ArrowKeyResult result{expanded, std::nullopt};
    if (right) {
        for (const VisibleRow &row : rows)
            if (selected.contains(row.node.id) && !row.node.children.isEmpty())
                result.expanded.insert(row.node.id);
        return result;
    }
    bool collapsed = false;
    for (const VisibleRow &row : rows)
        if (selected.contains(row.node.id) && expanded.contains(row.node.id)) {
            result.expanded.remove(row.node.id);
            collapsed = true;
        }
    if (collapsed)
        return result;
    QSet<QString> parents;
    std::vector<const VisibleRow *> stack;
    for (const VisibleRow &row : rows) {
        // The stack holds the ancestors of the current row. With depths 0, 1, 2, 1 the last row
        // pops the rows at 2 and 1 and finds the one at 0 as its parent; a top-level row finds the
        // stack empty.
        while (!stack.empty() && stack.back()->depth >= row.depth)
            stack.pop_back();
        if (selected.contains(row.node.id) && !stack.empty())
            parents.insert(stack.back()->node.id);
        stack.push_back(&row);
    }
    if (!parents.isEmpty())
        result.select = parents;
    return result;
}

QSet<QString> disclosureClick(const TesselNode &node, bool subtree, const QSet<QString> &expanded)
{
    const bool wasExpanded = expanded.contains(node.id);
    QSet<QString> result = expanded;
    // The clicked node's state decides for all the ids, so a half-open subtree ends fully open or
    // fully closed.
    const QStringList ids = subtree ? subtreeIDs(node) : QStringList{node.id};
    for (const QString &id : ids) {
        if (wasExpanded)
            result.remove(id);
        else
            result.insert(id);
    }
    return result;
}

} // namespace DocumentTreeLogic
