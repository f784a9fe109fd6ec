// The paper texture: byte for byte against the python peer, its grain bytes, and the overlay that
// lays it over a widget while the shared settings have it on.
#include "Texture/NoiseTexture.h"
#include "Texture/TesselAppearanceSettings.h"
#include "Texture/TesselNoiseOverlay.h"
#include "Texture/TesselNoiseTexture.h"

#include "TesselTestSupport.h"

#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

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
    // 300 × 100 points at scale 2 and 257 × 100 at scale 1, in their 256-point steps.
    const Case cases[] = {{1024, 512, 2, 1092}, {512, 256, 1, 1092}};
    for (const Case &c : cases) {
        EXPECT_EQ(NoiseTexture::fibreCount(c.width, c.height, c.scale), c.fibres);
        const QByteArray ours = NoiseTexture::paperBytes(c.width, c.height, c.scale);
        ASSERT_EQ(ours.size(), qsizetype(c.width) * c.height);
        EXPECT_EQ(NoiseTexture::paperBytes(c.width, c.height, c.scale), ours) << "the same bytes on every run";
        const TesselTest::ProgramResult reference = TesselTest::runPython(
            source, {QString::number(c.width), QString::number(c.height), QString::number(c.scale)}, {}, 240000);
        ASSERT_EQ(reference.exitCode, 0) << reference.standardError.toStdString();
        ASSERT_EQ(reference.standardOutput.size(), ours.size());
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
    const Case cases[] = {{0, 128}, {-100, 0}, {100, 255}, {1.0f / 0.2695f, 255}};
    for (const Case &c : cases)
        EXPECT_EQ(NoiseTexture::grainByte(c.blurred, 0.2695f), c.byte) << c.blurred;
    EXPECT_EQ(NoiseTexture::grainKey(1.5), 1);
    EXPECT_EQ(NoiseTexture::grainKey(2), 2);
    EXPECT_NE(NoiseTexture::grainTile(1), NoiseTexture::grainTile(2));
    EXPECT_EQ(&NoiseTexture::grainTile(1), &NoiseTexture::grainTile(1.5)) << "one tile per key";

    EXPECT_TRUE(NoiseTexture::makeImage(0, 10, 1).isNull());
    EXPECT_TRUE(NoiseTexture::makeImage(10, 0, 1).isNull());
    const QImage image = NoiseTexture::makeImage(300, 20, 0.5);
    EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(image.size(), QSize(300, 20));
    EXPECT_EQ(image, NoiseTexture::makeImage(300, 20, 1)) << "scales below 1 count as 1";
}

TEST(TesselNoiseOverlay, GrowsInStepsAndNeverShrinks)
{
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
    EXPECT_EQ(overlay->image().size(), QSize(512, 256) * overlay->builtScale());

    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(panel.childAt(20, 20), button) << "the overlay takes no mouse input";

    panel.resize(513, 100);
    EXPECT_EQ(overlay->builtSize(), QSize(768, 256));
    panel.resize(200, 50);
    EXPECT_EQ(overlay->builtSize(), QSize(768, 256)) << "never shrinks";

    settings.setBackgroundTextureEnabled(false);
    EXPECT_EQ(panel.findChild<TesselNoiseOverlay *>(), nullptr);
    settings.setBackgroundTextureEnabled(true);
    EXPECT_NE(panel.findChild<TesselNoiseOverlay *>(), nullptr);
}

} // namespace
