#pragma once

#include <QtCore/QFuture>
#include <QtCore/QFutureWatcher>

#include <coroutine>
#include <type_traits>

/// Awaits a `QFuture` inside a script handler without blocking: a watcher made on the awaiting
/// (main) thread resumes the coroutine there once the future has finished.
template <typename T> struct ScriptFuture
{
    QFuture<T> future;

    bool await_ready() const { return future.isFinished(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto *watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, handle] {
            watcher->deleteLater();
            handle.resume();
        });
        watcher->setFuture(future);
    }
    T await_resume()
    {
        if constexpr (std::is_void_v<T>)
            future.waitForFinished();
        else
            return future.result();
    }
};

template <typename T> ScriptFuture<T> awaitFuture(QFuture<T> future)
{
    return ScriptFuture<T>{std::move(future)};
}
