#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <functional>
#include <optional>

/// The application's list of long tasks (loading a document's cached data, for instance). Every
/// member may be called from any thread; the list itself changes on the main thread, which then
/// emits `changed`.
class DocumentLoadProgress : public QObject
{
    Q_OBJECT

public:
    struct Entry
    {
        QUuid id;
        QString fileName;
        QString message;
        qint64 completed = 0;
        qint64 total = 0;
        /// A cancel handler is registered.
        bool cancellable = false;
        /// Cancel was asked for; the message stays "Cancelling…" from then on.
        bool cancelling = false;
        friend bool operator==(const Entry &, const Entry &) = default;
    };
    using CancelHandler = std::function<void()>;

    static DocumentLoadProgress &shared();

    /// A new entry with nothing done of nothing; its id is usable at once.
    QUuid begin(const QString &fileName, const QString &message);
    /// Changes the given fields of an entry (not the message while cancelling); an unknown id, or a
    /// change that changes nothing, tells no one.
    void update(const QUuid &id, const std::optional<QString> &message = std::nullopt,
        std::optional<qint64> completed = std::nullopt, std::optional<qint64> total = std::nullopt);
    void finish(const QUuid &id);
    /// Makes the entry cancellable; for an id not (yet) in the list the handler is dropped uncalled.
    void setCancel(const QUuid &id, CancelHandler handler);
    /// Main thread (the Cancel button): marks the entry cancelling, then runs its handler, once.
    void cancel(const QUuid &id);

    /// Run after every change made on the main thread, so a window can paint the change although
    /// the thread is busy; it must process no events (the caller is inside its long work).
    void setPaintNow(std::function<void()> paintNow) { m_paintNow = std::move(paintNow); }

    /// A copy of the list, in the order the entries began.
    QList<Entry> entries() const;

signals:
    void changed();

private:
    using QObject::QObject;
    void onMainThread(std::function<void()> change);

    mutable QMutex m_mutex;
    QList<Entry> m_entries;
    QHash<QUuid, CancelHandler> m_cancelHandlers;
    std::function<void()> m_paintNow;
};
