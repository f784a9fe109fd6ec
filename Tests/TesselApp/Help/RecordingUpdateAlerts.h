/*
 * Records the update check's alerts so that a test can run it with no window on screen. Each alert
 * adds one line to `shown`, made of its kind, the message and any informative text after a bar,
 * while pages go to `opened`. The two questions return at once with the answers set in the public
 * fields beforehand. `spinUntil` turns the event loop so that delayed alerts can arrive.
 */
#pragma once

#include <TesselApp/Help/UpdateAlerts.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QStringList>

#include <functional>

/// The update check's alerts as a record of what was shown, answering as told.
class RecordingUpdateAlerts final : public UpdateAlerts
{
public:
    bool askFirstRun(const QString &message, const QString &informative) override
    {
        shown << QStringLiteral("question: ") + message + u'|' + informative;
        return answerCheckAutomatically;
    }
    OfferChoice offer(const QString &message, const QString &informative) override
    {
        shown << QStringLiteral("offer: ") + message + u'|' + informative;
        return offerChoice;
    }
    void sayUpToDate(const QString &message) override { shown << QStringLiteral("upToDate: ") + message; }
    void sayFailed(const QString &message, const QString &informative) override
    {
        shown << QStringLiteral("failed: ") + message + u'|' + informative;
    }
    void openPage(const QUrl &page) override { opened << page; }

    bool answerCheckAutomatically = true;
    OfferChoice offerChoice = OfferChoice::later;
    QStringList shown;
    QList<QUrl> opened;
};

/// Runs the event loop until `done` or the time is up; answers `done()`.
inline bool spinUntil(const std::function<bool()> &done, int milliseconds = 5000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    // Asked once more, so a condition met in the last turn still counts. `done` can therefore run
    // again after it has answered true and must allow that.
    return done();
}
