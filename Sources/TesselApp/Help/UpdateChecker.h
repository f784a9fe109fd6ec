#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <memory>
#include <mutex>

/// The update check of the process: the first-launch question, checks run now, the feed they read
/// and their status. Main thread, except `status()`, which any thread may read.
class UpdateChecker
{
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

    virtual ~UpdateChecker() = default;

    /// Returns at once; the question comes from the event loop and its answer is stored as at a
    /// first launch.
    virtual void askFirstRunQuestionNow() = 0;
    /// Returns at once: starts a check in the background unless one is running. Automatic: as the
    /// launch check (a skipped version stays quiet); otherwise as the menu command.
    virtual void checkNowForTester(bool automatic) = 0;
    /// The version file on the update server.
    virtual QUrl url() const = 0;

    FeedSource feedSource() const { return m_feedSource; }
    void setFeedSource(FeedSource source) { m_feedSource = std::move(source); }
    /// A copy taken under `statusLock`.
    Status status() const
    {
        const std::lock_guard<std::mutex> hold(statusLock);
        return m_status;
    }

    /// Guards the status; the checks take it whenever they update it.
    mutable std::mutex statusLock;

    static UpdateChecker &shared();
    /// Replaces the shared checker (tests); none puts a fresh stand-in back.
    static void setShared(std::shared_ptr<UpdateChecker> checker);

protected:
    Status m_status;

private:
    FeedSource m_feedSource;
};
