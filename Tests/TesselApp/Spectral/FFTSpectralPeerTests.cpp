// The session's arithmetic and the selection JSON checked by independent peers: numpy recomputes
// the edits from their definitions, python's json reads what the selections write, and sox makes
// a real note that the built analysis turns into a spectrum for the partial searches.

#include "Support/AudioFileAnalysis.h"
#include "Support/SpectralFixtures.h"

#include "TesselApp/Spectral/FFTSavedSelection.h"

#include "TesselCore/ObjectModel/FFT.h"
#include "TesselPluginAPI/Functions/TesselFunctionContext.h"
#include "TesselPluginAPI/Registries/TesselFunctionRegistry.h"
#include "TesselPlugins/Registration/TesselPlugins.h"

#include <TesselTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace SpectralTest;
using Selection = FFTEditorSelection;

namespace {

// 256 / 2 + 1 = 129 bins. The scripts repeat 64 and 129 as plain numbers, so the sizes must be
// changed in both places.
constexpr std::int64_t peerFrames = 64, peerBins = 129, peerFFT = 256;

/// The python side of the edit checks: each edit written from its definition, compared within 1e-5.
const char *editReferenceScript = R"PY(
import sys, numpy as np
folder = sys.argv[1]
F, B = 64, 129
plane = np.fromfile(folder + '/plane.f32', '<f4').reshape(F, B).astype(np.float64)
def compare(name, expected):
    got = np.fromfile(folder + '/' + name + '.f32', '<f4').reshape(F, B).astype(np.float64)
    err = np.max(np.abs(got - expected) / np.maximum(np.abs(expected), 1e-30))
    print(name, err)
    if err > 1e-5:
        sys.exit(name + ' differs by ' + str(err))

# Scale of frames 10..49, bins 20..59 by 0.3 with a fade of 3 cells.
def fade_weight(at, lo, hi, fade, size, last):
    if fade == 0 or not 2 * fade < size:
        return 1.0
    d = []
    if lo != 0: d.append(at - lo)
    if hi != last: d.append(hi - at)
    if not d: return 1.0
    return min(1.0, (min(d) + 0.5) / fade)
scaled = plane.copy()
for f in range(10, 50):
    for b in range(20, 60):
        w = min(fade_weight(f, 10, 49, 3, 40, F - 1), fade_weight(b, 20, 59, 3, 40, B - 1))
        scaled[f, b] = max(plane[f, b] * (1 + w * (0.3 - 1)), 0)
compare('scaled', scaled)

# Gain 2 through a feathered brush from (5, 30) to (40, 70), radii 4 and 6, core 0.3.
def profile(core):
    i = np.arange(1024) / 1024.0
    if core <= 0:
        return ((np.cos(np.pi * np.sqrt(i)) + 1) / 2).astype(np.float32)
    core = min(core, 0.999)
    a = (np.sqrt(i) - core) / (1 - core)
    t = np.where(a < 0, 1.0, np.where(a >= 1, 0.0, (np.cos(np.pi * np.clip(a, 0, 1)) + 1) / 2))
    return t.astype(np.float32)
table = profile(0.3)
(f1, b1), (f2, b2), rf, rb = (5, 30), (40, 70), 4, 6
sF, sB = 1 / (rf + 1), 1 / (rb + 1)
dF, dB = sF * (f2 - f1), sB * (b2 - b1)
L2 = dF * dF + dB * dB
weights = np.zeros((F, B))
for f in range(F):
    for b in range(B):
        px, py = sF * (f - f1), sB * (b - b1)
        t = min(max((dF * px + dB * py) / L2, 0), 1)
        d2 = (px - dF * t) ** 2 + (py - dB * t) ** 2
        if d2 < 1:
            weights[f, b] = table[int(d2 * 1024)]
gained = plane * (1 + np.minimum(weights, 1) * (2 - 1))
compare('gained', np.where(weights > 0, np.maximum(gained, 0), plane))

# Heal with the mask the session used (dense weights written beside it).
mask = np.fromfile(folder + '/healmask.f32', '<f4').reshape(F, B).astype(np.float64)
w = np.minimum(np.where(mask > 0, mask, 0), 1)
masked = w > 0
logm = np.log(np.maximum(plane, 1e-9))
def side(f, b, df, db):
    vals = []
    while len(vals) < 3 and 0 <= f < F and 0 <= b < B and not masked[f, b]:
        vals.append(logm[f, b]); f += df; b += db
    return (np.mean(vals), True) if vals else (0.0, False)
def runs(line):
    out, i = [], 0
    while i < len(line):
        if line[i]:
            j = i
            while j + 1 < len(line) and line[j + 1]: j += 1
            out.append((i, j)); i = j + 1
        else:
            i += 1
    return out
def estimates(get_side, count, is_masked):
    est = {}
    for s, e in runs([is_masked(k) for k in range(count)]):
        (bm, bp), (am, ap) = get_side(s - 1, -1), get_side(e + 1, 1)
        n = e - s + 1
        for k in range(1, n + 1):
            if bp and ap: est[s + k - 1] = (bm + (am - bm) * k / (n + 1), min(k, n + 1 - k))
            elif bp: est[s + k - 1] = (bm, k)
            elif ap: est[s + k - 1] = (am, n + 1 - k)
    return est
healed = plane.copy()
t_est = {b: estimates(lambda at, step: side(at, b, step, 0), F, lambda f: masked[f, b]) for b in range(B)}
f_est = {f: estimates(lambda at, step: side(f, at, 0, step), B, lambda b: masked[f, b]) for f in range(F)}
for f in range(F):
    for b in range(B):
        if not masked[f, b]: continue
        t, q = t_est[b].get(f), f_est[f].get(b)
        if t and q: E = (t[0] / t[1] + q[0] / q[1]) / (1 / t[1] + 1 / q[1])
        elif t: E = t[0]
        elif q: E = q[0]
        else: continue
        healed[f, b] = w[f, b] * np.exp(E) + (1 - w[f, b]) * plane[f, b]
compare('healed', healed)
)PY";

