#include <TesselCore/TesselCoreVersion.h>

#include <benchmark/benchmark.h>

// Proves the harness; also the cost of the one string every log header carries.
static void BM_VersionString(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TesselCoreVersionString() + TesselCoreGitCommit());
}
BENCHMARK(BM_VersionString);

BENCHMARK_MAIN();
