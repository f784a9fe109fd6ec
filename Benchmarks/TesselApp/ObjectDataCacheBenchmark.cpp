#include "TesselApp/Document/TesselObjectDataCache.h"

#include <benchmark/benchmark.h>

#include <QtCore/QByteArray>

#include <cmath>
#include <cstring>

namespace {

TCByteBlock tenMillionSamples()
{
    static const TCByteBlock samples = [] {
        constexpr std::size_t count = 10'000'000;
        QByteArray bytes(static_cast<qsizetype>(count * 4), Qt::Uninitialized);
        for (std::size_t i = 0; i < count; ++i) {
            const float value = std::fabs(std::sin(static_cast<float>(i) * 0.001f));
            std::memcpy(bytes.data() + 4 * i, &value, 4);
        }
        return TCByteBlock::fromByteArray(bytes);
    }();
    return samples;
}

void BM_PackEnvelope10M(benchmark::State &state)
{
    const TCByteBlock samples = tenMillionSamples();
    for (auto _ : state)
        benchmark::DoNotOptimize(TesselObjectDataCache::packEnvelope(samples));
}
BENCHMARK(BM_PackEnvelope10M)->Unit(benchmark::kMillisecond);

void BM_UnpackEnvelope10M(benchmark::State &state)
{
    const TCByteBlock packed = TCByteBlock::fromByteArray(TesselObjectDataCache::packEnvelope(tenMillionSamples()));
    for (auto _ : state)
        benchmark::DoNotOptimize(TesselObjectDataCache::unpackEnvelope(packed));
}
BENCHMARK(BM_UnpackEnvelope10M)->Unit(benchmark::kMillisecond);

} // namespace
