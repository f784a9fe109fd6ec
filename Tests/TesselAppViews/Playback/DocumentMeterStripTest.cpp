// The document's meter strip over a real (offline) audio host: the host's levels in the bars, its
// master volume on the fader, the clearing, and the document's playing state and channel count.
#include "../../TesselApp/Document/DocumentTestSupport.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Playback/Views/DocumentMeterStrip.h"

#include <Meters/LevelMeterView.h>
#include <TesselPlayback/OfflineBackend.h>
#include <TesselPlayback/OutputSetup.h>
#include <TesselPlayback/RenderSource.h>
#include <TesselPlayback/TesselAudioHost.h>

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// A steady square wave of ±0.5 on the first channel.
class HalfScaleSource : public RenderSource
{
public:
    void render(qint64 firstFrame, int frames, float *const *bus, int) override
    {
        for (int i = 0; i < frames; ++i)
            bus[0][i] += ((firstFrame + i) / 24) % 2 == 0 ? 0.5f : -0.5f;
    }
};

class DocumentMeterStripTest : public DocumentTesting::DocumentTest
{
protected:
    TesselDocument doc;
};

TEST_F(DocumentMeterStripTest, TheStripShowsTheHostAndFollowsTheDocument)
{
    auto *backend = new OfflineBackend(48000, 2);
    TesselAudioHost host{std::unique_ptr<TesselAudioBackend>(backend)};
    ASSERT_TRUE(host.start());
    host.attach(std::make_shared<HalfScaleSource>());
    backend->render(4800);

    DocumentMeterStrip strip(doc, host);
    strip.resize(240, 200);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    LevelMeterBar &bar = strip.bar();
    EXPECT_EQ(bar.geometry(), QRect(10, 10, 220, 180)) << "inset by 10";
    (void)strip.grab();
    const auto shown = bar.meters()->shownBars();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NEAR(shown[0].maxRecordedDB, 20 * std::log10(0.5), 0.2);
    EXPECT_LE(shown[1].peakDB, -60);
    EXPECT_EQ(bar.meters()->labelText(0), QStringLiteral("-6.0"));

    // Clicking channel 1's label clears the host's max recorded level of that channel only.
    const auto layout = bar.meters()->currentLayout();
    QTest::mouseClick(bar.meters(), Qt::LeftButton, {}, layout.channels[0].label.center().toPoint());
    EXPECT_LE(host.currentLevels()[0].maxRecordedDB, -60);

    // The fader drives the master volume and shows changes made elsewhere.
    ASSERT_NE(bar.fader(), nullptr);
    host.setMasterVolume(0.5f);
    bar.fader()->syncTimerFired();
    EXPECT_EQ(bar.fader()->valueText(), QStringLiteral("-6.0"));
    const QPointF thumb(bar.fader()->trackColumn().center().x(), bar.fader()->thumbCenterY());
    QTest::mouseClick(bar.fader(), Qt::LeftButton, {}, thumb.toPoint());
    QTest::mouseClick(bar.fader(), Qt::LeftButton, {}, thumb.toPoint(), 10);
    EXPECT_EQ(host.masterVolume(), 1.0f) << "a double-click resets the host to unity";

    // Playing state and channel count come from the document.
    doc.playback().setIsPlaying(true);
    EXPECT_TRUE(bar.isFollowingFrames());
    doc.playback().setIsPlaying(false);
    EXPECT_TRUE(bar.isSettling());
    doc.viewState().setOutputSetup(OutputSetup(6, true));
    EXPECT_EQ(bar.meters()->shownBars().size(), 6u);
    doc.viewState().setOutputSetup(OutputSetup(0, true));
    EXPECT_EQ(DocumentMeterStrip::channelCount(doc), 1);
    host.stop();
}

} // namespace
