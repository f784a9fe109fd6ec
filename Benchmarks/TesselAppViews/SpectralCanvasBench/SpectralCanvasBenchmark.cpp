// The spectral editor's canvas on a 10-minute spectrum (56,250 frames × 2049 bins, 4096-point FFT,
// hop 512, 48 kHz) in a 1180 × 720 window, each figure beside its anchor in the same run: the
// snapshot refresh against a memcpy of the plane, a soft-fill redraw per brush dab against a whole
// redraw, one paint of the overlays over a cached spectrogram image against drawing that image
// alone, and a feathered brush event through the canvas's handlers.
#include "TesselApp/Spectral/FFTEditorCanvasState.h"
#include "TesselApp/Spectral/Views/FFTEditorCanvasDrawing.h"

#include "TesselCore/ObjectModel/FFT.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::int64_t frameCount = 56250;
constexpr std::int64_t binCount = 2049;
// The canvas of a 1180 × 720 window: less the 190-point left bar, the dividers, the frequency
// column, the ruler, the scroll row, the top bar and the transport bar.
constexpr double canvasWidth = 1180 - 190 - 1 - 23;
constexpr double canvasHeight = 720 - 66 - 1 - 53 - 46;

struct Spectrum
{
    std::shared_ptr<FFTEditSession> session;
    std::unique_ptr<FFTEditorState> state;
    std::unique_ptr<FFTEditorCanvasState> canvas;
    std::vector<float> plane;

    Spectrum()
    {
        plane.resize(static_cast<std::size_t>(frameCount * binCount));
        for (std::int64_t f = 0; f < frameCount; ++f)
            for (std::int64_t b = 0; b < binCount; ++b)
                plane[static_cast<std::size_t>(f * binCount + b)] = 1.0f / float(1 + ((b * 7 + f * 3) % 97));
        auto fft = TesselObject::make<FFT>();
        fft->setMagnitudeData(TCByteBlock::copy(plane.data(), plane.size() * sizeof(float)));
        fft->setBinCount(binCount);
        fft->setSampleRate(48000);
        fft->dictionary().insert(TCKey("fftSize"), TCValue(qint64(4096)));
        fft->dictionary().insert(TCKey("hopSize"), TCValue(qint64(512)));
        session = FFTEditSession::open(fft);
        session->peakMagnitude();
        state = std::make_unique<FFTEditorState>(session);
        canvas = std::make_unique<FFTEditorCanvasState>(*state);
        canvas->setCanvasSize({canvasWidth, canvasHeight});
        // Zoomed in to about 20 s across, as while brushing.
        state->setFramesPerPoint(2);
        state->setFirstVisibleFrame(20000);
        state->setTool(FFTEditorState::Tool::Brush);
        state->setBrushSize(12);
        state->setBrushFeather(12);
    }
};

Spectrum &spectrum()
{
    static Spectrum s;
    return s;
}

