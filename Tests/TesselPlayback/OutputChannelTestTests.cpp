/*
 * Checks the level and timing of a test signal that visits output channels in turn. An offline
 * host renders on request and captures its output, so bursts and gaps are checked at exact sample
 * positions.
 */
#include "PlaybackTestSupport.h"

#include "TesselPlayback/OutputChannelTest.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PlaybackTesting;

TEST(OutputChannelTest, LevelsAndDurations)
{
    EXPECT_EQ(OutputChannelTest::clampedLevel(std::nanf("")), -30);
    EXPECT_EQ(OutputChannelTest::clampedLevel(-100), -60);
    EXPECT_EQ(OutputChannelTest::clampedLevel(0), -6);
    // A channel takes 0.7 s, a 0.5 s burst and a 0.2 s gap, and the last gap counts too: 4 × 0.7 =
    // 2.8.
    EXPECT_NEAR(OutputChannelTest::duration(4), 2.8, 1e-12);
    EXPECT_EQ(OutputChannelTest::duration(-3), 0);
    // This is √3 × 10^(-30/20), the peak at which evenly distributed noise has an RMS of -30 dB.
    EXPECT_NEAR(OutputChannelTest::amplitude(-30), 0.05477225f, 1e-7);
}

TEST(OutputChannelTest, BurstsInChannelOrderAt48k)
{
    OfflineHost offline(48000, 2);
    OutputChannelTest test(*offline.host);
    EXPECT_FALSE(test.start({0, 1}, -30)) << "a host that is not running has no rate";
    ASSERT_TRUE(offline.start());
    offline.backend->render(1000);
    ASSERT_TRUE(test.start({0, 1}, -30));
    EXPECT_TRUE(test.isRunning());
    // Capturing begins after start(), so index 0 is the first sample of the first burst.
    offline.backend->setCapturing(true);
    offline.backend->render(80000, 256);
    const std::vector<float> &left = offline.backend->captured()[0];
    const std::vector<float> &right = offline.backend->captured()[1];
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(left[23999], 0.0f);
    EXPECT_NE(left[480], 0.0f);
    // Leaves out 480 samples, or 10 ms, at both ends, where the burst rises from and falls to
    // zero.
    double sum = 0;
    for (int i = 480; i < 23520; ++i)
        sum += static_cast<double>(left[static_cast<std::size_t>(i)]) * left[static_cast<std::size_t>(i)];
    EXPECT_NEAR(10 * std::log10(sum / (23520 - 480)), -30, 0.2);
    for (int i = 24000; i < 33600; ++i)
        ASSERT_EQ(left[static_cast<std::size_t>(i)], 0.0f) << i;
    for (int i = 0; i < 33600; ++i)
        ASSERT_EQ(right[static_cast<std::size_t>(i)], 0.0f) << i;
    EXPECT_NE(right[33600 + 480], 0.0f);
    for (int i = 33600; i < 80000; ++i)
        ASSERT_EQ(left[static_cast<std::size_t>(i)], 0.0f) << i;
    for (int i = 67200; i < 80000; ++i)
        ASSERT_EQ(right[static_cast<std::size_t>(i)], 0.0f) << i;
    test.stop();
    EXPECT_FALSE(test.isRunning());
    EXPECT_TRUE(test.start({}, -30));
}
