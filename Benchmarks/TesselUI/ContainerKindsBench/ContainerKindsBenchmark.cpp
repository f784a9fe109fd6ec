// Layer kinds against their anchors in the same run: a spectrogram render against one log10f per
// pixel, a column patch against the full render, an envelope outline against its peak queries
// alone, a curve warm-up against evaluating the easing for as many samples, a bend step against
// comparing the point lists alone, and a frame of a 10-minute spectrogram drawn from its cached render.
#include "ContainerKinds/AutomationCurveView.h"
#include "ContainerKinds/EnvelopeContainerView.h"
#include "ContainerKinds/FFTContainerView.h"
#include "ContainerKinds/SpectrogramRenderer.h"

#include "WidgetBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int renderWidth = 5760;
constexpr int renderHeight = 264;

// Full render and patch take their requests from here, so they differ only in the column range and
// in the pixels the patch starts from.
SpectrogramRenderer::Request spectrogram(std::pair<int, int> columns)
{
    const int frames = 4000;
    // A real FFT of 2048 points has 2048 / 2 + 1 = 1025 bins.
    const int bins = 1025;
    QByteArray bytes(qsizetype(frames) * bins * 4, '\0');
    auto *m = reinterpret_cast<float *>(bytes.data());
    // The multiplier scatters neighbouring cells: cell 1 gets 0.762, cell 2 gets 0.523. The offset
    // of 0.001 keeps every magnitude above zero, where a logarithm is finite, and the largest is
    // 1.000, just under the 1.001 given to the snapshot.
    for (qsizetype i = 0; i < qsizetype(frames) * bins; ++i)
        m[i] = 0.001f + float((i * 2654435761u) % 1000) / 1000.0f;
    SpectrogramRenderer::Request r;
    r.snapshot = FFTSnapshot(0, 46, 44100, 2048, 512, bins, frames, bytes, 1.001f, std::nullopt, std::nullopt, 1);
    r.scale = FFTAxisScale::log;
    r.width = renderWidth;
    r.height = renderHeight;
    r.geometry.size = QSizeF(renderWidth, renderHeight);
    r.geometry.pixelsPerSecond = 140;
    r.geometry.valueWindow = {20, 130};
    r.mid = {0.9, 0.3, 0.1};
    r.high = {1, 1, 0.6};
    r.columns = columns;
    return r;
}

void FullRender(benchmark::State &state)
{
    const SpectrogramRenderer::Request r = spectrogram({0, renderWidth});
    for (auto _ : state)
        benchmark::DoNotOptimize(SpectrogramRenderer::render(r));
}
BENCHMARK(FullRender)->Unit(benchmark::kMillisecond);

void PatchOf32Columns(benchmark::State &state)
{
    SpectrogramRenderer::Request r = spectrogram({2000, 2032});
    // The full picture is rendered before the loop, so its cost stays out of the patch's time. The
    // result is dereferenced at once, so this render has to succeed.
    r.into = SpectrogramRenderer::render(spectrogram({0, renderWidth}))->pixels;
    for (auto _ : state)
        benchmark::DoNotOptimize(SpectrogramRenderer::render(r));
}
BENCHMARK(PatchOf32Columns)->Unit(benchmark::kMillisecond);

