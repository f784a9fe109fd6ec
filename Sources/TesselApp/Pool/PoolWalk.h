#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include "Values/PoolReorderPlacement.h"

#include <QtCore/QString>

/// One object of the pool in pre-order: top-level objects in order, each followed by its
/// descendants. The object's subtree is the range [preOrder, subtreeEnd) of the walk.
struct PoolWalkEntry
{
    TesselObjectPtr object;
    int preOrder = 0;
    int subtreeEnd = 0;

    bool holdsInSubtree(int position) const { return position >= preOrder && position < subtreeEnd; }
};

/// A sequence offered by Move Into.
struct PoolMoveTarget
{
    QString id;
    QString name;

    bool operator==(const PoolMoveTarget &) const = default;
};

/// A dragged object and its target as siblings: their positions before the dragged one is taken out.
struct PoolReorderSiblings
{
    TesselObjectPtr dragged;
    int draggedIndex = 0;
    int targetIndex = 0;
};
