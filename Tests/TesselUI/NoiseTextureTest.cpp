// The paper texture: byte for byte against the python peer, its grain bytes, and the overlay that
// lays it over a widget while the shared settings have it on.
#include "Style/RasterTarget.h"
#include "Texture/NoiseTexture.h"
#include "Texture/OverlayBlendTable.h"
#include "Texture/TesselAppearanceSettings.h"
#include "Texture/TesselNoiseOverlay.h"
#include "Texture/TesselNoiseTexture.h"

#include "TesselTestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The macro is a string literal joined to the file name at compile time. The test reads the script
// itself and hands its text to the interpreter.
const QString peer = QStringLiteral(TESSEL_TEST_SOURCE_DIR "/noise_reference.py");

TEST(NoiseTexture, PaperBytesAgreeWithThePythonPeer)
{
    QFile script(peer);
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QString source = QString::fromUtf8(script.readAll());
    struct Case
    {
        int width;
        int height;
        double scale;
        qint64 fibres;
    };
    // 300 × 100 points at scale 2 and 257 × 100 at scale 1, in their 256-point steps; an odd size at a
    // fractional scale, whose fibres leave by the right edge and cross the bands the buffer is filled in.
    const Case cases[] = {{1024, 512, 2, 1092}, {512, 256, 1, 1092}, {1001, 333, 1.5, 1234}};
    for (const Case &c : cases) {
        EXPECT_EQ(NoiseTexture::fibreCount(c.width, c.height, c.scale), c.fibres);
        const QByteArray ours = NoiseTexture::paperBytes(c.width, c.height, c.scale);
        // The buffer is packed, one byte per pixel with no padding between rows, so its size is
        // exactly width times height. The comparison below relies on that.
        ASSERT_EQ(ours.size(), qsizetype(c.width) * c.height);
        EXPECT_EQ(NoiseTexture::paperBytes(c.width, c.height, c.scale), ours) << "the same bytes on every run";
        // The peer gets width, height and scale as text arguments and answers with raw bytes on
        // its standard output.
        const TesselTest::ProgramResult reference = TesselTest::runPython(
            source, {QString::number(c.width), QString::number(c.height), QString::number(c.scale)}, {}, 240000);
        ASSERT_EQ(reference.exitCode, 0) << reference.standardError.toStdString();
        // Equal sizes are asserted first because the loop indexes both buffers with the same
        // counter.
        ASSERT_EQ(reference.standardOutput.size(), ours.size());
        // Differences are counted and reported once; an expectation per byte could print over half
        // a million failures for the 1024 × 512 case.
        qsizetype differing = 0;
        for (qsizetype i = 0; i < ours.size(); ++i)
            differing += ours[i] != reference.standardOutput[i] ? 1 : 0;
        EXPECT_EQ(differing, 0) << c.width << " x " << c.height << " at " << c.scale;
    }
}

TEST(NoiseTexture, GrainBytesAndImages)
{
    struct Case
    {
        float blurred;
        int byte;
    };
    // A blurred value of 0 lands on the middle grey 128. The large values run past both ends and
    // are held at 0 and 255, and 1 / 0.2695 is where the product of the two arguments reaches 1,
    // the top of the range.
    const Case cases[] = {{0, 128}, {-100, 0}, {100, 255}, {1.0f / 0.2695f, 255}};
    for (const Case &c : cases)
        EXPECT_EQ(NoiseTexture::grainByte(c.blurred, 0.2695f), c.byte) << c.blurred;
    // A fractional scale of 1.5 shares the key of scale 1, so the last check here can compare
    // addresses: both scales must return the very same tile object.
    EXPECT_EQ(NoiseTexture::grainKey(1.5), 1);
    EXPECT_EQ(NoiseTexture::grainKey(2), 2);
    EXPECT_NE(NoiseTexture::grainTile(1), NoiseTexture::grainTile(2));
    EXPECT_EQ(&NoiseTexture::grainTile(1), &NoiseTexture::grainTile(1.5)) << "one tile per key";

    // Either side being zero is enough to give a null image.
    EXPECT_TRUE(NoiseTexture::makeImage(0, 10, 1).isNull());
    EXPECT_TRUE(NoiseTexture::makeImage(10, 0, 1).isNull());
    const QImage image = NoiseTexture::makeImage(300, 20, 0.5);
    EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(image.size(), QSize(300, 20));
    EXPECT_EQ(image, NoiseTexture::makeImage(300, 20, 1)) << "scales below 1 count as 1";
    for (const int width : {300, 301}) {
        // Rows of 300 bytes are the image's own; 301 leaves padding at the end of each scan line.
        const QImage wide = NoiseTexture::makeImage(width, 90, 2);
        const QByteArray paper = NoiseTexture::paperBytes(width, 90, 2);
        // Rows are compared one at a time because the two layouts drift apart. QImage aligns scan
        // lines to 4 bytes, so at width 301 row 2 starts at byte 608 in the image but at 602 in
        // the packed buffer.
        for (int row = 0; row < 90; ++row)
            ASSERT_EQ(QByteArray(reinterpret_cast<const char *>(wide.constScanLine(row)), width),
                paper.mid(qsizetype(row) * width, width))
                << width << " wide, row " << row;
    }
}

