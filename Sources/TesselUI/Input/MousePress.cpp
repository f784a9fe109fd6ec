#include "Input/MousePress.h"
#include "Input/LogicalModifiers.h"

#include <QtCore/QThread>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

void MousePress::install()
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    if (s_monitor)
        return;
    s_monitor = new MousePress(qApp);
    qApp->installEventFilter(s_monitor);
}

bool MousePress::eventFilter(QObject *watched, QEvent *event)
{
    // A window receives a double click's second press as a press and then as a double click:
    // only the press counts, so each press counts once.
    if (event->type() == QEvent::MouseButtonPress && watched->isWindowType()
        && LogicalModifiers::canvasButtons.testFlag(static_cast<QMouseEvent *>(event)->button())) {
        Q_ASSERT(QThread::currentThread() == thread());
        ++s_current;
    }
    return false;
}
