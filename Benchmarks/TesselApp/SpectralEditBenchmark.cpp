// SpectralEditBench: the spectral edit session on a ten-minute spectrum (56,250 frames × 2049 bins,
// 461 MB) synthesised here, each figure beside its anchor measured in the same run: numpy on the
// same bytes for the brushed gain, the heal and select similar; select similar over as many cells
// for the wand; sorting the frame keys and visiting each range for regions() and the outline.

#include "TesselApp/Spectral/FFTEditSession.h"
#include "TesselApp/Spectral/FFTSelectionOutline.h"

#include <TesselCore/ObjectModel/FFT.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <PythonAnchor.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// These sizes tie together: bins is fftSize / 2 + 1, and the plane holds 56,250 × 2,049 =
// 115,256,250 floats. The Python script repeats frames and bins as literals of its own, so a
// change here must be made there too, or its reshape fails.
constexpr std::int64_t frames = 56250, bins = 2049, fftSize = 4096;
// The brush covers frames 20,000 to 24,999 and bins 801 to 1,199, so 399 bins across. The heal box
// starts at frame 30,000, clear of it.
constexpr std::int64_t brushFrom = 20000, brushFrames = 5000, brushBin = 1000, brushRadiusBins = 199;
constexpr std::int64_t healFrame = 30000, healBin = 500, healFrames = 2000, healBins = 200;
// In dB to either side of the mean level. The window is thus 1 dB wide, which in the synthesised
// plane is about 960,000 cells.
constexpr double similarTolerance = 0.5;

// State shared by the benchmarks that need the long spectrum. The session is not reset between
// iterations or benchmarks: gain and heal edit it, and the selection benchmarks then run on it as
// they left it. The brush and the numpy timings stay as they were first made.
struct Fixture
{
    // Removed with its files when the fixture is destroyed, which for a function's static is at
    // program exit. Until then the plane takes 461 MB on disk.
    QTemporaryDir folder;
    std::shared_ptr<FFTEditSession> session;
    FFTSoftMask brush;
    // Seconds by the name the script prints: gain, heal, similar.
    std::map<std::string, double> numpy;
};

/// Levels spread evenly over 0 … −120 dB (a deterministic generator), so a 1 dB window holds about 0.8 %.
std::vector<float> synthesisedPlane()
{
    std::vector<float> plane(static_cast<std::size_t>(frames * bins));
    std::uint64_t state = 64;
    for (float &value : plane) {
        // The unsigned product wraps modulo 2^64, which the generator relies on. The shift below
        // leaves 53 bits, as many as a double holds exactly, so u lies in [0, 1); u = 0.5 gives
        // 10^-3, which is −60 dB.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double u = static_cast<double>(state >> 11) / 9007199254740992.0;
        value = static_cast<float>(std::pow(10.0, -6.0 * u));
    }
    // Pins the peak at exactly 1, since no other value can exceed it. Levels relative to the peak
    // then equal the plain 20 · log10 of the value.
    plane[0] = 1.0f;
    return plane;
}

// Writes the raw floats in the machine's byte order; the script reads them as little-endian
// 32-bit.
void writeFile(const QString &path, const void *data, std::size_t bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(static_cast<const char *>(data), static_cast<qint64>(bytes));
}

// Takes its arguments by position, in the order fixture() passes them: the folder, four for the
// brush, four for the heal box, then the mean level and the tolerance. Gain works on a copy, so
// heal and similar read the plane unedited. Each figure is the fastest of three runs, of two for
// similar.
const char *anchorScript = R"PY(
import sys, time, numpy as np
folder, F, B = sys.argv[1], 56250, 2049
f0, nf, b0, nb = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
hf, hb, hnf, hnb = int(sys.argv[6]), int(sys.argv[7]), int(sys.argv[8]), int(sys.argv[9])
M, tol = float(sys.argv[10]), float(sys.argv[11])
plane = np.fromfile(folder + '/plane.f32', '<f4').reshape(F, B)
w = np.fromfile(folder + '/brush.f32', '<f4').reshape(nf, nb)
def best(f, runs=3):
    times = []
    for _ in range(runs):
        t = time.perf_counter(); f(); times.append(time.perf_counter() - t)
    return min(times)
