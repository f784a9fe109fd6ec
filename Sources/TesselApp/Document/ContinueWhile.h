#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QFuture>
#include <QtCore/QPointer>

#include <type_traits>
#include <utility>

/// Continues `future` on the application's thread: with `work` (given the result, unless the future
/// has none to give) while `context` still lives, else with `gone`, which says what becomes of work
/// whose owner closed meanwhile. Qt's own continuation on a context requires the context to outlive
/// the future; a document may close at any time.
template<typename T, typename Work, typename Gone>
void continueWhile(QFuture<T> future, QObject *context, Work work, Gone gone)
{
    std::move(future).then(QtFuture::Launch::Sync,
        [context = QPointer<QObject>(context), work = std::move(work), gone = std::move(gone)](
            QFuture<T> ended) mutable {
            QCoreApplication *app = QCoreApplication::instance();
            if (app == nullptr)
                return;
            QMetaObject::invokeMethod(app, [context, work = std::move(work), gone = std::move(gone), ended]() mutable {
                if (!context || ended.isCanceled()) {
                    gone();
                } else if constexpr (std::is_void_v<T>) {
                    work();
                } else if (ended.resultCount() > 0) {
                    work(ended.result());
                } else {
                    gone();
                }
            });
        });
}
