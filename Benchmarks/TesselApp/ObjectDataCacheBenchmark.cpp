// Envelope cache files: packing and unpacking 10 million samples, each beside numpy doing the
// same arithmetic on the same samples in the same run: "vs_numpy" is how many times faster our
// best iteration is than numpy's best of ten. Hydrating a 512 MiB spectrum file (form B) through the document, one byte
// of every 4 KiB page of both planes read, beside `dd` reading the same warm file: "vs_dd" is hydration's time over
// dd's (the target is at most 2), "peak_extra_anon_MiB" the most anonymous memory it added.

#include "TesselApp/Document/DocumentObjectData.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Document/TesselObjectDataCache.h"

#include <TesselCore/ObjectModel/FFT.h>

#include <benchmark/benchmark.h>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// Supplies one shared input for the envelope benchmarks and for numpy, so both sides convert
// identical bytes. The envelope benchmarks fetch numpy's time first and then run measure(), which
// keeps the fastest iteration and derives the ratio. The hydration benchmark stands apart: it
// writes its own file, times dd on it, then loads it through a fresh document in each iteration
// while a second thread samples memory. The samples are built on the first call and kept for the
// life of the process.
TCByteBlock tenMillionSamples()
{
    static const TCByteBlock samples = [] {
        constexpr std::size_t count = 10'000'000;
        QByteArray bytes(static_cast<qsizetype>(count * 4), Qt::Uninitialized);
        for (std::size_t i = 0; i < count; ++i) {
            // The absolute value keeps the samples between 0 and 1, as an envelope is; the sine's
            // half wave spans about 3,142 samples.
            const float value = std::fabs(std::sin(static_cast<float>(i) * 0.001f));
            std::memcpy(bytes.data() + 4 * i, &value, 4);
        }
        return TCByteBlock::fromByteArray(bytes);
    }();
    return samples;
}

struct NumpySeconds
{
    // Negative means not measured, and measure() then leaves the numpy counters out.
    double pack = -1;
    double unpack = -1;
};

/// numpy's times for the same two conversions of the same samples, or -1 when it cannot run.
NumpySeconds numpySeconds()
{
    // Both envelope benchmarks ask for these figures, but the script runs once per process. A
    // failed attempt is kept as well and not tried again.
    static const NumpySeconds measured = [] {
        NumpySeconds result;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("samples.f32"));
        QFile file(path);
        const TCByteBlock samples = tenMillionSamples();
        if (!file.open(QIODevice::WriteOnly)
            || file.write(samples.data(), static_cast<qint64>(samples.size())) != qint64(samples.size()))
            return result;
        // Closing flushes what QFile still buffers; the script opens the same path and has to find
        // all 40,000,000 bytes.
        file.close();
        // The packed form is a 4-byte float peak followed by one 16-bit value per sample, scaled
        // so that the peak becomes 65535 and halves round up. With a peak of 1, a sample of 0.5
        // scales to 32767.5, is stored as 32768 and unpacks to about 0.500008. Non-finite samples
        // are stored as 0 and do not affect the peak. The two best times are printed in seconds on
        // one line, pack first.
        const QString script = QStringLiteral(R"(
import sys, time, numpy as np
x = np.fromfile(sys.argv[1], '<f4')
def pack(x):
    a = np.abs(x)
    finite = np.isfinite(a)
    peak = np.float32(a[finite].max()) if finite.any() else np.float32(0)
    scale = np.float32(65535) / peak if peak > 0 else np.float32(0)
    p = np.where(finite, a, np.float32(0)) * scale
    t = np.trunc(p)
    q = np.clip(t + (p - t >= 0.5), 0, 65535).astype('<u2')
    return np.float32(peak).tobytes() + q.tobytes()
def unpack(b):
    peak = np.frombuffer(b, '<f4', 1)[0]
    return np.frombuffer(b, '<u2', offset=4).astype(np.float32) * (peak / np.float32(65535))
def best(f):
    times = []
    for _ in range(10):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)
packed = pack(x)
print(best(lambda: pack(x)), best(lambda: unpack(packed)))
)");
        QProcess python;
        python.start(QStringLiteral(TESSEL_SYSTEM_PYTHON), {QStringLiteral("-c"), script, path});
        // An interpreter that does not start, a missing numpy (non-zero exit) or a run beyond ten
        // minutes all end here with both figures still at -1.
        if (!python.waitForFinished(600000) || python.exitCode() != 0)
            return result;
        const QList<QByteArray> fields = python.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() == 2) {
            result.pack = fields[0].toDouble();
            result.unpack = fields[1].toDouble();
        }
        return result;
    }();
    return measured;
}

/// numpy's figure is its best of ten, so "vs_numpy" sets ours against our best iteration too.
template <class Run> void measure(benchmark::State &state, double numpy, Run run)
{
    double best = -1;
    for (auto _ : state) {
        // Timed here as well because the library's own figure averages the iterations, while the
        // ratio needs the fastest one.
        const auto start = std::chrono::steady_clock::now();
        run();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = best < 0 ? seconds : std::min(best, seconds);
    }
    state.counters["best_ms"] = best * 1e3;
    if (numpy > 0) {
        state.counters["numpy_ms"] = numpy * 1e3;
        // Above 1 means ours is faster: 30 ms for numpy against our 10 ms gives 3.
        state.counters["vs_numpy"] = numpy / best;
    }
}

