// The "Check Installation" window: its states while checking, the rows with their links, Copy
// Report, Check Again keeping the old rows, one window at a time, and the Help menu's hooks.
#include "TesselTestSupport.h"

#include <TesselApp/Shell/Views/ApplicationHooks.h>
#include <TesselApp/Tools/InstallationCheck.h>
#include <TesselApp/Tools/Views/InstallationCheckView.h>
#include <TesselApp/Tools/Views/InstallationCheckWindowController.h>
#include <TesselApp/Tools/Views/ToolsHooks.h>

#include <TesselCore/TesselUserDefaults.h>

#include <QtCore/QFutureWatcher>
#include <QtCore/QSemaphore>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace InstallationCheck;

// Describes a computer where only LilyPond is absent: lilyPondPath and lilyPondVersion are left at
// their defaults and every other entry is in order. The view test below fills in just those two
// fields and then expects "Everything is in order."
Environment missingLilyPond()
{
    Environment env;
    env.csoundVersion = 6181;
    // Each folder is paired with nullopt, meaning nothing to report about it; these entries stay
    // as they are when the headline later turns to all in order.
    for (const auto &[name, folder] : tesselFolders(QStringLiteral("/base")))
        env.folders.append({name, std::nullopt});
    env.hasOutputDevice = true;
    env.pdfViewer = QStringLiteral("org.gnome.Evince.desktop");
    env.version = QStringLiteral("0.1.0");
    env.system = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    env.model = QStringLiteral("Test Machine");
    return env;
}

// Catches https links while it lives and stores them instead of letting a browser open.
// QDesktopServices reaches the slot through the meta-object, which is why this is a QObject with
// Q_OBJECT and why the moc file is included at the end.
class OpenedLinks : public QObject
{
    Q_OBJECT

public:
    // The slot is named by a string that is looked up at run time, so renaming open() would still
    // compile but no link would be recorded.
    OpenedLinks() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~OpenedLinks() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

TEST(InstallationCheckView, ChecksOnShowKeepsOldRowsWhileCheckingAgainAndCopiesTheReport)
{
    // The semaphore starts without a permit, so the gatherer blocks and the checking state can be
    // examined at leisure. One release() lets exactly one check through.
    auto gate = std::make_shared<QSemaphore>(0);
    auto env = std::make_shared<Environment>(missingLilyPond());
    InstallationCheckView view;
    // The lambda shares ownership of the gate and the environment, because it runs off the main
    // thread. It reads *env only after acquire(), so whatever the test sets before release() is
    // seen.
    view.setGatherer([gate, env] {
        gate->acquire();
        return *env;
    });
    view.show();
    auto *copy = view.findChild<QPushButton *>(QStringLiteral("copyReportButton"));
    auto *again = view.findChild<QPushButton *>(QStringLiteral("checkAgainButton"));
    ASSERT_TRUE(copy && again);
    EXPECT_TRUE(view.isChecking());
    EXPECT_TRUE(view.findChild<QLabel *>(QStringLiteral("checkingLabel"))->isVisible());
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("checkingLabel"))->text(), QStringLiteral("Checking…"));
    EXPECT_FALSE(view.findChild<QLabel *>(QStringLiteral("versionLine"))->isVisible());
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(again->isEnabled());
    // A known text goes on the clipboard first. click() on a disabled button does nothing, so the
    // text must survive.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before")) << "nothing to copy yet";

    gate->release();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !view.isChecking(); }));
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("headline"))->text(),
        QStringLiteral("Tessel works, but some parts need software or settings this computer doesn't have yet."));
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("versionLine"))->text(),
        QStringLiteral("Tessel 0.1.0 · Debian GNU/Linux 12 (bookworm) · Test Machine"));
    QWidget *lily = view.findChild<QWidget *>(QStringLiteral("item-lilypond"));
    QWidget *csound = view.findChild<QWidget *>(QStringLiteral("item-csound"));
    ASSERT_TRUE(lily && csound);
    EXPECT_TRUE(lily->findChild<QLabel *>(QStringLiteral("link"))) << "a warning shows its link";
    EXPECT_FALSE(csound->findChild<QLabel *>(QStringLiteral("link")));
    EXPECT_FALSE(csound->findChild<QLabel *>(QStringLiteral("advice"))) << "no advice line when there is none";

    copy->click();
    // The expected text is built by the same report() and items() from the same environment; this
    // checks that the button copies the result on show, not how the report is worded.
    EXPECT_EQ(QApplication::clipboard()->text(), report(items(*env), *env));

    // Check Again: the old rows stay until the new result.
    env->lilyPondPath = QStringLiteral("/usr/bin/lilypond");
    env->lilyPondVersion = QStringLiteral("GNU LilyPond 2.24.1");
    // env was changed between two checks, when no gatherer was reading it. This click starts the
    // second one, which blocks again because the first acquire() used up the only permit.
    again->click();
    EXPECT_TRUE(view.isChecking());
    EXPECT_FALSE(again->isEnabled());
    // Unlike during the first check, there is an earlier result to copy, so only Check Again is
    // disabled.
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(view.findChild<QWidget *>(QStringLiteral("item-lilypond")));
    gate->release();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !view.isChecking(); }));
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("headline"))->text(), QStringLiteral("Everything is in order."));
    EXPECT_FALSE(
        view.findChild<QWidget *>(QStringLiteral("item-lilypond"))->findChild<QLabel *>(QStringLiteral("link")));
}

