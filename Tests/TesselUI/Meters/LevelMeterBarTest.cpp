// The strip: meters and fader side by side, redraws while playing, and the settling redraws after
// a stop, driven by a test clock.
#include "Meters/LevelMeterBar.h"
#include "Meters/LevelMeterView.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A strip together with everything it talks to: a clock set by hand, a gain variable, and records
// of the times at which levels were asked for and of the channels cleared. The callbacks point
// back at this object, so it must not be moved once built. The bar is declared last and so
// destroyed first, while the members its callbacks use still exist.
struct Strip
{
    // In seconds. It moves only when a test changes it, so elapsed times come out the same on any
    // machine.
    double time = 500;
    std::vector<double> askedAt;
    std::vector<int> cleared;
    float gain = 1;
    std::unique_ptr<LevelMeterBar> bar;

    explicit Strip(bool playing = false, bool fader = true, std::optional<int> channels = 2)
    {
        LevelMeterBar::Inputs inputs;
        // Returns a single reading whatever the channel count, which leaves the padding to the
        // strip. The last number, -1.5, is the maximum recorded level that the label shows.
        inputs.levels = [this](double at) {
            askedAt.push_back(at);
            return std::vector<MeterChannelLevel>{{-6, -3, -10, -1.5}};
        };
        inputs.clearMaxRecorded = [this](int channel) { cleared.push_back(channel); };
        // Without a binding the strip has no gain to show and builds no fader.
        if (fader)
            inputs.faderGain = MasterFaderView::GainBinding{[this] { return gain; }, [this](float g) { gain = g; }};
        inputs.channelCount = channels;
        inputs.isPlaying = playing;
        bar = std::make_unique<LevelMeterBar>(inputs);
        bar->setClock([this] { return time; });
        bar->resize(300, 160);
    }
};

TEST(LevelMeterBar, MetersAndFaderStandSideBySide)
{
    Strip strip;
    strip.bar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(strip.bar.get()));
    ASSERT_NE(strip.bar->fader(), nullptr);
    const QRect meters = strip.bar->meters()->geometry();
    const QRect fader = strip.bar->fader()->geometry();
    EXPECT_EQ(meters.left(), 0);
    // QRect::right() is left + width − 1, the last pixel inside, so the extra 1 is needed to count
    // the free pixels between the two.
    EXPECT_EQ(fader.left() - meters.right() - 1, 10) << "the fader spacing";
    EXPECT_EQ(meters.height(), 160);
    EXPECT_EQ(fader.height(), 160);
    EXPECT_EQ(fader.width(), 62);

    // A redraw asks the levels once, at the clock's time; one level padded to two bars.
    strip.askedAt.clear();
    (void)strip.bar->grab();
    // The record was emptied before the grab because showing the strip had already painted it and
    // asked for levels.
    ASSERT_EQ(strip.askedAt.size(), 1u);
    EXPECT_EQ(strip.askedAt[0], 500);
    EXPECT_EQ(strip.bar->meters()->shownBars().size(), 2u);
    EXPECT_EQ(strip.bar->meters()->labelText(0), QStringLiteral("-1.5"));
    // The second bar has no reading of its own; its padding sits at the floor, which is written as
    // minus infinity.
    EXPECT_EQ(strip.bar->meters()->labelText(1), QStringLiteral("\u2212\u221E"));

    const auto layout = strip.bar->meters()->currentLayout();
    QTest::mouseClick(strip.bar->meters(), Qt::LeftButton, {}, layout.channels[0].label.center().toPoint());
    EXPECT_EQ(strip.cleared, std::vector<int>{0});

    Strip bare(false, false);
    EXPECT_EQ(bare.bar->fader(), nullptr) << "no gain, no fader";
}

TEST(LevelMeterBar, StoppingSettlesForSevenPointOneSecondsAndPlayingCancelsIt)
{
    Strip strip(true);
    strip.bar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(strip.bar.get()));
    EXPECT_TRUE(strip.bar->isFollowingFrames());
    EXPECT_FALSE(strip.bar->hasSettleTimer()) << "the first appearance starts nothing";

    strip.bar->setPlaying(false);
    EXPECT_FALSE(strip.bar->isFollowingFrames());
    EXPECT_TRUE(strip.bar->isSettling());
    // The timer is fired by hand and no event loop runs in between, so the ticks can be counted
    // exactly. The calls come 1, 7 and 7.1 seconds after the stop: the first two count a tick, the
    // third reaches the limit and ends the settling without counting.
    strip.time += 1;
    strip.bar->settleTimerFired();
    strip.time += 6;
    strip.bar->settleTimerFired();
    EXPECT_EQ(strip.bar->settleTick(), 2);
    strip.time += 0.1;
    strip.bar->settleTimerFired();
    EXPECT_EQ(strip.bar->settleTick(), 2) << "7.1 s after the stop it ends";
    EXPECT_FALSE(strip.bar->isSettling());
    EXPECT_TRUE(strip.bar->hasSettleTimer()) << "inert until the next start or stop";
    strip.bar->settleTimerFired();
    EXPECT_EQ(strip.bar->settleTick(), 2);

    // Starting again during the settling cancels it at once.
    strip.bar->setPlaying(true);
    // A quick start and stop begins a new settling, so that the start after it has a running one
    // to cancel.
    strip.bar->setPlaying(false);
    EXPECT_TRUE(strip.bar->isSettling());
    strip.bar->setPlaying(true);
    EXPECT_FALSE(strip.bar->hasSettleTimer());
    EXPECT_TRUE(strip.bar->isFollowingFrames());

    // Hiding the strip cancels it too.
    strip.bar->setPlaying(false);
    strip.bar->hide();
    EXPECT_FALSE(strip.bar->hasSettleTimer());
    EXPECT_FALSE(strip.bar->isFollowingFrames());

    // Showing a strip that is already stopped starts no settling; it takes a change from playing
    // to stopped.
    Strip idle(false);
    idle.bar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(idle.bar.get()));
    EXPECT_FALSE(idle.bar->isFollowingFrames());
    EXPECT_FALSE(idle.bar->hasSettleTimer());
}

TEST(LevelMeterBar, PlayingRedrawsWithFreshLevelsEveryFrame)
{
    // Twelve channels with one reading from the source: the other eleven bars are padding, and the
    // count alone is enough to switch to the grid.
    Strip strip(true, true, 12);
    strip.bar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(strip.bar.get()));
    // Drops the paints caused by showing the strip, so that the three awaited below come from
    // playing.
    strip.askedAt.clear();
    // About nine frames in 150 ms; a loaded machine draws fewer, so this waits for three.
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip.askedAt.size() >= 3u; }, 5000)) << "frame after frame";
    EXPECT_TRUE(strip.bar->meters()->currentLayout().grid);
    strip.bar->setChannelCount(1);
    // The new count shows at once, without waiting for another frame.
    EXPECT_EQ(strip.bar->meters()->shownBars().size(), 1u);
}

} // namespace
