// The MIDI pane's destination menu follows a port that appears on the fixture's JACK server.
#include "SmallMenuOptions.h"
#include "TesselTestSupport.h"

#include <TesselApp/Preferences/TesselPreferences.h>
#include <TesselApp/Preferences/Views/SettingsView.h>

#include <TesselCore/TesselUserDefaults.h>

#include <Controls/TesselSmallMenu.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

namespace {

TEST(SettingsDeviceListsLive, AJackMidiPortAppearsInTheDestinationMenuWithinOnePoll)
{
    TesselTest::TemporaryFolder folder;
    // The settings view works on a temporary store, so the user's own preferences are neither read
    // nor changed.
    const auto store = TesselUserDefaults::redirectStandardToSuite(folder.filePath(QStringLiteral("defaults.plist")));
    TesselPreferences::Services services;
    services.isZshInstalled = [] { return true; };
    TesselPreferences prefs(*store, services);
    SettingsView view(prefs);
    view.setPane(SettingsPane{SettingsPane::midi});
    view.show();
    auto *menu = view.detail()->widget()->findChild<TesselSmallMenu *>(QStringLiteral("midiDestination"));
    ASSERT_NE(menu, nullptr);
    // A name of this run's own: the server renames a client whose name another one still holds.
    static int run = 0;
    // The process id separates runs side by side, the counter repeats within one process.
    const QString client
        = QStringLiteral("tessel-settings-dump-%1-%2").arg(QCoreApplication::applicationPid()).arg(++run);
    // Lets the menu settle, so that the name's absence is not just an empty list.
    QTest::qWait(300);
    EXPECT_FALSE(TesselTest::optionTitles(*menu).join(u'|').contains(client));

    QProcess dump;
    dump.start(QStringLiteral("jack_midi_dump"), {client});
    ASSERT_TRUE(dump.waitForStarted(5000));
    QElapsedTimer timer;
    timer.start();
    bool listed = false;
    while (!listed && timer.elapsed() < 6000) {
        QTest::qWait(50);
        // JACK names a port "client:port", so the colon demands a port of this client.
        listed = TesselTest::optionTitles(*menu).join(u'|').contains(client + u':');
    }
    EXPECT_TRUE(listed);
    // The loop waits up to 6000 ms although 3000 is the limit, so a port that comes late fails
    // here only, while one that never comes fails the check above too.
    EXPECT_LT(timer.elapsed(), 3000) << "one poll of the MIDI monitor";
    dump.terminate();
    // The client must not outlive the test, so it is killed if it ignores the polite request.
    if (!dump.waitForFinished(3000)) {
        dump.kill();
        dump.waitForFinished(3000);
    }
    TesselUserDefaults::setStandard(nullptr);
}

} // namespace
