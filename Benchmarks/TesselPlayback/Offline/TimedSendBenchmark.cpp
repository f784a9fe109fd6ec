// Lateness of TimedSendThread: 10,000 items 1-5 ms apart, time run minus deadline, idle and with a
// busy thread per core. The anchor, in the same run, is a bare SCHED_FIFO thread sleeping with
// clock_nanosleep(TIMER_ABSTIME) to the same deadlines ("anchor_p99_us"; "ratio_p99" = ours / anchor).

#include <TesselPlayback/TimedSendThread.h>

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <future>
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

std::vector<double> sendThreadLateness(const std::vector<std::uint64_t> &spacing)
{
    std::vector<double> lateness(spacing.size());
    std::promise<void> done;
    TimedSendThread thread(QStringLiteral("tessel.bench"), QStringLiteral("Bench: "));
    std::uint64_t deadline = TimedSendThread::monotonicTicks() + 20'000'000;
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

std::vector<double> anchorLateness(const std::vector<std::uint64_t> &spacing)
{
    std::vector<double> lateness(spacing.size());
    std::thread anchor([&] {
        TimedSendThread::requestFifoScheduling();
        std::uint64_t deadline = TimedSendThread::monotonicTicks() + 20'000'000;
        for (std::size_t i = 0; i < spacing.size(); ++i) {
            deadline += spacing[i];
            timespec until{time_t(deadline / 1'000'000'000u), long(deadline % 1'000'000'000u)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) { }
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
    double ours = 0, anchor = 0, oursMax = 0;
    for (auto _ : state) {
        const std::vector<double> lateness = sendThreadLateness(spacing);
        ours = p99(lateness);
        oursMax = *std::max_element(lateness.begin(), lateness.end());
        anchor = p99(anchorLateness(spacing));
    }
    stop = true;
    for (std::thread &spinner : spinners)
        spinner.join();
    state.counters["p99_us"] = ours;
    state.counters["max_us"] = oursMax;
    state.counters["anchor_p99_us"] = anchor;
    state.counters["ratio_p99"] = anchor > 0 ? ours / anchor : 0;
    state.counters["busy_threads"] = double(spinners.size());
}
BENCHMARK(SendThreadLateness)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
