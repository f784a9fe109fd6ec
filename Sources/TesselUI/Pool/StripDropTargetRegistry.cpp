#include "Pool/StripDropTargetRegistry.h"

#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace {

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
    for (Entry &entry : m_entries) {
        if (entry.view == view) {
            entry.target = target;
            return;
        }
    }
    m_entries.push_back(Entry{view, target});
}

void StripDropTargetRegistry::remove(QWidget *view)
{
    std::erase_if(m_entries, [view](const Entry &entry) { return entry.view.isNull() || entry.view == view; });
}

QList<StripDropCandidate> StripDropTargetRegistry::candidates(const QWidget *window)
{
    std::erase_if(m_entries, [](const Entry &entry) { return entry.view.isNull(); });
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
