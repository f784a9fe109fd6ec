/*
 * Paints the overlays of the spectral editor canvas: the frequency and time grid, the selection
 * fill, the lasso and bridge previews, the start marker and the moving dashed outline. Positions
 * come from the FFTEditorGeometry passed in, with frames mapped by frameX and bins by g.y. The
 * fill of a hard selection and the moving outline both use outlinePath, so their edges coincide.
 * Functions that use the caches of the canvas take it non-const. The painter's state is not saved
 * or restored here, so pen, brush, font and the antialiasing hint stay as last set.
 */
#include "TesselApp/Spectral/Views/FFTEditorCanvasDrawing.h"

#include "TesselUI/Values/TimeRuler.h"

#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QStaticText>

#include <cmath>
#include <limits>
#include <map>

namespace {

double frameX(const FFTEditorGeometry &g, double frame)
{
    // The minimum of 1 avoids a division by zero for an empty frame range. With frames 100 to 300
    // visible on a width of 400, frame 150 is at x = 100; frames outside the range land outside
    // the canvas.
    const auto n = static_cast<double>(std::max<std::int64_t>(g.visibleFrames.second - g.visibleFrames.first, 1));
    return (frame - static_cast<double>(g.visibleFrames.first)) / n * g.width;
}

QPen dashed(const QColor &colour, double width, double on, double off)
{
    // Flat caps keep each dash at its given length; square or round caps would extend it into the
    // gap.
    QPen pen(colour, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Qt's dash lengths are in pen widths.
    pen.setDashPattern({on / width, off / width});
    return pen;
}

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity));
}

QPointF cellCentre(const FFTEditorGeometry &g, FFTCell cell)
{
    // Cell n covers n to n + 1 on both axes, so its middle is half a unit further on.
    return {frameX(g, static_cast<double>(cell.frame) + 0.5), g.y(static_cast<double>(cell.bin) + 0.5)};
}

void underlaid(QPainter &painter, const QPainterPath &path)
{
    // The wide dark line goes first and the thin white dashes on top, so that the path shows on
    // bright and on dark parts of the spectrogram.
    painter.strokePath(path, QPen(QColor::fromRgbF(0, 0, 0, 0.7f), 3));
    painter.strokePath(path, dashed(Qt::white, 1, 3, 3));
}

void corner(QPainter &painter, QPointF centre)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, 3, 3);
}

} // namespace

QPainterPath FFTEditorCanvasDrawing::outlinePath(FFTEditorCanvasState &canvas, const FFTEditorGeometry &g)
{
    QPainterPath path;
    // With the odd-even rule a loop inside another one becomes a hole in the fill, whichever way
    // the loops run.
    path.setFillRule(Qt::OddEvenFill);
    const auto &loops
        = canvas.outlineCache().loops(canvas.state().selection(), g.visibleFrames.first, g.visibleFrames.second);
    for (const auto &loop : loops) {
        const auto corners = FFTSelectionOutline::simplified(loop);
        if (corners.empty())
            continue;
        // Outline points are corners between cells, so no half is added here, unlike in
        // cellCentre.
        auto at = [&](const FFTSelectionOutline::Point &p) {
            return QPointF(frameX(g, static_cast<double>(p.frame)), g.y(static_cast<double>(p.bin)));
        };
        path.moveTo(at(corners.front()));
        for (std::size_t i = 1; i < corners.size(); ++i)
            path.lineTo(at(corners[i]));
        // Only a loop that returns to its first point is closed; another one stays an open line
        // when stroked.
        if (corners.size() >= 3 && corners.back() == corners.front())
            path.closeSubpath();
    }
    return path;
}

