// The analysis built-ins on ten minutes of 44.1 kHz audio, each beside its anchor in the same run.
// FundamentalEstimatorBench: the pitch curve of a 2048/512 Hann spectrum against numpy computing
// only the bare harmonic-sum scores of the same frames (same grid, 12 harmonics, interpolation,
// compression and weights); "vs_numpy" is how many times faster the estimator is. Audio2FFTBench:
// the whole function (decoding included) against numpy making the same float32 planes from the
// same file. The fixture script writes the audio.

#include <TesselPlugins/Pitch/TesselFundamentalEstimator.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/TesselUserDefaults.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <PythonAnchor.h>

#include <memory>

namespace {

// Owns the fixture folder together with the paths into it. QTemporaryDir deletes its directory
// when destroyed, so the two paths are good only as long as this object lives.
struct Audio
{
    QTemporaryDir folder;
    QString mono;
    QString stereo;
};

// Makes the fixture on the first call and hands the same object to every later one; the
// function-local static keeps the folder on disk until the program exits. A failing script is only
// printed: the paths are still set, and the trouble shows up later, when something tries to read
// the files.
const Audio &tenMinutes()
{
    static const std::unique_ptr<Audio> audio = [] {
        auto made = std::make_unique<Audio>();
        // Found relative to this source file through __FILE__, so the benchmark needs the source
        // tree in place where it was compiled.
        const QString script
            = QFileInfo(QStringLiteral(__FILE__))
                  .dir()
                  .absoluteFilePath(QStringLiteral("../../Tests/TesselPlugins/Fixtures/analysis_audio.py"));
        QProcess python;
        python.start(QStringLiteral(TESSEL_SYSTEM_PYTHON), {script, made->folder.path(), QStringLiteral("long")});
        python.waitForFinished(600000);
        if (python.exitCode() != 0)
            std::printf("fixture script failed: %s\n", python.readAllStandardError().constData());
        made->mono = made->folder.filePath(QStringLiteral("long.wav"));
        made->stereo = made->folder.filePath(QStringLiteral("long-stereo.wav"));
        // A budget that lets the separate stereo analysis through on any machine.
        TesselUserDefaults::redirectStandardToSuite(made->folder.filePath(QStringLiteral("defaults.plist")))
            ->setReal(QStringLiteral("TesselFFTMemoryBudgetBytes"), 64e9);
        return made;
    }();
    return *audio;
}

// Runs the whole Audio2FFT function on one file, decoding included, with nothing cached here
// between calls. Errors gathered by the context are printed rather than thrown, so callers must be
// ready for a null result. The defaults that tenMinutes() redirects have to be in place first;
// callers get this by passing tenMinutes().mono or .stereo, since an argument is evaluated before
// the call.
std::shared_ptr<FFT> analyse(const QString &path, const char *mode)
{
    TesselPlugins::registerAll();
    const auto context = std::make_shared<TesselBasicFunctionContext>();
    const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(QStringLiteral("Audio2FFT"));
    function->setContext(context);
    function->setValueForKey(QString::fromLatin1(mode), QStringLiteral("channelMode"));
    const TesselObjectPtr file = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "AudioFile"}});
    file->setValueForKey(path, TCKey("filePath"));
    function->setInputObject(file, QStringLiteral("source"));
    function->perform();
    if (!context->reportedErrors().isEmpty())
        std::printf("Audio2FFT: %s\n", qPrintable(context->reportedErrors().join('\n')));
    // Null when the function left no output or one that is not an FFT.
    return std::dynamic_pointer_cast<FFT>(function->output());
}

// The one mixed-down spectrum that the estimator benchmarks share, computed on first use so that
// its cost stays out of their timers. A null result is kept as well: a failed analysis is not
// tried again, and each user has to test for it.
const std::shared_ptr<FFT> &monoSpectrum()
{
    static const std::shared_ptr<FFT> fft = analyse(tenMinutes().mono, "mixed");
    return fft;
}