TEST(TesselNoiseOverlay, GrowsInStepsAndNeverShrinks)
{
    // Each side is rounded up on its own to a multiple of 256: 300 becomes 512, 100 becomes 256,
    // and 513 just misses 512 and becomes 768.
    EXPECT_EQ(TesselNoiseOverlay::stepSize(QSize(300, 100)), QSize(512, 256));
    EXPECT_EQ(TesselNoiseOverlay::stepSize(QSize(513, 1)), QSize(768, 256));
    struct Case
    {
        QSize size;
        double scale;
        QSize built;
        double builtScale;
        bool rebuild;
    };
    // In order: nothing is built yet; the size fits what is built; the width passes it by one; a
    // much smaller size keeps the larger image; a new scale rebuilds although the size fits; an
    // empty size asks for nothing even when nothing is built.
    const Case cases[] = {
        {{300, 100}, 2, {}, 0, true},
        {{500, 200}, 2, {512, 256}, 2, false},
        {{513, 200}, 2, {512, 256}, 2, true},
        {{100, 100}, 2, {512, 256}, 2, false},
        {{100, 100}, 1, {512, 256}, 2, true},
        {{0, 100}, 1, {}, 0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TesselNoiseOverlay::needsRebuild(c.size, c.scale, c.built, c.builtScale), c.rebuild)
            << c.size.width() << " " << c.scale;
}

TEST(TesselNoiseOverlay, FollowsTheSwitchAndLetsClicksThrough)
{
    // The settings object is shared, and the test needs the texture switched on when it starts,
    // since it expects an overlay straight away.
    TesselAppearanceSettings &settings = TesselAppearanceSettings::shared();
    QWidget panel;
    panel.resize(300, 100);
    auto *button = new QPushButton(QStringLiteral("Play"), &panel);
    button->setGeometry(10, 10, 80, 30);
    tesselNoiseTexture(&panel);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    auto *overlay = panel.findChild<TesselNoiseOverlay *>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), panel.rect());
    EXPECT_EQ(overlay->builtSize(), QSize(512, 256));
    // The built size is in points and the image in pixels: at scale 2 the 512 × 256 points hold
    // 1024 × 512 pixels.
    EXPECT_EQ(overlay->image().size(), QSize(512, 256) * overlay->builtScale());

    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // The point lies inside both the button and the overlay, which covers the whole panel. childAt
    // passes over widgets that are transparent for mouse events, so the button is what it must
    // find.
    EXPECT_EQ(panel.childAt(20, 20), button) << "the overlay takes no mouse input";

    // One point past the built 512 takes the width to the next step, 768, while the height stays
    // within its 256.
    panel.resize(513, 100);
    EXPECT_EQ(overlay->builtSize(), QSize(768, 256));
    panel.resize(200, 50);
    EXPECT_EQ(overlay->builtSize(), QSize(768, 256)) << "never shrinks";

    // The overlay leaves the panel as soon as the switch goes off, with no event loop pass
    // between, so the old pointer is not used from here on. Switching on again also leaves the
    // shared settings as the test found them.
    settings.setBackgroundTextureEnabled(false);
    EXPECT_EQ(panel.findChild<TesselNoiseOverlay *>(), nullptr);
    settings.setBackgroundTextureEnabled(true);
    EXPECT_NE(panel.findChild<TesselNoiseOverlay *>(), nullptr);
}

