// Compositing four 320 × 180 preview frames onto an 800 × 450 canvas (ordering, background, crop,
// placement, opacity) beside the anchor of QPainter drawing the same four images scaled into the
// same rectangles, in the same run.
#include "TesselApp/Video/VideoFrameImage.h"
#include "TesselApp/Video/VideoPreviewCompositor.h"
#include "TesselApp/Video/Views/VideoPreviewView.h"

#include <TesselPlayback/VideoCompositionGeometry.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

#include "BenchmarkTiming.h"

namespace {

// Times the painting of four overlapping frames through the preview's own ordering and paint, then
// plain drawImage calls with the same pictures, and reports both times and their ratio. The
// frames, images and rectangles are made once before the loop, so neither side pays for the
// conversion from RGB. Both sides paint onto the same target image and construct their own
// QPainter inside the timed part.
void BM_VideoPreviewComposite4(benchmark::State &state)
{
    const QSizeF canvasSize(800, 450);
    std::vector<VideoPlayer::ActiveFrame> frames;
    QStringList strips;
    for (int i = 0; i < 4; ++i) {
        VideoPlayer::ActiveFrame frame;
        frame.objectID = QStringLiteral("E%1").arg(i);
        frame.stripID = QStringLiteral("S%1").arg(i);
        frame.width = 320;
        frame.height = 180;
        // Three bytes per pixel, all of one value, so the frames are flat greys of 20, 60, 100 and
        // 140.
        frame.rgb = TCByteBlock::fromByteArray(QByteArray(320 * 180 * 3, char(40 * i + 20)));
        // Four overlapping boxes, each 60 % of the canvas.
        frame.targetX = 10 * i;
        frame.targetY = 10 * i;
        frame.sizeX = 60;
        frame.sizeY = 60;
        // The first frame is opaque and the other three need blending; the anchor draws its images
        // at the painter's full opacity.
        frame.opacity = i == 0 ? 100 : 80;
        frames.push_back(frame);
        // Prepending gives S3, S2, S1, S0, the reverse of the order in frames.
        strips.prepend(frame.stripID);
    }
    QImage target(canvasSize.toSize(), QImage::Format_ARGB32_Premultiplied);

    // The anchor draws the same images into the same rectangles.
    std::vector<QImage> images;
    std::vector<QRectF> rects;
    for (const VideoPlayer::ActiveFrame &frame : frames) {
        images.push_back(*VideoFrameImage::fromRGB(frame.rgb, frame.width, frame.height));
        const QRectF box = VideoCompositionGeometry::targetRect(
            canvasSize, QSizeF(320, 180), frame.targetX, frame.targetY, frame.sizeX, frame.sizeY, frame.zoom);
        // The box is measured from the bottom edge and QPainter from the top, so y is flipped: on
        // the 450 high canvas a box at y 45 and 270 high lands at 450 - 45 - 270 = 135.
        rects.emplace_back(box.x(), canvasSize.height() - box.y() - box.height(), box.width(), box.height());
    }

    double composite = 0, anchor = 0;
    for (auto _ : state) {
        composite = bestOf(30, [&] {
            VideoPreviewView::Canvas canvas;
            canvas.size = canvasSize;
            canvas.frames = VideoPreviewCompositor::orderedForCompositing(frames, strips);
            QPainter painter(&target);
            benchmark::DoNotOptimize(VideoPreviewView::paint(painter, QRectF(QPointF(0, 0), canvasSize), canvas));
        });
        anchor = bestOf(30, [&] {
            QPainter painter(&target);
            for (std::size_t i = 0; i < images.size(); ++i)
                painter.drawImage(rects[i], images[i]);
        });
        // The composite alone is the benchmark's time. The counters below hold the figures of the
        // last iteration, since both variables are overwritten on each pass.
        state.SetIterationTime(composite);
    }
    state.counters["composite_us"] = composite * 1e6;
    state.counters["drawImage_alone_us"] = anchor * 1e6;
    state.counters["vs_drawImage_alone"] = composite / anchor;
}
BENCHMARK(BM_VideoPreviewComposite4)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

} // namespace
