// A worker loop that asks the progress throttle at every step, against the same loop without it.
// The counter "reportsPerSecond" is what would reach the main thread.
#include <TesselCore/ProgressThrottle.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <numeric>
#include <vector>

namespace {

// Both benchmarks run the same loop through runSteps and differ only in its flag, so the gap
// between their times is the cost of asking the throttle. Each step sums 1,024 floats as its work,
// and each iteration starts with a new throttle.
constexpr int steps = 1'000'000;
constexpr int blockSize = 1024;

void runSteps(benchmark::State &state, bool report)
{
    std::vector<float> block(blockSize);
    std::iota(block.begin(), block.end(), 0.0f);
    double reports = 0;
    double seconds = 0;
    for (auto _ : state) {
        ProgressThrottle throttle(0.05);
        const auto began = std::chrono::steady_clock::now();
        float total = 0;
        for (int step = 0; step < steps; ++step) {
            total += std::accumulate(block.begin(), block.end(), 0.0f);
            // Changing one float per step, wrapping from index 1023 back to 0, keeps the compiler
            // from computing the sum once and reusing it for all steps.
            block[size_t(step) % blockSize] += 1.0f;
            if (report && throttle.shouldReport(double(step + 1) / steps))
                ++reports;
        }
        benchmark::DoNotOptimize(total);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    if (report)
        state.counters["reportsPerSecond"] = reports / seconds;
}

void BM_WorkerStepsWithoutReporting(benchmark::State &state)
{
    runSteps(state, false);
}

void BM_WorkerStepsAskingTheThrottle(benchmark::State &state)
{
    runSteps(state, true);
}

} // namespace

BENCHMARK(BM_WorkerStepsWithoutReporting)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WorkerStepsAskingTheThrottle)->Unit(benchmark::kMillisecond)->Iterations(3);
