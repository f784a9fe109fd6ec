/*
 * Checks device listing and the audio host's rules for starting, mixing, metering and sleeping,
 * without audio hardware. A fake backend counts what the host asks of it and can fail its first
 * starts, while a fake device list replaces the system's; the mixing and meter tests use an
 * offline host whose output is captured. The host owns its backend, so tests keep a raw pointer
 * for looking at the counters. Numbers such as the configuration and the count of running signals
 * build up through a test, so its steps depend on their order.
 */
#include "PlaybackTestSupport.h"

#include "TesselPlayback/TesselAudioDevices.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>

#include <cmath>

using namespace PlaybackTesting;

namespace {

/// A backend that fails the first `failures` starts and records what it was asked to open.
class FakeBackend : public TesselAudioBackend
{
public:
    FakeBackend(int channels, int failures)
        : m_channels(channels)
        , m_failures(failures)
    { }
    // Opening succeeds each time; failures are left to start(), so the retry rule can be tested
    // through the start count alone.
    bool open(const StreamRequest &request, TesselAudioHost &, TesselError *) override
    {
        ++opens;
        lastRequest = request;
        return true;
    }
    bool start(TesselError *error) override
    {
        ++starts;
        // The count drops on each call, so with 1 the first start fails and the second succeeds;
        // with 2 both fail. Below zero it no longer matters.
        if (m_failures-- > 0) {
            TesselError::set(error, QStringLiteral("fake"), 7, QStringLiteral("The fake device is busy."));
            return false;
        }
        running = true;
        return true;
    }
    void close() override { running = false; }
    bool isStreamRunning() const override { return running; }
    // Refuses unless the test has set pausable and the stream runs, so a host on this backend can
    // sleep only in a test that asks for it.
    bool pause() override
    {
        if (!pausable || !running)
            return false;
        paused = true;
        return true;
    }
    bool resume(TesselError *) override
    {
        paused = false;
        ++resumes;
        return true;
    }
    int channelCount() const override { return m_channels; }
    // Fixed at 44100 whatever was requested; the host's clock is expected to take this rate from
    // the backend.
    double sampleRate() const override { return 44100; }
    double outputLatencySeconds() const override { return 0.01; }

    int opens = 0;
    int starts = 0;
    bool running = false;
    bool pausable = false;
    bool paused = false;
    int resumes = 0;
    StreamRequest lastRequest;

private:
    int m_channels;
    int m_failures;
};

struct FakeDevices
{
    FakeDevices()
    {
        // The lister is shared by the whole process, so a FakeDevices object must live as long as
        // the test starts hosts, and its destructor puts an empty one back for the tests that
        // follow.
        TesselAudioDevices::setLister([] {
            return std::vector<TesselAudioDevices::Probe>{{0, QStringLiteral("Speakers"), std::nullopt, 2, false},
                {1, QStringLiteral("Microphone"), std::nullopt, 0, false},
                {2, QStringLiteral("speakers 2"), QStringLiteral("uid-2"), 6, false},
                {3, QStringLiteral("USB Audio"), QStringLiteral("uid-usb"), 2, true}};
        });
    }
    ~FakeDevices() { TesselAudioDevices::setLister({}); }
};

} // namespace

TEST(AudioDevices, DefaultFirstThenByNameOutputsOnly)
{
    const FakeDevices devices;
    const std::vector<TesselAudioDevice> list = TesselAudioDevices::availableOutputs();
    // USB Audio comes first as the default, the microphone drops out for having no output
    // channels, and Speakers, which has no UID, gets its name as one.
    const std::vector<TesselAudioDevice> expected{{3, QStringLiteral("USB Audio"), QStringLiteral("uid-usb")},
        {0, QStringLiteral("Speakers"), QStringLiteral("Speakers")},
        {2, QStringLiteral("speakers 2"), QStringLiteral("uid-2")}};
    EXPECT_EQ(list, expected);
    EXPECT_EQ(TesselAudioDevices::defaultOutputDeviceID(), 3u);
    // Device 0 is a valid answer, which is why "not found" is nullopt and not zero.
    EXPECT_EQ(TesselAudioDevices::usableOutputDevice(QStringLiteral("Speakers"), list), 0u);
    EXPECT_EQ(TesselAudioDevices::usableOutputDevice(QStringLiteral("gone"), list), std::nullopt);
    EXPECT_TRUE(TesselAudioDevices::outputsFrom({{5, QStringLiteral("Line In"), std::nullopt, 0, true}}).empty());
}

