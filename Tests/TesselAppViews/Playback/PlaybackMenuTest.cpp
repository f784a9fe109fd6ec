// The Players menu: its eight items raise the document's requests; Play, disabled without a
// host, starts the document's run and turns into Stop while the run goes.
#include "TesselApp/Playback/Views/PlaybackMenu.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselPlayback/OfflineBackend.h"
#include "TesselPlayback/TesselAudioHost.h"
#include "TesselTestSupport.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <gtest/gtest.h>

namespace {

// Follows Play through its states: disabled with no host installed, then Play, Stop and Play again
// as the document's run starts and ends. The host is installed for the whole class and not per
// menu, so it is set before each menu is built and cleared at the end, before the local host is
// destroyed.
TEST(PlaybackMenu, PlayStartsTheRunAndStopEndsIt)
{
    TesselDocument document;
    QMenuBar bar;
    PlaybackMenu::install(nullptr);
    PlaybackMenu withoutHost(bar, document);
    EXPECT_FALSE(withoutHost.playAction()->isEnabled());

    TesselAudioHost host(std::make_unique<OfflineBackend>(48000, 2));
    PlaybackMenu::install(&host);
    PlaybackMenu menu(bar, document);
    ASSERT_TRUE(menu.playAction()->isEnabled());
    EXPECT_EQ(menu.playAction()->text(), QStringLiteral("Play"));
    menu.playAction()->trigger();
    // Nothing to play: the run waits for the clock to pass 0, which the offline host never moves.
    EXPECT_TRUE(document.playback().isPlaying());
    EXPECT_EQ(menu.playAction()->text(), QStringLiteral("Stop"));
    menu.playAction()->trigger();
    EXPECT_FALSE(document.playback().isPlaying());
    EXPECT_EQ(menu.playAction()->text(), QStringLiteral("Play"));
    PlaybackMenu::install(nullptr);
}

TEST(PlaybackMenu, ItemsRaiseTheDocumentsRequestsAndNeedAFocusedDocument)
{
    TesselDocument document;
    QMenuBar bar;
    TesselDocument *focused = nullptr;
    QStringList opened;
    // Both callbacks capture by reference, so assigning the focused document later reaches the
    // menu without rebuilding it.
    PlaybackMenu menu(
        bar, [&] { return focused; }, [&](const QString &identifier) { opened.append(identifier); });

    QStringList shown;
    // Separators become bars, so one string checks the captions, their order and their grouping.
    // Play is not among these entries.
    for (QAction *action : menu.menu()->actions())
        shown.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    EXPECT_EQ(shown.join(u','),
        QStringLiteral("Output Setup\u2026,Csound Patch\u2026,|,Video Preview\u2026,|,Player Log\u2026,"
                       "Shell Output\u2026,Csound Log\u2026,|,Bounce to Disk\u2026,Render Video to File\u2026"));
    EXPECT_EQ(menu.csoundPatchAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    for (QAction *item : menu.items()) {
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
        // Triggering a disabled action emits nothing, so no request gets through while no document
        // has focus.
        item->trigger();
    }
    EXPECT_TRUE(opened.isEmpty());

    focused = &document;
    // Changing the variable tells the menu nothing; update() asks for the focused document again
    // and enables the items.
    menu.update();
    for (QAction *item : menu.items()) {
        // The preview item also depends on an installed opener, so it is checked separately at the
        // end.
        if (item != menu.videoPreviewAction()) {
            EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
        }
    }
    DocumentNotices &notices = document.notices();
    menu.outputSetupAction()->trigger();
    EXPECT_TRUE(notices.showOutputSetupSheet());
    menu.bounceAction()->trigger();
    EXPECT_TRUE(notices.showBounceSheet());
    menu.renderVideoAction()->trigger();
    EXPECT_TRUE(notices.showVideoRenderSheet());
    menu.csoundPatchAction()->trigger();
    // Exactly one entry, which also confirms that the disabled triggers above added none.
    EXPECT_EQ(opened, QStringList{QStringLiteral("csoundPatchEditor")});

    // Each log item raises its tab, and choosing the shown tab again still raises it.
    int raised = 0;
    // Counts only signals that arrive with a tab set, so a change to no tab in between would not
    // add to the total.
    QObject::connect(
        &notices, &DocumentNotices::logWindowTabChanged, [&] { raised += notices.logWindowTab() ? 1 : 0; });
    const std::pair<QAction *, LogTab> logs[]
        = {{menu.playerLogAction(), LogTab::Player}, {menu.shellOutputAction(), LogTab::Shell},
            {menu.csoundLogAction(), LogTab::Csound}, {menu.csoundLogAction(), LogTab::Csound}};
    for (const auto &[action, tab] : logs) {
        action->trigger();
        EXPECT_EQ(notices.logWindowTab(), std::optional<LogTab>(tab));
    }
    // Four triggers give four raises, including the second Csound Log, whose tab was already the
    // chosen one.
    EXPECT_EQ(raised, 4);

    // The preview item opens through the installed opener with the document.
    TesselDocument *previewed = nullptr;
    PlaybackMenu::installVideoPreview([&](TesselDocument &d, TesselAudioHost *) { previewed = &d; });
    // Installing the opener comes first, then the update that lets the item become enabled.
    menu.update();
    ASSERT_TRUE(menu.videoPreviewAction()->isEnabled());
    menu.videoPreviewAction()->trigger();
    EXPECT_EQ(previewed, &document);
    // The opener is shared by all menus and captures a local variable, so it is removed before the
    // test returns.
    PlaybackMenu::installVideoPreview({});
}

} // namespace
