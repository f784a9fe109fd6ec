// The Players menu's Play command: disabled without a host, it starts the document's run and
// turns into Stop while the run goes.
#include "TesselApp/Playback/Views/PlaybackMenu.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselPlayback/OfflineBackend.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenuBar>

#include <gtest/gtest.h>

namespace {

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

} // namespace