TEST(AudioHost, StartRulesRetryDeviceChangesAndMap)
{
    const FakeDevices devices;
    auto made = std::make_unique<FakeBackend>(6, 1);
    // Taken before the move hands ownership to the host; the pointer is good for as long as the
    // host lives.
    FakeBackend *backend = made.get();
    TesselAudioHost host(std::move(made));
    int runningSignals = 0;
    QObject::connect(&host, &TesselAudioHost::isRunningChanged, [&] { ++runningSignals; });

    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(host.start());
    // The first start fails, and the host waits before its one retry, so start() blocks for at
    // least 140 ms here. The failed attempt adds neither a running signal nor a configuration.
    EXPECT_GE(timer.elapsed(), 140);
    EXPECT_EQ(backend->starts, 2);
    EXPECT_TRUE(host.isRunning());
    EXPECT_EQ(runningSignals, 1);
    EXPECT_EQ(host.configuration(), 1);
    EXPECT_EQ(host.deviceOutputChannelCount(), 6);
    EXPECT_EQ(host.clock().sampleRate(), 44100);

    // A second start with the same device leaves the host alone.
    ASSERT_TRUE(host.start());
    EXPECT_EQ(host.configuration(), 1);
    EXPECT_EQ(backend->opens, 1);

    // A map shorter than the device's six channels is filled up with each remaining channel's own
    // number; a longer one, as below, is cut to six.
    host.setOutputChannelMap(std::vector<int>{1, 0});
    EXPECT_EQ(host.appliedOutputChannelMap(), (std::vector<int>{1, 0, 2, 3, 4, 5}));
    host.setOutputChannelMap(std::vector<int>{5, 4, 3, 2, 1, 0, 9, 9});
    EXPECT_EQ(host.appliedOutputChannelMap(), (std::vector<int>{5, 4, 3, 2, 1, 0}));

    // A changed device restarts on it.
    host.outputDeviceUID = QStringLiteral("uid-2");
    ASSERT_TRUE(host.start());
    EXPECT_EQ(host.configuration(), 2);
    EXPECT_EQ(backend->lastRequest.deviceID, 2u);
    // A device that is gone: the default, asked for explicitly.
    host.outputDeviceUID = QStringLiteral("unplugged");
    host.bufferSizeFrames = 512;
    ASSERT_TRUE(host.start());
    EXPECT_EQ(backend->lastRequest.deviceID, 3u);
    EXPECT_EQ(backend->lastRequest.bufferFrames, 512u);
    EXPECT_EQ(host.configuration(), 3);

    // Master volume is held between 0 and 4.
    host.setMasterVolume(6);
    EXPECT_EQ(host.masterVolume(), 4);
    host.setMasterVolume(-1);
    EXPECT_EQ(host.masterVolume(), 0);

    host.stop();
    EXPECT_FALSE(host.isRunning());
    // One signal for the first start, two for each of the two restarts (off, then on) and one for
    // the stop: 1 + 4 + 1.
    EXPECT_EQ(runningSignals, 6);
}

TEST(AudioHost, TwiceFailedStartReportsTheSecondError)
{
    // Two failures use up both the first attempt and the retry, so start() gives up, and the
    // configuration stays at 0.
    TesselAudioHost host(std::make_unique<FakeBackend>(2, 2));
    TesselError error;
    EXPECT_FALSE(host.start(&error));
    EXPECT_EQ(error.message(), QStringLiteral("The fake device is busy."));
    EXPECT_FALSE(host.isRunning());
    EXPECT_EQ(host.configuration(), 0);
}

