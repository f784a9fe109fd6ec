/*
 * Each suspension hands the coroutine's handle to something that resumes it later: the
 * application's event queue, a timer or a separate thread pool. Main-thread hops and pauses need a
 * QCoreApplication whose event loop is running, or the handle is never resumed. Settling chains a
 * hop, a posted event and a pause.
 */
#include "ScriptThreads.h"

#include "ScriptTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

bool ScriptThreads::isMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

bool ScriptThreads::MainThreadHop::await_ready() const noexcept
{
    return isMainThread();
}

void ScriptThreads::MainThreadHop::await_suspend(std::coroutine_handle<> handle) const
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

void ScriptThreads::ReplyThreadHop::await_suspend(std::coroutine_handle<> handle) const
{
    static QThreadPool replies;
    replies.start([handle] { handle.resume(); });
}

void ScriptThreads::Pause::await_suspend(std::coroutine_handle<> handle) const
{
    const int delay = milliseconds;
    // Queued first so that the timer starts on the main thread whichever thread suspends; the
    // delay counts from when this call runs, so a busy event queue lengthens the pause.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [handle, delay] {
            QTimer::singleShot(delay, Qt::PreciseTimer, QCoreApplication::instance(), [handle] { handle.resume(); });
        },
        Qt::QueuedConnection);
}

QEvent::Type ScriptThreads::settleEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

ScriptTask ScriptThreads::settle()
{
    co_await mainThread();
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(settleEventType()));
    co_await sleepFor(30);
    co_return ScriptValue();
}
