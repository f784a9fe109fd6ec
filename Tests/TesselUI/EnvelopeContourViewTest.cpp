// The envelope and pitch contour views: the outlines they walk, the fade colour, the newest colour
// callbacks on a double-click, and their pixels.
#include "ContainerKinds/EnvelopeContainerView.h"
#include "ContainerKinds/PitchContourContainerView.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtTest/QTest>

#include <cmath>

namespace {

QImage rendered(QWidget &view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

EnvelopeSnapshot flatEnvelope(double start, float peak, int frames)
{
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
    g.valueWindow = {-100, 0};
    return g;
}

TEST(EnvelopeView, OutlineWalksTheVisibleGridAndEnds)
{
    const EnvelopeSnapshot snapshot = flatEnvelope(0, 0.1f, 100); // −20 dB for 1 s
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
    EXPECT_LE(huge.points, 102);
    ContainerGeometry zero = dbGeometry();
    zero.pixelsPerSecond = 0;
    EXPECT_LE(EnvelopeContainerView::outlines(snapshot, zero, 2, 200).points, 102);
}

TEST(EnvelopeView, FadeColour)
{
    const QColor fade = EnvelopeContainerView::fadeColour(QColor::fromHsvF(0.5f, 0.3f, 0.5f));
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
    view.setInputs(PitchContourSnapshot(0, 1, 1, {60, 60, 60}, QStringLiteral("#00FF00")), g, Qt::red, {});
    const QImage image = rendered(view);
    EXPECT_GT(qGreen(image.pixel(10, 40)), 150);
    EXPECT_LT(qGreen(image.pixel(10, 60)), 60);
}

} // namespace
