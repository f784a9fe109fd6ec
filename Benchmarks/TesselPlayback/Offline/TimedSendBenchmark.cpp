// Lateness of TimedSendThread: 10,000 items 1-5 ms apart, time run minus deadline, idle and with a
// busy thread per core. The anchor is a bare SCHED_FIFO thread sleeping with
// clock_nanosleep(TIMER_ABSTIME) to the same deadlines ("anchor_p99_us"; "ratio_p99" = ours / anchor).
// A third bare thread sleeps in two steps as the send thread does, a condition variable until 1 ms
// before, then clock_nanosleep ("two_step_p99_us"), which tells the cost of the wake-up rule from the
// cost of the send thread's own path. The three run at the same time, their deadlines a third of a
// millisecond apart, so that each sees the same load of a shared machine.

#include <TesselPlayback/TimedSendThread.h>

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int items = 10000;

std::vector<std::uint64_t> gaps()
{
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint64_t> gap(1'000'000, 5'000'000);
    std::vector<std::uint64_t> made(items);
    for (auto &value : made)
        value = gap(random);
    return made;
}

double p99(std::vector<double> lateness)
{
    std::sort(lateness.begin(), lateness.end());
    return lateness[std::size_t(lateness.size() * 0.99)];
}

std::vector<double> sendThreadLateness(const std::vector<std::uint64_t> &spacing, std::uint64_t start)
{
    std::vector<double> lateness(spacing.size());
    std::promise<void> done;
    TimedSendThread thread(QStringLiteral("tessel.bench"), QStringLiteral("Bench: "));
    std::uint64_t deadline = start;
    for (std::size_t i = 0; i < spacing.size(); ++i) {
        deadline += spacing[i];
        thread.enqueue(deadline, [&lateness, &done, i, deadline, last = i + 1 == spacing.size()] {
            lateness[i] = double(TimedSendThread::monotonicTicks() - deadline) / 1000;
            if (last)
                done.set_value();
        });
    }
    done.get_future().wait();
    return lateness;
}

void sleepUntil(std::uint64_t deadline)
{
    timespec until{time_t(deadline / 1'000'000'000u), long(deadline % 1'000'000'000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) { }
}

std::vector<double> anchorLateness(const std::vector<std::uint64_t> &spacing, std::uint64_t start, bool twoStep)
{
    std::vector<double> lateness(spacing.size());
    std::thread anchor([&] {
        TimedSendThread::requestFifoScheduling();
        std::mutex lock;
        std::condition_variable never;
        std::uint64_t deadline = start;
        for (std::size_t i = 0; i < spacing.size(); ++i) {
            deadline += spacing[i];
            if (twoStep) {
                const std::uint64_t now = TimedSendThread::monotonicTicks();
                if (deadline > now + 1'000'000) {
                    std::unique_lock held(lock);
                    never.wait_until(
                        held, std::chrono::steady_clock::now() + std::chrono::nanoseconds(deadline - now - 1'000'000));
                }
            }
            sleepUntil(deadline);
            lateness[i] = double(TimedSendThread::monotonicTicks() - deadline) / 1000;
        }
    });
    anchor.join();
    return lateness;
}

void SendThreadLateness(benchmark::State &state)
{
    const bool busy = state.range(0) != 0;
    const std::vector<std::uint64_t> spacing = gaps();
    std::atomic<bool> stop = false;
    std::vector<std::thread> spinners;
    if (busy)
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            spinners.emplace_back([&stop] {
                volatile std::uint64_t count = 0;
                while (!stop.load(std::memory_order_relaxed))
                    count = count + 1;
            });
    double ours = 0, anchor = 0, twoStep = 0, oursMax = 0, anchorMax = 0;
    for (auto _ : state) {
        const std::uint64_t start = TimedSendThread::monotonicTicks() + 20'000'000;
        auto anchorRun
            = std::async(std::launch::async, [&] { return anchorLateness(spacing, start + 333'000, false); });
        auto twoStepRun
            = std::async(std::launch::async, [&] { return anchorLateness(spacing, start + 666'000, true); });
        const std::vector<double> lateness = sendThreadLateness(spacing, start);
        const std::vector<double> anchorValues = anchorRun.get();
        ours = p99(lateness);
        oursMax = *std::max_element(lateness.begin(), lateness.end());
        anchor = p99(anchorValues);
        anchorMax = *std::max_element(anchorValues.begin(), anchorValues.end());
        twoStep = p99(twoStepRun.get());
    }
    stop = true;
    for (std::thread &spinner : spinners)
        spinner.join();
    state.counters["p99_us"] = ours;
    state.counters["max_us"] = oursMax;
    state.counters["anchor_p99_us"] = anchor;
    state.counters["anchor_max_us"] = anchorMax;
    state.counters["two_step_p99_us"] = twoStep;
    state.counters["ratio_p99"] = anchor > 0 ? ours / anchor : 0;
    state.counters["busy_threads"] = double(spinners.size());
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load_1min"] = load[0];
}
BENCHMARK(SendThreadLateness)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
