// The update check against a real HTTP peer (python3's http.server on 127.0.0.1), feeds, the alerts
// it shows, the once-a-day launch check, the window wait and the bound on the version file.
#include "RecordingUpdateAlerts.h"
#include "UpdateServerPeer.h"

#include <TesselApp/Help/UpdateChecker.h>

#include <TesselCore/TCValue.h>
#include <TesselCore/TesselDefaultsKeys.h>
#include <TesselCore/TesselUserDefaults.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Gives each test its own checker, recorded alerts and defaults file in a temporary folder. The
// tests store skipped versions and check times, which must not reach the user's settings. The
// suppression variable is cleared during a test and put back afterwards, as it belongs to the
// whole process.
class UpdateCheckerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first, since the defaults file on the next line is placed in this folder.
        ASSERT_TRUE(store.isValid());
        TesselUserDefaults::redirectStandardToSuite(store.filePath(QStringLiteral("defaults.plist")));
        checker.setAlerts(alerts);
        checker.setCurrentVersionForTesting(QStringLiteral("0.1.0"));
        // The update check's own tests run it unsuppressed.
        savedSuppression = qgetenv("TESSEL_NO_UPDATE_CHECK");
        qunsetenv("TESSEL_NO_UPDATE_CHECK");
    }
    void TearDown() override
    {
        qputenv("TESSEL_NO_UPDATE_CHECK", savedSuppression);
        TesselUserDefaults::setStandard(nullptr);
    }
    /// Runs one check and waits for its result.
    void run(bool manual, int milliseconds = 8000)
    {
        // Counted before the start, so that the wait ends with this check and not with an earlier
        // one of the same test.
        const qint64 before = checker.status().completedChecks;
        const qsizetype shown = alerts->shown.size();
        // The tester call takes the opposite flag, true for an automatic check, so run(true)
        // passes false.
        checker.checkNowForTester(!manual);
        // The result must arrive through the event loop. An alert shown inside the call would
        // already have made the list longer here.
        ASSERT_EQ(alerts->shown.size(), shown) << "the check returns before any alert";
        // A failed ASSERT leaves only this helper; the test that called it goes on with its next
        // line.
        ASSERT_TRUE(spinUntil([&] { return checker.status().completedChecks > before; }, milliseconds));
    }
    static TesselUserDefaults &defaults() { return TesselUserDefaults::standard(); }
    static std::optional<QDateTime> lastCheck()
    {
        // A value of another type reads as no last check, the same as a missing one.
        const TCValue value = defaults().value(QString::fromLatin1(UpdateChecker::lastCheckKey));
        return value.type() == TCValueType::Date ? std::optional<QDateTime>(value.date().toDateTime()) : std::nullopt;
    }

    QTemporaryDir store;
    QByteArray savedSuppression;
    // Shared with the checker, so a test can change the answers and read the record between
    // checks. Declared before the checker, it is also destroyed after it.
    std::shared_ptr<RecordingUpdateAlerts> alerts = std::make_shared<RecordingUpdateAlerts>();
    UpdateChecker checker;
};

} // namespace

TEST_F(UpdateCheckerTest, ServerAnswersGiveTheirOutcomes)
{
    struct Case
    {
        const char *mode;
        const char *version;
        QString outcome;
        std::optional<UpdateFetchError> error;
    };
    // A status of 404 or 500 is a bad server response, while 204 is a success without a body and
    // so fails only when the version file is parsed.
    const QList<Case> cases{
        {"json", "9.0", QStringLiteral("newer"), std::nullopt},
        {"json", "0.1.0", QStringLiteral("upToDate"), std::nullopt},
        {"404", "", QStringLiteral("failed"), UpdateFetchError::badServerResponse},
        {"500", "", QStringLiteral("failed"), UpdateFetchError::badServerResponse},
        {"204", "", QStringLiteral("failed"), UpdateFetchError::cannotParseResponse},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.version);
        UpdateServerPeer server(QString::fromLatin1(c.mode), QString::fromLatin1(c.version));
        // Port 0 means that the server did not start, and a check against it would fail for the
        // wrong reason.
        ASSERT_NE(server.port(), 0);
        checker.setBaseUrlForTesting(server.base());
        // The alerts live as long as the test, so the record is emptied for each case and the
        // count of one below holds.
        alerts->shown.clear();
        run(true);
        EXPECT_EQ(checker.status().lastOutcome, c.outcome);
        EXPECT_EQ(checker.lastFailure(), c.error);
        ASSERT_EQ(alerts->shown.size(), 1);
        // The answer to the offer is left at `later`, so this case stores no skipped version and
        // opens no page.
        if (c.outcome == u"newer")
            EXPECT_EQ(alerts->shown[0], QStringLiteral("offer: Tessel 9.0 is available|You have 0.1.0."));
        else if (c.outcome == u"upToDate")
            EXPECT_EQ(alerts->shown[0], QStringLiteral("upToDate: Tessel 0.1.0 is the newest version."));
        else
            EXPECT_TRUE(alerts->shown[0].startsWith(
                QStringLiteral("failed: Couldn't check for updates|Tessel could not read tessel.dravolt.de. Check the "
                               "internet connection and try again.\n\n")))
                << alerts->shown[0].toStdString();
        // The server's output comes from another process and may arrive after the result, so it is
        // waited for. The user agent carries the version set in SetUp.
        EXPECT_TRUE(spinUntil([&] { return server.output().contains(QStringLiteral("user-agent: Tessel/0.1.0\n")); }))
            << server.output().toStdString();
    }
}

