// The audio preview over the offline host: the worker renders and queues blocks, the test renders
// the host block by block and compares what the voices played with the spectrum's own signal.
#include "Support/SpectralFixtures.h"

#include "../../TesselPlayback/PlaybackTestSupport.h"

#include "TesselApp/Spectral/FFTEditorState.h"
#include "TesselApp/Spectral/FFTPreviewEngine.h"
#include "TesselApp/Spectral/FFTPreviewRenderer.h"

#include "TesselPlayback/FFTPreviewVoices.h"

#include "TesselTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <cmath>

using namespace SpectralTest;
using namespace PlaybackTesting;

namespace {

// Host and sessions share this rate in the fixtures, so samples played can be compared one to one
// with samples rendered; the conversion test opens its host at 44100 instead.
constexpr double rate = 48000;

/// A backend that refuses to open, as a device that has gone away does.
class RefusingBackend : public TesselAudioBackend
{
public:
    // The last test expects this very text as the editor's notice, so the two strings must stay
    // equal.
    bool open(const StreamRequest &, TesselAudioHost &, TesselError *error) override
    {
        if (error)
            *error = TesselError(QStringLiteral("test"), 1, QStringLiteral("The output device is gone."));
        return false;
    }
    bool start(TesselError *) override { return false; }
    void close() override { }
    bool isStreamRunning() const override { return false; }
    int channelCount() const override { return 2; }
    double sampleRate() const override { return rate; }
    double outputLatencySeconds() const override { return 0; }
};

// The order matters: the worker has to finish first, so that whatever it posted to this thread is
// already in the queue when the events are processed.
void settle(FFTPreviewEngine &engine)
{
    engine.waitForWorker();
    QCoreApplication::processEvents();
}

/// Renders `frames` host frames in steps of 512, letting the worker catch up before each step;
/// returns what both output channels played.
std::vector<std::vector<float>> play(OfflineHost &offline, FFTPreviewEngine &engine, qint64 frames)
{
    // Clearing before capturing makes index 0 of the result the first frame rendered by this call,
    // which the callers' sample arithmetic relies on.
    offline.backend->clearCaptured();
    offline.backend->setCapturing(true);
    // The length is rounded up to whole steps: a request for 2816 frames renders six steps, 3072
    // frames.
    for (qint64 done = 0; done < frames; done += 512) {
        settle(engine);
        offline.backend->render(512, 512);
    }
    // One more round after the last step, so that a stop or a position reported by that step has
    // arrived before the caller looks.
    settle(engine);
    offline.backend->setCapturing(false);
    return offline.backend->captured();
}

// Peak of the absolute values in [from, to), with `to` cut to what was captured. An empty range
// gives 0, so a check for silence needs a capture that reaches into its range.
double largest(const std::vector<float> &samples, std::size_t from, std::size_t to)
{
    double most = 0;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
        most = std::max(most, static_cast<double>(std::fabs(samples[i])));
    return most;
}

// An engine on a started offline host, plus the reference signal the same session gives when
// rendered directly. The engine holds the host's raw pointer, so `offline` is declared before it
// and destroyed after it.
struct PreviewFixture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(offline.start());
        session = sineSession(rate, 0.3);
        ASSERT_TRUE(session);
        engine = FFTPreviewEngine::make(session, offline.host.get());
        ASSERT_TRUE(engine);
        // No solo and the engine's own length: index i of `signal` is what an unlooped play from 0
        // must put out as sample i.
        signal = FFTPreviewRenderer{session, std::nullopt}.render(0, engine->totalSamples(), 0);
    }
    void start(double from, std::optional<FFTPreviewEngine::Loop> loop = std::nullopt,
        std::optional<FFTEditorSelection> solo = std::nullopt)
    {
        engine->play(from, loop, std::move(solo));
        // Playing begins asynchronously, so tests may render only after the flag has turned true.
        ASSERT_TRUE(TesselTest::waitUntil([&] { return engine->isPlaying(); }));
    }
    OfflineHost offline{rate, 2};
    std::shared_ptr<FFTEditSession> session;
    std::unique_ptr<FFTPreviewEngine> engine;
    std::vector<float> signal;
};

} // namespace

