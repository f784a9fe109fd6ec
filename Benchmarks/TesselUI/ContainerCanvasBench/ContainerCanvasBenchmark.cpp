// The container canvas's costs against their anchors, in the same run, offscreen into a 1920 × 264
// image: a repaint of 10,000 visible cards against filling the same rectangles; 50,000 events of
// which 90 % lie outside against the 5,000 visible alone; a hit test that reaches the first of
// 100,000 events and a band selection over them against computing their 100,000 card rectangles.
#include "Container/ContainerView.h"
#include "Values/ContainerHit.h"

#include "WidgetBenchmarkMain.h"
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

namespace {

constexpr int imageWidth = 1920;
constexpr int imageHeight = 264;

ContainerGeometry geometry()
{
    ContainerGeometry g;
    g.pixelsPerSecond = 100;
    g.size = QSizeF(imageWidth, imageHeight);
    g.valueWindow = {0, 100};
    return g;
}

/// `visible` cards across the width, then `hidden` ones beyond its right edge.
ContainerEvents events(int visible, int hidden)
{
    ContainerEvents out;
    out.reserve(visible + hidden);
    const double spacing = double(imageWidth) / 100 / visible;
    for (int i = 0; i < visible + hidden; ++i) {
        ContainerEvent event;
        event.id = QStringLiteral("E%1").arg(i);
        event.start = i < visible ? i * spacing : 30 + i * 0.01;
        event.duration = spacing * 2;
        event.value = 5 + (i * 37) % 90;
        out << event;
    }
    return out;
}

ContainerInputs inputs(const ContainerEvents &cards)
{
    ContainerInputs in;
    in.events = cards;
    in.geometry = geometry();
    in.config.barHeight = 7;
    in.config.selectionColour = QColor(10, 130, 255);
    return in;
}

struct Canvas
{
    explicit Canvas(const ContainerEvents &cards)
        : image(imageWidth, imageHeight, QImage::Format_ARGB32_Premultiplied)
    {
        view.resize(imageWidth, imageHeight);
        view.setInputs(inputs(cards), {});
    }
    void paint()
    {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.paintContents(painter, QSizeF(imageWidth, imageHeight));
    }
    ContainerView view;
    QImage image;
};

void Repaint(benchmark::State &state)
{
    Canvas canvas(events(int(state.range(0)), int(state.range(1))));
    for (auto _ : state) {
        canvas.paint();
        benchmark::DoNotOptimize(canvas.image.constBits());
    }
}
BENCHMARK(Repaint)->Args({10000, 0})->Args({5000, 45000})->Args({5000, 0})->Unit(benchmark::kMillisecond);

void FillRectanglesAnchor(benchmark::State &state)
{
    const ContainerEvents cards = events(10000, 0);
    const ContainerGeometry g = geometry();
    std::vector<QRectF> rects;
    for (const ContainerEvent &event : cards)
        rects.push_back(g.rect(event, 8, false));
    QImage image(imageWidth, imageHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        for (const QRectF &r : rects)
            painter.fillRect(r, QColor(240, 234, 214));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(FillRectanglesAnchor)->Unit(benchmark::kMillisecond);

void HitTestReachingTheFirst(benchmark::State &state)
{
    const ContainerEvents cards = events(100000, 0);
    const ContainerGeometry g = geometry();
    const QPointF onFirst = g.rect(cards.first(), 8, false).center();
    for (auto _ : state)
        benchmark::DoNotOptimize(containerHitTest(onFirst, cards, g, 8, std::nullopt, 0, 6, false, false, true));
}
BENCHMARK(HitTestReachingTheFirst)->Unit(benchmark::kMicrosecond);

void BandSelection(benchmark::State &state)
{
    const ContainerEvents cards = events(100000, 0);
    const ContainerGeometry g = geometry();
    const QRectF band(400, 20, 300, 100);
    for (auto _ : state)
        benchmark::DoNotOptimize(containerEventsEnclosed(band, cards, g, 8, std::nullopt, false));
}
BENCHMARK(BandSelection)->Unit(benchmark::kMicrosecond);

void CardRectanglesAnchor(benchmark::State &state)
{
    const ContainerEvents cards = events(100000, 0);
    const ContainerGeometry g = geometry();
    for (auto _ : state) {
        double sum = 0;
        for (const ContainerEvent &event : cards)
            sum += g.rect(event, 8, false).right();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(CardRectanglesAnchor)->Unit(benchmark::kMicrosecond);

// The anchor above folds down to x and width alone (only the right edges are summed); this one
// needs every edge, so it reads what the band selection reads for its candidates.
void WholeCardRectangles(benchmark::State &state)
{
    const ContainerEvents cards = events(100000, 0);
    const ContainerGeometry g = geometry();
    for (auto _ : state) {
        double sum = 0;
        for (const ContainerEvent &event : cards) {
            const QRectF r = g.rect(event, 8, false);
            sum += r.right() + r.bottom();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(WholeCardRectangles)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
