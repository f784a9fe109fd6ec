#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

/// What the update check shows: the first-run question, the offer of a newer version, the
/// up-to-date note and the failure. Each call returns when the user has answered. Main thread.
class UpdateAlerts
{
public:
    enum class OfferChoice { openDownloadPage, later, skipThisVersion };

    virtual ~UpdateAlerts();

    /// True for "Check Automatically".
    virtual bool askFirstRun(const QString &message, const QString &informative) = 0;
    virtual OfferChoice offer(const QString &message, const QString &informative) = 0;
    virtual void sayUpToDate(const QString &message) = 0;
    /// A warning.
    virtual void sayFailed(const QString &message, const QString &informative) = 0;
    /// Opens the download page in the user's browser.
    virtual void openPage(const QUrl &page) = 0;

    static QString questionMessage();
    static QString questionInformative(const QString &host);
    static QString offerMessage(const QString &latest);
    static QString offerInformative(const QString &running);
    static QString upToDateMessage(const QString &running);
    static QString failedMessage();
    static QString failedInformative(const QString &host, const QString &errorDescription);
};
