/*
 * Runs the update check from the wait at launch to the alerts at its end. The launch path waits
 * for a window, asks the first-run question if needed and starts a check when one is due; the menu
 * and the tester calls enter at `check` directly. There the version file comes from text, a file
 * or the server, and each source ends in the same queued call to `handle`, which updates the
 * status and the stored settings and then shows alerts. `m_busy` belongs to the main thread, while
 * `m_status` is shared with other threads under `statusLock`.
 */
#include "TesselApp/Help/UpdateChecker.h"

#include "TesselApp/Help/UpdateAlerts.h"
#include "TesselApp/Help/UpdateCheckPolicy.h"
#include "TesselApp/Preferences/UpdateCheckSetting.h"
#include "TesselApp/Shell/ScriptingSwitch.h"
#include "TesselApp/Shell/TesselUpdateServer.h"
#include "TesselApp/Shell/TesselVersion.h"

#include <TesselCore/TCFiles.h>
#include <TesselCore/TesselDefaultsKeys.h>
#include <TesselCore/TesselUserDefaults.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace {

// Holds the shared checker, created on first use. It returns a reference to the pointer itself, so
// `setShared` can replace the checker through it.
std::shared_ptr<UpdateChecker> &slot()
{
    static std::shared_ptr<UpdateChecker> checker = std::make_shared<UpdateChecker>();
    return checker;
}

/// Keeps no cookie and sends none: nothing carries over from one check to the next.
class RefusingCookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

UpdateChecker::FetchResult failure(UpdateFetchError error, const QString &description)
{
    return {std::nullopt, error, description};
}

UpdateChecker::FetchResult parsed(const QByteArray &bytes)
{
    // The error beside a parsed `info` is only a filler: `handle` looks at `info` first and then
    // leaves the error unread.
    if (std::optional<UpdateInfo> info = UpdateInfo::parse(bytes))
        return {std::move(info), UpdateFetchError::cannotParseResponse, QString()};
    return failure(UpdateFetchError::cannotParseResponse, QStringLiteral("The version file could not be read."));
}

/// A text or file feed, read off the main thread; a file is read only when it is a regular file of
/// at most the body bound.
UpdateChecker::FetchResult readFeed(const UpdateChecker::FeedSource &source)
{
    if (source.kind == UpdateChecker::FeedSource::Kind::text)
        return parsed(source.value.toUtf8());
    const QFileInfo file(source.value);
    if (!file.isFile() || !file.isReadable())
        return failure(
            UpdateFetchError::fileDoesNotExist, QStringLiteral("The file %1 doesn't exist.").arg(source.value));
    QByteArray bytes;
    // The size test turns a large file away before any read. The read gets the same bound because
    // the file can grow in between.
    if (file.size() > UpdateChecker::maxBodyBytes
        || !TCReadRegularFile(source.value, UpdateChecker::maxBodyBytes, &bytes))
        return failure(UpdateFetchError::cannotParseResponse,
            QStringLiteral("The file %1 is not a version file of at most 64 KiB.").arg(source.value));
    return parsed(bytes);
}

// A missing value and an unknown word both read as `notAsked`, so the next launch that is not
// suppressed asks the question.
UpdateCheckSetting storedSetting()
{
    const std::optional<QString> raw
        = TesselUserDefaults::standard().strictStringValue(QString(TesselDefaultsKeys::updateCheck));
    return raw ? updateCheckSettingFromRawString(*raw).value_or(UpdateCheckSetting::notAsked)
               : UpdateCheckSetting::notAsked;
}

QString host()
{
    return QString::fromLatin1(TesselUpdateServer::host);
}

} // namespace

UpdateChecker::UpdateChecker(QObject *parent)
    : QObject(parent)
{ }

UpdateChecker::~UpdateChecker() = default;

UpdateChecker &UpdateChecker::shared()
{
    return *slot();
}

void UpdateChecker::setShared(std::shared_ptr<UpdateChecker> checker)
{
    // Do not keep a reference from `shared()` across this call: the old checker is destroyed with
    // its last owner.
    slot() = checker ? std::move(checker) : std::make_shared<UpdateChecker>();
}

