#pragma once

#include "TesselApp/Pool/SubtreeSnapshot.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

/// An alias taken out of its sequence because its target went away.
struct ClearedAlias
{
    QString sequenceID;
    SubtreeSnapshot blob;
};

/// An alias sequence taken out because every child it had went away, children included.
struct ClearedAliasWrapper
{
    /// None when the sequence was a top-level object.
    std::optional<QString> parentID;
    SubtreeSnapshot blob;
};

/// A layer that showed a removed object.
struct ClearedLayer
{
    QString stripID;
    QString layerID;
    QString objectID;

    friend bool operator==(const ClearedLayer &, const ClearedLayer &) = default;
};

struct ClearedAliases
{
    QList<ClearedAlias> clearedAliases;
    QList<ClearedAliasWrapper> clearedAliasWrappers;
    QList<ClearedLayer> clearedLayers;
};

/// The cleared aliases of deletions made during a gesture, handed to the gesture's undo step.
struct PendingClearedAliases
{
    QSet<QString> subtreeIDs;
    QList<ClearedAlias> clearedAliases;
    QList<ClearedAliasWrapper> clearedAliasWrappers;
};
