/*
 * Turns the moves and the end of a pool drag into hover and drop callbacks through the hooks it is
 * given, and keeps nothing about the drag between calls.
 */
#include "TesselApp/Timeline/Views/TimelinePoolDrops.h"

TimelinePoolDrops::TimelinePoolDrops(Hooks hooks)
    : m_hooks(std::move(hooks))
{ }

void TimelinePoolDrops::moved(const QString &objectID, QPointF screenPoint, QWidget *)
{
    if (!m_hooks.targetAt || !m_hooks.onHover)
        return;
    const std::optional<StripDropTarget> target = m_hooks.targetAt(screenPoint);
    m_hooks.onHover(target ? std::optional(StripPoolHover{objectID, *target}) : std::nullopt);
}

void TimelinePoolDrops::ended(const QString &objectID, QPointF screenPoint, QWidget *, bool acceptedElsewhere)
{
    // The hover is cleared before the early return, so it also goes away when another view took
    // the drop.
    if (m_hooks.onHover)
        m_hooks.onHover(std::nullopt);
    if (acceptedElsewhere || !m_hooks.targetAt || !m_hooks.onDrop)
        return;
    if (const std::optional<StripDropTarget> target = m_hooks.targetAt(screenPoint))
        m_hooks.onDrop(objectID, *target);
}