TEST_F(UpdateCheckerTest, AnEndlessBodyIsCutAtTheBoundAndFails)
{
    UpdateServerPeer server(QStringLiteral("endless"));
    ASSERT_NE(server.port(), 0);
    checker.setBaseUrlForTesting(server.base());
    QElapsedTimer clock;
    clock.start();
    run(true);
    // Data keeps coming, so the limit on silence can't end this check; finishing within five
    // seconds shows that the bound on the size did.
    EXPECT_LT(clock.elapsed(), 5000) << "cut, not waited for";
    EXPECT_EQ(checker.status().lastOutcome, QStringLiteral("failed"));
    EXPECT_EQ(checker.lastFailure(), UpdateFetchError::cannotParseResponse);
    EXPECT_FALSE(lastCheck()) << "a failure leaves the last check as it was";
    // The server gives up once the client has closed the connection.
    EXPECT_TRUE(spinUntil([&] { return server.output().contains(QStringLiteral("endless: stopped")); }));
}

TEST_F(UpdateCheckerTest, ASilentServerFailsAtTheTimeLimitAndASecondCheckLeavesNoTrace)
{
    UpdateServerPeer server(QStringLiteral("silent"));
    ASSERT_NE(server.port(), 0);
    checker.setBaseUrlForTesting(server.base());
    // Shortened so that the failure comes well inside the 5000 ms that spinUntil waits by default.
    // The usual ten seconds of silence would outlast it.
    checker.setTimeoutsForTesting(300, 2000);
    checker.checkNowForTester(false);
    EXPECT_TRUE(checker.status().busy);
    // Asked while the first check still waits for the server, this one must be dropped and not
    // queued.
    checker.checkNowForTester(false);
    ASSERT_TRUE(spinUntil([&] { return checker.status().completedChecks == 1; }));
    EXPECT_FALSE(checker.status().busy);
    EXPECT_EQ(checker.lastFailure(), UpdateFetchError::timedOut);
    // Gives a wrongly queued second check a turn to show itself before the count is read again.
    QCoreApplication::processEvents();
    EXPECT_EQ(checker.status().completedChecks, 1) << "the check asked for while busy was dropped";
    EXPECT_EQ(alerts->shown.size(), 1);
}

TEST_F(UpdateCheckerTest, ASilentServerFailsAfterTenSecondsWithoutData)
{
    UpdateServerPeer server(QStringLiteral("silent"));
    ASSERT_NE(server.port(), 0);
    checker.setBaseUrlForTesting(server.base());
    QElapsedTimer clock;
    clock.start();
    // The default wait of 8000 ms would end before the ten seconds of silence are over.
    run(false, 20000);
    // The range leaves half a second below ten seconds for timer inaccuracy and four above for a
    // slow machine.
    EXPECT_GE(clock.elapsed(), 9500);
    EXPECT_LT(clock.elapsed(), 14000);
    EXPECT_EQ(checker.lastFailure(), UpdateFetchError::timedOut);
    EXPECT_TRUE(alerts->shown.isEmpty()) << "an automatic check fails silently";
}