void UpdateChecker::setWindowProbes(std::function<bool()> hasContentWindow, std::function<bool()> hasModalWindow)
{
    m_hasContentWindow = std::move(hasContentWindow);
    m_hasModalWindow = std::move(hasModalWindow);
}

bool UpdateChecker::isSuppressed()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    return UpdateCheckPolicy::isSuppressed(
        environment, ScriptingSwitch::isEnabled(TesselUserDefaults::standard(), environment));
}

QString UpdateChecker::currentVersion() const
{
    // Tests whether an override is set, not whether it has text, so an empty override still
    // replaces the running version.
    return m_versionOverride ? *m_versionOverride : TesselVersionRecord::running().shortVersion;
}

QUrl UpdateChecker::url() const
{
    // A path in the test base is replaced, not extended, so the request always goes to the same
    // path.
    QUrl address = m_base.isEmpty() ? QUrl(QStringLiteral("https://") + host()) : m_base;
    address.setPath(QStringLiteral("/about/version.json"));
    return address;
}

void UpdateChecker::scheduleLaunchCheck()
{
    if (isSuppressed())
        return;
    // The loop's first turn stands for the end of launching; the wait itself is timers only.
    QTimer::singleShot(0, this, [this] { waitForWindow(0); });
}

// Polls until a content window is up and no modal window is. `attempts` counts the waits done; at
// 60, about a minute with the default interval of 1000 ms, the launch check runs whatever the
// windows show. Without a content window probe the wait always takes that long, and without a
// modal probe no modal window is assumed.
void UpdateChecker::waitForWindow(int attempts)
{
    const bool modal = m_hasModalWindow && m_hasModalWindow();
    if ((!modal && m_hasContentWindow && m_hasContentWindow()) || attempts >= 60) {
        launchCheck();
        return;
    }
    QTimer::singleShot(m_waitInterval, this, [this, attempts] { waitForWindow(attempts + 1); });
}

// Asks the first-run question if it is still open, then starts an automatic check if that is
// allowed and due. Suppression is tested again because the wait may have lasted a minute.
void UpdateChecker::launchCheck()
{
    const bool suppressed = isSuppressed();
    if (!suppressed && storedSetting() == UpdateCheckSetting::notAsked)
        storeSetting(askOnce());
    const TCValue stored = TesselUserDefaults::standard().value(QString::fromLatin1(lastCheckKey));
    // A stored value that is not a date counts as no check at all, which makes the check due.
    const std::optional<QDateTime> last
        = stored.type() == TCValueType::Date ? std::optional<QDateTime>(stored.date().toDateTime()) : std::nullopt;
    // Read again after the question, so a yes at the first launch can start a check in that same
    // launch.
    const bool on = storedSetting() == UpdateCheckSetting::on;
    if (!suppressed && on && UpdateCheckPolicy::isDue(last, QDateTime::currentDateTimeUtc()))
        check(false);
    // Emitted on every path. A check started above is still under way at this point, since `check`
    // does not wait for its result.
    emit launchCheckRan();
}

// Without alerts the answer is no, and both callers store it as off, so later launches do not ask
// again.
bool UpdateChecker::askOnce()
{
    return m_alerts
        && m_alerts->askFirstRun(UpdateAlerts::questionMessage(), UpdateAlerts::questionInformative(host()));
}

void UpdateChecker::storeSetting(bool automatic)
{
    TesselUserDefaults::standard().setString(QString(TesselDefaultsKeys::updateCheck),
        rawString(automatic ? UpdateCheckSetting::on : UpdateCheckSetting::off));
}

void UpdateChecker::askFirstRunQuestionNow()
{
    // Asks whatever is stored and even when checks are suppressed, unlike the launch check. With
    // `this` as context, the call is dropped if the checker is destroyed first.
    QTimer::singleShot(0, this, [this] { storeSetting(askOnce()); });
}

void UpdateChecker::checkNow()
{
    check(true);
}

