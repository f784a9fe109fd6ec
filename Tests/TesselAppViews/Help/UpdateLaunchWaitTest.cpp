// The launch-time update check never holds up the start: the first document window comes as fast
// as with the check suppressed while the check hangs on a server that never answers, and the main
// loop keeps its pace meanwhile.
#include "DocumentWindowsFixture.h"
#include "UpdateServerPeer.h"

#include <TesselApp/Help/UpdateChecker.h>
#include <TesselApp/Help/Views/HelpHooks.h>
#include <TesselCore/TesselDefaultsKeys.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <vector>

namespace {

class UpdateLaunchWait : public DocumentWindowsFixture
{
protected:
    void SetUp() override
    {
        DocumentWindowsFixture::SetUp();
        savedSuppression = qgetenv("TESSEL_NO_UPDATE_CHECK");
    }
    void TearDown() override
    {
        qputenv("TESSEL_NO_UPDATE_CHECK", savedSuppression);
        UpdateChecker::setShared(nullptr);
        DocumentWindowsFixture::TearDown();
    }

    /// Milliseconds from the start-up's launch check to the first document window.
    qint64 startUp(bool suppressed, const QUrl &server)
    {
        if (suppressed)
            qputenv("TESSEL_NO_UPDATE_CHECK", "1");
        else
            qunsetenv("TESSEL_NO_UPDATE_CHECK");
        auto checker = std::make_shared<UpdateChecker>();
        checker->setBaseUrlForTesting(server);
        checker->setWindowProbes(
            &HelpHooks::hasContentWindow, [] { return QApplication::activeModalWidget() != nullptr; });
        UpdateChecker::setShared(checker);
        TesselUserDefaults::standard().setString(QString(TesselDefaultsKeys::updateCheck), QStringLiteral("on"));
        TesselUserDefaults::standard().removeValue(QString::fromLatin1(UpdateChecker::lastCheckKey));

        QElapsedTimer clock;
        clock.start();
        UpdateChecker::shared().scheduleLaunchCheck();
        one->newDocument();
        const DocumentWindow *window = shownWindow();
        const qint64 elapsed = clock.elapsed();
        EXPECT_NE(window, nullptr);
        return elapsed;
    }
    void closeDocuments()
    {
        one.reset();
        controller.reset();
        windows.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windows = std::make_unique<DocumentWindows>();
        controller = std::make_unique<DocumentController>(*windows);
        one = std::make_unique<OneDocument>(*controller);
        windows->setOneDocument(one.get());
    }

    QByteArray savedSuppression;
};

} // namespace

TEST_F(UpdateLaunchWait, TheFirstWindowComesAsFastAsWithoutTheCheckAndTheLoopKeepsItsPace)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "it compares start-up times within a frame, which the sanitizers' checks stretch several "
                    "times over";
#endif
    UpdateServerPeer server(QStringLiteral("silent"));
    ASSERT_NE(server.port(), 0);
    // Alternating rounds, the fastest of each kind compared: the machine is shared.
    qint64 suppressed = std::numeric_limits<qint64>::max();
    qint64 checking = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 5; ++round) {
        suppressed = std::min(suppressed, startUp(true, server.base()));
        EXPECT_FALSE(UpdateChecker::shared().status().busy);
        closeDocuments();
        checking = std::min(checking, startUp(false, server.base()));
        if (round < 4)
            closeDocuments();
    }
    // A check that held the window up would cost the silent server's whole wait; a frame's slack absorbs a
    // preempted round on a shared machine.
    EXPECT_LE(double(checking), 1.2 * double(suppressed) + 16.7) << checking << " ms against " << suppressed << " ms";

    // The window is up: the check starts at the next look and hangs on the silent server.
    ASSERT_TRUE(TesselTest::waitUntil([] { return UpdateChecker::shared().status().busy; }));
    EXPECT_TRUE(TesselTest::waitUntil([&] { return server.output().contains(QStringLiteral("user-agent: Tessel/")); }));
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    std::vector<qint64> lags;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last != 0)
            lags.push_back(now - last - 10'000'000);
        last = now;
    });
    probe.start(10);
    QTest::qWait(1000);
    probe.stop();
    EXPECT_TRUE(UpdateChecker::shared().status().busy) << "still hanging";
    // A check that blocked the loop would stall it for its whole wait; single late ticks are the
    // shared machine's, so the bound holds for all but the worst twentieth.
    ASSERT_FALSE(lags.empty());
    std::sort(lags.begin(), lags.end());
    EXPECT_LE(double(lags[lags.size() * 95 / 100]) / 1e6, 16.7);
    EXPECT_LE(double(lags.back()) / 1e6, 250.0) << "the loop stalled";
}
