// The envelope and pitch contour views: the outlines they walk, the fade colour, the newest colour
// callbacks on a double-click, and their pixels.
#include "ContainerKinds/EnvelopeContainerView.h"
#include "ContainerKinds/PitchContourContainerView.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>

namespace {

QImage rendered(QWidget &view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // With DrawChildren alone the widget's own background is left out, so a pixel that the view
    // does not paint stays transparent and reads 0 in each channel.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

EnvelopeSnapshot flatEnvelope(double start, float peak, int frames)
{
    // Raw floats, one per frame, at 100 frames per second: 100 frames make an envelope of 1 s.
    QByteArray bytes;
    for (int i = 0; i < frames; ++i)
        bytes.append(reinterpret_cast<const char *>(&peak), sizeof peak);
    return EnvelopeSnapshot(start, frames / 100.0, EnvelopePyramid(bytes, 100, 0.01, 2048), std::nullopt);
}

ContainerGeometry dbGeometry()
{
    ContainerGeometry g;
    g.size = QSizeF(200, 100);
    g.pixelsPerSecond = 100;
    // 100 decibels over 100 points make one point per decibel, so -20 dB lies at y 20 and the
    // bottom edge, y 100, is -100 dB.
    g.valueWindow = {-100, 0};
    return g;
}

TEST(EnvelopeView, OutlineWalksTheVisibleGridAndEnds)
{
    const EnvelopeSnapshot snapshot = flatEnvelope(0, 0.1f, 100); // −20 dB for 1 s
    // A step of 2 points is 0.02 s, so the width of 200 takes 100 points, of which the 1 s
    // envelope fills 50. The fill has one corner more at each end, 102 in all, and the stroke
    // starts at index 1, behind the first corner.
    const auto o = EnvelopeContainerView::outlines(snapshot, dbGeometry(), 2, 200);
    EXPECT_EQ(o.points, 100);
    ASSERT_EQ(o.strokes.size(), 1);
    EXPECT_EQ(o.strokes[0], std::make_pair(qsizetype(1), qsizetype(50))); // the envelope ends after 1 s
    for (qsizetype i = 1; i <= 50; ++i)
        EXPECT_NEAR(o.fill[i].y(), 20, 1e-6);
    EXPECT_NEAR(o.fill[51].y(), 100, 1e-6); // then down to the bottom edge
    EXPECT_EQ(o.fill.size(), 102); // closed along the bottom at both ends

    // Far out in time a step no longer moves τ: the walk still ends, bounded by the width.
    ContainerGeometry far = dbGeometry();
    far.scrollSeconds = 1e18;
    const auto huge = EnvelopeContainerView::outlines(flatEnvelope(1e18, 0.1f, 100), far, 2, 200);
    // 102 is the cap on the walk: width 200 / resolution 2, plus 2.
    EXPECT_LE(huge.points, 102);
    ContainerGeometry zero = dbGeometry();
    zero.pixelsPerSecond = 0;
    EXPECT_LE(EnvelopeContainerView::outlines(snapshot, zero, 2, 200).points, 102);
}

/// The outline as drawn one query per point, straight from the walk's definition: what the fast
/// walk must give, to the pixel.
EnvelopeContainerView::Outlines referenceOutlines(
    const EnvelopeSnapshot &snapshot, const ContainerGeometry &g, double resolution, double width)
{
    EnvelopeContainerView::Outlines out;
    const double m = resolution / g.effectivePixelsPerSecond();
    // Written as !(m > 0) so that NaN is refused along with zero and negative steps; the second
    // test refuses infinity, which a scale of 0 would give.
    if (!(m > 0) || !std::isfinite(m))
        return out;
    // The walk starts on a whole multiple of the step, counted from the envelope's start, so
    // scrolling does not change which spans are read. With a step of 0.02 s and the view at 0.37 s
    // it starts at 0.36 s, slightly left of the edge.
    const double tau0 = m * std::floor((g.time(0) - snapshot.start) / m);
    const double base = g.y(g.valueWindow.lower);
    double lastX = g.x(snapshot.start + tau0);
    out.fill << QPointF(lastX, base);
    if (lastX <= width) {
        const double limit = std::max(0.0, width) / resolution + 2;
        qsizetype runStart = -1;
        const auto endRun = [&] {
            if (runStart >= 0)
                out.strokes.append({runStart, out.fill.size() - runStart});
            runStart = -1;
        };
        for (double tau = tau0; std::isfinite(tau);) {
            if (const std::optional<float> p = snapshot.peak(tau, tau + m)) {
                // The floor of 1e-12 turns silence and negative peaks into -240 dB, where the
                // logarithm would give minus infinity or NaN. A NaN peak passes through max and
                // clamp and gives a NaN y. The inner max keeps clamp's upper bound from falling
                // below its lower one, which would be undefined.
                const double level = std::clamp(20 * std::log10(std::max(double(*p), 1e-12)), g.valueWindow.lower,
                    std::max(g.valueWindow.lower, g.valueWindow.upper));
                if (runStart < 0)
                    runStart = out.fill.size();
                out.fill << QPointF(lastX, g.y(level));
            } else {
                endRun();
                out.fill << QPointF(lastX, base);
            }
            ++out.points;
            const double next = tau + m;
            lastX = g.x(snapshot.start + next);
            // Three ways to stop: the step is lost in rounding and time stands still, the cap is
            // reached, or the walk has passed the right edge.
            if (!(next > tau) || out.points >= limit || lastX > width)
                break;
            tau = next;
        }
        endRun();
    }
    out.fill << QPointF(lastX, base);
    return out;
}

QImage painted(const EnvelopeContainerView::Outlines &o, const ContainerGeometry &g)
{
    QImage image(g.size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EnvelopeContainerView::paintOutlines(painter, o, g, QColor(40, 160, 220));
    return image;
}

TEST(EnvelopeView, OutlineIsOneQueryPerPointToThePixel)
{
    // Rising and falling levels from silence to full scale, negatives, a stretch below 1e-12 and an
    // unordered bin, read at every kind of level: one bin per point, two or three, many (spans wider
    // than the coarsest level), a step inside one bin, and past both ends of the envelope.
    QByteArray varied;
    for (int i = 0; i < 20000; ++i) {
        float v = float(0.5 + 0.5 * std::sin(i * 0.0037) * std::cos(i * 0.00071));
        if (i % 997 == 0)
            v = -0.25f;
        if (i >= 7000 && i < 7400)
            v = 1e-14f;
        if (i == 12345)
            v = std::nanf("");
        varied.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
    const EnvelopeSnapshot fine(0.37, 20, EnvelopePyramid(varied, 1000, 0.001, 64), std::nullopt);
    const EnvelopeSnapshot single(0, 20, EnvelopePyramid(varied, 1000, 0.0004, 64), std::nullopt);
    struct Case
    {
        // Runs from one view to the next differ in step: resolution / pixels per second gives
        // 0.00001 s for the single-bin case and 6 s for the widest.
        const char *name;
        const EnvelopeSnapshot *snapshot;
        double pixelsPerSecond, scroll, resolution, width;
        ContainerGeometry::ValueRange window;
        bool flips = false;
        double valueShift = 0, timeShift = 0;
    };
    const Case cases[] = {
        {"bins of a quarter point", &fine, 4000, 3.1, 1, 800, {-90, 0}},
        {"two or three bins a point", &fine, 20, 0, 1, 500, {-90, 0}},
        {"before the start and past the end", &fine, 37, -2.5, 2, 1000, {-60, 6}},
        {"wider than the coarsest level", &fine, 0.5, -1, 3, 300, {-120, 0}},
        {"inside one bin", &single, 100000, 5.0001, 1, 400, {-40, -10}},
        {"flipped, shifted", &fine, 61.3, 1.7, 2, 700, {-80, -3}, true, 4.5, 0.25},
        {"narrow window clamps", &fine, 150, 6.9, 1, 900, {-6, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ContainerGeometry g;
        g.size = QSizeF(c.width, 173);
        g.pixelsPerSecond = c.pixelsPerSecond;
        g.scrollSeconds = c.scroll;
        g.valueWindow = c.window;
        g.flipsValueAxis = c.flips;
        g.valueShift = c.valueShift;
        g.timeShift = c.timeShift;
        const auto fast = EnvelopeContainerView::outlines(*c.snapshot, g, c.resolution, c.width);
        const auto reference = referenceOutlines(*c.snapshot, g, c.resolution, c.width);
        // Keeps the comparison from passing on two outlines that are almost empty.
        EXPECT_GT(reference.points, 50);
        EXPECT_EQ(fast.points, reference.points);
        EXPECT_EQ(fast.strokes, reference.strokes);
        ASSERT_EQ(fast.fill.size(), reference.fill.size());
        // The same steps and peaks; the levels' logarithm may differ in its last bits only.
        int different = 0;
        for (qsizetype i = 0; i < fast.fill.size(); ++i) {
            const QPointF a = fast.fill[i];
            const QPointF b = reference.fill[i];
            // NaN is unequal to itself, so two NaN levels have to be matched explicitly. x must
            // agree exactly, while y may differ by 1e-9.
            const bool sameY = std::isnan(a.y()) ? std::isnan(b.y()) : std::abs(a.y() - b.y()) <= 1e-9;
            if (a.x() != b.x() || !sameY)
                ++different;
        }
        EXPECT_EQ(different, 0);
        const QImage drawn = painted(fast, g);
        const QImage expected = painted(reference, g);
        int differentPixels = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                differentPixels += drawn.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differentPixels, 0);
    }
}

TEST(EnvelopeView, FadeColour)
{
    const QColor fade = EnvelopeContainerView::fadeColour(QColor::fromHsvF(0.5f, 0.3f, 0.5f));
    // The hue moves back by about 0.083, from 0.5 to 0.417. For a grey Qt reports the hue as -1;
    // counted as 0 it moves back past zero and wraps round to 0.917.
    EXPECT_NEAR(fade.hsvHueF(), 0.417, 2e-3);
    EXPECT_NEAR(fade.hsvSaturationF(), 0.9, 2e-3);
    EXPECT_NEAR(fade.valueF(), 0.506, 2e-3);
    const QColor grey = EnvelopeContainerView::fadeColour(QColor(128, 128, 128));
    EXPECT_NEAR(grey.hsvHueF(), 0.917, 2e-3); // a grey's hue counts as 0
    EXPECT_NEAR(EnvelopeContainerView::fadeColour(QColor::fromHsvF(0.2f, 1, 1)).valueF(), 1, 1e-6);
}

TEST(EnvelopeView, PixelsAndNewestCallbacks)
{
    EnvelopeContainerView view;
    view.resize(200, 100);
    int opened = 0;
    QColor initial;
    ContourColourCallbacks first;
    // Adds 100 where the second callback adds 1, so the total tells which ones ran: exactly 1
    // means the second alone, once, although the other inputs were equal.
    first.openColourPanel = [&](const QColor &, auto, auto) { opened += 100; };
    view.setInputs(flatEnvelope(0, 0.1f, 100), dbGeometry(), 2, Qt::red, first);
    ContourColourCallbacks second;
    second.openColourPanel = [&](const QColor &c, auto, auto) {
        ++opened;
        initial = c;
    };
    view.setInputs(flatEnvelope(0, 0.1f, 100), dbGeometry(), 2, Qt::red, second);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(initial, QColor(Qt::red));

    const QImage image = rendered(view);
    EXPECT_GT(qRed(image.pixel(50, 30)), 150); // below the −20 dB line: filled
    EXPECT_LT(qRed(image.pixel(50, 10)), 60); // above −20 dB: nothing
    EXPECT_LT(qRed(image.pixel(150, 50)), 60); // after the envelope's end
}

TEST(PitchContourView, StepLineBreaksAndBounds)
{
    ContainerGeometry g;
    g.size = QSizeF(100, 100);
    g.pixelsPerSecond = 10;
    g.valueWindow = {0, 100};
    const PitchContourSnapshot snapshot(0, 1, 1, {60, 62, 0, 64, 65, std::nan(""), 70}, std::nullopt);
    const QPainterPath path = PitchContourContainerView::contourPath(snapshot, g, 100);
    // 60 → hold → 62, then hold to the silent frame; 64 → hold → 65, hold to the NaN; 70 alone.
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points << QPointF(path.elementAt(i));
    // Samples are 1 s or 10 points apart and y is 100 minus the value. So 60 is held at y 40 from
    // x 0 to 10, then 62 at y 38 to x 20, where the 0 breaks the line. The last sample has nothing
    // to be held to and gives a single point.
    const QList<QPointF> expected{
        {0, 40}, {10, 40}, {10, 38}, {20, 38}, {30, 36}, {40, 36}, {40, 35}, {50, 35}, {60, 30}};
    EXPECT_EQ(points, expected);

    ContainerGeometry scrolled = g;
    scrolled.scrollSeconds = 3.5; // samples at x −35 … 25
    const QPainterPath visible = PitchContourContainerView::contourPath(snapshot, scrolled, 10);
    EXPECT_EQ(QPointF(visible.elementAt(0)), QPointF(5, 35)); // 65 at t 4 starts with a move
    EXPECT_TRUE(PitchContourContainerView::contourPath(PitchContourSnapshot(0, 1, 0, {60}, {}), g, 100).isEmpty());
}

TEST(PitchContourView, StrokePixels)
{
    PitchContourContainerView view;
    view.resize(100, 100);
    ContainerGeometry g;
    g.size = QSizeF(100, 100);
    g.pixelsPerSecond = 10;
    g.valueWindow = {0, 100};
    // The snapshot's own green must win over the red passed beside it: red would leave the green
    // channel at 0 on the line at y 40.
    view.setInputs(PitchContourSnapshot(0, 1, 1, {60, 60, 60}, QStringLiteral("#00FF00")), g, Qt::red, {});
    const QImage image = rendered(view);
    EXPECT_GT(qGreen(image.pixel(10, 40)), 150);
    EXPECT_LT(qGreen(image.pixel(10, 60)), 60);
}

} // namespace