// Spreads the sparse mask over a full plane in the frame-by-frame order the script reshapes; cells
// without a weight stay 0. Frame 40, bin 90 goes to index 40 × 129 + 90 = 5250. The index is not
// checked, so each column has to lie inside the 64 × 129 grid.
std::vector<float> denseWeights(const FFTSoftMask &mask)
{
    std::vector<float> dense(static_cast<std::size_t>(peerFrames * peerBins), 0.0f);
    for (const auto &[frame, column] : mask.columns) {
        for (std::size_t i = 0; i < column.weights.size(); ++i)
            dense[static_cast<std::size_t>(frame * peerBins + column.binFrom) + i] = column.weights[i];
    }
    return dense;
}

} // namespace

// Python writes a random plane, three sessions each apply one edit to it, and the script
// recomputes all three from the same file. Every edit gets its own session so that none builds on
// another's result.
TEST(FFTSpectralPeers, NumpyRecomputesScaleSoftGainAndHeal)
{
    TesselTest::TemporaryFolder folder;
    // The fixed seed repeats the same plane on each run, so a difference can be reproduced.
    const auto made = TesselTest::runPython(QStringLiteral(R"(
import sys, numpy as np
np.random.default_rng(64).random((64, 129), dtype=np.float32).tofile(sys.argv[1] + '/plane.f32')
)"),
        {folder.path()});
    ASSERT_TRUE(made.succeeded()) << made.describe();
    const std::vector<float> plane = readFloatFile(folder.filePath(QStringLiteral("plane.f32")));
    // Stops on a short or unreadable plane before sessions are opened on it.
    ASSERT_EQ(plane.size(), static_cast<std::size_t>(peerFrames * peerBins));

    auto scaled = openSession(peerFrames, peerFFT, plane);
    // The range, factor and fade are written out again in the script and must match it. With a
    // fade of 3 an edge cell has weight 0.5 / 3, so its factor is 1 − 0.7 / 6 ≈ 0.883; from the
    // fourth cell on the full 0.3 applies.
    scaled->scale({scaled->region({10, 49}, {20, 59})}, 0.3f, {3, false}, QStringLiteral("Attenuate"));
    writeFloatFile(folder.filePath(QStringLiteral("scaled.f32")), planeOf(*scaled));

    FFTSoftMask brush;
    // Ends, radii and core also appear in the script, which works out each cell's distance to the
    // segment by itself. This compares the painting as well as the gain that follows.
    brush.stroke({5, 30}, {40, 70}, 4, 6, 0.3, peerFrames, peerBins);
    auto gained = openSession(peerFrames, peerFFT, plane);
    gained->scale(brush, 2.0f, QStringLiteral("Gain"));
    writeFloatFile(folder.filePath(QStringLiteral("gained.f32")), planeOf(*gained));

    FFTSoftMask stroke;
    stroke.stroke({20, 50}, {25, 60}, 2, 3, 0.5, peerFrames, peerBins);
    // Joins a feathered stroke, whose partial weights blend healed and old values, with a hard
    // block of weight 1. The block shows how the two directions are mixed: at frame 41, bin 90,
    // the estimate along frames is 2 cells from unmasked data and the one along bins is 1 cell
    // away, so the latter counts twice as much.
    const FFTSoftMask healMask
        = FFTSoftMask::unionOf(stroke, FFTSoftMask::fromHard(Selection::rectangle({40, 42}, {90, 100}).columns()));
    auto healed = openSession(peerFrames, peerFFT, plane);
    healed->heal(healMask, QStringLiteral("Heal"));
    writeFloatFile(folder.filePath(QStringLiteral("healed.f32")), planeOf(*healed));
    // The script reads this mask instead of painting its own, so a mismatch in the healed plane
    // points at the healing and not at the stroke.
    writeFloatFile(folder.filePath(QStringLiteral("healmask.f32")), denseWeights(healMask));

    const auto result = TesselTest::runPython(QString::fromUtf8(editReferenceScript), {folder.path()}, {}, 120000);
    EXPECT_TRUE(result.succeeded()) << result.describe();
    // The name is printed by the last comparison, which shows that the script got that far and did
    // not merely exit without an error.
    EXPECT_TRUE(result.standardOutput.contains("healed")) << result.describe();
}

