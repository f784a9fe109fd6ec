#pragma once

#include <Pool/PoolDragTracker.h>
#include <Strips/StripViewInputs.h>
#include <Values/StripDropTarget.h>

#include <functional>
#include <optional>

/// Until the shared pool drag tracker reports drops itself: the pane's follower of pool drags,
/// installed while the pane lives. It finds the strip or layer under the pointer, shows the hover
/// and loads the object where it is let go.
class TimelinePoolDrops : public PoolDragTracker
{
public:
    struct Hooks
    {
        /// The drop target under a screen point, if any.
        std::function<std::optional<StripDropTarget>(QPointF screenPoint)> targetAt;
        std::function<void(const std::optional<StripPoolHover> &)> onHover;
        std::function<void(const QString &objectID, const StripDropTarget &target)> onDrop;
    };

    explicit TimelinePoolDrops(Hooks hooks);

    void moved(const QString &objectID, QPointF screenPoint, QWidget *window) override;
    void ended(const QString &objectID, QPointF screenPoint, QWidget *window, bool acceptedElsewhere) override;

private:
    Hooks m_hooks;
};