void FFTEditorCanvasDrawing::drawGrid(QPainter &painter, const FFTEditorCanvasState &canvas, const FFTEditorGeometry &g)
{
    const double w = g.width;
    const double h = g.height;
    const double sampleRate = canvas.state().session()->shape().sampleRate;
    // Laid out once: the labels are the same on every paint.
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(9);
        f.setStyleHint(QFont::Monospace);
        return f;
    }();
    // Shared by all canvases and filled without a lock, so calls to this function must not overlap
    // on different threads.
    static std::map<int, QStaticText> labels;
    // The lines go into one column and one row of pixels, each stretched across the canvas: the
    // raster engine draws a line as one span per row it crosses, a stretched image as one per row.
    const int columns = std::max(static_cast<int>(std::ceil(w)), 1);
    const int rows = std::max(static_cast<int>(std::ceil(h)), 1);
    // The image format is premultiplied, so the colour has to be as well: alpha rounds to 36 and
    // each channel becomes 36 too.
    const QRgb line = qPremultiply(qRgba(255, 255, 255, static_cast<int>(std::lround(0.14 * 255))));
    QImage across(1, rows, QImage::Format_ARGB32_Premultiplied);
    across.fill(Qt::transparent);
    QImage down(columns, 1, QImage::Format_ARGB32_Premultiplied);
    down.fill(Qt::transparent);
    auto *downPixels = reinterpret_cast<QRgb *>(down.scanLine(0));
    bool anyAcross = false;
    bool anyDown = false;
    painter.setFont(font);
    painter.setPen(white(0.55));
    for (const double f : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
        // Leaves out frequencies from half the sample rate upwards: at 8000 Hz the lines stop at
        // 2000.
        if (!(f < sampleRate / 2))
            continue;
        // 1000 Hz with an FFT size of 2048 at 48000 Hz falls on bin 42.67. The half added below
        // aligns the line with the middle of a cell.
        const double bin = g.fftSize < 1 ? 0 : f * static_cast<double>(g.fftSize) / g.sampleRate;
        const double y = g.y(bin + 0.5);
        if (!(y >= 8 && y <= h - 4))
            continue;
        reinterpret_cast<QRgb *>(across.scanLine(std::min(static_cast<int>(y), rows - 1)))[0] = line;
        anyAcross = true;
        // made is true only the first time a frequency is drawn, so text layout happens once per
        // label.
        auto [label, made] = labels.try_emplace(static_cast<int>(f));
        if (made) {
            label->second.setText(f >= 1000 ? QString::number(static_cast<int>(f / 1000)) + QLatin1Char('k')
                                            : QString::number(static_cast<int>(f)));
            label->second.prepare(QTransform(), font);
        }
        // Anchored at its left edge, its middle on y − 7.
        painter.drawStaticText(QPointF(6, y - 7 - label->second.size().height() / 2), label->second);
    }
    const ContainerGeometry time = canvas.timelineGeometry({w, h});
    const double v = std::max(time.pixelsPerSecond, std::numeric_limits<double>::min());
    const double step = niceTimeInterval(v, 56);
    const double s = time.scrollSeconds;
    const double end = s + w / v;
    // Begins at the multiple of step at or before the left edge, so the lines stay on fixed times
    // while the canvas scrolls. With step 2 and s = 7.3 the first t is 6, which the x test drops,
    // and 8 is the first one drawn.
    for (double t = step * std::floor(s / step); t <= end + step; t += step) {
        const double x = v * (t - s);
        if (x >= 0 && x <= w) {
            // Sets the pixel instead of blending into it, so two lines that fall on one column
            // look like a single one.
            downPixels[std::min(static_cast<int>(x), columns - 1)] = line;
            anyDown = true;
        }
    }
    // The target has the rounded-up size of the image, so along its long side one image pixel
    // covers exactly one unit and the lines are not smeared.
    if (anyAcross)
        painter.drawImage(QRectF(0, 0, columns, rows), across);
    if (anyDown)
        painter.drawImage(QRectF(0, 0, columns, rows), down);
}

