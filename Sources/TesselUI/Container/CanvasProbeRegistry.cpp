/*
 * Keeps one process-wide list of canvases, each paired with a function that answers its snapshot.
 * The public functions reach the list through entries(), which first drops destroyed canvases, so
 * the code after it uses the pointers without a null test. The list has no lock.
 */
#include "Container/CanvasProbeRegistry.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <vector>

namespace {

struct Entry
{
    QPointer<QWidget> canvas;
    std::function<CanvasProbe::Snapshot()> snapshot;
};

std::vector<Entry> &entries()
{
    static std::vector<Entry> all;
    // Canvases that went leave by themselves.
    all.erase(std::remove_if(all.begin(), all.end(), [](const Entry &e) { return e.canvas.isNull(); }), all.end());
    return all;
}

} // namespace

void CanvasProbeRegistry::add(QWidget *canvas, std::function<CanvasProbe::Snapshot()> snapshot)
{
    // Removing first keeps one entry per canvas: registering again replaces the snapshot function
    // and moves the canvas to the end.
    remove(canvas);
    entries().push_back({canvas, std::move(snapshot)});
}

void CanvasProbeRegistry::remove(QWidget *canvas)
{
    std::vector<Entry> &all = entries();
    all.erase(
        std::remove_if(all.begin(), all.end(), [canvas](const Entry &e) { return e.canvas == canvas; }), all.end());
}

bool CanvasProbeRegistry::contains(const QWidget *canvas)
{
    const std::vector<Entry> &all = entries();
    return std::any_of(all.begin(), all.end(), [canvas](const Entry &e) { return e.canvas == canvas; });
}

QList<CanvasProbe::Canvas> CanvasProbeRegistry::canvases()
{
    QList<CanvasProbe::Canvas> out;
    for (const Entry &entry : entries()) {
        QWidget *canvas = entry.canvas;
        QWidget *window = canvas->window();
        // A canvas scrolled out of view still counts as visible, so its visible region is tested
        // too.
        if (!window || !window->isVisible() || !canvas->isVisible() || canvas->visibleRegion().isEmpty())
            continue;
        const QPoint inWindow = canvas->mapTo(window, QPoint(0, 0));
        // mapTo counts from the client area; this offset makes the rectangle relative to the
        // window's outer frame, title bar included.
        const QPoint frameOffset = window->geometry().topLeft() - window->frameGeometry().topLeft();
        const QRectF frame(QPointF(inWindow + frameOffset), QSizeF(canvas->size()));
        out << CanvasProbe::Canvas{qint64(window->winId()), frame, entry.snapshot()};
    }
    // A stable sort leaves canvases at the same position in registration order.
    std::stable_sort(out.begin(), out.end(), [](const CanvasProbe::Canvas &a, const CanvasProbe::Canvas &b) {
        return a.frame.top() < b.frame.top() || (a.frame.top() == b.frame.top() && a.frame.left() < b.frame.left());
    });
    return out;
}
