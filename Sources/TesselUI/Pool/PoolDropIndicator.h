#pragma once

#include "Values/PoolReorderPlacement.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>

/// The row and placement a pool drop would land on.
struct PoolDropTarget
{
    QString id;
    PoolReorderPlacement placement = PoolReorderPlacement::before;

    friend bool operator==(const PoolDropTarget &, const PoolDropTarget &) = default;
};

/// The zone rule of a row: with "into" allowed the top quarter is before, the bottom quarter after
/// and the middle (its bounds included) into; without it the top half is before. An unmeasured row
/// counts 1 pt tall.
namespace PoolReorderZones {
inline PoolReorderPlacement placement(double y, double rowHeight, bool intoAllowed)
{
    const double h = rowHeight > 1 ? rowHeight : 1;
    if (intoAllowed) {
        if (y < h * 0.25)
            return PoolReorderPlacement::before;
        if (y > h * 0.75)
            return PoolReorderPlacement::after;
        return PoolReorderPlacement::into;
    }
    return y < h * 0.5 ? PoolReorderPlacement::before : PoolReorderPlacement::after;
}
} // namespace PoolReorderZones

/// Where the pool list draws its drop indicator. Each drop area under the drag has an entry; the
/// stamp orders hovers, the generation tells a delayed clear whether anything happened since.
struct PoolDropIndicator
{
    struct Hover
    {
        PoolDropTarget target;
        qint64 stamp = 0;

        friend bool operator==(const Hover &, const Hover &) = default;
    };

    QHash<QString, Hover> inside;
    qint64 stamp = 0;
    qint64 generation = 0;
    std::optional<PoolDropTarget> target;

    /// Records a hover of an area (the target's id when no key is given); a repeat moves nothing.
    void hover(const PoolDropTarget &newTarget, const std::optional<QString> &key = std::nullopt)
    {
        const QString area = key.value_or(newTarget.id);
        if (target && *target == newTarget) {
            const auto found = inside.constFind(area);
            if (found != inside.constEnd() && found->target == newTarget)
                return;
        }
        ++stamp;
        ++generation;
        inside.insert(area, Hover{newTarget, stamp});
        target = newTarget;
    }

    /// An area left: the newest remaining hover takes over. Answers whether the last area went, in
    /// which case the caller schedules `clearIfStill(generation)` 0.2 s later.
    bool exit(const QString &area)
    {
        if (!inside.remove(area))
            return false;
        ++generation;
        if (inside.isEmpty())
            return true;
        const Hover *newest = nullptr;
        for (const Hover &hover : std::as_const(inside))
            if (newest == nullptr || hover.stamp > newest->stamp)
                newest = &hover;
        target = newest->target;
        return false;
    }

    /// The delayed clear: only when nothing hovered, exited or dropped since it was scheduled.
    void clearIfStill(qint64 scheduledGeneration)
    {
        if (generation == scheduledGeneration)
            target.reset();
    }

    /// A drop: everything goes at once, the stamp stays.
    void clear()
    {
        inside.clear();
        ++generation;
        target.reset();
    }

    friend bool operator==(const PoolDropIndicator &, const PoolDropIndicator &) = default;
};
