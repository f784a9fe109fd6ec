// The Players menu's Play command: disabled without a host, it starts the document's run and
// turns into Stop while the run goes.
#include "TesselApp/Playback/Views/PlaybackMenu.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Shell/FilePanelService.h"
#include "TesselPlayback/OfflineBackend.h"
#include "TesselPlayback/TesselAudioHost.h"
#include "TesselTestSupport.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenuBar>

#include <gtest/gtest.h>

namespace {

/// Save panels answered from a list of paths; an empty list cancels.
class SavePanels : public FilePanelService
{
public:
    QStringList chooseFilesToOpen(const OpenRequest &) override { return {}; }
    std::optional<QString> chooseSaveDestination(const SaveRequest &request) override
    {
        saveRequests.append(request);
        if (saveAnswers.isEmpty())
            return std::nullopt;
        return saveAnswers.takeFirst();
    }
    QStringList saveAnswers;
    QList<SaveRequest> saveRequests;
};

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

TEST(PlaybackMenu, BounceAndRenderAskForADestination)
{
    TesselDocument document;
    QMenuBar bar;
    PlaybackMenu menu(bar, document);
    SavePanels panels;
    FilePanelService::install(&panels);
    // An empty queue cancels the panel.

    menu.bounceAction()->trigger(); // cancelled: nothing happens
    ASSERT_TRUE(TesselTest::waitUntil([&] { return panels.saveRequests.size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(document.notices().errorMessage());
    panels.saveAnswers = {QStringLiteral("/nowhere/Bounce.wav"), QStringLiteral("/nowhere/Render.mov")};
    menu.bounceAction()->trigger();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return document.notices().errorMessage().has_value(); }));
    ASSERT_EQ(panels.saveRequests.size(), 2);
    EXPECT_EQ(panels.saveRequests[1].proposedName, QStringLiteral("Bounce.wav"));
    EXPECT_TRUE(document.notices().errorMessage().value_or(QString()).startsWith(QStringLiteral("Nothing to bounce")));

    menu.renderVideoAction()->trigger();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return document.notices().functionNotice().has_value(); }));
    ASSERT_EQ(panels.saveRequests.size(), 3);
    EXPECT_EQ(panels.saveRequests[2].proposedName, QStringLiteral("Render.mov"));
    EXPECT_TRUE(
        document.notices().functionNotice().value_or(QString()).startsWith(QStringLiteral("Nothing to render")));
    FilePanelService::install(nullptr);
}

} // namespace