void FFTEditorCanvasDrawing::drawSelectionFill(
    QPainter &painter, FFTEditorCanvasState &canvas, const FFTEditorGeometry &g)
{
    const FFTEditorSelection &selection = canvas.state().selection();
    if (selection.isEmpty())
        return;
    // A soft mask is drawn as an image of its weights. When the cache yields no image nothing is
    // drawn, and the outline fill is not used instead.
    if (const FFTSoftMask *mask = selection.softValue()) {
        if (auto image = canvas.softFillCache().image(*mask, g))
            painter.drawImage(QRectF(0, 0, g.width, g.height), *image);
        return;
    }
    painter.fillPath(outlinePath(canvas, g), white(0.2));
}

void FFTEditorCanvasDrawing::drawToolPreview(
    QPainter &painter, const FFTEditorCanvasState &canvas, const FFTEditorGeometry &g)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const auto &vertices = canvas.state().lassoVertices();
    if (!vertices.empty()) {
        QPainterPath path;
        path.moveTo(canvas.drawnPoint(vertices.front(), g));
        for (std::size_t i = 1; i < vertices.size(); ++i)
            path.lineTo(canvas.drawnPoint(vertices[i], g));
        // While vertices are being placed without a drag, the line continues to the hovered cell
        // to show the next edge.
        if (canvas.hover() && !canvas.lassoDragging())
            path.lineTo(cellCentre(g, *canvas.hover()));
        underlaid(painter, path);
        // The faint line from the last vertex to the first shows the edge that would close the
        // lasso; a single vertex has none.
        if (vertices.size() > 1) {
            QPainterPath hint;
            hint.moveTo(canvas.drawnPoint(vertices.back(), g));
            hint.lineTo(canvas.drawnPoint(vertices.front(), g));
            painter.strokePath(hint, dashed(white(0.35), 1, 2, 4));
        }
        if (!canvas.lassoDragging())
            for (const FFTLassoPoint &vertex : vertices)
                corner(painter, canvas.drawnPoint(vertex, g));
    }
    if (const auto &bridge = canvas.bridgeDrag()) {
        QPainterPath path;
        path.moveTo(cellCentre(g, bridge->first));
        path.lineTo(cellCentre(g, bridge->second));
        underlaid(painter, path);
        corner(painter, cellCentre(g, bridge->first));
        corner(painter, cellCentre(g, bridge->second));
    }
}

void FFTEditorCanvasDrawing::drawStartMarker(
    QPainter &painter, const FFTEditorCanvasState &canvas, const FFTEditorGeometry &g)
{
    const double x = canvas.timeX(canvas.state().startTime(), {g.width, g.height});
    // Written as a negated test so that a NaN position is skipped as well.
    if (!(x >= 0 && x <= g.width))
        return;
    painter.setPen(QPen(white(0.35), 1));
    painter.drawLine(QPointF(x, 0), QPointF(x, g.height));
}

double FFTEditorCanvasDrawing::dashPhase(double seconds)
{
    // The pattern moves 16 units a second and repeats after 8, which is one dash plus one gap of
    // the pen in drawAnts. At 0.25 s the phase is -4 and at 0.5 s it is back at 0. If those dash
    // lengths change, the 8 has to follow or the outline jumps at each wrap. The minus sign makes
    // the dashes run forwards along the path.
    return -std::fmod(16 * seconds, 8);
}

void FFTEditorCanvasDrawing::drawAnts(
    QPainter &painter, FFTEditorCanvasState &canvas, const FFTEditorGeometry &g, double seconds)
{
    if (canvas.state().selection().isEmpty())
        return;
    const QPainterPath path = outlinePath(canvas, g);
    // The dark line is as wide as the white one, so it shows through in the gaps between the
    // dashes.
    painter.strokePath(path, QPen(QColor::fromRgbF(0, 0, 0, 0.75f), 1));
    QPen ants = dashed(Qt::white, 1, 4, 4);
    ants.setDashOffset(dashPhase(seconds));
    painter.strokePath(path, ants);
}
