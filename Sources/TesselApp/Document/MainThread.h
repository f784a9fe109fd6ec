#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

/// Undo handlers and queued completions touch the document only from the thread that runs the
/// application; without an application nothing counts as that thread.
inline bool isOnMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}
