/*
 * Follows a pool drag over the strips: each move looks up the drop target under the pointer and
 * stores it as the hover, and the end of the drag clears the hover and reports a drop if there was
 * a target. One replaceable shared tracker serves all callers.
 */
#include "Pool/PoolDragTracker.h"

#include "Pool/StripDropTargetRegistry.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QWidget>

Q_LOGGING_CATEGORY(poolDropLog, "de.dravolt.tessel.PoolDrop")

namespace {
// Returned by reference so that install() can swap the tracker; created on first use.
std::shared_ptr<PoolDragTracker> &current()
{
    static std::shared_ptr<PoolDragTracker> tracker = std::make_shared<PoolDragTracker>();
    return tracker;
}
} // namespace

std::optional<StripDropTarget> PoolDragTracker::targetAt(QPointF screenPoint, QWidget *window)
{
    const QPointF local = window->mapFromGlobal(screenPoint);
    return StripDropTargetRegistry::shared().target(local, window);
}

void PoolDragTracker::setHover(const std::optional<Hover> &hover)
{
    // Repeated moves over the same target emit nothing.
    if (hover == m_hover)
        return;
    m_hover = hover;
    emit hoverChanged();
}

void PoolDragTracker::moved(const QString &objectID, QPointF screenPoint, QWidget *window)
{
    std::optional<Hover> hover;
    if (window != nullptr) {
        if (const std::optional<StripDropTarget> target = targetAt(screenPoint, window))
            hover = Hover{objectID, *target};
    }
    setHover(hover);
}

// The target is read before the hover is cleared, and hoverChanged goes out before dropped. With a
// window, the fresh lookup replaces the hover's target even when it finds nothing.
void PoolDragTracker::ended(const QString &objectID, QPointF screenPoint, QWidget *window, bool acceptedElsewhere)
{
    // The hover stands in for a source that has lost its window.
    std::optional<StripDropTarget> target;
    if (m_hover && m_hover->objectID == objectID)
        target = m_hover->target;
    if (window != nullptr)
        target = targetAt(screenPoint, window);
    setHover(std::nullopt);
    qCDebug(poolDropLog).noquote() << QStringLiteral("pool drop of %1: operation taken elsewhere %2, target %3")
                                          .arg(objectID,
                                              acceptedElsewhere ? QStringLiteral("true") : QStringLiteral("false"),
                                              target ? target->description() : QStringLiteral("nil"));
    if (target)
        emit dropped(Drop{objectID, *target});
}

void PoolDragTracker::cancelHover()
{
    setHover(std::nullopt);
}

PoolDragTracker &PoolDragTracker::shared()
{
    return *current();
}

// Null installs a fresh tracker, so shared() can always dereference. References taken earlier
// still name the former one.
void PoolDragTracker::install(std::shared_ptr<PoolDragTracker> tracker)
{
    current() = tracker ? std::move(tracker) : std::make_shared<PoolDragTracker>();
}