TEST(FFTSpectralPeers, PythonJsonReadsEverySelection)
{
    FFTSoftMask mask;
    mask.stroke({3, 4}, {9, 12}, 2, 2, 0.25, 20, 20);
    // One entry for each kind of selection. The second name needs quotes escaped and non-ASCII
    // letters kept, and the spans include a negative frame with an empty list.
    const std::vector<FFTSavedSelection> saved{
        {QStringLiteral("Nothing"), Selection::none()},
        {QStringLiteral("Box ünïcode \"quoted\""), Selection::rectangle({0, 9}, {3, 4})},
        {QStringLiteral("Spans"), Selection::spans({{-1, {}}, {3, {{10, 20}}}, {5, {{2, 4}, {30, 31}}}})},
        {QStringLiteral("Soft"), Selection::soft(mask)},
    };
    TesselTest::TemporaryFolder folder;
    const QString input = folder.write(QStringLiteral("saved.json"), FFTSavedSelection::listToJSON(saved));
    // Python first checks the written structure, where a selection is an object with a single
    // member named after its kind. It then reverses the members of every object and prints the
    // list, so the decoder cannot rely on the order they were written in.
    const auto result = TesselTest::runPython(QStringLiteral(R"(
import json, sys
items = json.load(open(sys.argv[1], encoding='utf-8'))
assert [i['name'] for i in items] == ['Nothing', 'Box ünïcode "quoted"', 'Spans', 'Soft'], items
assert items[1]['selection'] == {'rectangle': {'frames': [0, 9], 'bins': [3, 4]}}
assert items[2]['selection']['spans']['_0']['5'] == [[2, 4], [30, 31]]
for item in items:
    assert len(item['selection']) == 1
# Reorder every object's members and write it back: the order carries no meaning.
def shuffled(v):
    if isinstance(v, dict):
        return {k: shuffled(v[k]) for k in reversed(list(v))}
    if isinstance(v, list):
        return [shuffled(x) for x in v]
    return v
print(json.dumps(shuffled(items), ensure_ascii=False))
)"),
        {input});
    ASSERT_TRUE(result.succeeded()) << result.describe();
    QString error;
    // Trimming drops the newline that print adds. The soft weights have passed through Python's
    // doubles and must still compare equal to the original floats.
    const auto decoded = FFTSavedSelection::listFromJSON(result.standardOutput.trimmed(), &error);
    ASSERT_TRUE(decoded) << error.toStdString();
    EXPECT_EQ(*decoded, saved);
}