void UpdateChecker::checkNowForTester(bool automatic)
{
    // The flag is turned round, because `check` asks whether the user started it.
    check(!automatic);
}

void UpdateChecker::check(bool manual)
{
    // A check asked for while one runs leaves no trace.
    if (m_busy)
        return;
    // `m_busy` is the gate that keeps a second check out and needs no lock on the main thread;
    // `m_status.busy` is the copy that other threads read.
    m_busy = true;
    {
        const std::lock_guard<std::mutex> hold(statusLock);
        m_status.busy = true;
    }
    // A copy, so the worker touches no member and a feed set during the check applies only to the
    // next one.
    const FeedSource source = m_feedSource;
    // Handled on a later turn of the loop, also when the feed was read at once: the caller (a menu
    // command, a script) gets control back before any alert runs.
    const auto done = [this, manual](const FetchResult &result) {
        QMetaObject::invokeMethod(
            this,
            [this, manual, result] {
                // Cleared before the result is handled, because the alerts return only once
                // answered. A check asked for meanwhile, or from a `checkFinished` slot, is
                // therefore started and not dropped.
                m_busy = false;
                handle(result, manual);
            },
            Qt::QueuedConnection);
    };
    if (source.kind == FeedSource::Kind::server) {
        fetchFromServer(done);
        return;
    }
    // Only `readFeed` runs on a pool thread; with `this` as context, `done` runs on the checker's
    // own thread.
    QtConcurrent::run([source] { return readFeed(source); }).then(this, done);
}

// Starts the transfer and returns. The slots below collect the body and note in `Progress` why
// they abort; the `finished` slot then turns whatever happened into one result and passes it to
// `done`.
void UpdateChecker::fetchFromServer(const std::function<void(FetchResult)> &done)
{
    // A fresh manager per check: no cache, no cookies, nothing kept from one check to the next.
    auto *manager = new QNetworkAccessManager(this);
    // The jar belongs to the manager and is deleted with it.
    manager->setCookieJar(new RefusingCookieJar(manager));
    QNetworkRequest request(url());
    // Besides skipping a local cache, this asks caches on the way to revalidate, so a new version
    // file is not hidden by an old copy.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    const QString version = currentVersion();
    request.setHeader(QNetworkRequest::UserAgentHeader,
        QStringLiteral("Tessel/") + (version.isEmpty() ? QStringLiteral("unknown") : version));
    // This limit starts anew whenever data moves, while the `limit` timer below never does. A
    // server sending a few bytes every 9 seconds stays within the default 10 seconds here but is
    // stopped after 15 in total.
    request.setTransferTimeout(m_transferTimeout);
    QNetworkReply *reply = manager->get(request);
    // One byte above the bound, so that byte 65537 can arrive and prove the body too long; a file
    // of exactly 65536 bytes still passes.
    reply->setReadBufferSize(maxBodyBytes + 1);

    // An aborted reply reports the same error whatever the cause, so these flags keep the reason.
    // The slots share them by pointer, as they outlive this function's locals.
    struct Progress
    {
        QByteArray body;
        bool tooLong = false;
        bool overTime = false;
    };
    auto progress = std::make_shared<Progress>();
    // A child of the reply, so the timer goes with it and cannot fire for a deleted reply.
    auto *limit = new QTimer(reply);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, reply, [reply, progress] {
        progress->overTime = true;
        reply->abort();
    });
    limit->start(m_totalTimeout);
    // Ends the transfer early when the announced length is over the bound. A server may announce
    // none, so the bytes are counted below as well.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, progress] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBodyBytes) {
            progress->tooLong = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, progress] {
        // Asks only for what is left up to 65537 bytes: with 60000 held, at most 5537 more. The
        // body therefore never grows past the bound by more than one byte.
        progress->body += reply->read(maxBodyBytes + 1 - progress->body.size());
        if (progress->body.size() > maxBodyBytes) {
            progress->tooLong = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, manager, progress, done] {
        FetchResult result;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The order matters. An abort for length also sets the cancelled error, so it is tested
        // before the time-outs; an HTTP status such as 404 also sets a reply error, so it is
        // tested before the general failure.
        if (progress->tooLong)
            result = failure(UpdateFetchError::cannotParseResponse,
                QStringLiteral("The server's version file is longer than 64 KiB."));
        else if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
            result = failure(UpdateFetchError::badServerResponse,
                QStringLiteral("The server answered with status %1.").arg(status.toInt()));
        else if (progress->overTime || reply->error() == QNetworkReply::OperationCanceledError
            || reply->error() == QNetworkReply::TimeoutError)
            result = failure(UpdateFetchError::timedOut, QStringLiteral("The request timed out."));
        else if (reply->error() != QNetworkReply::NoError)
            result = failure(UpdateFetchError::transfer, reply->errorString());
        else
            result = parsed(progress->body + reply->read(maxBodyBytes + 1 - progress->body.size()));
        // Released on a later turn of the loop, because this slot runs inside a signal of the
        // reply itself.
        reply->deleteLater();
        manager->deleteLater();
        done(result);
    });
}