// Seconds numpy needs for the scores alone, or -1 when the spectrum, the file or the script's
// "scores" line is missing. Measured once per program run.
double numpyScoresSeconds()
{
    static const double seconds = [] {
        const std::shared_ptr<FFT> &fft = monoSpectrum();
        const QString path = tenMinutes().folder.filePath(QStringLiteral("magnitudes.f32"));
        QFile file(path);
        if (!fft || !file.open(QIODevice::WriteOnly))
            return -1.0;
        file.write(fft->magnitudeData().rawByteArray());
        // Closing flushes Qt's write buffer; without it the Python process could read a truncated
        // file, and its reshape into rows of 1025 bins could fail.
        file.close();
        // The script's clock starts after the file is loaded and the index and weight tables are
        // built, so only the scoring loop counts. Its grid starts at max(30, 3 * 21.53) = 64.6 Hz;
        // 24 * log2(4200 / 64.6) is about 144.5, so N is 144 and 145 candidates are scored per
        // frame.
        const auto timings = pythonTimings(QStringLiteral(R"(
import sys, time, numpy as np
bins = 1025
mags = np.fromfile(sys.argv[1], '<f4').reshape(-1, bins)
bin_hz = 44100 / 2048; nyquist = 22050
lo = max(30.0, 3 * bin_hz); per_octave = 24
N = min(int(per_octave * np.log2(4200 / lo)), 2047)
f = lo * 2 ** (np.arange(N + 1) / per_octave)
k = np.arange(1, 13)
hz = f[:, None] * k[None, :]
p = hz / bin_hz
valid = (hz < nyquist) & (p < bins - 1)
i0 = np.where(valid, np.floor(p), 0).astype(np.int64)
frac = np.where(valid, p - i0, 0).astype(np.float32)
w = np.where(valid, k[None, :] ** -0.7, 0)
wsum = w.sum(axis=1)
t = time.perf_counter()
for s in range(0, len(mags), 2048):
    block = mags[s:s + 2048]
    floor = block.mean(axis=1)[:, None, None]
    a = block[:, i0]; b = block[:, np.minimum(i0 + 1, bins - 1)]
    m = np.where(valid, a + frac * (b - a), 0)
    excess = np.maximum(m - floor, 0) ** 0.65
    scores = (excess * w).sum(axis=2) / wsum
print('scores', time.perf_counter() - t)
)"),
            {path});
        const auto found = timings.find("scores");
        return found == timings.end() ? -1.0 : found->second;
    }();
    return seconds;
}

void FundamentalEstimatorBench_frequenciesInFFT(benchmark::State &state)
{
    const std::shared_ptr<FFT> &fft = monoSpectrum();
    if (!fft) {
        state.SkipWithError("no spectrum");
        return;
    }
    // Fetched before the loop, so the Python run falls outside the measured iterations.
    const double anchor = numpyScoresSeconds();
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto estimator = TesselFundamentalEstimator::estimatorForMode(QStringLiteral("Orchestral"));
        benchmark::DoNotOptimize(estimator->frequenciesInFFT(*fft));
        // Overwritten by each iteration: the counters below describe the last run, while the
        // library's own time averages them all.
        seconds = timer.nsecsElapsed() / 1e9;
    }
    state.counters["frames"] = double(fft->frameCount());
    state.counters["us_per_frame"] = seconds / double(fft->frameCount()) * 1e6;
    state.counters["numpy_s"] = anchor;
    // 0 stands for "no anchor", since a failed one is -1. With an anchor of 10 s and 2 s here, the
    // figure is 5.
    state.counters["vs_numpy"] = anchor > 0 ? anchor / seconds : 0;
}
BENCHMARK(FundamentalEstimatorBench_frequenciesInFFT)->Unit(benchmark::kMillisecond)->Iterations(2);

void FundamentalEstimatorBench_fundamentalsInFFT_K4(benchmark::State &state)
{
    const std::shared_ptr<FFT> &fft = monoSpectrum();
    if (!fft) {
        state.SkipWithError("no spectrum");
        return;
    }
    TesselFundamentalEstimator estimator;
    // Caps the work at the first 10,000 frames; the division below uses the same capped count, so
    // the per-frame figure holds for shorter spectra too.
    const std::uint64_t frames = std::min<std::uint64_t>(fft->frameCount(), 10000);
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (std::uint64_t frame = 0; frame < frames; ++frame)
            benchmark::DoNotOptimize(estimator.fundamentalsInFFT(*fft, frame, 4));
        seconds = timer.nsecsElapsed() / 1e9;
    }
    state.counters["frames"] = double(frames);
    state.counters["us_per_frame"] = seconds / double(frames) * 1e6;
}
BENCHMARK(FundamentalEstimatorBench_fundamentalsInFFT_K4)->Unit(benchmark::kMillisecond)->Iterations(3);

