// The texture of a 2560 × 1440 window at scale 2, against the fibre walk alone (the same fibres'
// steps with their cosines and sines, no deposits) as the anchor. The tile is made beforehand; its
// making and the tiling of the grain over the buffer are measured apart.
#include "Texture/NoiseTexture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

constexpr int width = 5120;
constexpr int height = 2880;
constexpr double scale = 2;

void MakeImage(benchmark::State &state)
{
    NoiseTexture::grainTile(scale);
    for (auto _ : state)
        benchmark::DoNotOptimize(NoiseTexture::makeImage(width, height, scale));
}
BENCHMARK(MakeImage)->Unit(benchmark::kMillisecond);

void FibreWalkAnchor(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NoiseTexture::walkFibres(width, height, scale));
}
BENCHMARK(FibreWalkAnchor)->Unit(benchmark::kMillisecond);

void GrainTiling(benchmark::State &state)
{
    const QByteArray &tile = NoiseTexture::grainTile(scale);
    QByteArray buffer(qsizetype(width) * height, Qt::Uninitialized);
    for (auto _ : state) {
        for (int row = 0; row < height; ++row) {
            const char *source = tile.constData() + qsizetype(row % NoiseTexture::tileSize) * NoiseTexture::tileSize;
            for (int column = 0; column < width; column += NoiseTexture::tileSize)
                std::memcpy(buffer.data() + qsizetype(row) * width + column, source, NoiseTexture::tileSize);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(GrainTiling)->Unit(benchmark::kMillisecond);

} // namespace

// The tile is cached per process: its first making is the only one, timed once here.
static void TileMaking(benchmark::State &state)
{
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(NoiseTexture::grainTile(1.0));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}
BENCHMARK(TileMaking)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
