/*
 * Keeps a process-wide list of windows, held by QPointer, which add, remove and contains all reach
 * through registered.
 */
#include "TesselApp/Shell/Views/TesselSelfHandlingWindows.h"

namespace TesselSelfHandlingWindows {

QList<QPointer<QWidget>> &registered()
{
    static QList<QPointer<QWidget>> windows;
    // Destroyed windows are pruned at each access, so contains(nullptr) finds no null entry and
    // gives false.
    windows.removeAll(QPointer<QWidget>());
    return windows;
}

void add(QWidget *window)
{
    if (window && !contains(window))
        registered().append(window);
}

void remove(QWidget *window)
{
    registered().removeAll(QPointer<QWidget>(window));
}

bool contains(const QWidget *window)
{
    for (const QPointer<QWidget> &w : registered())
        if (w.data() == window)
            return true;
    return false;
}

} // namespace TesselSelfHandlingWindows