TEST(AudioHost, MixesSourcesWithGainAndChannelMapOffline)
{
    OfflineHost offline(48000, 2);
    TesselAudioHost &host = *offline.host;
    ASSERT_TRUE(offline.start());
    const auto left = std::make_shared<ConstantSource>(0, 0.25f);
    const auto right = std::make_shared<ConstantSource>(1, 0.5f);
    host.attach(left);
    host.attach(right);
    host.setMasterVolume(2);
    // Each entry names the mixed channel that an output takes, and -1 silences it. Output 0 gets
    // channel 1, 0.5 times the gain of 2, which is 1.0; output 1 gets nothing.
    host.setOutputChannelMap(std::vector<int>{1, -1});
    offline.backend->setCapturing(true);
    offline.backend->render(1000, 256);
    const auto &out = offline.backend->captured();
    ASSERT_EQ(out[0].size(), 1000u);
    EXPECT_EQ(out[0][999], 1.0f);
    EXPECT_EQ(out[1][0], 0.0f);

    host.detach(right.get());
    // Without a map the channels go straight through: with only the left source attached, output 0
    // has 0.25 * 2 = 0.5.
    host.setOutputChannelMap(std::nullopt);
    offline.backend->clearCaptured();
    offline.backend->render(10, 256);
    EXPECT_EQ(out[0][0], 0.5f);
    EXPECT_EQ(out[1][0], 0.0f);
    EXPECT_EQ(host.engineFrame(), 1010);
    EXPECT_EQ(host.clock().state().renderedSampleCount, 1010);

    // Meters are fed after the gain and before the map.
    const std::vector<TesselChannelLevel> levels = host.currentLevels();
    ASSERT_EQ(levels.size(), 2u);
    // Channel 0 reads 0.5, about -6 dB, and channel 1 reads 1.0, 0 dB, though the map had sent
    // channel 1 to output 0. The maximum of channel 1 also outlasts the removal of its source.
    EXPECT_NEAR(levels[0].maxRecordedDB, 20 * std::log10(0.5), 1e-5);
    EXPECT_NEAR(levels[1].maxRecordedDB, 0, 1e-5);
    // An index beyond the channels is ignored; a valid one goes back to the floor of -60 dB.
    host.clearMaxRecordedLevel(99);
    host.clearMaxRecordedLevel(1);
    EXPECT_EQ(host.currentLevels()[1].maxRecordedDB, -60);
    host.stop();
    // Stopping resets the levels and keeps the maximum recorded.
    const std::vector<TesselChannelLevel> stopped = host.currentLevels();
    EXPECT_EQ(stopped[0].peakDB, -60);
    EXPECT_NEAR(stopped[0].maxRecordedDB, 20 * std::log10(0.5), 1e-5);
}

TEST(AudioHost, WideMetersShowTheProviderOrSilence)
{
    OfflineHost offline(48000, 2);
    TesselAudioHost &host = *offline.host;
    host.setWideChannelCount(8);
    ASSERT_TRUE(offline.start());
    EXPECT_EQ(host.meterCount(), 8);
    host.feedExtraChannelMeters();
    for (const TesselChannelLevel &level : host.currentLevels())
        EXPECT_EQ(level.maxRecordedDB, -60);
    // The provider's peaks start after the device's own two channels: 0.5 lands on meter 2 and
    // 0.25 on meter 3, and the rest stay silent.
    host.setExtraChannelPeaksProvider([] { return std::vector<float>{0.5f, 0.25f}; });
    host.feedExtraChannelMeters();
    const std::vector<TesselChannelLevel> levels = host.currentLevels();
    ASSERT_EQ(levels.size(), 8u);
    EXPECT_NEAR(levels[2].maxRecordedDB, 20 * std::log10(0.5), 1e-5);
    EXPECT_NEAR(levels[3].maxRecordedDB, 20 * std::log10(0.25), 1e-5);
    EXPECT_EQ(levels[4].maxRecordedDB, -60);
    // The meter count doesn't go below the device's channels, so asking for 1 gives 2.
    host.setWideChannelCount(1);
    EXPECT_EQ(host.meterCount(), 2);
}

namespace {

/// Sounds `value` on channel 0 while `sounding`; like the audio-file player's source, it lets the
/// stream sleep while silent.
class QueuedSource : public RenderSource
{
public:
    void render(qint64, int frames, float *const *bus, int) override
    {
        // Adds to the bus rather than overwriting it, since attached sources share one mix.
        renders += 1;
        if (sounding)
            for (int i = 0; i < frames; ++i)
                bus[0][i] += 0.5f;
    }
    bool needsStreamWhileSilent() const override { return false; }
    bool sounding = false;
    int renders = 0;
};

/// What the device asks of the host over `seconds`, in blocks of 512 frames.
void playFor(TesselAudioHost &host, double seconds)
{
    // The fake backend has no thread of its own, so the test calls process() in its place. The
    // time is rounded up to whole blocks at the fake's 44100 Hz.
    std::vector<float> left(512), right(512);
    float *outputs[] = {left.data(), right.data()};
    for (int done = 0; done < int(seconds * 44100); done += 512)
        host.process(512, outputs, 2);
}

} // namespace

