#include <TesselCore/TCWatchdog.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(TCWatchdogTest, ExpiresOnlyWorkThatOutlastsItsLimit)
{
    std::atomic<int> expiries{0};
    TCWatchdog watchdog(30ms, [&] { ++expiries; });
    // Short stretches in quick succession, and after the watchdog went to sleep.
    for (int i = 0; i < 1000; ++i) {
        watchdog.arm();
        EXPECT_TRUE(watchdog.disarm());
    }
    std::this_thread::sleep_for(300ms);
    watchdog.arm();
    EXPECT_TRUE(watchdog.disarm());
    EXPECT_EQ(expiries.load(), 0);
    EXPECT_FALSE(watchdog.fired());

    watchdog.arm();
    std::this_thread::sleep_for(120ms);
    EXPECT_FALSE(watchdog.disarm()) << "the limit ran out first";
    EXPECT_EQ(expiries.load(), 1);
    EXPECT_TRUE(watchdog.fired());
    // A late expiry never reaches the next stretch.
    watchdog.arm();
    EXPECT_TRUE(watchdog.disarm());
    EXPECT_EQ(expiries.load(), 1);
}

TEST(TCWatchdogTest, AnArmAfterALongSleepIsWatched)
{
    std::atomic<int> expiries{0};
    TCWatchdog watchdog(20ms, [&] { ++expiries; });
    std::this_thread::sleep_for(400ms);
    watchdog.arm();
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(watchdog.disarm());
    EXPECT_EQ(expiries.load(), 1);
}

} // namespace
