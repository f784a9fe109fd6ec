/*
 * Keeps one shared list of widgets with the drop target each stands for, and answers which target
 * lies under a point of a window. Entries stand in a vector, while a hash from widget address to
 * position makes updating and removing quick. Removal empties an entry in place so that other
 * positions stay valid; compact() later drops the empty ones. A lookup compacts, turns the live
 * entries into window rectangles and leaves the choice to PoolDropRouting.
 */
#include "Pool/StripDropTargetRegistry.h"

#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace {

// mapTo needs the window to be an ancestor of the widget; candidates() checks view.window() before
// it calls this.
QRectF rectInWindow(const QWidget &widget, const QWidget &window)
{
    return QRectF(QPointF(widget.mapTo(&window, QPoint(0, 0))), QSizeF(widget.size()));
}

/// The viewport of the innermost scroll area the view scrolls in, if any.
const QWidget *scrollingViewport(const QWidget &view)
{
    for (const QWidget *w = view.parentWidget(); w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(w)) {
            const QWidget *viewport = area->viewport();
            // A child beside the viewport, such as a scroll bar, is not scrolled, so the search
            // goes on outwards.
            if (viewport != nullptr && viewport->isAncestorOf(&view))
                return viewport;
        }
    }
    return nullptr;
}

} // namespace

StripDropTargetRegistry &StripDropTargetRegistry::shared()
{
    static StripDropTargetRegistry registry;
    return registry;
}

void StripDropTargetRegistry::setTarget(QWidget *view, const StripDropTarget &target)
{
    Q_ASSERT(view != nullptr);
    // A place whose view went may now name another widget made at the same address.
    const auto found = m_places.constFind(view);
    if (found != m_places.constEnd() && m_entries[*found].view == view) {
        m_entries[*found].target = target;
        return;
    }
    m_places.insert(view, m_entries.size());
    m_entries.push_back(Entry{view, target});
}

void StripDropTargetRegistry::remove(QWidget *view)
{
    const auto found = m_places.constFind(view);
    if (found == m_places.constEnd())
        return;
    Entry &entry = m_entries[*found];
    if (entry.view == view || entry.view.isNull()) {
        entry.view = nullptr;
        ++m_emptied;
    }
    m_places.erase(found);
    // Compacted once half are empty: each removal costs a constant on average.
    if (m_emptied * 2 > m_entries.size())
        compact();
}

void StripDropTargetRegistry::compact()
{
    m_emptied = 0;
    if (std::erase_if(m_entries, [](const Entry &entry) { return entry.view.isNull(); }) == 0)
        return;
    // Erasing shifts the later entries down, so the stored positions are all rebuilt.
    m_places.clear();
    m_places.reserve(qsizetype(m_entries.size()));
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_places.insert(m_entries[i].view.data(), i);
}

QList<StripDropCandidate> StripDropTargetRegistry::candidates(const QWidget *window)
{
    // Drops dead views first, so that the dereference in the loop below meets no null pointer.
    compact();
    QList<StripDropCandidate> out;
    if (window == nullptr)
        return out;
    for (const Entry &entry : m_entries) {
        const QWidget &view = *entry.view;
        if (view.window() != window || view.isHidden() || !view.isVisibleTo(window))
            continue;
        QRectF rect = rectInWindow(view, *window);
        if (const QWidget *viewport = scrollingViewport(view))
            rect = rect.intersected(rectInWindow(*viewport, *window));
        if (rect.isEmpty())
            continue;
        out.append(StripDropCandidate{rect, entry.target});
    }
    return out;
}

std::optional<StripDropTarget> StripDropTargetRegistry::target(QPointF windowPoint, const QWidget *window)
{
    return PoolDropRouting::resolve(windowPoint, candidates(window));
}
