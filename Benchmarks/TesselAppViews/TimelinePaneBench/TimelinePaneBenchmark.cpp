// The timeline pane's costs against its anchor in the same run: one horizontal scroll step over
// 16 strips of 4 layers with 50,000 visible events repaints the whole pane, against repainting its
// strip canvases alone, and the same step as the window repaints it (only what the step marked);
// one cursor frame during playback repaints the old and new bar only. An edit
// tick in which one layer changed against updating that layer alone; one move-drag step at 10,000
// events.
#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/LayerInputs.h"
#include "TesselApp/Timeline/TimelinePaneModel.h"
#include "TesselApp/Timeline/Views/LayerContentView.h"
#include "TesselApp/Timeline/Views/StripContentView.h"
#include "TesselApp/Timeline/Views/TimelineOverlays.h"
#include "TesselApp/Timeline/Views/TimelinePaneView.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <Container/VolumeContainerView.h>

#include <TimelineStrips.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int stripCount = 16;
constexpr int layersPerStrip = 4;
constexpr int eventCount = 50000;
constexpr int paneWidth = 1600;
// Every strip in view at once: the ruler, the strips, the scroll bar and the transport bar.
constexpr int paneHeight = stripCount * 264 + 22 + 22 + 1 + 52;

struct Pane
{
    Pane()
    {
        const int perLayer = eventCount / (stripCount * layersPerStrip);
        fillTimelineStrips(
            document, {stripCount, layersPerStrip, perLayer, 264, 36, false, [perLayer](int, int, int e) {
                           return TimelineEventPlace{35.0 * e / perLayer, 0.02, -60.0 + (e * 7 % 66)};
                       }});
        auto target = std::make_unique<StillTimelineClock>();
        clock = target.get();
        pane = std::make_unique<TimelinePaneView>(document, std::move(target));
        pane->resize(paneWidth, paneHeight);
        pane->show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        for (const Strip &strip : document.strips().strips())
            if (StripContentView *content = pane->content(strip.id))
                for (LayerContentView *layer : content->layerViews())
                    canvases.push_back(layer->plane());
        image = QImage(pane->size(), QImage::Format_ARGB32_Premultiplied);
    }

    TesselDocument document;
    StillTimelineClock *clock = nullptr;
    std::unique_ptr<TimelinePaneView> pane;
    std::vector<QWidget *> canvases;
    QImage image;
};

Pane &pane()
{
    static Pane shared;
    return shared;
}

