#pragma once

#include "Pool/PoolDragSession.h"
#include "Values/StripDropTarget.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QString>

#include <memory>
#include <optional>

class QWidget;

/// The one tracker of pool-object drags over strips. The pool row's drag source (and scripting's
/// synthetic drag) report where the drag is; the tracker resolves the strip or layer row under the
/// point among the window's registered rows, publishes it as the hover (the strips outline the row
/// from it) and, when a drag ends over a row, sends one drop to whoever listens at that moment: the
/// pane that loads the object there. Main thread only.
class PoolDragTracker : public QObject
{
    Q_OBJECT

public:
    struct Hover
    {
        QString objectID;
        StripDropTarget target;
        friend bool operator==(const Hover &, const Hover &) = default;
    };
    struct Drop
    {
        QString objectID;
        StripDropTarget target;
        friend bool operator==(const Drop &, const Drop &) = default;
    };

    ~PoolDragTracker() override = default;

    /// The dragged object and the row under the pointer; none when no drag is over a row.
    const std::optional<Hover> &hover() const { return m_hover; }

    /// Resolves the row under the screen point in `window` and publishes it as the hover, only when
    /// it changed; no window, or no row there, clears the hover.
    virtual void moved(const QString &objectID, QPointF screenPoint, QWidget *window);
    /// Ends the drag: the row under the point in `window` (else, without a window, the hover's row
    /// when the hover is this object's) receives the drop. Clears the hover and logs the outcome;
    /// `acceptedElsewhere` only goes into the log.
    virtual void ended(const QString &objectID, QPointF screenPoint, QWidget *window, bool acceptedElsewhere);
    /// Clears the hover when there is one; drops nothing.
    void cancelHover();

    static PoolDragTracker &shared();
    /// Replaces the shared tracker (tests); null restores a fresh one.
    static void install(std::shared_ptr<PoolDragTracker> tracker);

signals:
    /// After every change of `hover()`.
    void hoverChanged();
    /// One per drag ended over a row, delivered at once to the receivers connected then.
    void dropped(const PoolDragTracker::Drop &drop);

private:
    void setHover(const std::optional<Hover> &hover);
    static std::optional<StripDropTarget> targetAt(QPointF screenPoint, QWidget *window);

    std::optional<Hover> m_hover;
};