TEST_F(PreviewFixture, PlaysTheSignalOnBothSidesAndStopsAtItsEnd)
{
    start(0);
    // The extra 4096 frames run past the end, so that the silence after the signal and the stop
    // itself can be observed.
    const auto out = play(offline, *engine, engine->totalSamples() + 4096);
    ASSERT_GE(out[0].size(), signal.size());
    double worst = 0;
    for (std::size_t i = 0; i < signal.size(); ++i)
        worst = std::max({worst, std::fabs(static_cast<double>(out[0][i] - signal[i])),
            std::fabs(static_cast<double>(out[1][i] - signal[i]))});
    EXPECT_LT(worst, 1e-6);
    // Guards the comparison above: two silent signals would agree as well. The sine's amplitude is
    // 0.5.
    EXPECT_GT(largest(out[0], 0, signal.size()), 0.45);
    EXPECT_LT(largest(out[0], signal.size(), out[0].size()), 1e-7);
    EXPECT_TRUE(TesselTest::waitUntil([&] { return !engine->isPlaying(); }));
    // Reaching the end by itself must also detach the voices from the host and leave no current
    // time.
    EXPECT_FALSE(offline.host->isAttached(engine->voices().get()));
    EXPECT_FALSE(engine->currentTime(false));

    // From beyond the end: it starts, and stops at once.
    std::vector<bool> seen;
    QObject::connect(engine.get(), &FFTPreviewEngine::isPlayingChanged, [&] { seen.push_back(engine->isPlaying()); });
    engine->play(10, std::nullopt, std::nullopt);
    // Waits for the two recorded changes and not for the flag, because playing may begin and end
    // between two polls.
    EXPECT_TRUE(TesselTest::waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(PreviewFixture, LoopsRepeatTheirSamplesAndAStartPastTheLoopWraps)
{
    struct Case
    {
        // `from` and `loop` are in seconds, `lower` and `length` in samples: 0.1 s is sample 4800,
        // and 0.1 to 0.15 s spans 2400 samples.
        double from;
        FFTPreviewEngine::Loop loop;
        std::int64_t lower;
        std::int64_t length;
    };
    // A loop from 0.1 s to 0.1 s is one hop long; a start after the loop's end begins at its start.
    for (const Case &c : {Case{0, {0.1, 0.1}, 4800, 256}, Case{0.25, {0.1, 0.15}, 4800, 2400}}) {
        start(c.from, c.loop);
        const auto out = play(offline, *engine, 3 * c.length + 2048);
        double worst = 0;
        // Output sample i must be loop sample i modulo the length. In the second case i = 2400 is
        // signal[4800] again and i = 5000 is signal[4800 + 200]; the tight limit leaves no room
        // for a fade at the seam.
        for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(c.length); ++i)
            worst = std::max(worst,
                std::fabs(static_cast<double>(
                    out[0][i] - signal[static_cast<std::size_t>(c.lower + static_cast<std::int64_t>(i) % c.length)])));
        EXPECT_LT(worst, 1e-6) << c.from;
        EXPECT_TRUE(engine->isPlaying());
        engine->stop();
        // Without this wait the next start() could take the old preview's flag for its own.
        ASSERT_TRUE(TesselTest::waitUntil([&] { return !engine->isPlaying(); }));
    }
}

TEST_F(PreviewFixture, SoloKeepsOnlyTheSelectedCells)
{
    // Nothing selected: silence.
    start(0, std::nullopt, FFTEditorSelection::none());
    auto out = play(offline, *engine, 8192);
    EXPECT_LT(largest(out[0], 0, out[0].size()), 1e-7);
    // Frames 20 … 30 with every bin: only their stretch sounds.
    engine->stop();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !engine->isPlaying(); }));
    start(0, std::nullopt, FFTEditorSelection::rectangle({20, 30}, {0, session->shape().binCount - 1}));
    out = play(offline, *engine, 14000);
    // With 1024-sample frames every 256 samples, frames 20 to 30 reach from 5120 to 30 * 256 +
    // 1024 = 8704. Samples 6000 to 7500 are overlapped by selected frames alone and sound in full;
    // the two outer ranges lie clear of the selection.
    EXPECT_LT(largest(out[0], 0, 3000), 1e-6);
    EXPECT_GT(largest(out[0], 6000, 7500), 0.4);
    EXPECT_LT(largest(out[0], 10500, 14000), 1e-6);
}

