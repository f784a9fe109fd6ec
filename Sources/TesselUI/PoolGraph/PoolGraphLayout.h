#pragma once

#include "Values/PoolConnectionGraph.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <cstdint>

/// Places the connection graph's nodes: a seeded force simulation, then untangling of overlapping capsules,
/// cords across capsules and crowded labels. Pure: the same graph and settings give the same points.
namespace PoolGraphLayout {

inline constexpr double nodeGap = 16;
inline constexpr double cordClearance = 12;

struct Config
{
    std::int64_t iterations;
    double idealEdgeLength;
    double containmentIdealEdgeLength;
    double repulsion;
    double attraction;
    double centeringStrength;
    QSizeF canvasSize;
    std::uint64_t seed;
    QPointF containmentDirection;
    double containmentDirectionStrength;

    /// What the connections window lays out with.
    static Config application();
};

using Positions = QHash<QString, QPointF>;

Positions positions(const PoolConnectionGraph &graph, const Config &config);
Positions untangle(const Positions &positions, const PoolConnectionGraph &graph, int passes);
QList<QPointF> cordPoints(QPointF from, QPointF to, const PoolGraphEdge &edge, double offset, int samples);
QRectF capsule(QPointF center, bool isChild);

} // namespace PoolGraphLayout
