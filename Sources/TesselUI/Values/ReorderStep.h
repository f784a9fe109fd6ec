#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// Where a live reorder drag moves the dragged element when it enters the row `target`: an insertion
/// offset in the list before the move, or none (nothing dragged, the row itself, an unknown id).
inline std::optional<int> reorderDestination(
    const QStringList &ids, const std::optional<QString> &dragged, const QString &target)
{
    if (!dragged || *dragged == target)
        return std::nullopt;
    const int from = int(ids.indexOf(*dragged));
    const int to = int(ids.indexOf(target));
    if (from < 0 || to < 0)
        return std::nullopt;
    return from < to ? to + 1 : to;
}
