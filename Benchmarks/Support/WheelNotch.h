#pragma once
// A mouse-wheel notch delivered to a widget tree as the platform's are, for tests and benchmarks.

#include <QtCore/QPoint>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

/// One notch of a mouse wheel (120 eighths of a degree, no modifier), down or up, at `at` in
/// `window`: to the widget under the pointer, then, while nobody accepts it, to each parent up to
/// the window. Qt passes a wheel event on to the parents only when the server sent it.
inline void sendWheelNotch(QWidget *window, QPoint at, bool down)
{
    QWidget *under = window->childAt(at);
    for (QWidget *widget = under ? under : window; widget; widget = widget->parentWidget()) {
        QWheelEvent event(widget->mapFrom(window, QPointF(at)), window->mapToGlobal(QPointF(at)), QPoint(),
            QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        if ((QApplication::sendEvent(widget, &event) && event.isAccepted()) || widget->isWindow()
            || widget->testAttribute(Qt::WA_NoMousePropagation))
            return;
    }
}