TEST_F(PreviewFixture, RetargetsCrossfadeAndCoalesce)
{
    // The loop keeps the preview running however many frames the test renders. The frames played
    // before the first retarget give the voice a position, so the flush can crossfade and needs no
    // restart.
    const FFTPreviewEngine::Loop whole{0, 0.29};
    start(0, whole);
    play(offline, *engine, 2048);
    // Silencing the solo crossfades into silence 0.05 s ahead, with no sample louder than before.
    engine->retarget(std::nullopt, FFTEditorSelection::none());
    ASSERT_TRUE(TesselTest::waitUntil([&] { return engine->flushCount() == 1; }));
    auto out = play(offline, *engine, 9600);
    EXPECT_GT(largest(out[0], 0, 2000), 0.4);
    // Just above the sine's 0.5: the outgoing and incoming sound must not add up to a bump.
    EXPECT_LT(largest(out[0], 0, out[0].size()), 0.52);
    // 2400 samples are the 0.05 s lead, 720 the 15 ms fade and 512 one host block of slack, so
    // from sample 3632 on nothing may sound.
    EXPECT_LT(largest(out[0], 2400 + 720 + 512, out[0].size()), 1e-6);
    EXPECT_EQ(engine->restartCount(), 0);
    // A burst of retargets: one flush at once, at most one more, never sooner than 80 ms after it.
    // The sleeps are about time itself: past the 80 ms, each only longer on a loaded machine.
    QThread::msleep(100);
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < 5; ++i)
        engine->retarget(std::nullopt, FFTEditorSelection::none());
    ASSERT_TRUE(TesselTest::waitUntil([&] { return engine->flushCount() >= 2; }));
    settle(*engine);
    const int soon = engine->flushCount();
    // The count is read before the clock. If less than 80 ms have passed now, the count surely
    // belongs to that window; on a slower machine the check is skipped.
    if (burst.elapsed() < 80) {
        EXPECT_EQ(soon, 2) << "none more within 80 ms";
    }
    QThread::msleep(120);
    settle(*engine);
    // Five calls add one or two flushes to the first one, depending on whether the later calls
    // were still waiting when the immediate flush ran.
    EXPECT_LE(engine->flushCount(), 3);
    // Either two or three by now, so the next wait counts from the actual value.
    const int flushes = engine->flushCount();
    // A retarget without a loop keeps the loop; bringing the sound back plays it again.
    engine->retarget(std::nullopt, std::nullopt);
    ASSERT_TRUE(TesselTest::waitUntil([&] { return engine->flushCount() == flushes + 1; }, 500));
    out = play(offline, *engine, 48000);
    // The loop is 0.29 * 48000 = 13920 samples long. Sound after sample 24000 therefore proves
    // that the preview still loops, since a single pass would have ended by then.
    EXPECT_GT(largest(out[0], 24000, 48000), 0.4);
    EXPECT_TRUE(engine->isPlaying());
}

