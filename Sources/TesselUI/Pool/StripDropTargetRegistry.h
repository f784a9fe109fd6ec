#pragma once

#include "Pool/PoolDropRouting.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>

#include <vector>

class QWidget;

/// The strip and layer rows that a pool object can be dropped on: each row's reporter widget
/// registers itself with its target, and the registry never keeps one alive. Main thread only.
class StripDropTargetRegistry
{
public:
    struct Entry
    {
        QPointer<QWidget> view;
        StripDropTarget target;
    };

    static StripDropTargetRegistry &shared();

    /// Registers the view with this target, replacing its earlier one.
    void setTarget(QWidget *view, const StripDropTarget &target);
    void remove(QWidget *view);
    /// Forgets entries whose view is gone, then gives every registered view of this window that is
    /// not hidden (nor inside a hidden widget), with its rectangle in the window's coordinates cut
    /// down to the visible part of the scroll area it scrolls in; empty rectangles are left out. In
    /// registration order.
    QList<StripDropCandidate> candidates(const QWidget *window);
    /// `PoolDropRouting::resolve` of a point in the window's coordinates over its candidates.
    std::optional<StripDropTarget> target(QPointF windowPoint, const QWidget *window);

private:
    /// Drops the entries of views that went, keeping the others' order.
    void compact();

    /// In registration order; a removed view's entry stays, empty, until the next compaction.
    std::vector<Entry> m_entries;
    /// Where each registered view's entry stands: thousands of rows register and go one by one.
    QHash<const QWidget *, std::size_t> m_places;
    std::size_t m_emptied = 0;
};
