// Analysis and resynthesis of 60 s of mono audio at 44.1 kHz. Each analysis size is measured beside
// numpy computing the same planes from the same frames in the same run (window, np.fft.rfft,
// (2/N)·|X| and np.angle as float32): "vs_numpy" is how many times faster the analysis is.

#include <TesselAudioIO/TesselISTFT.h>
#include <TesselAudioIO/TesselSTFT.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <vector>

namespace {

// Times the analysis of a fixed minute of sound at several sizes against a numpy script, and the
// way back from spectrum to samples against real time. sixtySeconds() makes the samples once and
// both benchmarks read them; numpySeconds() writes the same bytes to a file for Python and
// remembers its answer per size. The hop is n / 4 everywhere, in the script too, so both sides cut
// the same frames. If Python cannot give a figure, the analysis is still timed and just the numpy
// counters are left out.
constexpr double sampleRate = 44100;
constexpr std::size_t sampleCount = 60 * 44100;

const QByteArray &sixtySeconds()
{
    static const QByteArray bytes = [] {
        std::vector<float> samples(sampleCount);
        std::uint32_t noise = 12345;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Unsigned arithmetic wraps at 32 bits by definition, and the fixed seed gives the
            // same samples on every run.
            noise = noise * 1664525u + 1013904223u;
            const double t = static_cast<double>(i) / sampleRate;
            // The shifted noise is below 2^24, so its term stays within ±0.05 and the sum within
            // 0.5 + 0.2 + 0.05 = 0.75, inside full scale.
            samples[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * 1234.5 * t)
                + 0.1 * (static_cast<double>(noise >> 8) / 16777216.0 - 0.5));
        }
        // This constructor copies the bytes, so the vector may go out of scope: 2,646,000 floats,
        // 10,584,000 bytes.
        return QByteArray(
            reinterpret_cast<const char *>(samples.data()), static_cast<qsizetype>(samples.size() * sizeof(float)));
    }();
    return bytes;
}

/// Seconds numpy needs for the whole analysis at size n (best of three), or -1 when it cannot run.
double numpySeconds(std::uint32_t n)
{
    // The library may call a benchmark function several times while it looks for an iteration
    // count. Keeping the answer, -1 included, means Python runs once per size.
    static std::map<std::uint32_t, double> measured;
    if (auto found = measured.find(n); found != measured.end())
        return found->second;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("samples.f32"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(sixtySeconds()) != sixtySeconds().size())
        return measured[n] = -1;
    // Closing flushes what is still buffered; Python must find the whole file.
    file.close();
    // Reading the file and making the window stay outside the script's clock. With n = 512 the hop
    // is 128 and 2,646,000 samples give 20,668 frames.
    const QString script = QStringLiteral(R"(
import sys, time, numpy as np
x = np.fromfile(sys.argv[1], '<f4')
n = int(sys.argv[2]); hop = n // 4
w = (0.8165 * (1 - np.cos(2 * np.pi * np.arange(n) / n))).astype(np.float32)
best = None
for _ in range(3):
    start = time.perf_counter()
    frames = np.lib.stride_tricks.sliding_window_view(x, n)[::hop]
    X = np.fft.rfft(frames * w, axis=1)
    mags = ((2.0 / n) * np.abs(X)).astype(np.float32)
    phases = np.angle(X).astype(np.float32)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print(best)
)");
    QProcess python;
    python.start(QStringLiteral(TESSEL_SYSTEM_PYTHON), {QStringLiteral("-c"), script, path, QString::number(n)});
    // A script that fails, for instance because numpy cannot be imported, exits with a code other
    // than 0 and ends here, as does a wait of over ten minutes.
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        return measured[n] = -1;
    bool ok = false;
    const double seconds = QString::fromLatin1(python.readAllStandardOutput()).trimmed().toDouble(&ok);
    return measured[n] = ok ? seconds : -1;
}

void analysis(benchmark::State &state)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const QByteArray &samples = sixtySeconds();
    const double numpy = numpySeconds(n);
    std::uint64_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = TesselSTFT::analyzeMonoFloat32(samples, sampleRate, n, n / 4, TesselWindowHann);
        // Added up by hand because the counters below need seconds per pass as a number.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result) {
            state.SkipWithError("analysis failed");
            return;
        }
        frames = result->frameCount();
        benchmark::DoNotOptimize(result->magnitudes().data());
    }
    // A mean over the iterations, whereas numpy's figure is its best of three. With 0.4 s for
    // numpy and 0.1 s here, vs_numpy is 4.
    const double ours = seconds / static_cast<double>(state.iterations());
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["us_per_frame"] = ours / static_cast<double>(frames) * 1e6;
    if (numpy > 0) {
        state.counters["numpy_us_per_frame"] = numpy / static_cast<double>(frames) * 1e6;
        state.counters["vs_numpy"] = numpy / ours;
    }
}
BENCHMARK(analysis)->Arg(512)->Arg(2048)->Arg(8192)->Arg(32768)->Unit(benchmark::kMillisecond)->UseRealTime();

void synthesis(benchmark::State &state)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    // Analysed before the loop, so the synthesis alone is timed. Size, hop and window here must
    // match those given to samplesFromMagnitudes.
    auto spectrum = TesselSTFT::analyzeMonoFloat32(sixtySeconds(), sampleRate, n, n / 4, TesselWindowHann);
    if (!spectrum) {
        state.SkipWithError("analysis failed");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TCByteBlock out = TesselISTFT::samplesFromMagnitudes(spectrum->magnitudes().view(), spectrum->phases().view(),
            spectrum->frameCount(), spectrum->binCount(), n, n / 4, TesselWindowHann);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (out.isNull()) {
            state.SkipWithError("synthesis failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    const double audioSeconds = static_cast<double>(sampleCount) / sampleRate;
    // Seconds of audio made per second of work: a mean of 0.05 s for the 60 s gives 1200.
    state.counters["x_real_time"] = audioSeconds / (seconds / static_cast<double>(state.iterations()));
}
BENCHMARK(synthesis)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
