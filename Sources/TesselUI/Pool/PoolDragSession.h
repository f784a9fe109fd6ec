#pragma once

#include <QtCore/QString>

#include <optional>

/// The pool object being dragged out of a pool row, from the drag's start to its end. Reorder drop
/// targets refuse every drag while it is present, since a pool drag carries text as well.
struct PoolDragSession
{
    static inline std::optional<QString> draggedID;
};
