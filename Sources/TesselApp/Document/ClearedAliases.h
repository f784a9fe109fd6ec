#pragma once

#include "TesselApp/Document/SubtreeSnapshot.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

/// An alias taken out of its sequence because its target went away.
struct ClearedAlias
{
    QString sequenceID;
    SubtreeSnapshot blob;
    /// Its place among the sequence's children when it was taken out.
    qsizetype position = -1;
};

/// An alias sequence taken out because every child it had went away, children included.
struct ClearedAliasWrapper
{
    /// None when the sequence was a top-level object.
    std::optional<QString> parentID;
    SubtreeSnapshot blob;
    /// Its place among its siblings when it was taken out.
    qsizetype position = -1;
};

/// A layer that showed a removed object.
struct ClearedLayer
{
    QString stripID;
    QString layerID;
    QString objectID;
    /// The layer's own name, given back with its object (empty: named after the object).
    QString name;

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