TEST_F(PreviewFixture, PositionMetersAndGain)
{
    // Before any play there is no position, not even an extrapolated one.
    EXPECT_FALSE(engine->currentTime(true));
    start(0);
    play(offline, *engine, 4608);
    const auto heard = engine->currentTime(false);
    ASSERT_TRUE(heard);
    // Nine steps of 512 are 4608 frames, 0.096 s. The reported position may be off by one host
    // block, and the 1e-9 absorbs rounding.
    EXPECT_NEAR(*heard, 4608 / rate, 512 / rate + 1e-9);
    const auto extrapolated = engine->currentTime(true);
    ASSERT_TRUE(extrapolated);
    // Extrapolation may run ahead of the rendered position by at most 0.05 s, however long the
    // host pauses.
    EXPECT_LE(*extrapolated - *heard, 0.05 + 1e-9);
    // The meters saw the 0.5 sine: about −6 dB.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return engine->meterLevel() > 0; }));
    EXPECT_NEAR(engine->level().peakDB, 20 * std::log10(0.5), 1.0);
    EXPECT_EQ(engine->levels(TesselLevelMeter::currentDate()).size(), 1u);
    // The engine limits the gain to between 0 and 4: 6 becomes 4, and -1 becomes 0, which the
    // silent render below shows.
    engine->setGain(6);
    EXPECT_EQ(engine->gain(), 4.0f);
    engine->setGain(-1);
    const auto silent = play(offline, *engine, 2048);
    EXPECT_LT(largest(silent[0], 0, silent[0].size()), 1e-9);
    engine->stop();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !engine->isPlaying(); }));
    // The meter level drops to 0 with the stop, while the decibel display still falls gradually,
    // fed with silence until it reaches the floor.
    EXPECT_EQ(engine->meterLevel(), 0.0f);
    // Silence decays the meters to their floor (hold 1.5 s, 60 dB in 5.1 s); then the feeding ends.
    EXPECT_TRUE(engine->isMeterSilenceRunning());
    // Hold and full fall take 1.5 + 5.1 = 6.6 s at most, so the limit leaves nearly twice that.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !engine->isMeterSilenceRunning(); }, 12000));
    EXPECT_NEAR(engine->level().peakDB, -60, 0.01);
}

TEST_F(PreviewFixture, AFlushThatCannotLocateThePlayingPositionRestartsWithAFadeIn)
{
    // Nothing rendered yet: the voice has no render time, so the flush restarts from the first sample
    // not yet queued (three blocks of 16 hops in) with a 15 ms fade-in.
    start(0);
    // Lets the worker queue its blocks while nothing is rendered, which fixes the restart position
    // at sample 12288.
    settle(*engine);
    engine->retarget(std::nullopt, std::nullopt);
    ASSERT_TRUE(TesselTest::waitUntil([&] { return engine->restartCount() == 1; }));
    const auto out = play(offline, *engine, 4096);
    const std::size_t first = 3 * 16 * 256;
    EXPECT_NEAR(out[0][0], 0.0f, 1e-6);
    double worst = 0;
    ASSERT_GT(signal.size(), first + 1024);
    // The fade lasts 15 ms, 720 samples, so from there on the output must be the plain signal,
    // shifted by `first`.
    for (std::size_t i = 720; first + i < signal.size(); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(out[0][i] - signal[first + i])));
    EXPECT_LT(worst, 1e-6);
    // Halfway through the fade, at 360 of 720 samples, the gain is sin(π/4), about 0.707: the fade
    // follows a quarter sine, where a straight line would give 0.5.
    EXPECT_NEAR(out[0][360], signal[first + 360] * std::sin(M_PI / 4), 1e-6);
}

TEST(FFTPreviewEngine, LoopSamplesAndCarriedPositions)
{
    using R = FFTPreviewEngine::SampleRange;
    EXPECT_EQ(FFTPreviewEngine::samplesOf(std::nullopt, rate, 256, 96000), std::nullopt);
    // Ranges are half-open and cut to the 96000 samples available. An empty loop grows to one hop,
    // 256 samples; an end at 3 s is cut to 96000, and a start at -1 s to 0.
    EXPECT_EQ(FFTPreviewEngine::samplesOf(std::pair{1.0, 1.0}, rate, 256, 96000), (R{48000, 48256}));
    EXPECT_EQ(FFTPreviewEngine::samplesOf(std::pair{1.99, 3.0}, rate, 256, 96000), (R{95520, 96000}));
    EXPECT_EQ(FFTPreviewEngine::samplesOf(std::pair{-1.0, 0.5}, rate, 256, 96000), (R{0, 24000}));
    // Rate 1000: 0.6 s into a 1 s loop.
    struct Case
    {
        std::optional<R> from;
        std::optional<R> to;
        std::int64_t expected;
    };
    // Position 600 keeps its offset into the new loop: 2000 + 600 = 2600, or the last sample,
    // 2499, if the loop is shorter. Without an old loop the position itself is clamped into the
    // new one, giving 2000 or 499. Without a new loop, or with an empty one, it stays 600.
    for (const Case &c : {Case{R{0, 1000}, R{2000, 2500}, 2499}, Case{R{0, 1000}, R{2000, 4000}, 2600},
             Case{std::nullopt, R{2000, 2500}, 2000}, Case{std::nullopt, R{0, 500}, 499},
             Case{R{0, 1000}, std::nullopt, 600}, Case{R{0, 1000}, R{5, 5}, 600}})
        EXPECT_EQ(FFTPreviewEngine::carriedOver(600, c.from, c.to), c.expected);
}

