#pragma once

#include "Values/PoolConnectionGraph.h"

#include <QtGui/QColor>

#include <optional>

/// The platform's named colours as the dark look draws them, fixed sRGB.
enum class TesselNamedColour { blue, orange, green, pink, purple, yellow, red, brown, indigo, gray };
QColor tesselNamedColour(TesselNamedColour name);

/// A link colour toned down for drawing on dark backgrounds: each sRGB component x becomes 0.65x + 0.21,
/// opaque. A colour that has no RGB form comes back unchanged.
QColor tesselDimmedLinkColour(const QColor &colour);

/// A node kind's full colour.
QColor rawColour(PoolGraphNode::Kind kind);
/// The colour in which the graph draws a node of that kind.
QColor poolGraphNodeColour(PoolGraphNode::Kind kind);
/// The dimmed colour of an edge, none for containment.
std::optional<QColor> poolGraphEdgeColour(const PoolGraphEdge &edge);