TEST(FFTSpectralPeers, SoxNoteGivesItsFundamentalAndFourPartials)
{
    // Without sox there is no note to analyse, so the test is skipped and does not fail.
    if (!TesselTest::hasProgram(QStringLiteral("sox")))
        GTEST_SKIP() << "sox is not installed";
    TesselTest::TemporaryFolder folder;
    // The -m option makes sox mix its inputs into one signal where it would otherwise join them
    // end to end. The levels below add up to 1.5, but mixing scales each input by the number of
    // files, which keeps the sum in range.
    QStringList mixInputs{QStringLiteral("-m")};
    const double volumes[] = {0.8, 0.4, 0.2, 0.1};
    // Writes sines at 220, 440, 660 and 880 Hz, each half as loud as the one before, so the
    // fundamental is the strongest.
    for (int h = 1; h <= 4; ++h) {
        const QString path = folder.filePath(QStringLiteral("h%1.wav").arg(h));
        const auto made = TesselTest::runProgram(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-b"),
                QStringLiteral("16"), path, QStringLiteral("synth"), QStringLiteral("3"), QStringLiteral("sine"),
                QString::number(220 * h), QStringLiteral("vol"), QString::number(volumes[h - 1])});
        ASSERT_TRUE(made.succeeded()) << made.describe();
        mixInputs << path;
    }
    const QString note = folder.filePath(QStringLiteral("note.wav"));
    // The output path has to come last, after all four inputs.
    const auto mixed = TesselTest::runProgram(QStringLiteral("sox"), mixInputs << note);
    ASSERT_TRUE(mixed.succeeded()) << mixed.describe();

    const std::shared_ptr<FFT> fft = analysedAudioFile(note);
    ASSERT_TRUE(fft);
    auto session = FFTEditSession::open(fft);
    ASSERT_TRUE(session);
    // The script below relies on these sizes: 2048 / 2 + 1 = 1025 bins per row, each 48000 / 2048
    // ≈ 23.4 Hz wide.
    ASSERT_EQ(session->shape().fftSize, 2048);
    ASSERT_EQ(session->shape().hopSize, 512);
    // The steady part: frames whose windows lie wholly inside 0.25 … 2.75 s.
    const FFTClosedRange steady{24, 250};
    // With frame f starting at sample 512 × f, frame 24 starts at 0.256 s and frame 250 ends near
    // 2.71 s. The check makes sure those frames exist before they are searched.
    ASSERT_LT(steady.hi, session->shape().frameCount);
    // The search is given 440 Hz, the second partial, and must come down to 220. The 1 Hz
    // tolerance is far narrower than a bin, so naming the nearest bin's centre would not pass.
    EXPECT_NEAR(session->fundamental(440, steady, 2, 2, 4), 220, 1);
    const FFTColumnMap spans = session->partialSpans(220, steady, 4, -50, {1, 4}, std::nullopt);

    writeFloatFile(folder.filePath(QStringLiteral("magnitudes.f32")), planeOf(*session));
    QString listing;
    for (std::int64_t f = steady.lo; f <= steady.hi; ++f) {
        // Checked before the lookups below, because at() throws for a missing frame.
        ASSERT_EQ(spans.count(f), 1u) << f;
        ASSERT_EQ(spans.at(f).size(), 4u) << f;
        for (const FFTClosedRange &range : spans.at(f))
            listing += QStringLiteral("%1 %2 %3\n").arg(f).arg(range.lo).arg(range.hi);
    }
    const QString spanFile = folder.write(QStringLiteral("spans.txt"), listing.toUtf8());
    // Sorting a frame's spans by bin pairs them with harmonics 1 to 4. For each, the script finds
    // the loudest bin within 3 of the expected one, such as 220 × 2048 / 48000 ≈ 9.4, so bin 9,
    // and requires the span to contain it. Partials lie about 9.4 bins apart, so these windows do
    // not overlap.
    const auto checked = TesselTest::runPython(QStringLiteral(R"(
import sys, numpy as np
mags = np.fromfile(sys.argv[1], '<f4').reshape(-1, 1025)
spans = {}
for line in open(sys.argv[2]):
    f, lo, hi = map(int, line.split())
    spans.setdefault(f, []).append((lo, hi))
for f, ranges in spans.items():
    for h, (lo, hi) in enumerate(sorted(ranges), start=1):
        expected = int(round(220 * h * 2048 / 48000))
        near = np.arange(expected - 3, expected + 4)
        loudest = near[np.argmax(mags[f, near])]
        if not lo <= loudest <= hi:
            sys.exit('frame %d harmonic %d: loudest bin %d outside %d..%d' % (f, h, loudest, lo, hi))
print('ok', len(spans))
)"),
        {folder.filePath(QStringLiteral("magnitudes.f32")), spanFile});
    EXPECT_TRUE(checked.succeeded()) << checked.describe();
    // 250 − 24 + 1 = 227 frames, which confirms that the script saw every steady frame and not an
    // empty or shortened list.
    EXPECT_TRUE(checked.standardOutput.startsWith("ok 227")) << checked.describe();
}
