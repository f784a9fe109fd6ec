/*
 * Filters all events of the application and picks out the closing of ordinary windows. The list
 * object is held by QPointer, so events that arrive after it is destroyed are ignored.
 */
#include "TesselApp/Shell/Views/RecentDocumentsRefreshFilter.h"

#include "TesselApp/Shell/RecentDocuments.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

RecentDocumentsRefreshFilter::RecentDocumentsRefreshFilter(RecentDocuments &recentDocuments, QObject *parent)
    : QObject(parent)
    , m_recentDocuments(&recentDocuments)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

RecentDocumentsRefreshFilter::~RecentDocumentsRefreshFilter()
{
    // The instance is null when the application object was destroyed first.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool RecentDocumentsRefreshFilter::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the event before the window does, so a close the window then refuses queues
    // a refresh too.
    if (event->type() == QEvent::Close && watched->isWidgetType() && m_recentDocuments) {
        const auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() && qobject_cast<const QDialog *>(widget) == nullptr)
            m_recentDocuments->queueRefresh();
    }
    return QObject::eventFilter(watched, event);
}
