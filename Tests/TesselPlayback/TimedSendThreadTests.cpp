#include "LogLines.h"

#include "TesselPlayback/TimedSendThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t ms = 1'000'000;

/// What ran, in order, and when (monotonic ns).
struct Runs
{
    std::mutex lock;
    std::vector<std::pair<int, std::uint64_t>> entries;
    std::function<void()> record(int label)
    {
        return [this, label] {
            std::lock_guard guard(lock);
            entries.emplace_back(label, TimedSendThread::monotonicTicks());
        };
    }
    std::vector<int> labels()
    {
        std::lock_guard guard(lock);
        std::vector<int> found;
        for (const auto &entry : entries)
            found.push_back(entry.first);
        return found;
    }
    /// Waits, for up to ten seconds, until `count` items have run; answers whether they have.
    bool waitFor(std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (labels().size() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
};

/// Sleeps until the monotonic clock has passed `ticks`: for checks that nothing ran by a deadline,
/// which a loaded machine can only let pass.
void sleepPast(std::uint64_t ticks)
{
    while (TimedSendThread::monotonicTicks() <= ticks)
        std::this_thread::sleep_for(1ms);
}

int granted()
{
    return 0;
}

TEST(TimedSendThread, RunsItemsInDeadlineOrderAndEqualDeadlinesInHandOverOrder)
{
    Runs runs;
    TimedSendThread thread(QStringLiteral("tessel.test"), QStringLiteral("Test: "), {}, &granted);
    const std::uint64_t start = TimedSendThread::monotonicTicks();
    thread.enqueue(start + 30 * ms, runs.record(30));
    thread.enqueue(start + 10 * ms, runs.record(10));
    thread.enqueue(start + 20 * ms, runs.record(20));
    thread.enqueue(start + 40 * ms, runs.record(41));
    thread.enqueue(start + 40 * ms, runs.record(42));
    thread.enqueue(start + 40 * ms, runs.record(43));
    ASSERT_TRUE(runs.waitFor(6));
    EXPECT_EQ(runs.labels(), (std::vector<int>{10, 20, 30, 41, 42, 43}));
    std::lock_guard guard(runs.lock);
    for (const auto &[label, at] : runs.entries)
        EXPECT_GE(at, start + std::uint64_t(std::min(label, 40)) * ms) << label;
}

TEST(TimedSendThread, PastDeadlinesRunAtOnceAndNearOnesNotBeforeTheirTick)
{
    Runs runs;
    TimedSendThread thread(QStringLiteral("tessel.test"), QStringLiteral("Test: "), {}, &granted);
    const std::uint64_t start = TimedSendThread::monotonicTicks();
    thread.enqueue(start - 50 * ms, runs.record(1));
    const std::uint64_t near = TimedSendThread::monotonicTicks() + 800'000;
    thread.enqueue(near, runs.record(2));
    ASSERT_TRUE(runs.waitFor(2));
    std::lock_guard guard(runs.lock);
    ASSERT_EQ(runs.entries.size(), 2u);
    // At once, not at a deadline: with room for a thread held up 100 ms on a loaded machine.
    EXPECT_LT(runs.entries[0].second - start, 100 * ms);
    EXPECT_GE(runs.entries[1].second, near);
}

TEST(TimedSendThread, EmptyingWhileWaitingRunsNothingAndLaterItemsStillRun)
{
    Runs runs;
    TimedSendThread thread(QStringLiteral("tessel.test"), QStringLiteral("Test: "), {}, &granted);
    const std::uint64_t start = TimedSendThread::monotonicTicks();
    // Far enough ahead that the emptying comes first even when this thread is held up a second.
    thread.enqueue(start + 1500 * ms, runs.record(1));
    thread.enqueue(start + 1501 * ms, runs.record(2));
    // A moment for the thread to start waiting for the first; the emptying works either way.
    std::this_thread::sleep_for(10ms);
    thread.removeAll();
    EXPECT_EQ(thread.pendingCount(), 0u);
    sleepPast(start + 1550 * ms);
    EXPECT_TRUE(runs.labels().empty());
    thread.enqueue(TimedSendThread::monotonicTicks(), runs.record(3));
    ASSERT_TRUE(runs.waitFor(1));
    EXPECT_EQ(runs.labels(), std::vector<int>{3});
    thread.shutDown();
    thread.enqueue(TimedSendThread::monotonicTicks(), runs.record(4));
    // Nothing to wait for: nothing may run once the thread is shut down.
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(runs.labels(), std::vector<int>{3});
}

TEST(TimedSendThread, TicksFollowTheTimeBase)
{
    EXPECT_EQ(TimedSendThread::ticks(0.001, {125, 3}), 24000u);
    EXPECT_EQ(TimedSendThread::ticks(0.001, {1, 1}), 1000000u);
    EXPECT_EQ(TimedSendThread::ticks(-1, {1, 1}), 0u);

    // A clock of 125/3 time base (ticks of 41.67 ns) derived from the monotonic one.
    const HostClock slow{[] { return TimedSendThread::monotonicTicks() * 3 / 125; }, {125, 3}};
    Runs runs;
    TimedSendThread thread(QStringLiteral("tessel.test"), QStringLiteral("Test: "), slow, &granted);
    const std::uint64_t start = TimedSendThread::monotonicTicks();
    thread.enqueue(thread.deadlineAfter(thread.now(), 0.020), runs.record(1));
    ASSERT_TRUE(runs.waitFor(1));
    std::lock_guard guard(runs.lock);
    ASSERT_EQ(runs.entries.size(), 1u);
    const std::uint64_t after = runs.entries[0].second - start;
    // A wrong time base is off by a factor of hundreds; the bound leaves a loaded machine 100 ms.
    EXPECT_GE(after, 19 * ms);
    EXPECT_LT(after, 120 * ms);
}

TEST(TimedSendThread, ARefusedRealTimePolicyIsLoggedOnceAndSendingGoesOn)
{
    PlaybackTesting::LogLines log;
    Runs runs;
    {
        TimedSendThread thread(
            QStringLiteral("tessel.osc-send"), QStringLiteral("OSCSendThread: "), {}, [] { return EPERM; });
        thread.enqueue(TimedSendThread::monotonicTicks(), runs.record(1));
        thread.enqueue(TimedSendThread::monotonicTicks(), runs.record(2));
        ASSERT_TRUE(runs.waitFor(2));
    }
    EXPECT_EQ(runs.labels(), (std::vector<int>{1, 2}));
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("OSCSendThread: ")),
        QStringList{
            QStringLiteral("OSCSendThread: real-time priority refused (1); sending at user-interactive priority.")});
}

} // namespace