TEST(OverlayBlendTable, GivesTheEnginesPixelsOverOpaqueColoursAndRefusesTranslucentOnes)
{
    // The fixed seed gives the same pixels on every run, so a mismatch can be reproduced.
    QRandomGenerator random(59);
    QImage grey(97, 61, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            grey.scanLine(y)[x] = uchar(random.bounded(256));
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
        for (const double opacity : {0.06, 0.35, 1.0}) {
            QImage below(120, 80, format);
            // Setting the top byte makes every pixel opaque, which the table needs: it refuses
            // translucent pixels, as the end of this test shows.
            for (int y = 0; y < below.height(); ++y)
                for (int x = 0; x < below.width(); ++x)
                    below.setPixel(x, y, random.generate() | 0xff000000u);
            const QPoint origin(7, 11);
            // The two rectangles overlap, so a blend that went over the shared part twice would
            // show. The region also reaches beyond the grey image, which covers x 7 to 103 and y
            // 11 to 71; pixels outside it must stay as they were.
            const QRegion region = QRegion(3, 2, 60, 50) + QRegion(50, 40, 70, 40);
            // The engine and the table start from copies of the same pixels, so they can differ
            // only by their blending.
            QImage engine = below.copy();
            {
                QPainter painter(&engine);
                painter.setClipRegion(region);
                painter.setOpacity(opacity);
                painter.setCompositionMode(QPainter::CompositionMode_Overlay);
                painter.drawImage(origin, grey);
            }
            QImage table = below.copy();
            ASSERT_TRUE(OverlayBlendTable::shared(opacity, format).blend(table, grey, origin, region));
            EXPECT_EQ(table, engine) << format << " " << opacity;
        }
    QImage translucent(20, 20, QImage::Format_ARGB32_Premultiplied);
    translucent.fill(Qt::white);
    // A single translucent pixel among opaque white ones must refuse the whole blend. It lies well
    // inside the area, so a blend that wrote as it scanned would already have changed the rows
    // above it.
    translucent.setPixel(15, 15, qRgba(10, 10, 10, 128));
    const QImage before = translucent.copy();
    EXPECT_FALSE(
        OverlayBlendTable::shared(0.06, translucent.format()).blend(translucent, grey, {}, translucent.rect()));
    EXPECT_EQ(translucent, before) << "nothing is touched";
}

/// Strips of a textured header and labels in a scroll area, as the timeline lays them.
struct TexturedColumn
{
    TexturedColumn()
    {
        area.resize(260, 300);
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        for (int i = 0; i < 6; ++i) {
            auto *header = new QWidget;
            header->setFixedSize(220, 120);
            // Without this the header would not paint its palette colour, and the overlay would
            // have no opaque colour of its own strip to blend with.
            header->setAutoFillBackground(true);
            QPalette palette = header->palette();
            // Hue and brightness change from strip to strip, so a strip drawn at the wrong place
            // shows in the comparison.
            palette.setColor(QPalette::Window, QColor::fromHsv(i * 50, 90, 120 + i * 10));
            header->setPalette(palette);
            auto *label = new QLabel(QStringLiteral("Strip %1").arg(i), header);
            label->move(8, 8);
            tesselNoiseTexture(header);
            layout->addWidget(header);
        }
        // The scroll area takes ownership of the column, which must have its layout by now. Six
        // headers of 120 make at least 720 points, far taller than the area, so there is room to
        // scroll.
        area.setWidget(column);
        area.show();
    }
    QImage windowPixels()
    {
        // Pending paints are carried out first, or the grab could catch the window before its last
        // scroll step.
        QApplication::processEvents();
        return area.screen()->grabWindow(area.winId()).toImage();
    }
    QScrollArea area;
};

TEST(TesselNoiseOverlay, TheDirectBlendLeavesTheEnginesPixelsInTheWindowAndInRenders)
{
    TexturedColumn direct;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&direct.area));
    // Scrolled by steps: each step repaints a part of a header, clipped by the viewport.
    const qint64 before = TesselNoiseOverlay::directBlends();
    for (int step = 1; step <= 9; ++step) {
        // The last step ends at 333, short of the end of the scroll range, so no step is cut off.
        direct.area.verticalScrollBar()->setValue(step * 37);
        QApplication::processEvents();
    }
    const QImage window = direct.windowPixels();
    // The counter is read again between the window's paints and the render, so that each must
    // raise it by itself.
    const qint64 inWindow = TesselNoiseOverlay::directBlends();
    EXPECT_GT(inWindow, before) << "the window's paints took the table";
    const QImage rendered = direct.area.grab().toImage();
    EXPECT_GT(TesselNoiseOverlay::directBlends(), inWindow) << "and so did the render's";
    QImage transparent(direct.area.size(), QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    // Only the children are drawn, without the column's own background, so the gaps between the
    // headers stay transparent in the image.
    direct.area.widget()->render(&transparent, {}, QRegion(), QWidget::DrawChildren);

    // With the switch off, the second column is painted by the engine alone and serves as the
    // reference for all three images.
    RasterTarget::setEnabled(false);
    TexturedColumn engine;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&engine.area));
    // The reference goes to 333 in one move. The stepped column must match it there, which shows
    // that its partial repaints left no seams and blended nothing twice.
    engine.area.verticalScrollBar()->setValue(9 * 37);
    const QImage engineWindow = engine.windowPixels();
    const QImage engineRendered = engine.area.grab().toImage();
    QImage engineTransparent(engine.area.size(), QImage::Format_ARGB32_Premultiplied);
    engineTransparent.fill(Qt::transparent);
    engine.area.widget()->render(&engineTransparent, {}, QRegion(), QWidget::DrawChildren);
    // The switch is static and so outlives this test; it goes back on before the comparisons.
    RasterTarget::setEnabled(true);

    EXPECT_EQ(window, engineWindow) << "after nine scroll steps, as a fresh paint";
    EXPECT_EQ(rendered, engineRendered);
    EXPECT_EQ(transparent, engineTransparent) << "over translucent pixels the engine blends";
}

} // namespace