// A system that names no model (most PCs) leaves no separator at the end of the version line.
TEST(InstallationCheckView, TheVersionLineJoinsOnlyThePartsItHas)
{
    Environment env = missingLilyPond();
    env.model.clear();
    InstallationCheckView view;
    // This gatherer has no gate and returns at once: only the finished state matters here.
    view.setGatherer([env] { return env; });
    view.show();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !view.isChecking(); }));
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("versionLine"))->text(),
        QStringLiteral("Tessel 0.1.0 · Debian GNU/Linux 12 (bookworm)"));
}

TEST(InstallationCheckWindow, OneWindowAtATimeAndTheHelpMenuHooksOpenIt)
{
    TesselTest::TemporaryFolder folder;
    // The defaults are redirected before any hook runs, so the version recorded by the check goes
    // to the temporary folder and not into the user's settings.
    const auto defaults = TesselUserDefaults::redirectStandardToSuite(folder.filePath(QStringLiteral("d.plist")));
    ToolsHooks::install();
    ApplicationHooks::call(ApplicationHooks::shared().installationCheckNow);
    InstallationCheckWindowController *controller = InstallationCheckWindowController::current();
    ASSERT_TRUE(controller);
    QWidget *window = controller->window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Check Installation"));
    EXPECT_EQ(window->minimumSize(), QSize(460, 360));
    InstallationCheckWindowController::show();
    EXPECT_EQ(InstallationCheckWindowController::current(), controller) << "the same window again";
    // No gatherer is set, so the window looks at the real computer, which can take long. The test
    // waits for the end of the check and does not judge its outcome.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !controller->view()->isChecking(); }, 60000));
    window->close();
    EXPECT_EQ(InstallationCheckWindowController::current(), nullptr);
    // close() clears current() at once, while a widget released with deleteLater() goes only when
    // this event is delivered. Sending it here keeps the old window out of the next part.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // After start-up: the window opens by itself only for a version not checked before, and only
    // when something is not ok (the opener is a stand-in here).
    int opened = 0;
    InstallationCheckWindowController::opener() = [&opened] { ++opened; };
    defaults->setString(QString::fromLatin1(lastCheckedVersionKey), QStringLiteral("an older version"));
    ApplicationHooks::call(ApplicationHooks::shared().installationCheckIfNeeded);
    ASSERT_TRUE(TesselTest::waitUntil(
        [&] { return defaults->stringValue(QString::fromLatin1(lastCheckedVersionKey)) != u"an older version"; },
        60000));
    // Whether the first check opens the window depends on the computer running the test, so the
    // count is remembered and compared rather than expected to be 0 or 1.
    const int first = opened;
    ApplicationHooks::call(ApplicationHooks::shared().installationCheckIfNeeded);
    // The check runs off the main thread; its watcher, the application's newest child, says when it
    // has been recorded (and the window opened, had it been needed).
    const QList<QFutureWatcherBase *> watchers
        = QCoreApplication::instance()->findChildren<QFutureWatcherBase *>(Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(watchers.isEmpty());
    bool checked = false;
    // Connected before the event loop runs again. The watcher emits finished from an event on this
    // thread, so the signal cannot slip by in between.
    QObject::connect(watchers.last(), &QFutureWatcherBase::finished, [&checked] { checked = true; });
    ASSERT_TRUE(TesselTest::waitUntil([&] { return checked; }, 60000));
    EXPECT_EQ(opened, first) << "once per version";
    InstallationCheckWindowController::opener() = &InstallationCheckWindowController::show;

    // Send Feedback… opens the form.
    OpenedLinks links;
    ApplicationHooks::call(ApplicationHooks::shared().sendFeedback);
    ASSERT_EQ(links.urls.size(), 1);
    EXPECT_TRUE(links.urls.first().toString().contains(QStringLiteral("version=")));
    // Ends the redirection while the temporary folder still exists, so that later tests do not use
    // its file.
    TesselUserDefaults::setStandard(nullptr);
}

} // namespace

#include "InstallationCheckWindowTest.moc"
