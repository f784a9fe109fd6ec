// Evaluation of an automation curve: 20,000 times over 100,000 linear points, beside numpy.interp
// on the same arrays in the same run; and the building of the prepared curve.
#include <TesselCore/ObjectModel/Automation.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Builds one random curve and times three things on it: preparing it, evaluating it through a
// TCArray, and evaluating it through plain doubles. curve() does the setup on first use, including
// the numpy run on the same numbers, and the benchmarks share its result. The template bestOf()
// drives the iterations and returns the fastest, which the two evaluation benchmarks set against
// numpy's time.
constexpr int pointCount = 100000;
constexpr int timeCount = 20000;

// The same data in two forms: starts and values repeat the automation's points, and times matches
// timeValues index by index. The plain vectors feed numpy and the check of the answers.
struct Curve
{
    std::shared_ptr<Automation> automation;
    std::vector<double> starts, values, times;
    TCArray timeValues;
    QTemporaryDir folder;
    double numpySeconds = 0;
};

// Raw doubles in the machine's own byte order, as numpy.fromfile reads them. The file is closed on
// return, so Python can open it right after.
void writeDoubles(const QString &path, const std::vector<double> &numbers)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(reinterpret_cast<const char *>(numbers.data()), qint64(numbers.size() * sizeof(double)));
}

Curve &curve()
{
    // Built on the first call and kept until the process ends, so references to it stay valid
    // across benchmarks.
    static Curve *made = [] {
        auto *c = new Curve;
        c->automation = TesselObject::make<Automation>();
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        auto unit = [&state] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // Dropping 11 bits leaves 53, as many as a double holds exactly, so the result is at
            // least 0 and below 1.
            return double(state >> 11) / double(1ull << 53);
        };
        double start = 0;
        for (int i = 0; i < pointCount; ++i) {
            // The step is at least 0.005, so the starts rise strictly. Both numpy.interp and the
            // upper_bound search below rely on that order.
            start += 0.005 + unit() * 0.01;
            const double value = std::sin(i * 0.001) * 20 - 10;
            c->starts.push_back(start);
            c->values.push_back(value);
            TesselObjectPtr point = TesselObject::make();
            point->setValueForKey(TCValue(start), "start");
            point->setValueForKey(TCValue(value), "volume");
            c->automation->addSubObject(point, false);
        }
        for (int i = 0; i < timeCount; ++i) {
            // From 1 before zero up to 1 past the last point.
            c->times.push_back(unit() * (start + 2) - 1); // a few before and after the curve too
            c->timeValues.append(TCValue(c->times.back()));
        }
        const QString xp = c->folder.filePath("xp"), fp = c->folder.filePath("fp"), x = c->folder.filePath("x");
        writeDoubles(xp, c->starts);
        writeDoubles(fp, c->values);
        writeDoubles(x, c->times);
        QProcess python;
        // The script loads the arrays first and then times numpy.interp alone, printing the
        // fastest of 30 runs.
        python.start(QStringLiteral(TESSEL_SYSTEM_PYTHON),
            {QStringLiteral("-c"), QStringLiteral(R"(
import numpy, sys, timeit
xp, fp, x = (numpy.fromfile(p, dtype=numpy.float64) for p in sys.argv[1:4])
print(min(timeit.repeat(lambda: numpy.interp(x, xp, fp), number=1, repeat=30)))
)"),
                xp, fp, x});
        python.waitForFinished(300000);
        // Empty or unreadable output turns into 0, which serves as the sign of failure here and in
        // reportAgainstNumpy().
        c->numpySeconds = python.readAllStandardOutput().trimmed().toDouble();
        if (c->numpySeconds <= 0)
            std::printf("numpy timing failed: %s\n", python.readAllStandardError().constData());
        else
            std::printf(
                "numpy.interp of %d times over %d points: %.3f ms\n", timeCount, pointCount, c->numpySeconds * 1e3);
        return c;
    }();
    return *made;
}

void reportAgainstNumpy(benchmark::State &state, double seconds)
{
    const Curve &c = curve();
    if (c.numpySeconds <= 0)
        return;
    state.counters["numpy_ms"] = c.numpySeconds * 1e3;
    // Above 1 means slower than numpy: 3 ms against 2 ms gives 1.5.
    state.counters["ratio_to_numpy"] = seconds / c.numpySeconds;
}

// Sets the iteration time by hand on each pass, so a benchmark that uses it has to be registered
// with UseManualTime(). The starting 1e300 gives way to the first measured time.
template <typename Body> double bestOf(benchmark::State &state, Body body)
{
    double best = 1e300;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        body();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    return best;
}

void BM_ObjectModelAutomationPrepareCurve(benchmark::State &state)
{
    Curve &c = curve();
    TesselObjectPtr point = c.automation->subObjects().front();
    const TCValue volume = point->valueForKey("volume");
    bestOf(state, [&] {
        state.PauseTiming();
        // The point gets back the value it already has, so the curve shared with the other
        // benchmarks keeps its shape.
        point->setValueForKey(volume, "volume"); // stale: the next call rebuilds
        state.ResumeTiming();
        benchmark::DoNotOptimize(c.automation->preparedCurveForKey("volume").get());
    });
}
BENCHMARK(BM_ObjectModelAutomationPrepareCurve)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_ObjectModelAutomationValues(benchmark::State &state)
{
    Curve &c = curve();
    // Checked once before the timed loop, so the comparison costs the figure nothing; the step of
    // 997 samples 21 of the 20,000 answers.
    TCArray answers = c.automation->values("volume", c.timeValues);
    // The answers inside the curve are those of plain linear interpolation.
    for (int i = 0; i < timeCount; i += 997) {
        const double t = c.times[size_t(i)];
        // The first start beyond t, so the segment runs from the point before it (k) to this one.
        // Times outside the curve have no such pair and are skipped. With starts 0.01 and 0.02,
        // values 4 and 6 and t = 0.015, the expected value is 5.
        const auto hi = std::upper_bound(c.starts.begin(), c.starts.end(), t);
        if (hi == c.starts.begin() || hi == c.starts.end())
            continue;
        const size_t k = size_t(hi - c.starts.begin()) - 1;
        const double expected
            = c.values[k] + (c.values[k + 1] - c.values[k]) * (t - c.starts[k]) / (c.starts[k + 1] - c.starts[k]);
        if (std::fabs(answers.at(i).realValue() - expected) > 1e-9) {
            state.SkipWithError("values differ from linear interpolation");
            return;
        }
    }
    const double best
        = bestOf(state, [&] { benchmark::DoNotOptimize(c.automation->values("volume", c.timeValues).size()); });
    reportAgainstNumpy(state, best);
}
BENCHMARK(BM_ObjectModelAutomationValues)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

void BM_ObjectModelAutomationValuesDoubles(benchmark::State &state)
{
    Curve &c = curve();
    // Allocated once before timing, with one slot per time, as the call gets no separate length
    // for its output.
    std::vector<double> out(c.times.size());
    const double best = bestOf(state, [&] {
        c.automation->values("volume", c.times.data(), c.times.size(), out.data());
        benchmark::DoNotOptimize(out.data());
    });
    reportAgainstNumpy(state, best);
}
BENCHMARK(BM_ObjectModelAutomationValuesDoubles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

} // namespace
