#include "../TesselPlayback/PlaybackTestSupport.h"
#include "JackCapture.h"

#include "TesselPlayback/CsoundPlayer.h"
#include "TesselPlayback/RtAudioBackend.h"

#include "TesselTestSupport.h"
#include "JackHostStart.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace PlaybackTesting;

namespace {

QString uniqueName(const char *what)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(what)).arg(QCoreApplication::applicationPid());
}

std::vector<qint64> clicksIn(const std::vector<float> &samples, std::size_t frames)
{
    std::vector<qint64> at;
    for (std::size_t i = 0; i < frames; ++i)
        if (samples[i] > 0.5f)
            at.push_back(static_cast<qint64>(i));
    return at;
}

/// Plays through the host on the fixture's JACK server while a capture client records.
struct LiveHost
{
    LiveHost()
        : streamName(uniqueName("tessel-host"))
        , capture(uniqueName("tessel-capture"), 2, 48000 * 4)
    {
        auto made = std::make_unique<RtAudioBackend>(streamName);
        backend = made.get();
        host = std::make_unique<TesselAudioHost>(std::move(made));
    }
    bool start()
    {
        TesselError error;
        if (!TesselTest::startOnJack(*host, &error)) {
            ADD_FAILURE() << error.message().toStdString();
            return false;
        }
        return capture.isOpen() && capture.connect(streamName + QStringLiteral(":outport 0"), 0)
            && capture.connect(streamName + QStringLiteral(":outport 1"), 1);
    }
    QString streamName;
    RtAudioBackend *backend = nullptr;
    std::unique_ptr<TesselAudioHost> host;
    JackCapture capture;
};

} // namespace

TEST(JackPlayback, TwoClicksExactlyOneSecondApartAndSwappedByTheMap)
{
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "map [1, 0]" : "in order");
        // A server without real-time scheduling skips a client that is late under load, which moves
        // the clicks in JACK's time; such a run is reported as an xrun and measured again.
        for (int attempt = 0; attempt < 5; ++attempt) {
            LiveHost live;
            ASSERT_TRUE(live.start());
            EXPECT_EQ(live.host->sampleRate(), 48000);
            EXPECT_GE(live.host->deviceOutputChannelCount(), 2);
            EXPECT_GT(live.host->outputLatencySeconds(), 0);
            if (swapped)
                live.host->setOutputChannelMap(std::vector<int>{1, 0});
            // Each cycle the server skips moves its frame time one period ahead of the engine's count.
            const qint64 driftBefore = static_cast<qint64>(live.capture.frameTime()) - live.host->engineFrame();
            live.capture.startRecording();
            // Clicks a moment from now, so the capture is surely listening.
            const qint64 first = live.host->engineFrame() + 24000;
            live.host->attach(std::make_shared<ClickSource>(0, std::vector<qint64>{first, first + 48000}));
            ASSERT_TRUE(TesselTest::waitUntil([&] { return live.capture.frames() >= 48000 * 3; }, 20000));
            live.capture.stopRecording();
            const qint64 drift = static_cast<qint64>(live.capture.frameTime()) - live.host->engineFrame() - driftBefore;
            const bool clean = drift < 256;
            const std::vector<qint64> heard = clicksIn(live.capture.channel(swapped ? 1 : 0), live.capture.frames());
            // The drift is read between cycles, so it can miss one skipped period: a run that heard anything
            // but two clicks one second apart is measured again as well. A real fault fails every run.
            const bool exact = heard.size() == 2 && heard[1] - heard[0] == 48000;
            if ((!clean || !exact) && attempt < 4)
                continue;
            ASSERT_EQ(heard.size(), 2u);
            if (clean) {
                EXPECT_EQ(heard[1] - heard[0], 48000);
            } else {
                // Still disturbed: one second of engine frames plus whole skipped periods, no more than skipped.
                EXPECT_GE(heard[1] - heard[0], 48000);
                EXPECT_LE(heard[1] - heard[0], 48000 + drift + 256);
                EXPECT_EQ((heard[1] - heard[0]) % 256, 48000 % 256);
            }
            EXPECT_TRUE(clicksIn(live.capture.channel(swapped ? 0 : 1), live.capture.frames()).empty());
            EXPECT_EQ(live.host->clock().state().renderedSampleCount, live.host->engineFrame());
            live.host->stop();
            break;
        }
    }
}

TEST(JackPlayback, AStalledSourceCountsAnXrun)
{
    class Stall : public RenderSource
    {
    public:
        void render(qint64, int, float *const *, int) override
        {
            if (m_done.exchange(true))
                return;
            std::this_thread::sleep_for(std::chrono::microseconds(11000));
        }

    private:
        std::atomic<bool> m_done{false};
    };
    LiveHost live;
    ASSERT_TRUE(live.start());
    const qint64 before = live.host->xrunCount();
    live.host->attach(std::make_shared<Stall>());
    EXPECT_TRUE(TesselTest::waitUntil([&] { return live.host->xrunCount() > before; }, 5000))
        << "the capture client saw " << live.capture.xruns() << " xruns";
    live.host->stop();
}

TEST(JackPlayback, CsoundEventsSoundAtTheirTransportTime)
{
    // A Csound event on the left and a click at the engine frame of the same transport time on the right
    // must be heard together.
    for (int attempt = 0; attempt < 5; ++attempt) {
        LiveHost live;
        ASSERT_TRUE(live.start());
        live.host->seek(0, 0.1);
        CsoundPlayer player(*live.host, live.host->clock());
        player.patchSource
            = QStringLiteral("sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 1\ninstr 1\n  outs a(0.5), a(0)\nendin\n");
        player.onMessage = [](const QString &) {};
        player.begin();
        ASSERT_TRUE(player.isPlaying());
        EXPECT_TRUE(player.renderAheadIsRunning());
        const qint64 driftBefore = static_cast<qint64>(live.capture.frameTime()) - live.host->engineFrame();
        live.capture.startRecording();
        const double at = live.host->clock().currentTime() + 1.0;
        live.host->attach(
            std::make_shared<ClickSource>(1, std::vector<qint64>{live.host->clock().engineSampleTime(at)}));
        TCDictionary values;
        values.insert(TCKey("csoundInstrument"), TCValue(1LL));
        ASSERT_EQ(player.schedule(
                      PlayableEvent::eventWithObjectID(QStringLiteral("E"), QStringLiteral("S"), at, 0.3, values)),
            std::nullopt);
        ASSERT_TRUE(TesselTest::waitUntil([&] { return live.capture.frames() >= 48000 * 2; }, 20000));
        live.capture.stopRecording();
        const qint64 drift = static_cast<qint64>(live.capture.frameTime()) - live.host->engineFrame() - driftBefore;
        const std::vector<qint64> clicks = clicksIn(live.capture.channel(1), live.capture.frames());
        qint64 onset = -1;
        for (std::size_t i = 0; i < live.capture.frames() && onset < 0; ++i)
            if (live.capture.channel(0)[i] > 0.25f)
                onset = static_cast<qint64>(i);
        const bool clean = drift < 256 && player.underrunFrames() == 0;
        player.stop();
        live.host->stop();
        if (!clean && attempt < 4)
            continue;
        ASSERT_EQ(clicks.size(), 1u);
        ASSERT_GE(onset, 0);
        EXPECT_LE(std::abs(onset - clicks[0]), 32) << "onset " << onset << ", click " << clicks[0];
        break;
    }
}