TEST(FFTPreviewEngine, AnotherHostRateIsConverted)
{
    OfflineHost offline(44100, 2);
    ASSERT_TRUE(offline.start());
    auto session = sineSession(rate, 0.3);
    auto engine = FFTPreviewEngine::make(session, offline.host.get());
    ASSERT_TRUE(engine);
    engine->play(0, std::nullopt, std::nullopt);
    ASSERT_TRUE(TesselTest::waitUntil([&] { return engine->isPlaying(); }));
    const auto out = play(offline, *engine, 16384);
    // 1 kHz at 44.1 kHz: 44.1 samples a period, counted by rising zero crossings over 0.2 s.
    int crossings = 0;
    for (std::size_t i = 2000; i < 2000 + 8820; ++i)
        crossings += out[0][i - 1] < 0 && out[0][i] >= 0;
    // 8820 samples are 0.2 s at the host's rate, so 1 kHz gives 200 crossings. Unconverted samples
    // would have 48 to a period and give about 184, well outside the tolerance.
    EXPECT_NEAR(crossings, 200, 2);
    EXPECT_GT(largest(out[0], 2000, 10000), 0.45);
}

TEST(FFTPreviewEngine, NoEngineWithoutPhasesOrHost)
{
    OfflineHost offline;
    // A missing precondition gives a null engine, and callers have to test for it.
    EXPECT_FALSE(FFTPreviewEngine::make(openSession(40, 1024), offline.host.get()));
    EXPECT_FALSE(FFTPreviewEngine::make(sineSession(rate, 0.1), nullptr));
}

// MARK: Preview control

namespace {

// The provider is global and must be set before an FFTEditorState is constructed, which makes its
// engine from it. TearDown clears it because the lambda captures this fixture. `host` is
// initialised from `offline`, so it has to be declared after it.
struct ControlFixture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(offline.start());
        FFTPreviewEngine::setHostProvider([this] { return host; });
    }
    void TearDown() override { FFTPreviewEngine::setHostProvider({}); }
    OfflineHost offline{rate, 2};
    TesselAudioHost *host = offline.host.get();
};

} // namespace

TEST_F(ControlFixture, PlansFollowTheSelection)
{
    FFTEditorState state(sineSession(rate, 0.5));
    // fft 1024, hop 256: frames 10 … 19 run from (2560 + 384) / 48000 to (5120 + 384) / 48000.
    state.setStartTime(0.2);
    EXPECT_EQ(state.playbackPlan(), (FFTEditorState::PlaybackPlan{0.2, std::nullopt, std::nullopt}));
    const auto rectangle = FFTEditorSelection::rectangle({10, 19}, {0, 40});
    state.setSelection(rectangle);
    auto plan = state.playbackPlan();
    // The 384 is half a frame less half a hop, 512 - 128: each frame stands for the hop around its
    // centre. The last frame is included, so the end is counted from frame 20.
    EXPECT_DOUBLE_EQ(plan.start, 2944 / rate);
    ASSERT_TRUE(plan.loop);
    EXPECT_DOUBLE_EQ(plan.loop->second, 5504 / rate);
    EXPECT_EQ(plan.solo, rectangle);
    state.setLoopSelection(false);
    plan = state.playbackPlan();
    // Turning the loop off affects just the loop; the selection is still played solo.
    EXPECT_FALSE(plan.loop);
    EXPECT_TRUE(plan.solo);
    // Columns without any bins count as no selection. The plan falls back to the start time set
    // above, which the plans for the rectangle have left at 0.2.
    state.setSelection(FFTEditorSelection::spans({{3, {}}, {4, {}}}));
    EXPECT_EQ(state.playbackPlan(), (FFTEditorState::PlaybackPlan{0.2, std::nullopt, std::nullopt}));
}