work = plane.copy()
def gain():
    rows = work[f0:f0 + nf, b0:b0 + nb].copy()
    work[f0:f0 + nf, b0:b0 + nb] *= 1 + w * np.float32(1.5 - 1)
    return rows
print('gain', best(gain))
box = plane[hf:hf + hnf, hb:hb + hnb].astype(np.float64)
def heal():
    t = np.log(np.maximum(box, 1e-9)); q = np.log(np.maximum(box, 1e-9))
    E = (t / 1 + q / 2) / (1 / 1 + 1 / 2)
    return np.exp(E) * 1.0 + (1 - 1.0) * box
print('heal', best(heal))
peak = plane.max()
def similar():
    with np.errstate(divide='ignore'):
        level = 20 * np.log10(plane / peak)
    return np.isfinite(level) & (np.abs(level - M) <= tol)
print('similar', best(similar, 2))
)PY";

Fixture &fixture()
{
    // Built once, on the first call. Benchmarks call fixture() ahead of their timed loop, so that
    // neither the synthesis nor the Python run counts in a figure.
    static const std::unique_ptr<Fixture> made = [] {
        auto f = std::make_unique<Fixture>();
        std::vector<float> plane = synthesisedPlane();
        writeFile(f->folder.filePath(QStringLiteral("plane.f32")), plane.data(), plane.size() * sizeof(float));
        auto fft = TesselObject::make<FFT>();
        fft->setMagnitudeData(TCByteBlock::copy(plane.data(), plane.size() * sizeof(float)));
        plane = {};
        fft->setBinCount(bins);
        fft->setSampleRate(48000);
        fft->dictionary().insert(TCKey("fftSize"), TCValue(qint64(fftSize)));
        f->session = FFTEditSession::open(fft);
        // The first write makes the edited copy; the figures are of edits after it.
        f->session->scale({f->session->region({0, 0}, {0, 0})}, 1.0f, {}, QStringLiteral("Warm up"));

        f->brush.stroke(
            {brushFrom, brushBin}, {brushFrom + brushFrames - 1, brushBin}, 0, brushRadiusBins, 0.5, frames, bins);
        // One row of 399 weights per frame, the layout the script reshapes to. Cells the brush
        // leaves out stay 0, and their gain factor 1 + 0 × 0.5 leaves the value alone.
        std::vector<float> dense(static_cast<std::size_t>(brushFrames * (2 * brushRadiusBins + 1)), 0.0f);
        // The index is not checked, so the stroke must stay within the frames and bins above.
        // Frame 20,001 at bin 1,000 lands at 1 × 399 + (1,000 − 801) = 598.
        for (const auto &[frame, column] : f->brush.columns) {
            for (std::size_t i = 0; i < column.weights.size(); ++i)
                dense[static_cast<std::size_t>((frame - brushFrom) * (2 * brushRadiusBins + 1)
                          + (column.binFrom - (brushBin - brushRadiusBins)))
                    + i]
                    = column.weights[i];
        }
        writeFile(f->folder.filePath(QStringLiteral("brush.f32")), dense.data(), dense.size() * sizeof(float));
        // The same eight cells that seed the select similar benchmark, so both sides look for
        // levels around one mean. They lie outside the brush and the heal box, so those edits do
        // not move it.
        const double mean = *f->session->meanLevel(FFTEditorSelection::rectangle({100, 101}, {100, 103}));
        // Runs last because the script needs both files and the mean. Seventeen significant digits
        // carry a double through text unchanged.
        f->numpy = pythonTimings(QString::fromUtf8(anchorScript),
            {f->folder.path(), QString::number(brushFrom), QString::number(brushFrames),
                QString::number(brushBin - brushRadiusBins), QString::number(2 * brushRadiusBins + 1),
                QString::number(healFrame), QString::number(healBin), QString::number(healFrames),
                QString::number(healBins), QString::number(mean, 'g', 17), QString::number(similarTolerance)});
        return f;
    }();
    return *made;
}

