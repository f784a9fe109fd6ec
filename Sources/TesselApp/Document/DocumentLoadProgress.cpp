/*
 * Keeps a list of running tasks whose edits all run on the thread this object lives on, while
 * copies can be taken from any thread under the mutex. Most edits are wrapped in a closure for
 * onMainThread, which runs it at once on that thread and queues it from any other. Closures queued
 * by one thread run in posting order, so an update posted after begin finds its entry. The mutex
 * is released before changed is emitted, because a directly connected slot calling entries() would
 * deadlock on it.
 */
#include "TesselApp/Document/DocumentLoadProgress.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMutexLocker>
#include <QtCore/QThread>

#include <algorithm>

DocumentLoadProgress &DocumentLoadProgress::shared()
{
    // Built on first use by whichever thread asks, and never deleted. The move to the
    // application's thread makes queued edits run there.
    static DocumentLoadProgress *instance = [] {
        auto *progress = new DocumentLoadProgress();
        if (QCoreApplication *app = QCoreApplication::instance())
            progress->moveToThread(app->thread());
        return progress;
    }();
    return *instance;
}

void DocumentLoadProgress::onMainThread(std::function<void()> change)
{
    if (QThread::currentThread() == thread()) {
        change();
        // Paint only: running the event loop here would let input and timers run inside the
        // caller's long edit, where the document may close under it.
        if (m_paintNow)
            m_paintNow();
        return;
    }
    QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
}

QUuid DocumentLoadProgress::begin(const QString &fileName, const QString &message)
{
    // Made before the closure is posted, so the caller can use the id while the entry is still
    // waiting in the queue.
    const QUuid id = QUuid::createUuid();
    onMainThread([this, id, fileName, message] {
        {
            QMutexLocker lock(&m_mutex);
            m_entries.append(Entry{id, fileName, message, 0, 0});
        }
        emit changed();
    });
    return id;
}

void DocumentLoadProgress::update(const QUuid &id, const std::optional<QString> &message,
    std::optional<qint64> completed, std::optional<qint64> total)
{
    onMainThread([this, id, message, completed, total] {
        {
            QMutexLocker lock(&m_mutex);
            const auto it
                = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &entry) { return entry.id == id; });
            if (it == m_entries.end())
                return;
            Entry changed = *it;
            if (message && !changed.cancelling)
                changed.message = *message;
            if (completed)
                changed.completed = *completed;
            if (total)
                changed.total = *total;
            // Writing 5 of 10 over an entry that already holds 5 of 10 stops here without a
            // signal.
            if (changed == *it)
                return;
            *it = changed;
        }
        emit changed();
    });
}

void DocumentLoadProgress::finish(const QUuid &id)
{
    onMainThread([this, id] {
        {
            QMutexLocker lock(&m_mutex);
            m_cancelHandlers.remove(id);
            const qsizetype removed = m_entries.removeIf([&](const Entry &entry) { return entry.id == id; });
            if (removed == 0)
                return;
        }
        emit changed();
    });
}

void DocumentLoadProgress::setCancel(const QUuid &id, CancelHandler handler)
{
    onMainThread([this, id, handler = std::move(handler)]() mutable {
        {
            QMutexLocker lock(&m_mutex);
            const auto it
                = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &entry) { return entry.id == id; });
            if (it == m_entries.end())
                return;
            m_cancelHandlers.insert(id, std::move(handler));
            // Replacing the handler of an entry that is already cancellable alters nothing a
            // listener could see.
            if (it->cancellable)
                return;
            it->cancellable = true;
        }
        emit changed();
    });
}

void DocumentLoadProgress::cancel(const QUuid &id)
{
    Q_ASSERT(QThread::currentThread() == thread());
    CancelHandler handler;
    {
        QMutexLocker lock(&m_mutex);
        const auto it
            = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &entry) { return entry.id == id; });
        if (it == m_entries.end() || it->cancelling)
            return;
        // Copied out because a listener of changed may finish the entry, which removes the stored
        // handler before it is called below.
        handler = m_cancelHandlers.value(id);
        if (!handler)
            return;
        it->cancelling = true;
        it->message = QStringLiteral("Cancelling\u2026");
    }
    emit changed();
    // Called without the mutex, so the handler may itself call update or finish, which lock it at
    // once on this thread.
    handler();
}

QList<DocumentLoadProgress::Entry> DocumentLoadProgress::entries() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries;
}
