#pragma once

#include "Values/PoolGraphNode.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

/// An edge of the pool's connection graph, from the linking object to what it links.
struct PoolGraphEdge
{
    enum class Kind { sourceFileLink, audioFileLink, videoFileLink, parameterLink, aliasLink, containment };

    QString from;
    QString to;
    Kind kind = Kind::containment;
    QString label;
    /// For `sourceFileLink`: the kind of the linked file's node.
    std::optional<PoolGraphNode::Kind> sourceFileKind;

    friend bool operator==(const PoolGraphEdge &, const PoolGraphEdge &) = default;
};

/// The linked pool objects and their links, as the connection graph window lays them out.
struct PoolConnectionGraph
{
    QList<PoolGraphNode> nodes;
    QList<PoolGraphEdge> edges;

    friend bool operator==(const PoolConnectionGraph &, const PoolConnectionGraph &) = default;
};
