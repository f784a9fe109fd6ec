#pragma once

#include <QtCore/QPointF>
#include <QtCore/QString>

#include <memory>
#include <optional>

class QWidget;

/// The pool row being dragged, process-wide: set by the row's drag source while its drag runs, read
/// by the drop areas. Main thread only.
struct PoolDragSession
{
    static std::optional<QString> &draggedID()
    {
        static std::optional<QString> id;
        return id;
    }
};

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