// A running stream that sounds nothing sleeps (its backend paused, no block asked for) without
// stopping the host, and wakes for a seek, an attach or a hold; a hold, a source that may sound of
// its own accord or a sound within the last seconds keeps it awake.
TEST(AudioHost, AnIdleStreamSleepsUntilSomethingPlays)
{
    auto made = std::make_unique<FakeBackend>(2, 0);
    FakeBackend *backend = made.get();
    backend->pausable = true;
    TesselAudioHost host(std::move(made));
    ASSERT_TRUE(host.start());
    const auto queued = std::make_shared<QueuedSource>();
    host.attach(queued);
    const double enough = TesselAudioHost::secondsOfSilenceBeforeSleep + 0.1;

    // Each row's arrange returns a keeper that stays alive for one pass of the loop, so a hold or
    // an extra source is gone before the next row is tried.
    const struct {
        const char *keepsAwake;
        std::function<std::shared_ptr<void>()> arrange;
        double silentSeconds;
    } awake[] = {
        {"a hold", [&] { return host.keepAwake(); }, enough},
        {"a source that needs the stream", [&] {
             // Silent, but it needs the stream. The returned pointer's deleter holds a reference
             // to the source and detaches it instead of deleting it, so dropping the keeper ends
             // the row's effect.
             auto needing = std::make_shared<ConstantSource>(0, 0.0f);
             host.attach(needing);
             return std::shared_ptr<void>(needing.get(), [&host, needing](void *) { host.detach(needing.get()); });
         }, enough},
        {"a sound shortly before", [&] {
             // Sounds for 0.05 s and then stays silent for 0.4 s less than the limit, so the
             // stream must still be awake.
             queued->sounding = true;
             playFor(host, 0.05);
             queued->sounding = false;
             return std::shared_ptr<void>();
         }, enough - 0.5},
    };
    for (const auto &c : awake) {
        std::shared_ptr<void> keeper = c.arrange();
        playFor(host, c.silentSeconds);
        host.sleepIfIdle();
        EXPECT_FALSE(host.isAsleep()) << c.keepsAwake;
        EXPECT_FALSE(backend->paused) << c.keepsAwake;
    }

    // Sleep is not automatic in process(): the silence has to pass first, and then sleepIfIdle()
    // pauses the backend.
    const auto asleep = [&] {
        playFor(host, enough);
        host.sleepIfIdle();
        return host.isAsleep() && backend->paused;
    };
    const struct {
        const char *wakes;
        std::function<void()> act;
    } wakers[] = {
        {"a seek", [&] { host.seek(3, 0.1); }},
        {"an attach", [&] { host.attach(std::make_shared<QueuedSource>()); }},
        {"a hold", [&] { (void)host.keepAwake(); }},
    };
    // Each round puts the stream back to sleep, then expects exactly one resume. The hold is
    // dropped at once, so even a hold released immediately wakes the stream; the newly attached
    // source is one that lets it sleep again.
    for (const auto &w : wakers) {
        ASSERT_TRUE(asleep()) << w.wakes;
        EXPECT_TRUE(host.isRunning()) << w.wakes;
        const int resumes = backend->resumes;
        w.act();
        EXPECT_FALSE(host.isAsleep()) << w.wakes;
        EXPECT_FALSE(backend->paused) << w.wakes;
        EXPECT_EQ(backend->resumes, resumes + 1) << w.wakes;
    }
    // Neither a sleep nor a wake is a new start: the players built on the stream stay valid.
    EXPECT_EQ(host.configuration(), 1);
    EXPECT_EQ(backend->opens, 1);
    ASSERT_TRUE(asleep());
    // Starting a sleeping host succeeds without opening the device again, and stopping it clears
    // the sleeping state.
    ASSERT_TRUE(host.start());
    EXPECT_EQ(backend->opens, 1);
    host.stop();
    EXPECT_FALSE(host.isAsleep());
}
