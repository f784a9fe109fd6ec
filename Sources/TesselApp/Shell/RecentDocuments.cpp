/*
 * Holds a cached list of paths that is fetched again through a callback on activation or on
 * request, with a second callback as the gate.
 */
#include "TesselApp/Shell/RecentDocuments.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtGui/QGuiApplication>

RecentDocuments::RecentDocuments(Fetch fetch, MayFetch mayFetch, QObject *parent)
    : QObject(parent)
    , m_fetch(std::move(fetch))
    , m_mayFetch(std::move(mayFetch))
{
    // Under a plain QCoreApplication the cast gives null, and the list then changes only through
    // explicit refreshes.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
    }
}

void RecentDocuments::refresh()
{
    // A closed gate or a missing callback leaves the cached list as it was.
    if (!m_mayFetch || !m_mayFetch() || !m_fetch)
        return;
    QStringList fetched = m_fetch();
    if (fetched == m_paths)
        return;
    m_paths = std::move(fetched);
    emit pathsChanged();
}

void RecentDocuments::queueRefresh()
{
    QMetaObject::invokeMethod(this, &RecentDocuments::refresh, Qt::QueuedConnection);
}
