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
};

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
    std::this_thread::sleep_for(80ms);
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
    std::this_thread::sleep_for(30ms);
    std::lock_guard guard(runs.lock);
    ASSERT_EQ(runs.entries.size(), 2u);
    EXPECT_LT(runs.entries[0].second - start, 20 * ms);
    EXPECT_GE(runs.entries[1].second, near);
}

TEST(TimedSendThread, EmptyingWhileWaitingRunsNothingAndLaterItemsStillRun)
{
    Runs runs;
    TimedSendThread thread(QStringLiteral("tessel.test"), QStringLiteral("Test: "), {}, &granted);
    const std::uint64_t start = TimedSendThread::monotonicTicks();
    thread.enqueue(start + 30 * ms, runs.record(1));
    thread.enqueue(start + 31 * ms, runs.record(2));
    std::this_thread::sleep_for(10ms);
    thread.removeAll();
    EXPECT_EQ(thread.pendingCount(), 0u);
    std::this_thread::sleep_for(40ms);
    EXPECT_TRUE(runs.labels().empty());
    thread.enqueue(TimedSendThread::monotonicTicks(), runs.record(3));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(runs.labels(), std::vector<int>{3});
    thread.shutDown();
    thread.enqueue(TimedSendThread::monotonicTicks(), runs.record(4));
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
    std::this_thread::sleep_for(60ms);
    std::lock_guard guard(runs.lock);
    ASSERT_EQ(runs.entries.size(), 1u);
    const std::uint64_t after = runs.entries[0].second - start;
    EXPECT_GE(after, 19 * ms);
    EXPECT_LT(after, 35 * ms);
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
        std::this_thread::sleep_for(30ms);
    }
    EXPECT_EQ(runs.labels(), (std::vector<int>{1, 2}));
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("OSCSendThread: ")),
        QStringList{
            QStringLiteral("OSCSendThread: real-time priority refused (1); sending at user-interactive priority.")});
}

} // namespace