void BM_PackEnvelope10M(benchmark::State &state)
{
    const TCByteBlock samples = tenMillionSamples();
    measure(
        state, numpySeconds().pack, [&] { benchmark::DoNotOptimize(TesselObjectDataCache::packEnvelope(samples)); });
}
BENCHMARK(BM_PackEnvelope10M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnpackEnvelope10M(benchmark::State &state)
{
    // Packed once before the loop, so only the unpacking is timed.
    const TCByteBlock packed = TCByteBlock::fromByteArray(TesselObjectDataCache::packEnvelope(tenMillionSamples()));
    measure(
        state, numpySeconds().unpack, [&] { benchmark::DoNotOptimize(TesselObjectDataCache::unpackEnvelope(packed)); });
}
BENCHMARK(BM_UnpackEnvelope10M)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The resident anonymous memory of this process in KiB, from /proc/self/status.
qint64 residentAnonymousKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line reads like "RssAnon:     1234 kB": dropping the 8 characters of the label and
        // trimming leaves the number as the first field. Pages mapped from a file are not part of
        // this figure.
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void BM_Hydrate512MiBFormB(benchmark::State &state)
{
    constexpr qint64 planeBytes = qint64(256) << 20;
    QTemporaryDir folder;
    const QString documentPath = folder.filePath(QStringLiteral("Big.tessel"));
    // The trailing slash is needed, since the file's path is made below by plain concatenation.
    const QString cacheFolder = folder.filePath(QStringLiteral("Big.tesselcache/"));
    {
        QByteArray plane(planeBytes, Qt::Uninitialized);
        // Writes one byte in each 4 KiB page, the page's number cut to 8 bits, so every page of
        // the buffer is really backed by memory.
        for (qint64 i = 0; i < planeBytes; i += 4096)
            plane[i] = static_cast<char>(i >> 12);
        if (!TesselObjectDataCache::writeFFT(44100, TCByteBlock::fromByteArray(plane),
                TCByteBlock::fromByteArray(plane), std::nullopt, std::nullopt, QStringLiteral("BIG"), cacheFolder)) {
            state.SkipWithError("cannot write the cache file");
            return;
        }
    }
    const QString file = cacheFolder + QStringLiteral("BIG.tfft");

    // dd on the warm file, best of three, in this run.
    double ddSeconds = -1;
    // Four rounds for three results. A failing round ends the loop and keeps the best so far; if
    // none was kept, ddSeconds stays negative and the dd counters are left out.
    for (int round = 0; round < 4; ++round) {
        QProcess dd;
        QElapsedTimer timer;
        timer.start();
        dd.start(QStringLiteral("dd"),
            {QStringLiteral("if=") + file, QStringLiteral("of=/dev/null"), QStringLiteral("bs=1M")});
        if (!dd.waitForFinished(60000) || dd.exitCode() != 0)
            break;
        const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
        // The first round only warms the page cache.
        if (round > 0)
            ddSeconds = ddSeconds < 0 ? seconds : std::min(ddSeconds, seconds);
    }

    double seconds = 0;
    qint64 peakExtraKiB = 0;
    for (auto _ : state) {
        TesselDocument document;
        auto fft = TesselObject::make<FFT>();
        // Must equal the name given to writeFFT, which is how the object is matched to BIG.tfft.
        fft->adoptIdentity(QStringLiteral("BIG"));
        fft->setIsEdited(true);
        document.model().objects().push_back(fft);
        // Taken after the document and its object exist, so the peak counts only what hydration
        // and the page reads add.
        const qint64 baseline = residentAnonymousKiB();
        std::atomic<bool> sampling{true};
        std::atomic<qint64> peak{baseline};
        // Polls about once a millisecond, so a shorter spike can go unseen. Only this thread
        // writes the peak after its initial value.
        std::thread sampler([&] {
            while (sampling.load()) {
                peak = std::max(peak.load(), residentAnonymousKiB());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

        const auto start = std::chrono::steady_clock::now();
        bool done = false;
        document.objectData().hydrateCachedDataIfNeeded(documentPath, [&] { done = true; });
        // Events must keep running on this thread while it waits, so that work handed back to it
        // can complete.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        unsigned sum = 0;
        // Reading one byte per page brings in planes that are mapped but not yet loaded, 65,536
        // pages each. It belongs inside the timing, as dd reads the whole file too.
        for (const TCByteBlock *plane : {&fft->magnitudeData(), &fft->phaseData()})
            for (std::size_t i = 0; i < plane->size(); i += 4096)
                sum += static_cast<unsigned char>(plane->data()[i]);
        benchmark::DoNotOptimize(sum);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        sampling = false;
        // Joined before the peak is read and before the early return below: destroying a thread
        // that is still joinable would terminate the process.
        sampler.join();
        peakExtraKiB = std::max(peakExtraKiB, peak.load() - baseline);
        if (fft->magnitudeData().size() != std::size_t(planeBytes)
            || fft->phaseData().size() != std::size_t(planeBytes)) {
            state.SkipWithError("the planes did not come back");
            return;
        }
    }
    // The mean of the timed sections alone, without the document's setup and the sampler's end,
    // which the library's own real time includes.
    const double ours = seconds / static_cast<double>(state.iterations());
    state.counters["peak_extra_anon_MiB"] = static_cast<double>(peakExtraKiB) / 1024.0;
    if (ddSeconds > 0) {
        state.counters["dd_ms"] = ddSeconds * 1e3;
        state.counters["vs_dd"] = ours / ddSeconds;
    }
}
BENCHMARK(BM_Hydrate512MiBFormB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