void FundamentalEstimatorBench_viterbiCurveInFFT_K6(benchmark::State &state)
{
    const std::shared_ptr<FFT> &fft = monoSpectrum();
    if (!fft) {
        state.SkipWithError("no spectrum");
        return;
    }
    TesselFundamentalEstimator estimator;
    // Set before the timed calls; the K6 in the benchmark's name refers to this value.
    estimator.viterbiCandidates = 6;
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(estimator.viterbiCurveInFFT(*fft));
        seconds = timer.nsecsElapsed() / 1e9;
    }
    state.counters["frames"] = double(fft->frameCount());
    state.counters["us_per_frame"] = seconds / double(fft->frameCount()) * 1e6;
}
BENCHMARK(FundamentalEstimatorBench_viterbiCurveInFFT_K6)->Unit(benchmark::kMillisecond)->Iterations(2);

// Times a complete aubiopitch process, start-up and reading the WAV included, whereas the
// estimator benchmarks start from a finished spectrum. It sets no counters, so the comparison is
// left to the reader.
void FundamentalEstimatorBench_aubiopitchReference(benchmark::State &state)
{
    const QString path = tenMinutes().mono;
    for (auto _ : state) {
        QProcess aubio;
        aubio.start(QStringLiteral("aubiopitch"),
            {QStringLiteral("-i"), path, QStringLiteral("-p"), QStringLiteral("yinfft"), QStringLiteral("-B"),
                QStringLiteral("2048"), QStringLiteral("-H"), QStringLiteral("512")});
        // The order matters: a missing program fails at waitForStarted, and the exit code means
        // something only once the process has finished.
        if (!aubio.waitForStarted() || !aubio.waitForFinished(600000) || aubio.exitCode() != 0) {
            state.SkipWithError("aubiopitch did not run");
            return;
        }
        benchmark::DoNotOptimize(aubio.readAllStandardOutput());
    }
}
BENCHMARK(FundamentalEstimatorBench_aubiopitchReference)->Unit(benchmark::kMillisecond)->Iterations(1);

// Seconds numpy needs from opening the WAV to finished magnitude and phase planes, the better of
// two runs, or -1 without a "planes" line. The script reads the samples as a single channel, hence
// the mono file. Ten minutes are 26,460,000 samples, which give (26,460,000 - 2048) / 512 + 1 =
// 51,676 whole frames.
double numpyPlanesSeconds()
{
    static const double seconds = [] {
        const auto timings = pythonTimings(QStringLiteral(R"(
import sys, time, wave, numpy as np
def run():
    with wave.open(sys.argv[1]) as w:
        x = (np.frombuffer(w.readframes(w.getnframes()), '<i2') / np.float32(32768)).astype(np.float32)
    n, hop = 2048, 512
    window = (0.8165 * (1 - np.cos(2 * np.pi * np.arange(n) / n))).astype(np.float32)
    count = (len(x) - n) // hop + 1
    frames = np.lib.stride_tricks.as_strided(x, (count, n), (x.strides[0] * hop, x.strides[0]))
    mag = np.empty((count, n // 2 + 1), np.float32); phase = np.empty_like(mag)
    for s in range(0, count, 4096):
        X = np.fft.rfft(frames[s:s + 4096] * window, axis=1)
        mag[s:s + 4096] = np.abs(X) * (2 / n); phase[s:s + 4096] = np.angle(X)
    return mag, phase
best = None
for _ in range(2):
    t = time.perf_counter(); r = run(); e = time.perf_counter() - t; del r
    best = e if best is None else min(best, e)
print('planes', best)
)"),
            {tenMinutes().mono});
        const auto found = timings.find("planes");
        return found == timings.end() ? -1.0 : found->second;
    }();
    return seconds;
}

void Audio2FFTBench_mono(benchmark::State &state)
{
    // Asking for the anchor first also creates the fixture, so writing the audio does not land in
    // the first timed run.
    const double anchor = numpyPlanesSeconds();
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Calls analyse() directly, because monoSpectrum() would return its stored result. The
        // temporary result is released at the end of this statement, so letting go of it is timed
        // too.
        benchmark::DoNotOptimize(analyse(tenMinutes().mono, "mixed"));
        seconds = timer.nsecsElapsed() / 1e9;
    }
    state.counters["numpy_s"] = anchor;
    state.counters["vs_numpy"] = anchor > 0 ? anchor / seconds : 0;
}
BENCHMARK(Audio2FFTBench_mono)->Unit(benchmark::kMillisecond)->Iterations(3);

void Audio2FFTBench_stereoSeparate(benchmark::State &state)
{
    // Only the library's own timing is reported here, as there is no numpy anchor for two separate
    // channels.
    for (auto _ : state)
        benchmark::DoNotOptimize(analyse(tenMinutes().stereo, "separate"));
}
BENCHMARK(Audio2FFTBench_stereoSeparate)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
