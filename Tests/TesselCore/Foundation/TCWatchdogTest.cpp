#include <TesselCore/TCWatchdog.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

/// Waits until the watchdog has fired, for at most ten seconds (a loaded machine may be slow to
/// schedule its thread).
bool waitUntilFired(const TCWatchdog &watchdog)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!watchdog.fired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    return watchdog.fired();
}

TEST(TCWatchdogTest, ExpiresOnlyWorkThatOutlastsItsLimit)
{
    std::atomic<int> expiries{0};
    // Well above any pause a loaded machine gives the quick stretches below.
    TCWatchdog watchdog(250ms, [&] { ++expiries; });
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
    ASSERT_TRUE(waitUntilFired(watchdog));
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
    ASSERT_TRUE(waitUntilFired(watchdog));
    EXPECT_FALSE(watchdog.disarm());
    EXPECT_EQ(expiries.load(), 1);
}

TEST(TCWatchdogTest, AShorterStretchRunsOutAtItsOwnEnd)
{
    std::atomic<int> expiries{0};
    // A full limit no test waits for: only the shorter stretch can fire within the wait.
    TCWatchdog watchdog(600s, [&] { ++expiries; });
    watchdog.arm(20ms);
    ASSERT_TRUE(waitUntilFired(watchdog));
    EXPECT_FALSE(watchdog.disarm());
    // A quick stretch given what is left of a budget still ends in time.
    watchdog.arm(5s);
    EXPECT_TRUE(watchdog.disarm());
    EXPECT_EQ(expiries.load(), 1);
}

} // namespace
