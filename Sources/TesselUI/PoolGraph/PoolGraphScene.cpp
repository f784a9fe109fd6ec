/*
 * Turns a graph and its node centres into everything a drawing needs, all worked out in the
 * constructor. The order of the passes matters: child ids decide the node shapes, fan offsets bend
 * the cords, cords and capsules are handed to the containment arrows, and rectangles, arrows and
 * cords together are the obstacles for the labels. A node or edge end without a position is passed
 * over silently. contentBounds reads the finished members afterwards and changes nothing.
 */
#include "PoolGraph/PoolGraphScene.h"

PoolGraphScene::PoolGraphScene(const PoolConnectionGraph &graph, const PoolGraphLayout::Config &config)
    : PoolGraphScene(graph, PoolGraphLayout::positions(graph, config))
{ }

PoolGraphScene::PoolGraphScene(const PoolConnectionGraph &graph, const PoolGraphLayout::Positions &given)
    : positions(given)
{
    using Kind = PoolGraphEdge::Kind;
    // A node is a child when a containment edge ends at it. The set must be full before the first
    // nodeRect or capsule call, since both take the flag.
    for (const PoolGraphEdge &edge : graph.edges)
        if (edge.kind == Kind::containment)
            childNodeIDs.insert(edge.to);

    for (const PoolGraphNode &node : graph.nodes)
        if (const auto found = positions.constFind(node.id); found != positions.cend())
            nodeRects.insert(node.id, PoolGraphEdgeFan::nodeRect(node.label, *found, childNodeIDs.contains(node.id)));

    QList<PoolGraphEdge> fanned;
    for (const PoolGraphEdge &edge : graph.edges)
        if (edge.kind != Kind::containment)
            fanned.append(edge);
    edgeOffsets = PoolGraphEdgeFan::offsetsByEdgeID(fanned);

    QList<PoolGraphEdgeFan::Cord> curveCords;
    for (const PoolGraphEdge &edge : fanned) {
        const auto from = positions.constFind(edge.from);
        const auto to = positions.constFind(edge.to);
        if (from == positions.cend() || to == positions.cend())
            continue;
        const QString id = edge.id();
        // The hash gets its own copy first, so moving the cord into the list afterwards leaves the
        // stored one whole.
        PoolGraphEdgeFan::Cord cord = PoolGraphLayout::cordPoints(*from, *to, edge, edgeOffsets.value(id, 0), 48);
        cords.insert(id, cord);
        curveCords.append(std::move(cord));
    }

    for (const PoolGraphEdge &edge : graph.edges) {
        if (edge.kind != Kind::containment)
            continue;
        const auto from = positions.constFind(edge.from);
        const auto to = positions.constFind(edge.to);
        if (from == positions.cend() || to == positions.cend())
            continue;
        // What this arrow has to reckon with: the capsules of the other placed nodes, without the
        // arrow's own two ends.
        QList<QRectF> others;
        for (const PoolGraphNode &node : graph.nodes) {
            if (node.id == edge.from || node.id == edge.to)
                continue;
            if (const auto p = positions.constFind(node.id); p != positions.cend())
                others.append(PoolGraphLayout::capsule(*p, childNodeIDs.contains(node.id)));
        }
        const PoolGraphEdgeFan::ContainmentArrow arrow
            = PoolGraphEdgeFan::containmentArrow(*from, PoolGraphLayout::capsule(*to, true), curveCords, others);
        const QString id = edge.id();
        arrows.append(arrow);
        arrowByEdgeID.insert(id, arrow);
        PoolGraphEdgeFan::Cord shaft;
        shaft.reserve(49);
        // 49 evenly spaced points from the parent's centre to the arrow's back, so k = 24 is the
        // midpoint. The divisor is a double: with an integer 48 the factor would be 0 until the
        // last point.
        for (int k = 0; k <= 48; ++k)
            shaft.append(*from + (arrow.back - *from) * (k / 48.0));
        cords.insert(id, shaft);
    }

    for (const PoolGraphEdge &edge : graph.edges) {
        if (edge.label.isEmpty())
            continue;
        const auto from = positions.constFind(edge.from);
        const auto to = positions.constFind(edge.to);
        if (from == positions.cend() || to == positions.cend())
            continue;
        const QString id = edge.id();
        labelRequests.append(PoolGraphEdgeFan::LabelRequest{id, edge.label, *from, *to, edgeOffsets.value(id, 0),
            nodeRects.value(edge.from), nodeRects.value(edge.to)});
    }

    QList<QRectF> obstacles;
    for (const PoolGraphNode &node : graph.nodes)
        if (const auto rect = nodeRects.constFind(node.id); rect != nodeRects.cend())
            obstacles.append(*rect);
    for (const PoolGraphEdgeFan::ContainmentArrow &arrow : arrows)
        obstacles.append(arrow.bounds());
    labelPositions = PoolGraphEdgeFan::labelPositions(labelRequests, obstacles, cords);
}

std::optional<QRectF> PoolGraphScene::contentBounds() const
{
    std::optional<QRectF> bounds;
    auto unite = [&](const QRectF &rect) { bounds = bounds ? bounds->united(rect) : rect; };
    for (const QRectF &rect : nodeRects)
        unite(rect);
    // Arrows and labels alone make no bounds: without a node rectangle the result stays empty.
    if (!bounds)
        return std::nullopt;
    for (const PoolGraphEdgeFan::ContainmentArrow &arrow : arrows)
        unite(arrow.bounds());
    for (const PoolGraphEdgeFan::LabelRequest &request : labelRequests)
        if (const auto centre = labelPositions.constFind(request.edgeID); centre != labelPositions.cend()) {
            const QSizeF size = PoolGraphEdgeFan::labelSize(request.label);
            // Label positions are centres: a 40 by 12 label at (100, 50) covers x 80 to 120 and y
            // 44 to 56.
            unite(QRectF(centre->x() - size.width() / 2, centre->y() - size.height() / 2, size.width(), size.height()));
        }
    return bounds;
}