void MemcpyOfThePlane(benchmark::State &state)
{
    Spectrum &s = spectrum();
    // Into a new buffer each time, as a copy of the plane is made.
    for (auto _ : state) {
        QByteArray copy(static_cast<qsizetype>(s.plane.size() * sizeof(float)), Qt::Uninitialized);
        std::memcpy(copy.data(), s.plane.data(), s.plane.size() * sizeof(float));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

void SnapshotRefresh(benchmark::State &state)
{
    Spectrum &s = spectrum();
    const bool normalise = state.range(0) != 0;
    for (auto _ : state) {
        FFTSnapshot snapshot = FFTEditorCanvasState::buildSnapshot(
            *s.session, false, normalise, 4, std::nullopt, 0, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(snapshot.magnitudes.constData());
    }
}

/// A feathered stroke along the middle of the view, as the brush leaves it.
FFTSoftMask stroke(const Spectrum &s, std::int64_t dabs)
{
    FFTSoftMask mask;
    for (std::int64_t i = 0; i < dabs; ++i)
        mask.stroke({20100 + i * 8, 900}, {20108 + i * 8, 910}, 24, 12, 0.5, frameCount, binCount);
    return mask;
}

void SoftFillWholeRedraw(benchmark::State &state)
{
    Spectrum &s = spectrum();
    const FFTSoftMask mask = stroke(s, 60);
    const FFTEditorGeometry g = s.canvas->currentGeometry();
    FFTSoftFillCache cache;
    for (auto _ : state) {
        cache.invalidate();
        cache.reset();
        benchmark::DoNotOptimize(cache.image(mask, g));
    }
}

void SoftFillRedrawPerDab(benchmark::State &state)
{
    Spectrum &s = spectrum();
    const FFTSoftMask before = stroke(s, 59);
    FFTSoftMask after = before;
    after.stroke({20100 + 59 * 8, 900}, {20108 + 59 * 8, 910}, 24, 12, 0.5, frameCount, binCount);
    const FFTEditorGeometry g = s.canvas->currentGeometry();
    FFTSoftFillCache cache;
    cache.image(before, g);
    bool forward = true;
    for (auto _ : state) {
        // Alternate between the two masks, each announced as a change of the dab's frames.
        const FFTSoftMask &from = forward ? before : after;
        const FFTSoftMask &to = forward ? after : before;
        cache.noteChanged({20100 + 59 * 8 - 24, 20108 + 59 * 8 + 24}, &from);
        benchmark::DoNotOptimize(cache.image(to, g));
        forward = !forward;
    }
}

QImage &target()
{
    static QImage image(int(canvasWidth), int(canvasHeight), QImage::Format_ARGB32_Premultiplied);
    return image;
}

void DrawCachedSpectrogramAlone(benchmark::State &state)
{
    QImage cached(int(canvasWidth), int(canvasHeight), QImage::Format_ARGB32_Premultiplied);
    cached.fill(QColor(120, 40, 20));
    for (auto _ : state) {
        QPainter painter(&target());
        painter.drawImage(0, 0, cached);
    }
}

void CanvasPaintOverCachedSpectrogram(benchmark::State &state)
{
    Spectrum &s = spectrum();
    QImage cached(int(canvasWidth), int(canvasHeight), QImage::Format_ARGB32_Premultiplied);
    cached.fill(QColor(120, 40, 20));
    s.state->setSelection(FFTEditorSelection::rectangle({20200, 20600}, {300, 1200}));
    const FFTEditorGeometry g = s.canvas->currentGeometry();
    double t = 0;
    for (auto _ : state) {
        QPainter painter(&target());
        painter.drawImage(0, 0, cached);
        FFTEditorCanvasDrawing::drawGrid(painter, *s.canvas, g);
        FFTEditorCanvasDrawing::drawSelectionFill(painter, *s.canvas, g);
        FFTEditorCanvasDrawing::drawToolPreview(painter, *s.canvas, g);
        FFTEditorCanvasDrawing::drawAnts(painter, *s.canvas, g, t += 1.0 / 24);
        FFTEditorCanvasDrawing::drawStartMarker(painter, *s.canvas, g);
    }
    s.state->setSelection(FFTEditorSelection::none());
}

void FeatheredBrushEvent(benchmark::State &state)
{
    Spectrum &s = spectrum();
    const QPointF press(100, canvasHeight / 2);
    int step = 0;
    for (auto _ : state) {
        if (step == 0)
            s.canvas->dragChanged(press, press, {});
        const QPointF pointer(100 + step * 6, canvasHeight / 2 + (step % 7));
        s.canvas->dragChanged(pointer, press, {});
        // The canvas paints the fill after each event.
        s.canvas->softFillCache().image(*s.state->selection().softValue(), s.canvas->currentGeometry());
        if (++step == 60) {
            state.PauseTiming();
            s.canvas->dragEnded(pointer, press);
            step = 0;
            state.ResumeTiming();
        }
    }
}

BENCHMARK(MemcpyOfThePlane)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SnapshotRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SoftFillWholeRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(SoftFillRedrawPerDab)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawCachedSpectrogramAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(CanvasPaintOverCachedSpectrogram)->Unit(benchmark::kMillisecond);
BENCHMARK(FeatheredBrushEvent)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace
