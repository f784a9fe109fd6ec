#pragma once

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
    };

    static DocumentLoadProgress &shared();

    /// A new entry with nothing done of nothing; its id is usable at once.
    QUuid begin(const QString &fileName, const QString &message);
    /// Changes the given fields of an entry; an unknown id is ignored.
    void update(const QUuid &id, const std::optional<QString> &message = std::nullopt,
        std::optional<qint64> completed = std::nullopt, std::optional<qint64> total = std::nullopt);
    void finish(const QUuid &id);

    /// A copy of the list, in the order the entries began.
    QList<Entry> entries() const;

signals:
    void changed();

private:
    using QObject::QObject;
    void onMainThread(std::function<void()> change);

    mutable QMutex m_mutex;
    QList<Entry> m_entries;
};