TEST_F(UpdateCheckerTest, FeedsSkipsAndTheOfferButtons)
{
    const QString newer = QStringLiteral(R"({"version":"2.1","page":"https://example.org/get"})");
    checker.setCurrentVersionForTesting(QStringLiteral("2.0"));
    checker.setFeedSource(UpdateChecker::FeedSource::text(newer));

    // The steps build on each other: this answer stores 2.1 as skipped, the next two automatic
    // checks stay silent because of it, and the manual check after them offers it all the same.
    alerts->offerChoice = UpdateAlerts::OfferChoice::skipThisVersion;
    run(true);
    EXPECT_EQ(checker.status().lastOutcome, QStringLiteral("newer"));
    EXPECT_EQ(defaults().strictStringValue(QString(TesselDefaultsKeys::skippedUpdateVersion)), QStringLiteral("2.1"));
    ASSERT_TRUE(lastCheck());
    EXPECT_LE(lastCheck()->secsTo(QDateTime::currentDateTimeUtc()), 5);

    alerts->shown.clear();
    run(false);
    EXPECT_EQ(checker.status().lastOutcome, QStringLiteral("skipped"));
    EXPECT_TRUE(alerts->shown.isEmpty());
    // Written directly with another spelling than the feed's, so that comparing the texts would
    // miss the match.
    defaults().setString(QString(TesselDefaultsKeys::skippedUpdateVersion), QStringLiteral("V2.1"));
    checker.setFeedSource(
        UpdateChecker::FeedSource::text(QStringLiteral(R"({"version":"2.1.0","page":"http://e.org"})")));
    run(false);
    EXPECT_EQ(checker.status().lastOutcome, QStringLiteral("skipped")) << "V2.1 and 2.1.0 are the same version";

    alerts->offerChoice = UpdateAlerts::OfferChoice::openDownloadPage;
    checker.setFeedSource(UpdateChecker::FeedSource::text(newer));
    run(true);
    EXPECT_EQ(checker.status().lastOutcome, QStringLiteral("newer")) << "the menu command offers a skipped version";
    EXPECT_EQ(alerts->opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/get"))});

    // Refused pages and unreadable files fail and leave the last check alone.
    defaults().removeValue(QString::fromLatin1(UpdateChecker::lastCheckKey));
    checker.setFeedSource(UpdateChecker::FeedSource::text(QStringLiteral(R"({"version":"3","page":"ftp://e.org"})")));
    run(false);
    EXPECT_EQ(checker.lastFailure(), UpdateFetchError::cannotParseResponse);
    QTemporaryDir folder;
    const QString big = folder.filePath(QStringLiteral("big.json"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Valid JSON with an accepted page, so its size is the only reason for a refusal.
    file.write(R"({"version":"3","page":"https://e.org","notes":")" + QByteArray(70000, 'x') + "\"}");
    file.close();
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    // Opening a FIFO for reading normally blocks until something writes to it, and nothing does
    // here. The check must turn it down without getting stuck, and reports it like a missing file,
    // as it does the folder.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QList<std::pair<QString, UpdateFetchError>> files{
        {big, UpdateFetchError::cannotParseResponse},
        {folder.filePath(QStringLiteral("missing.json")), UpdateFetchError::fileDoesNotExist},
        {fifo, UpdateFetchError::fileDoesNotExist},
        {folder.path(), UpdateFetchError::fileDoesNotExist},
    };
    for (const auto &[path, error] : files) {
        SCOPED_TRACE(path.toStdString());
        checker.setFeedSource(UpdateChecker::FeedSource::file(path));
        run(false);
        EXPECT_EQ(checker.lastFailure(), error);
    }
    EXPECT_FALSE(lastCheck());
}

TEST_F(UpdateCheckerTest, TheLaunchCheckAsksOnceAndRunsOnceADay)
{
    checker.setFeedSource(
        UpdateChecker::FeedSource::text(QStringLiteral(R"({"version":"0.1.0","page":"https://e.org"})")));
    // The first probe says that a window is there and the second that no modal window is up, so
    // the launch check need not wait.
    checker.setWindowProbes([] { return true; }, [] { return false; });
    const QString setting = QString(TesselDefaultsKeys::updateCheck);
    const QString lastKey = QString::fromLatin1(UpdateChecker::lastCheckKey);
    // Runs one launch check to its end. The signal tells that the launch step has run, but a check
    // it started may still be under way, so the events are turned again until the checker is no
    // longer busy. Only then can the callers compare the counts.
    const auto launch = [&] {
        int ran = 0;
        const auto connection = QObject::connect(&checker, &UpdateChecker::launchCheckRan, [&] { ++ran; });
        checker.scheduleLaunchCheck();
        EXPECT_EQ(ran, 0) << "nothing runs before the event loop turns";
        spinUntil([&] { return ran == 1; });
        // The slot holds a reference to the local counter, so it must be gone before the counter
        // is.
        QObject::disconnect(connection);
        QCoreApplication::processEvents();
        spinUntil([&] { return !checker.status().busy; });
    };

    // Not asked yet: the question, answered "Check Automatically", then the first check.
    defaults().setString(setting, QStringLiteral("maybe"));
    launch();
    // The one entry is the question. The check after it is automatic and finds the running version
    // 0.1.0, so it adds nothing.
    EXPECT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(defaults().stringValue(setting), QStringLiteral("on"));
    EXPECT_EQ(checker.status().completedChecks, 1);

    struct Case
    {
        const char *name;
        std::optional<qint64> secondsAgo;
        bool checks;
    };
    // The checker reads the clock slightly later than the test, so the first case relies on the
    // launch getting there within a second. A negative number sets a time ahead: -3600 is an hour
    // from now.
    const QList<Case> cases{
        {"a day but one second ago", 86399, false},
        {"exactly a day ago", 86400, true},
        {"in the future", -3600, true},
        {"never", std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.secondsAgo)
            defaults().setValue(lastKey, TCValue(QDateTime::currentDateTimeUtc().addSecs(-*c.secondsAgo)));
        else
            defaults().removeValue(lastKey);
        const qint64 before = checker.status().completedChecks;
        launch();
        EXPECT_EQ(checker.status().completedChecks - before, c.checks ? 1 : 0);
    }
    EXPECT_EQ(alerts->shown.size(), 1) << "asked once; automatic checks that find no newer version say nothing";

    // Suppressed: no question and no check; "true" and "01" do not suppress.
    defaults().setString(setting, QStringLiteral("notAsked"));
    defaults().removeValue(lastKey);
    // The order matters: "1" comes last and stays set, so the rest of the test runs suppressed.
    for (const char *value : {"true", "01", "1"}) {
        SCOPED_TRACE(value);
        qputenv("TESSEL_NO_UPDATE_CHECK", value);
        const bool suppressed = std::string(value) == "1";
        EXPECT_EQ(UpdateChecker::isSuppressed(), suppressed);
    }
    const qint64 before = checker.status().completedChecks;
    checker.scheduleLaunchCheck();
    // Suppression gives no signal to wait for here, so two turns of the event loop give a wrongly
    // scheduled check the chance to start.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(checker.status().completedChecks, before);
    EXPECT_EQ(alerts->shown.size(), 1);
    // Suppression applies to the launch check only, so a check asked for by hand must finish with
    // the variable still set.
    checker.checkNow();
    spinUntil([&] { return checker.status().completedChecks > before; });
    EXPECT_EQ(checker.status().completedChecks, before + 1) << "the menu command still checks";
}

TEST_F(UpdateCheckerTest, TheLaunchWaitLooksForAWindowAndGivesUpAfterSixtyLooks)
{
    // With checks turned off, neither the question nor a check follows, and only the wait for a
    // window is left to observe.
    defaults().setString(QString(TesselDefaultsKeys::updateCheck), QStringLiteral("off"));
    // At 2 ms between looks, the sixty looks of the case without a window take a fraction of a
    // second.
    checker.setWindowWaitIntervalForTesting(2);
    for (const int windowAt : {3, 1000}) {
        SCOPED_TRACE(windowAt);
        int looks = 0;
        // The probe counts its own calls. With windowAt 3 the first three looks find nothing and
        // the fourth finds the window; with 1000 none turns up before the wait gives up.
        checker.setWindowProbes([&] { return ++looks > windowAt; }, [] { return false; });
        bool ran = false;
        const auto connection = QObject::connect(&checker, &UpdateChecker::launchCheckRan, [&] { ran = true; });
        checker.scheduleLaunchCheck();
        // The signal comes in both cases, so giving up on a window still ends the launch step.
        ASSERT_TRUE(spinUntil([&] { return ran; }));
        QObject::disconnect(connection);
        // Without a window there is the first look and then sixty more, 61 in all.
        EXPECT_EQ(looks, windowAt == 3 ? 4 : 61);
    }
    // While a modal window is up, the windows are not looked at.
    int looks = 0;
    // The window probe would answer true on its first call, so a count of 0 proves that it was not
    // asked. The wait still comes to an end although the modal window never goes away.
    checker.setWindowProbes([&] { return ++looks > 0; }, [] { return true; });
    bool ran = false;
    QObject::connect(&checker, &UpdateChecker::launchCheckRan, [&] { ran = true; });
    checker.scheduleLaunchCheck();
    ASSERT_TRUE(spinUntil([&] { return ran; }));
    EXPECT_EQ(looks, 0);
}
