#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class RecentDocuments;

/// Watches the application's events and queues a refresh of the recent-document list when a
/// top-level window that is not a dialog closes (documents are added to the list as they close).
class RecentDocumentsRefreshFilter : public QObject
{
    Q_OBJECT

public:
    /// Installs itself on the application.
    explicit RecentDocumentsRefreshFilter(RecentDocuments &recentDocuments, QObject *parent = nullptr);
    ~RecentDocumentsRefreshFilter() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<RecentDocuments> m_recentDocuments;
};