void Log10fPerPixelAnchor(benchmark::State &state)
{
    // One value per pixel of the full render: 5760 × 264 = 1,520,640 logarithms a pass.
    std::vector<float> values(std::size_t(renderWidth) * renderHeight);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 0.001f + float(i % 1000) / 1000.0f;
    for (auto _ : state) {
        float sum = 0;
        for (float v : values)
            sum += log10f(v);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(Log10fPerPixelAnchor)->Unit(benchmark::kMillisecond);

EnvelopeSnapshot longEnvelope()
{
    // 600,000 values of 0.001 s each fill the 600 s of the snapshot. The sine is shifted and
    // halved to stay within 0 to 1, and one swing takes about 6,283 values.
    QByteArray bytes(600000 * 4, '\0');
    auto *m = reinterpret_cast<float *>(bytes.data());
    for (int i = 0; i < 600000; ++i)
        m[i] = float(0.5 + 0.5 * std::sin(i * 0.001));
    return EnvelopeSnapshot(0, 600, EnvelopePyramid(bytes, 1000, 0.001, 2048), std::nullopt);
}

// 4000 pixels at 20 per second show 200 s. Scrolled to 100 s, the window ends at 300 s, well
// inside the 600 s of data.
ContainerGeometry envelopeGeometry()
{
    ContainerGeometry g;
    g.size = QSizeF(4000, 200);
    g.pixelsPerSecond = 20;
    g.scrollSeconds = 100;
    g.valueWindow = {-90, 0};
    return g;
}

void EnvelopeOutline(benchmark::State &state)
{
    const EnvelopeSnapshot snapshot = longEnvelope();
    const ContainerGeometry g = envelopeGeometry();
    for (auto _ : state)
        benchmark::DoNotOptimize(EnvelopeContainerView::outlines(snapshot, g, 1, 4000));
}
BENCHMARK(EnvelopeOutline)->Unit(benchmark::kMicrosecond);

void EnvelopePeaksAnchor(benchmark::State &state)
{
    const EnvelopeSnapshot snapshot = longEnvelope();
    const ContainerGeometry g = envelopeGeometry();
    // One pixel covers 1 / 20 = 0.05 s. The start is rounded down to a whole multiple of that, so
    // 100.03 would become 100.00, and the 4000 queries then follow each other without gaps, one
    // per pixel.
    const double m = 1 / g.pixelsPerSecond;
    const double tau0 = m * std::floor(g.time(0) / m);
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < 4000; ++i)
            sum += snapshot.peak(tau0 + i * m, tau0 + (i + 1) * m).value_or(0);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(EnvelopePeaksAnchor)->Unit(benchmark::kMicrosecond);

// The view's callback and the anchor both use this function, so they pay the same price per
// sample. The string is ignored; u = 0.5 with exponent 2 gives 0.25.
double easing(double u, const std::optional<QString> &, double e)
{
    return std::pow(u, e);
}

AutomationCurveInputs curve(int points)
{
    AutomationCurveInputs in;
    for (int i = 0; i < points; ++i) {
        ContainerEvent e;
        e.id = QString::number(i);
        e.start = i * 0.5;
        e.value = (i * 37) % 100;
        e.autoExp = 1.5 + (i % 3);
        in.events << e;
    }
    in.geometry.size = QSizeF(2000, 200);
    in.geometry.pixelsPerSecond = 100;
    in.geometry.valueWindow = {0, 100};
    in.automation = QStringLiteral("a");
    return in;
}

void WarmUp10000Points(benchmark::State &state)
{
    const AutomationCurveInputs in = curve(10000);
    AutomationCurveCallbacks callbacks;
    callbacks.easing = easing;
    for (auto _ : state) {
        // A new view each pass starts without samples from the pass before; making it and setting
        // its inputs are part of the time.
        AutomationCurveView view(AutomationCurveView::Role::curve);
        view.setInputs(in, callbacks);
        view.warmSampleCache();
        benchmark::DoNotOptimize(view.sampleCache().size());
    }
}
BENCHMARK(WarmUp10000Points)->Unit(benchmark::kMillisecond);

void EasingAnchor(benchmark::State &state)
{
    const int count = automationSampleCount(100, 0.5); // per segment
    for (auto _ : state) {
        double sum = 0;
        // 10,000 points bound 9,999 segments. Both ends of a segment are sampled, hence count + 1
        // calls, and s % 3 repeats the exponents that curve() hands out.
        for (int s = 0; s < 9999; ++s)
            for (int i = 0; i <= count; ++i)
                sum += easing(double(i) / count, std::nullopt, 1.5 + (s % 3));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(EasingAnchor)->Unit(benchmark::kMillisecond);

/// One bend step near the end of a 50,000-point curve: the lists differ in one exponent there, so
/// comparing them walks nearly all of both.
struct BendStep
{
    static constexpr int points = 50000;
    static constexpr int bent = points - 20;
    AutomationCurveInputs before = curve(points);
    // Initialised from the member above, so the declaration order of the two matters.
    AutomationCurveInputs after = before;
    AutomationCurveCallbacks callbacks;
    AutomationCurveView curveView{AutomationCurveView::Role::curve};
    AutomationCurveView gestures{AutomationCurveView::Role::gestures};
    QImage frame{2000, 200, QImage::Format_ARGB32_Premultiplied};

    BendStep()
    {
        // The view starts at 49,960 × 0.5 = 24,980 s and spans 2000 / 100 = 20 s. The bent point,
        // number 49,980 at 24,990 s, therefore falls in the middle of the frame.
        before.geometry.scrollSeconds = (points - 40) * 0.5; // the last 40 points are visible
        before.segmentColour = Qt::cyan;
        // Copied again after the scroll and the colour are set, so that the exponent stays the
        // only difference between the two inputs.
        after = before;
        // Separates the copy's storage from that of `before`. The lists then differ in memory too,
        // and a comparison has to go through the elements up to the bent one.
        after.events.detach();
        after.events[bent].autoExp = 0.1;
        callbacks.easing = easing;
        curveView.resize(2000, 200);
        gestures.resize(2000, 200);
    }
    // Both views receive the inputs, but only the curve is drawn: the gesture view adds the cost
    // of taking in the new list.
    void step(const AutomationCurveInputs &inputs)
    {
        curveView.setInputs(inputs, callbacks);
        gestures.setInputs(inputs, callbacks);
        curveView.render(&frame);
    }
};

void BendStepOn50000Points(benchmark::State &state)
{
    BendStep b;
    bool bentNow = false;
    for (auto _ : state) {
        // Alternating makes each step differ from the one before it by one exponent; the same
        // inputs twice would hold no bend.
        bentNow = !bentNow;
        b.step(bentNow ? b.after : b.before);
        benchmark::DoNotOptimize(b.frame.constBits());
    }
    state.counters["hitAreas"] = double(b.gestures.hitAreas().size());
}
BENCHMARK(BendStepOn50000Points)->Unit(benchmark::kMillisecond);

void PointListComparisonAnchor(benchmark::State &state)
{
    const BendStep b;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.before.events == b.after.events);
}
BENCHMARK(PointListComparisonAnchor)->Unit(benchmark::kMillisecond);

/// Ten minutes at 44.1 kHz, 2048-point frames every 2048 samples, viewed whole 1,440 pt wide and
/// then zoomed in by a fifth: the cached render is drawn stretched and smeared at its edges while no
/// new one arrives.
void CachedFrameOf10MinuteSpectrogram(benchmark::State &state)
{
    // Integer division drops the unfinished last frame: 26,460,000 / 2048 gives 12,919.
    const int frames = int(600 * 44100 / 2048);
    const int bins = 1025;
    QByteArray bytes(qsizetype(frames) * bins * 4, '\0');
    auto *m = reinterpret_cast<float *>(bytes.data());
    for (qsizetype i = 0; i < qsizetype(frames) * bins; ++i)
        m[i] = 0.001f + float((i * 2654435761u) % 1000) / 1000.0f;
    const FFTSnapshot snapshot(0, 600, 44100, 2048, 2048, bins, frames, bytes, 1.001f, std::nullopt, std::nullopt, 1);
    ContainerGeometry g;
    g.size = QSizeF(1440, 264);
    g.pixelsPerSecond = 1440.0 / 600;
    g.valueWindow = {20, 130};
    FFTSpectrogramView view;
    view.resize(1440, 264);
    bool renders = true;
    // Work runs at once on the calling thread while `renders` is true and is dropped afterwards.
    // The flag is captured by reference, so changing it below takes effect without a new executor.
    view.setExecutor([&renders](std::function<void()> work) {
        if (renders)
            work();
    });
    view.setInputs(FFTContainerView::inputs(FFTAxisScale::log, snapshot, g, -78, 440, Qt::red, Qt::yellow), {});
    view.show();
    // Must come after the first inputs and show(), whose render fills the cache, and before the
    // zoomed inputs, whose render would replace it.
    renders = false;
    // The scale goes from 2.4 to 2.88 pixels per second, so 1440 pixels now show 500 s, from 30 s
    // to 530 s.
    g.pixelsPerSecond *= 1.2;
    g.scrollSeconds = 30;
    view.setInputs(FFTContainerView::inputs(FFTAxisScale::log, snapshot, g, -78, 440, Qt::red, Qt::yellow), {});
    // Without a cached render the loop would time something else, and the counter after it would
    // dereference nothing.
    if (!view.cached()) {
        state.SkipWithError("no cached render");
        return;
    }
    QImage frame(1440, 264, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["cachedWidth"] = view.cached()->width;
}
BENCHMARK(CachedFrameOf10MinuteSpectrogram)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