// Updates the status before any alert opens, so a script can read the outcome while the alert
// still waits for its answer. `checkFinished` comes last on both paths.
void UpdateChecker::handle(const FetchResult &result, bool manual)
{
    if (!result.info) {
        {
            const std::lock_guard<std::mutex> hold(statusLock);
            ++m_status.completedChecks;
            m_status.busy = false;
            m_status.lastOutcome = QStringLiteral("failed");
        }
        m_lastFailure = result.error;
        // Automatic checks fail silently; the next launch tries again.
        if (manual && m_alerts)
            m_alerts->sayFailed(
                UpdateAlerts::failedMessage(), UpdateAlerts::failedInformative(host(), result.errorDescription));
        emit checkFinished();
        return;
    }
    m_lastFailure.reset();
    TesselUserDefaults &defaults = TesselUserDefaults::standard();
    // Written only for a version file that was understood, so a failure leaves the automatic check
    // due. A manual check moves the date too and so puts off the next automatic one.
    defaults.setValue(QString::fromLatin1(lastCheckKey), TCValue(TCDate::now()));
    const std::optional<QString> skipped
        = defaults.strictStringValue(QString(TesselDefaultsKeys::skippedUpdateVersion));
    const UpdateCheckPolicy::Outcome outcome
        = UpdateCheckPolicy::outcome(currentVersion(), result.info->version, skipped, manual);
    {
        // The three fields change under one lock, so `status()` never pairs a new count with an
        // old outcome.
        const std::lock_guard<std::mutex> hold(statusLock);
        ++m_status.completedChecks;
        m_status.busy = false;
        m_status.lastOutcome = UpdateCheckPolicy::word(outcome);
    }
    // An automatic check shows something only for a newer version; a skipped one shows nothing and
    // is seen only in the status.
    if (outcome == UpdateCheckPolicy::Outcome::newer)
        offer(*result.info);
    else if (outcome == UpdateCheckPolicy::Outcome::upToDate && manual && m_alerts)
        m_alerts->sayUpToDate(UpdateAlerts::upToDateMessage(currentVersion()));
    emit checkFinished();
}

void UpdateChecker::offer(const UpdateInfo &info)
{
    if (!m_alerts)
        return;
    switch (
        m_alerts->offer(UpdateAlerts::offerMessage(info.version), UpdateAlerts::offerInformative(currentVersion()))) {
    case UpdateAlerts::OfferChoice::openDownloadPage:
        m_alerts->openPage(info.page);
        break;
    // Stores nothing, so the next check that finds this version offers it again.
    case UpdateAlerts::OfferChoice::later:
        break;
    case UpdateAlerts::OfferChoice::skipThisVersion:
        // One key holds the skip, so a new choice replaces the earlier one. The text is kept as
        // the version file gave it and parsed when compared.
        TesselUserDefaults::standard().setString(QString(TesselDefaultsKeys::skippedUpdateVersion), info.version);
        break;
    }
}
