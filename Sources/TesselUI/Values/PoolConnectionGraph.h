#pragma once

#include "Values/PoolGraphNode.h"

#include <QtCore/QHashFunctions>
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

    /// The alternative's place among audio, video, parameter, alias, source file and containment links.
    static int kindIndex(Kind kind)
    {
        switch (kind) {
        case Kind::audioFileLink:
            return 0;
        case Kind::videoFileLink:
            return 1;
        case Kind::parameterLink:
            return 2;
        case Kind::aliasLink:
            return 3;
        case Kind::sourceFileLink:
            return 4;
        case Kind::containment:
            return 5;
        }
        return 5;
    }

    /// The kind as it reads in ids; a source-file link names the file's kind.
    QString kindName() const
    {
        switch (kind) {
        case Kind::audioFileLink:
            return QStringLiteral("audioFileLink");
        case Kind::videoFileLink:
            return QStringLiteral("videoFileLink");
        case Kind::parameterLink:
            return QStringLiteral("parameterLink");
        case Kind::aliasLink:
            return QStringLiteral("aliasLink");
        case Kind::sourceFileLink:
            return QStringLiteral("sourceFileLink(")
                + (sourceFileKind ? poolGraphNodeKindName(*sourceFileKind) : QStringLiteral("none")) + u')';
        case Kind::containment:
            return QStringLiteral("containment");
        }
        return QString();
    }

    /// "from->to#kind#label": distinct for each direction, kind and label between two nodes.
    QString id() const { return from + QStringLiteral("->") + to + u'#' + kindName() + u'#' + label; }
};

inline size_t qHash(const PoolGraphNode &node, size_t seed = 0)
{
    return qHashMulti(seed, node.id, node.label, static_cast<int>(node.kind));
}

inline size_t qHash(const PoolGraphEdge &edge, size_t seed = 0)
{
    size_t h = qHashMulti(seed, edge.from, edge.to, PoolGraphEdge::kindIndex(edge.kind));
    if (edge.kind == PoolGraphEdge::Kind::sourceFileLink)
        h = qHashMulti(h, edge.sourceFileKind ? static_cast<int>(*edge.sourceFileKind) : -1);
    return qHashMulti(h, edge.label);
}

/// The linked pool objects and their links, as the connection graph window lays them out.
struct PoolConnectionGraph
{
    QList<PoolGraphNode> nodes;
    QList<PoolGraphEdge> edges;

    friend bool operator==(const PoolConnectionGraph &, const PoolConnectionGraph &) = default;
};
