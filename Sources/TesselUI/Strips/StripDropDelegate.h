#pragma once

#include "Pool/PoolDragSession.h"
#include "Values/ReorderStep.h"

#include <QtCore/QMimeData>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

/// The drop handling with which the timeline reorders its strips live: a strip's widget calls it from
/// its drag events. `draggingStripID` is the pane's record of the strip being dragged.
struct StripDropDelegate
{
    QString targetID;
    QStringList stripIDs;
    std::optional<QString> *draggingStripID = nullptr;
    /// Strip id and the destination offset in the list before the move.
    std::function<void(const QString &, int)> onReorder;
    /// Ends the pane's record of the drag, so that the strip is drawn as it rests again.
    std::function<void()> onDragEnded = {};

    /// A text drag while no pool object is on its way.
    static bool validate(const QMimeData *mime) { return !PoolDragSession::draggedID && mime && mime->hasText(); }

    /// The reorder step when the drag enters this strip.
    void entered() const
    {
        const std::optional<QString> dragged = draggingStripID ? *draggingStripID : std::nullopt;
        if (const std::optional<int> to = reorderDestination(stripIDs, dragged, targetID); to && onReorder)
            onReorder(*dragged, *to);
    }

    /// The strip already sits at its place: the drop only ends the drag.
    bool perform() const
    {
        if (onDragEnded)
            onDragEnded();
        else if (draggingStripID)
            draggingStripID->reset();
        return true;
    }
};
