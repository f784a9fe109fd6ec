#pragma once

#include "Pool/PoolDragSession.h"

#include <QtCore/QPointF>
#include <QtCore/QString>

#include <memory>
#include <optional>

class QWidget;

/// Where pool drags report their movements and their end, so that what lies outside the list (the
/// strips) can follow them. The default one ignores them; the strips' router replaces it. Main
/// thread only.
class PoolDragTracker
{
public:
    virtual ~PoolDragTracker() = default;

    virtual void moved(const QString &objectID, QPointF screenPoint, QWidget *window);
    virtual void ended(const QString &objectID, QPointF screenPoint, QWidget *window, bool acceptedElsewhere);

    static PoolDragTracker &shared();
    /// Replaces the shared tracker; null restores the default one.
    static void install(std::shared_ptr<PoolDragTracker> tracker);
};
