#pragma once

#include "Values/StripDropTarget.h"

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <optional>

/// A strip or layer row's rectangle in one window's coordinates, and where a drop there lands.
struct StripDropCandidate
{
    QRectF rect;
    StripDropTarget target;

    friend bool operator==(const StripDropCandidate &, const StripDropCandidate &) = default;
};

/// Which row a pool drop at a point lands on. Pure.
namespace PoolDropRouting {

/// Whether the row holds the point: its left edge and its bottom edge belong to it, its right edge
/// and its top edge to the neighbours, so a point on the line between two stacked rows is the
/// upper row's.
bool contains(const QRectF &rect, QPointF point);
/// Of the rows that hold the point, the last layer row in list order, else the last strip row; a
/// layer row thereby wins over the strip around it whatever their order. None when no row holds it.
std::optional<StripDropTarget> resolve(QPointF point, const QList<StripDropCandidate> &candidates);
inline bool shouldLoad(const std::optional<StripDropTarget> &target)
{
    return target.has_value();
}

} // namespace PoolDropRouting
