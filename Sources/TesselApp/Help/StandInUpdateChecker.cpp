/*
 * Plays through a check that fails: the caller's thread marks the status busy, and a pool thread
 * then records the outcome, both under `statusLock`.
 */
#include "TesselApp/Help/StandInUpdateChecker.h"

#include <QtConcurrent/QtConcurrentRun>

StandInUpdateChecker::~StandInUpdateChecker()
{
    // The worker writes to the status through `this`, so the object has to stay until it has
    // finished.
    m_lastCheck.waitForFinished();
}

void StandInUpdateChecker::checkNowForTester(bool)
{
    {
        const std::lock_guard<std::mutex> hold(statusLock);
        if (m_status.busy)
            return;
        m_status.busy = true;
    }
    m_lastCheck = QtConcurrent::run([this] {
        const std::lock_guard<std::mutex> hold(statusLock);
        m_status.busy = false;
        m_status.lastOutcome = QStringLiteral("failed");
        ++m_status.completedChecks;
    });
}

QUrl StandInUpdateChecker::url() const
{
    return QUrl(
        QStringLiteral("https://") + QLatin1String(TesselUpdateServer::host) + QStringLiteral("/about/version.json"));
}