TEST_F(ControlFixture, PlayStopReturnAndTheMirroredFlag)
{
    FFTEditorState state(sineSession(rate, 0.5));
    ASSERT_TRUE(state.engine());
    state.setSelection(FFTEditorSelection::rectangle({10, 19}, {0, 40}));
    state.setNotice(QStringLiteral("old"));
    state.togglePlay();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return state.isPlaying(); }));
    EXPECT_EQ(state.notice(), std::nullopt);
    // Playing a selection moves the start time to its beginning, and the retarget and stop below
    // leave it there although the new selection begins at frame 12.
    EXPECT_DOUBLE_EQ(state.startTime(), 2944 / rate);
    EXPECT_TRUE(state.playingSelection());
    // A new selection retargets the running preview without restarting it.
    state.setSelection(FFTEditorSelection::rectangle({12, 30}, {0, 40}));
    ASSERT_TRUE(TesselTest::waitUntil([&] { return state.engine()->flushCount() == 1; }));
    state.togglePlay();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !state.isPlaying(); }));
    EXPECT_DOUBLE_EQ(state.startTime(), 2944 / rate);

    state.setPreviewGain(6);
    // The state keeps the value it was given, and the limit applies in the engine alone.
    EXPECT_EQ(state.previewGain(), 6.0f);
    EXPECT_EQ(state.engine()->gain(), 4.0f);
    state.setPreviewGain(-1);
    EXPECT_EQ(state.engine()->gain(), 0.0f);

    state.deselect();
    state.togglePlay();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return state.isPlaying(); }));
    state.setFirstVisibleFrame(30);
    state.playhead().setTime(0.3);
    state.returnToStart();
    EXPECT_TRUE(TesselTest::waitUntil([&] { return !state.isPlaying(); }));
    EXPECT_EQ(state.firstVisibleFrame(), 0);
    EXPECT_EQ(state.startTime(), 0);
    EXPECT_EQ(state.playhead().time(), std::nullopt);

    // A new session comes with a new engine, not playing, at the same gain.
    state.togglePlay();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return state.isPlaying(); }));
    // Adopted while playing: the flag must be false straight away, without waiting for events from
    // the old engine.
    state.adopt(sineSession(rate, 0.4));
    ASSERT_TRUE(state.engine());
    EXPECT_FALSE(state.isPlaying());
    EXPECT_EQ(state.engine()->gain(), 0.0f);
}

TEST(FFTPreviewControl, WithoutAnEngineOrWhenTheOutputFailsToStart)
{
    {
        // With no provider there is no engine. Play then does nothing, but returning to the start
        // must still reset the start time and the scroll position.
        FFTPreviewEngine::setHostProvider({});
        FFTEditorState state(sineSession(rate, 0.2));
        EXPECT_FALSE(state.engine());
        state.setStartTime(0.1);
        state.setFirstVisibleFrame(5);
        state.togglePlay();
        EXPECT_FALSE(state.isPlaying());
        state.returnToStart();
        EXPECT_EQ(state.startTime(), 0);
        EXPECT_EQ(state.firstVisibleFrame(), 0);
    }
    // Declared before the state, so that the host outlives the engine using it.
    TesselAudioHost host(std::make_unique<RefusingBackend>());
    FFTPreviewEngine::setHostProvider([&host] { return &host; });
    FFTEditorState state(sineSession(rate, 0.2));
    ASSERT_TRUE(state.engine());
    state.setSelection(FFTEditorSelection::rectangle({4, 9}, {0, 40}));
    state.togglePlay();
    // The failure arrives later, through the notice; togglePlay itself reports nothing. The start
    // time has moved to the selection all the same: (1024 + 384) / 48000 s.
    EXPECT_TRUE(TesselTest::waitUntil([&] { return state.notice().has_value(); }));
    EXPECT_EQ(state.notice(), QStringLiteral("The output device is gone."));
    EXPECT_DOUBLE_EQ(state.startTime(), (4 * 256 + 384) / rate);
    EXPECT_FALSE(state.isPlaying());
    // The provider refers to the local host, so it is cleared before that goes out of scope.
    FFTPreviewEngine::setHostProvider({});
}