// Gives −1 for a timing the script did not deliver, which report() turns into a ratio of 0.
double anchor(const char *name)
{
    const auto found = fixture().numpy.find(name);
    return found == fixture().numpy.end() ? -1.0 : found->second;
}

// Times a single run; callers keep the minimum over their iterations, starting from a value no run
// reaches.
template <typename Body> double seconds(Body body)
{
    QElapsedTimer timer;
    timer.start();
    body();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Both times are in seconds whatever unit the benchmark is registered with. A ratio under 1 means
// faster than the reference: 0.02 s against 0.04 s gives 0.5.
void report(benchmark::State &state, double ours, double reference, const char *referenceName)
{
    state.counters["s"] = ours;
    state.counters[referenceName] = reference;
    state.counters["ratio"] = reference > 0 ? ours / reference : 0;
}

void SpectralEditBench_softGainOfBrushStroke(benchmark::State &state)
{
    Fixture &f = fixture();
    double best = 1e9;
    for (auto _ : state)
        best = std::min(best, seconds([&] { f.session->scale(f.brush, 1.5f, QStringLiteral("Gain")); }));
    report(state, best, anchor("gain"), "numpy_s");
}
// Thirty edits: past the 24th the history drops its oldest steps, as in a long session, and the
// snapshots reuse their memory as numpy's copies do.
BENCHMARK(SpectralEditBench_softGainOfBrushStroke)->Unit(benchmark::kMillisecond)->Iterations(30);

void SpectralEditBench_healBox(benchmark::State &state)
{
    Fixture &f = fixture();
    // Built outside the timing, so only the heal itself counts. Ranges include both ends, hence
    // the − 1: frames 30,000 to 31,999 and bins 500 to 699.
    const FFTSoftMask mask = FFTSoftMask::fromHard(
        FFTEditorSelection::rectangle({healFrame, healFrame + healFrames - 1}, {healBin, healBin + healBins - 1})
            .columns());
    double best = 1e9;
    for (auto _ : state)
        best = std::min(best, seconds([&] { f.session->heal(mask, QStringLiteral("Heal")); }));
    report(state, best, anchor("heal"), "numpy_s");
}
BENCHMARK(SpectralEditBench_healBox)->Unit(benchmark::kMillisecond)->Iterations(3);

void SpectralEditBench_selectSimilar(benchmark::State &state)
{
    Fixture &f = fixture();
    const FFTEditorSelection seed = FFTEditorSelection::rectangle({100, 101}, {100, 103});
    double best = 1e9;
    std::size_t framesFound = 0;
    for (auto _ : state) {
        best = std::min(best, seconds([&] {
            const auto found = f.session->similar(seed, similarTolerance);
            // A rough check on the result: about 17 of a frame's 2,049 bins fall in a 1 dB window,
            // so nearly every frame should have a match.
            framesFound = found.spans.size();
            benchmark::DoNotOptimize(found);
        }));
    }
    state.counters["frames"] = static_cast<double>(framesFound);
    report(state, best, anchor("similar"), "numpy_s");
}
BENCHMARK(SpectralEditBench_selectSimilar)->Unit(benchmark::kMillisecond)->Iterations(3);

void SpectralEditBench_wandToTheCellLimit(benchmark::State &state)
{
    Fixture &f = fixture();
    const FFTEditorSelection seed = FFTEditorSelection::rectangle({100, 101}, {100, 103});
    // Both pass the 2,000,000-cell limit (every level lies within 200 dB), so each takes as many
    // cells; the counters show the cells each selected.
    const auto cellsOf = [](const FFTEditSession::LevelSelection &found) {
        // Both ends belong to a range, so 3 to 5 counts as 3 cells. The count runs inside the
        // timing on both sides alike.
        std::int64_t cells = 0;
        for (const auto &entry : found.spans)
            for (const FFTClosedRange &range : entry.second)
                cells += range.hi - range.lo + 1;
        return cells;
    };
    double wand = 1e9, similar = 1e9;
    std::int64_t wandCells = 0, similarCells = 0;
    for (auto _ : state) {
        wand = std::min(wand, seconds([&] {
            // Starts at frame 28,125, between the brushed frames and the healed ones. A wand that
            // ends before the limit has taken fewer cells than similar, and the comparison would
            // mean nothing, so that is reported as an error.
            const auto found = f.session->wand(frames / 2, 1000, 200, frames);
            if (!found.stopped)
                state.SkipWithError("the wand did not reach the cell limit");
            wandCells = cellsOf(found);
            benchmark::DoNotOptimize(found);
        }));
        similar = std::min(similar, seconds([&] {
            const auto found = f.session->similar(seed, 200);
            similarCells = cellsOf(found);
            benchmark::DoNotOptimize(found);
        }));
    }
    state.counters["wand_cells"] = static_cast<double>(wandCells);
    state.counters["similar_cells"] = static_cast<double>(similarCells);
    report(state, wand, similar, "similar_same_cells_s");
}
BENCHMARK(SpectralEditBench_wandToTheCellLimit)->Unit(benchmark::kMillisecond)->Iterations(3);

// Uses no fixture, so run alone it needs neither the long spectrum nor Python.
void SpectralEditBench_regionsAndOutline(benchmark::State &state)
{
    // Both sides measured without the allocator's page faults: by default glibc maps blocks above a
    // threshold that moves with what was freed before, and trims freed memory, so the same call
    // pays fresh pages in one run and not in the next. Kept for the rest of the process; this is
    // the last benchmark of the program.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // 5000 frames of two drifting ten-bin bands: 100,000 cells.
    FFTColumnMap map;
    for (std::int64_t f = 0; f < 5000; ++f) {
        // The first band moves up a bin every 7 frames and jumps back after 350, the second every
        // 3 frames and after 120. Frame 400 gets bins 107 to 116 and 413 to 422. The bands never
        // meet, and each jump breaks its band, which leaves 15 + 42 = 57 unbroken pieces.
        const std::int64_t a = 100 + (f / 7) % 50, b = 400 + (f / 3) % 40;
        map[f] = {{a, a + 9}, {b, b + 9}};
    }
    const FFTEditorSelection selection = FFTEditorSelection::spans(map);
    double regions = 1e9, outline = 1e9, sorting = 1e9;
    for (auto _ : state) {
        regions = std::min(regions, seconds([&] { benchmark::DoNotOptimize(selection.regions()); }));
        outline = std::min(outline, seconds([&] { benchmark::DoNotOptimize(FFTSelectionOutline::loops(selection)); }));
        sorting = std::min(sorting, seconds([&] {
            std::vector<std::int64_t> keys;
            keys.reserve(map.size());
            for (const auto &entry : *selection.spansValue())
                keys.push_back(entry.first);
            std::sort(keys.begin(), keys.end());
            // Only gives the visit a result that cannot be optimised away. It sums hi − lo, so it
            // ends at 90,000, not at the number of cells.
            std::int64_t visited = 0;
            for (const std::int64_t key : keys)
                for (const FFTClosedRange &range : selection.spansValue()->at(key))
                    visited += range.hi - range.lo;
            benchmark::DoNotOptimize(visited);
        }));
    }
    state.counters["regions_ms"] = regions * 1e3;
    state.counters["outline_ms"] = outline * 1e3;
    state.counters["sort_visit_ms"] = sorting * 1e3;
    state.counters["regions_vs_sort"] = regions / sorting;
    state.counters["outline_vs_regions"] = outline / regions;
}
BENCHMARK(SpectralEditBench_regionsAndOutline)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
