// SpectralPreviewBench: the audio preview's two costs, each beside its anchor measured in the same
// run. A block of 16 hops rendered from the middle of a two-minute spectrum and from the start of a
// one-second one, beside the inverse STFT of exactly the frames such a block needs; and one 256-frame
// callback of the voices on the audio thread, beside adding the same samples into a bus.

#include "TesselApp/Spectral/FFTEditSession.h"
#include "TesselApp/Spectral/FFTPreviewEngine.h"
#include "TesselApp/Spectral/FFTPreviewRenderer.h"

#include "TesselAudioIO/TesselISTFT.h"
#include "TesselPlayback/FFTPreviewVoices.h"

#include <TesselCore/ObjectModel/FFT.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr double rate = 48000;
constexpr std::int64_t fftSize = 1024, hop = 256, bins = fftSize / 2 + 1;
constexpr std::int64_t blockSamples = FFTPreviewEngine::blockFrames * hop;

/// Deterministic magnitudes and phases of `frames` frames.
std::shared_ptr<FFTEditSession> session(std::int64_t frames)
{
    std::vector<float> magnitudes(static_cast<std::size_t>(frames * bins));
    std::vector<float> phases(magnitudes.size());
    std::uint64_t state = 140;
    for (std::size_t i = 0; i < magnitudes.size(); ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        magnitudes[i] = static_cast<float>(state >> 40) / 16777216.0f * 0.01f;
        phases[i] = static_cast<float>((state >> 11) % 6283) / 1000.0f - 3.1415f;
    }
    auto fft = TesselObject::make<FFT>();
    fft->setMagnitudeData(TCByteBlock::copy(magnitudes.data(), magnitudes.size() * sizeof(float)));
    fft->setPhaseData(TCByteBlock::copy(phases.data(), phases.size() * sizeof(float)));
    fft->setBinCount(static_cast<std::uint64_t>(bins));
    fft->setSampleRate(rate);
    fft->dictionary().insert(TCKey("fftSize"), TCValue(qint64(fftSize)));
    fft->dictionary().insert(TCKey("hopSize"), TCValue(qint64(hop)));
    fft->dictionary().insert(TCKey("windowType"), TCValue(QStringLiteral("Hann")));
    return FFTEditSession::open(fft);
}

void BM_PreviewBlockMidLongSpectrum(benchmark::State &state)
{
    static const auto long2min = session(static_cast<std::int64_t>(120 * rate / hop));
    const FFTPreviewRenderer renderer{long2min, std::nullopt};
    const std::int64_t from = renderer.totalSamples() / 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.render(from, from + blockSamples, 0));
    state.counters["block_ms"] = 1000.0 * blockSamples / rate;
}
BENCHMARK(BM_PreviewBlockMidLongSpectrum)->Unit(benchmark::kMicrosecond);

void BM_PreviewBlockStartShortSpectrum(benchmark::State &state)
{
    static const auto short1s = session(static_cast<std::int64_t>(rate / hop));
    const FFTPreviewRenderer renderer{short1s, std::nullopt};
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.render(blockSamples, 2 * blockSamples, 0));
}
BENCHMARK(BM_PreviewBlockStartShortSpectrum)->Unit(benchmark::kMicrosecond);

/// Anchor: the inverse transform alone of the frames one block needs (16 + 2 × 4 overlap).
void BM_AnchorInverseOfABlocksFrames(benchmark::State &state)
{
    constexpr std::int64_t frames = FFTPreviewEngine::blockFrames + 2 * (fftSize / hop) + 1;
    static const auto slice = session(frames)->slice(0, frames);
    static const QByteArray magnitudes = slice->magnitudes.toByteArray();
    static const QByteArray phases = slice->phases.toByteArray();
    for (auto _ : state)
        benchmark::DoNotOptimize(TesselISTFT::samplesFromMagnitudes(
            magnitudes, phases, static_cast<std::uint64_t>(frames), bins, fftSize, hop, TesselWindowHann));
}
BENCHMARK(BM_AnchorInverseOfABlocksFrames)->Unit(benchmark::kMicrosecond);

void BM_PreviewVoicesCallback256(benchmark::State &state)
{
    FFTPreviewVoices voices(2, 4096);
    std::vector<float> left(256), right(256);
    float *bus[] = {left.data(), right.data()};
    qint64 frame = 0;
    voices.playAt(0, std::nullopt);
    int next = 0;
    for (auto _ : state) {
        // Keep three blocks queued and answered, as the worker does.
        FFTPreviewVoices::Reply reply;
        while (voices.takeReply(reply)) { }
        if (frame % 4096 == 0)
            for (int i = 0; i < 3; ++i, next = (next + 1) % FFTPreviewVoices::blockCount)
                voices.queueBlock(0, next, 4096, 0);
        voices.render(frame, 256, bus, 2);
        while (voices.frontMeterChunk())
            voices.dropMeterChunk();
        frame += 256;
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["callback_budget_us"] = 1e6 * 256 / rate;
}
BENCHMARK(BM_PreviewVoicesCallback256)->Unit(benchmark::kNanosecond);

/// Anchor: adding 256 frames of two channels into a bus.
void BM_AnchorAdd256Frames(benchmark::State &state)
{
    std::vector<float> source(512, 0.1f), left(256), right(256);
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i) {
            left[i] += source[i];
            right[i] += source[256 + i];
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
}
BENCHMARK(BM_AnchorAdd256Frames)->Unit(benchmark::kNanosecond);

} // namespace
