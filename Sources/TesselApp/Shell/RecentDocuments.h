#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <functional>

/// The recent-document list the File menu's Open Recent submenu shows. It is reloaded when the
/// application becomes active and when a window closes, and only while fetching is allowed.
class RecentDocuments : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList paths READ paths NOTIFY pathsChanged)

public:
    using Fetch = std::function<QStringList()>;
    using MayFetch = std::function<bool()>;

    /// Follows the application's activation when it runs with a GUI application.
    RecentDocuments(Fetch fetch, MayFetch mayFetch, QObject *parent = nullptr);

    /// Empty at construction.
    const QStringList &paths() const { return m_paths; }

    /// Reloads the list when fetching is allowed; publishes only a changed list.
    void refresh();
    /// `refresh()` on a later turn of the event loop.
    void queueRefresh();

signals:
    void pathsChanged();

private:
    QStringList m_paths;
    Fetch m_fetch;
    MayFetch m_mayFetch;
};
