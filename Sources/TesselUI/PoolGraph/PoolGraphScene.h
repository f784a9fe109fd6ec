#pragma once

#include "PoolGraph/PoolGraphEdgeFan.h"
#include "PoolGraph/PoolGraphLayout.h"

#include <QtCore/QSet>

#include <optional>

/// A connection graph laid out and ready to draw: node rectangles, fan offsets, cords, containment arrows
/// and placed edge labels for given node centres.
struct PoolGraphScene
{
    PoolGraphLayout::Positions positions;
    QSet<QString> childNodeIDs;
    QHash<QString, QRectF> nodeRects;
    QHash<QString, double> edgeOffsets;
    QHash<QString, PoolGraphEdgeFan::Cord> cords;
    QList<PoolGraphEdgeFan::ContainmentArrow> arrows;
    QHash<QString, PoolGraphEdgeFan::ContainmentArrow> arrowByEdgeID;
    QList<PoolGraphEdgeFan::LabelRequest> labelRequests;
    QHash<QString, QPointF> labelPositions;

    PoolGraphScene(const PoolConnectionGraph &graph, const PoolGraphLayout::Positions &positions);
    PoolGraphScene(const PoolConnectionGraph &graph, const PoolGraphLayout::Config &config);

    /// Nodes, arrow heads and placed labels united; cords left out. None without a placed node.
    std::optional<QRectF> contentBounds() const;
};
