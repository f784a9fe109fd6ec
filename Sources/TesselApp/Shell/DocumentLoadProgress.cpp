/*
 * Keeps one shared task list that worker threads can report to. Each change is wrapped in a
 * closure and run on the thread the object lives in, directly or through its event queue, and then
 * announced by a signal. The mutex lets readers on other threads copy the list while it changes.
 */
#include "TesselApp/Shell/DocumentLoadProgress.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMutexLocker>
#include <QtCore/QThread>

DocumentLoadProgress &DocumentLoadProgress::shared()
{
    static DocumentLoadProgress *instance = [] {
        auto *progress = new DocumentLoadProgress();
        // The first caller may be a worker whose event loop ends or never runs; moving the object
        // to the application's thread lets queued changes be delivered.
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
        return;
    }
    QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
}

QUuid DocumentLoadProgress::begin(const QString &fileName, const QString &message)
{
    const QUuid id = QUuid::createUuid();
    // The closure captures copies, since it may run after the caller has returned. The id is made
    // beforehand, so it can be returned without waiting.
    onMainThread([this, id, fileName, message] {
        {
            QMutexLocker lock(&m_mutex);
            m_entries.append(Entry{id, fileName, message, 0, 0});
        }
        // Emitted after the inner block has released the lock: the mutex is not recursive, so a
        // directly connected slot calling entries() would otherwise deadlock.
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
            if (message)
                it->message = *message;
            if (completed)
                it->completed = *completed;
            if (total)
                it->total = *total;
        }
        emit changed();
    });
}

void DocumentLoadProgress::finish(const QUuid &id)
{
    onMainThread([this, id] {
        {
            QMutexLocker lock(&m_mutex);
            const qsizetype removed = m_entries.removeIf([&](const Entry &entry) { return entry.id == id; });
            if (removed == 0)
                return;
        }
        emit changed();
    });
}

QList<DocumentLoadProgress::Entry> DocumentLoadProgress::entries() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries;
}
