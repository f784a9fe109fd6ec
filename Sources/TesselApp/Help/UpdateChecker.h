#pragma once

#include "TesselApp/Help/UpdateInfo.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class UpdateAlerts;

/// Why a check failed.
enum class UpdateFetchError {
    /// The version file could not be read, was refused, or was longer than `maxBodyBytes`.
    cannotParseResponse,
    /// The server answered with an HTTP status outside 200 to 299.
    badServerResponse,
    /// The feed file is missing, unreadable or not a regular file.
    fileDoesNotExist,
    /// No data for the transfer time-out, or the whole request took longer than its limit.
    timedOut,
    /// Any other transfer failure (no connection, refused certificate, …).
    transfer,
};

/// The update check of the process: the first-launch question, the launch check once a day, checks
/// run now, the feed they read and their status. Nothing waits on the network: the transfer is
/// asynchronous and its reply handled in slots. Main thread, except `status()`, which any thread
/// may read.
class UpdateChecker : public QObject
{
    Q_OBJECT
public:
    /// Where a check reads the version file: its text, a file, or the update server.
    struct FeedSource
    {
        enum class Kind { text, file, server };
        Kind kind = Kind::server;
        /// The JSON text, or the file's path.
        QString value;

        static FeedSource text(const QString &json) { return {Kind::text, json}; }
        static FeedSource file(const QString &path) { return {Kind::file, path}; }
        static FeedSource server() { return {}; }
        friend bool operator==(const FeedSource &, const FeedSource &) = default;
    };
    struct Status
    {
        /// Checks completed in this run.
        qint64 completedChecks = 0;
        /// A check is running.
        bool busy = false;
        /// "none" before any check, then "failed", "skipped", "newer" or "upToDate".
        QString lastOutcome = QStringLiteral("none");
    };
    struct FetchResult
    {
        std::optional<UpdateInfo> info;
        UpdateFetchError error = UpdateFetchError::cannotParseResponse;
        QString errorDescription;
    };

    /// The moment of the last version file fetched and understood (a date).
    static constexpr char lastCheckKey[] = "updateCheck.lastCheck";
    /// The longest version file read; a longer body ends the transfer.
    static constexpr qint64 maxBodyBytes = 65536;

    explicit UpdateChecker(QObject *parent = nullptr);
    ~UpdateChecker() override;

    /// At start-up, before the event loop runs: unless suppressed, the wait for a content window
    /// starts with the loop's first turn, and then the launch check. Returns at once.
    void scheduleLaunchCheck();
    /// Check for Updates…: reports every outcome, and offers even a skipped version.
    void checkNow();
    /// Returns at once; the question comes from the event loop and its answer is stored as at a
    /// first launch.
    void askFirstRunQuestionNow();
    /// Returns at once: starts a check unless one is running. Automatic: as the launch check (a
    /// skipped version stays quiet, failures are silent); otherwise as the menu command.
    void checkNowForTester(bool automatic);
    /// The version file on the update server.
    QUrl url() const;

    FeedSource feedSource() const { return m_feedSource; }
    void setFeedSource(FeedSource source) { m_feedSource = std::move(source); }
    /// A copy taken under `statusLock`.
    Status status() const
    {
        const std::lock_guard<std::mutex> hold(statusLock);
        return m_status;
    }
    /// The last failure's reason, if the last check failed (main thread).
    std::optional<UpdateFetchError> lastFailure() const { return m_lastFailure; }

    /// TESSEL_NO_UPDATE_CHECK=1 or a scripted run: no launch check and no first-run question.
    static bool isSuppressed();
    /// The running version as the checks compare it and the alerts name it.
    QString currentVersion() const;

    void setAlerts(std::shared_ptr<UpdateAlerts> alerts) { m_alerts = std::move(alerts); }
    /// Whether a document or other content window is on screen, and whether a modal window is up.
    void setWindowProbes(std::function<bool()> hasContentWindow, std::function<bool()> hasModalWindow);

    /// Guards the status; the checks take it whenever they update it.
    mutable std::mutex statusLock;

    static UpdateChecker &shared();
    /// Replaces the shared checker (tests); none puts a fresh one back.
    static void setShared(std::shared_ptr<UpdateChecker> checker);

    // Tests only: another server, version, wait and time limits.
    void setBaseUrlForTesting(const QUrl &base) { m_base = base; }
    void setCurrentVersionForTesting(const QString &version) { m_versionOverride = version; }
    void setWindowWaitIntervalForTesting(int milliseconds) { m_waitInterval = milliseconds; }
    void setTimeoutsForTesting(int transferMilliseconds, int totalMilliseconds)
    {
        m_transferTimeout = transferMilliseconds;
        m_totalTimeout = totalMilliseconds;
    }

signals:
    /// A check has handled its result (after its alerts closed).
    void checkFinished();
    /// The launch wait ended and the launch check ran (whether or not it fetched).
    void launchCheckRan();

private:
    void waitForWindow(int attempts);
    void launchCheck();
    bool askOnce();
    void check(bool manual);
    void fetchFromServer(const std::function<void(FetchResult)> &done);
    void handle(const FetchResult &result, bool manual);
    void offer(const UpdateInfo &info);
    void storeSetting(bool automatic);

    std::shared_ptr<UpdateAlerts> m_alerts;
    std::function<bool()> m_hasContentWindow;
    std::function<bool()> m_hasModalWindow;
    FeedSource m_feedSource;
    Status m_status;
    bool m_busy = false;
    std::optional<UpdateFetchError> m_lastFailure;
    QUrl m_base;
    std::optional<QString> m_versionOverride;
    int m_waitInterval = 1000;
    int m_transferTimeout = 10000;
    int m_totalTimeout = 15000;
};
