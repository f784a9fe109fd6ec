#include "Pool/PoolDragTracker.h"

namespace {
std::shared_ptr<PoolDragTracker> &current()
{
    static std::shared_ptr<PoolDragTracker> tracker = std::make_shared<PoolDragTracker>();
    return tracker;
}
} // namespace

void PoolDragTracker::moved(const QString &, QPointF, QWidget *) { }

void PoolDragTracker::ended(const QString &, QPointF, QWidget *, bool) { }

PoolDragTracker &PoolDragTracker::shared()
{
    return *current();
}

void PoolDragTracker::install(std::shared_ptr<PoolDragTracker> tracker)
{
    current() = tracker ? std::move(tracker) : std::make_shared<PoolDragTracker>();
}