/// The anchor: every strip canvas painted once into the same image.
void RepaintStripCanvasesAlone(benchmark::State &state)
{
    Pane &p = pane();
    for (auto _ : state) {
        for (QWidget *canvas : p.canvases)
            canvas->render(&p.image, canvas->mapTo(p.pane.get(), QPoint()), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(p.image.constBits());
    }
    state.counters["canvases"] = double(p.canvases.size());
}

/// One wheel step: the model moves, every strip takes the new time axis, the whole pane repaints.
void HorizontalScrollStepRepaintsThePane(benchmark::State &state)
{
    Pane &p = pane();
    TimelinePaneModel &model = p.pane->model();
    int turn = 0;
    for (auto _ : state) {
        model.setScrollSeconds(turn++ % 2 ? 0.0 : 0.25);
        p.pane->render(&p.image);
        benchmark::DoNotOptimize(p.image.constBits());
    }
    model.setScrollSeconds(0);
}

/// The same step as the window paints it: only what the step marked for repainting, through the
/// window's backing store (the strip headers and the transport bar stay as they are).
void HorizontalScrollStepAsTheWindowRepaintsIt(benchmark::State &state)
{
    Pane &p = pane();
    TimelinePaneModel &model = p.pane->model();
    int turn = 0;
    QApplication::processEvents();
    for (auto _ : state) {
        model.setScrollSeconds(turn++ % 2 ? 0.0 : 0.25);
        QApplication::processEvents();
    }
    model.setScrollSeconds(0);
    QApplication::processEvents();
}

/// One cursor frame while playing: the bar moves and only its old and new rectangles repaint.
void CursorFrameDuringPlayback(benchmark::State &state)
{
    Pane &p = pane();
    p.clock->playing = true;
    QWidget *area = p.pane->stripsArea();
    PlaybackCursorOverlay *cursor = p.pane->cursorOverlay();
    TimelinePaneModel &model = p.pane->model();
    int turn = 0;
    for (auto _ : state) {
        const std::optional<QRect> before = cursor->cursorRect();
        p.clock->time = 1 + (turn++ % 100) * 0.016;
        model.autoScrollForPlayback(p.clock->time, model.visibleSeconds());
        const std::optional<double> x = model.cursorX(p.clock->time);
        cursor->setCursor(x ? std::optional(*x + model.controlsWidth()) : std::nullopt, 1, Qt::red);
        QRegion dirty;
        if (before)
            dirty += *before;
        if (const std::optional<QRect> after = cursor->cursorRect())
            dirty += *after;
        area->render(&p.image, area->mapTo(p.pane.get(), QPoint()), dirty);
        benchmark::DoNotOptimize(p.image.constBits());
    }
    p.clock->playing = false;
}

/// The event edited by the edit-tick benchmarks: the first of strip 3's third layer.
TesselObjectPtr editedEvent(Pane &p)
{
    return p.document.objectIndex().value(QStringLiteral("Q3-2"))->subObjects().front();
}

/// The anchor of an edit tick: one event changes and that layer alone takes its new inputs.
void UpdateOneLayerAlone(benchmark::State &state)
{
    Pane &p = pane();
    StripContentView *content = p.pane->content(QStringLiteral("S3"));
    LayerContentView *layer = content->layerView(QStringLiteral("Q3-2L"));
    const TesselObjectPtr event = editedEvent(p);
    const Strip strip = *p.document.strips().strip(QStringLiteral("S3"));
    const StripLayer stripLayer = strip.layers[2];
    int i = 0;
    for (auto _ : state) {
        event->setValueForKey(TCValue(-30.0 + (++i % 10)), TCKey("volume"));
        layer->setInputs(strip, stripLayer,
            LayerInputs::make(p.document, nullptr, strip, stripLayer, content->geometry(), false, {}), {}, 1);
    }
    state.counters["taken"] = double(layer->inputsTaken());
}

/// An edit tick over 16 strips of 4 layers in which one layer changed: every strip looks again.
void EditTickOverEveryStrip(benchmark::State &state)
{
    Pane &p = pane();
    const TesselObjectPtr event = editedEvent(p);
    LayerContentView *layer = p.pane->content(QStringLiteral("S3"))->layerView(QStringLiteral("Q3-2L"));
    LayerContentView *other = p.pane->content(QStringLiteral("S5"))->layerView(QStringLiteral("Q5-1L"));
    const qint64 otherBefore = other->inputsTaken();
    int i = 0;
    for (auto _ : state) {
        event->setValueForKey(TCValue(-30.0 + (++i % 10)), TCKey("volume"));
        for (const Strip &strip : p.document.strips().strips())
            p.pane->content(strip.id)->refresh();
    }
    state.counters["taken"] = double(layer->inputsTaken());
    state.counters["othersRebuilt"] = double(other->inputsTaken() - otherBefore);
}

/// One strip with 10,000 events in its active layer.
struct DragPane
{
    DragPane()
    {
        TesselObjectPtr sequence = TesselObject::make<TesselObject>();
        sequence->adoptIdentity(QStringLiteral("SEQ"));
        sequence->setValueForKey(TCValue(0.0), TCKey("start"));
        sequence->setValueForKey(TCValue(200.0), TCKey("duration"));
        for (int e = 0; e < 10000; ++e) {
            TesselObjectPtr event = TesselObject::make<TesselObject>();
            event->setValueForKey(TCValue(0.02 * e), TCKey("start"));
            event->setValueForKey(TCValue(0.01), TCKey("duration"));
            event->setValueForKey(TCValue(-60.0 + (e * 7 % 66)), TCKey("volume"));
            sequence->addSubObject(event, false);
        }
        moved = sequence->subObjects()[5000]->uuid();
        document.model().objects().push_back(sequence);
        document.resetObjectIndex();
        Strip strip;
        strip.id = QStringLiteral("S");
        strip.height = 264;
        StripLayer layer;
        layer.id = QStringLiteral("L");
        layer.containerType = QStringLiteral("Volume");
        layer.objectID = QStringLiteral("SEQ");
        strip.layers = {layer};
        strip.activeLayerID = layer.id;
        document.strips().setStrips({strip});
        document.strips().setActiveStripID(strip.id);
        document.viewState().pixelsPerSecond = 8;
        pane = std::make_unique<TimelinePaneView>(document, std::make_unique<StillTimelineClock>());
        pane->resize(paneWidth, 400);
        pane->show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        image = QImage(pane->size(), QImage::Format_ARGB32_Premultiplied);
    }
    TesselDocument document;
    QString moved;
    std::unique_ptr<TimelinePaneView> pane;
    QImage image;
};

/// One step of a move drag at 10,000 events: the document moves the event, the layer's events are
/// made again and the active layer repaints.
void MoveDragStepAtTenThousandEvents(benchmark::State &state)
{
    static DragPane p;
    StripContentView *content = p.pane->content(QStringLiteral("S"));
    LayerContentView *layer = content->layerView(QStringLiteral("L"));
    TesselCanvas &canvas = p.document.canvas();
    canvas.beginGesture();
    double step = 0.01;
    for (auto _ : state) {
        canvas.move({p.moved}, step, 0);
        step = -step;
        content->refresh();
        layer->plane()->render(&p.image, layer->mapTo(p.pane.get(), QPoint()), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(p.image.constBits());
    }
    canvas.endGesture(QStringLiteral("Move"));
}

BENCHMARK(RepaintStripCanvasesAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateOneLayerAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(EditTickOverEveryStrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(MoveDragStepAtTenThousandEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(HorizontalScrollStepRepaintsThePane)->Unit(benchmark::kMillisecond);
BENCHMARK(HorizontalScrollStepAsTheWindowRepaintsIt)->Unit(benchmark::kMillisecond);
BENCHMARK(CursorFrameDuringPlayback)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
