// The engine and its ring on the installed Csound.

#include "CsoundLogCapture.h"

#include <TesselCsound/TesselCsoundInstance.h>

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

QString header(int ksmps, int channels)
{
    return QStringLiteral("sr = 48000\nksmps = %1\nnchnls = %2\n0dbfs = 1\n").arg(ksmps).arg(channels);
}

// Instrument 1 plays a constant 0.5 on every channel, so onsets are easy to find.
const QString dcInstrument = QStringLiteral("instr 1\na1 = 0.5\nouts a1, a1\nendin\n");

std::shared_ptr<TesselCsoundInstance> startedEngine(
    int ksmps = 16, int channels = 2, const QString &body = dcInstrument)
{
    auto engine = TesselCsoundInstance::create();
    engine->setOption(QStringLiteral("-d"));
    if (!engine->compileOrchestra(header(ksmps, channels) + body) || !engine->start())
        return nullptr;
    return engine;
}

struct Planar
{
    explicit Planar(unsigned channels, unsigned frames)
        : storage(channels, std::vector<float>(frames, 9.0f))
    {
        for (auto &channel : storage)
            pointers.push_back(channel.data());
    }
    std::vector<std::vector<float>> storage;
    std::vector<float *> pointers;
};

TEST(CsoundEngine, LifecycleReadingsEventsAndTables)
{
    ASSERT_TRUE(TesselCsoundInstance::isAvailable());
    auto engine = TesselCsoundInstance::create();
    QStringList messages;
    std::mutex messagesLock;
    engine->setOnMessage([&](const QString &text) {
        std::lock_guard lock(messagesLock);
        messages << text;
    });
    EXPECT_EQ(engine->sampleRate(), 0);
    EXPECT_TRUE(engine->compileOrchestra(header(32, 2) + dcInstrument));
    ASSERT_TRUE(engine->start());
    EXPECT_EQ(engine->sampleRate(), 48000);
    EXPECT_EQ(engine->ksmps(), 32u);
    EXPECT_EQ(engine->outputChannelCount(), 2u);
    EXPECT_EQ(engine->zeroDBFS(), 1);

    CsoundLogCapture log;
    {
        std::lock_guard lock(messagesLock);
        messages.clear();
    }
    EXPECT_FALSE(engine->setOption(QStringLiteral("--env:INCDIR+=/tmp")));
    EXPECT_TRUE(log.lines().contains(
        QStringLiteral("TesselCsoundEngine: ignoring -setOption: (--env:INCDIR+=/tmp) — already started.")));
    {
        std::lock_guard lock(messagesLock);
        EXPECT_TRUE(messages.isEmpty());
    }

    // Tables: count 0 is refused without a word; a real one keeps its values.
    log.clear();
    EXPECT_EQ(engine->createTable({}), 0);
    EXPECT_TRUE(log.lines().isEmpty());
    const int table = engine->createTable({0.25, -3, 7});
    EXPECT_GT(table, 0);

    EXPECT_LT(engine->instrumentNumberForName(QStringLiteral("nope")), 0.5);

    // A one-number list does nothing; a past time goes out at once and answers how late it was.
    EXPECT_EQ(engine->fireInstrumentEvent({1}, 5.0), 0);
    for (int i = 0; i < 100; ++i)
        engine->performOneBlock();
    const double now = engine->scoreTime();
    EXPECT_NEAR(now, 100 * 32 / 48000.0, 1e-9);
    EXPECT_NEAR(engine->fireInstrumentEvent({1, 0, 0.01}, now - 0.02), 0.02, 1e-9);
    auto block = engine->performOneBlock();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->frameCount(), 32u);
    EXPECT_EQ(block->channelCount(), 2u);
    EXPECT_EQ(block->samples()[0], 0.5);

    engine->stop();
    engine->stop();
    EXPECT_EQ(engine->sampleRate(), 0);
    EXPECT_EQ(engine->ksmps(), 0u);
    EXPECT_EQ(engine->outputChannelCount(), 0u);
    EXPECT_EQ(engine->zeroDBFS(), 0);
    EXPECT_EQ(engine->createTable({1}), 0);
    log.clear();
    engine->fireInstrumentEvent({1, 0, 1});
    EXPECT_EQ(log.lines(),
        QStringList{QStringLiteral("TesselCsoundEngine: -fireInstrumentEvent: ignored — engine not started.")});
    engine->setOnMessage(nullptr);
}

// Csound turns on denormals-are-zero in the thread that makes an instance; the engine puts the
// thread's mode back, so a tiny value stays what it is on the main thread afterwards.
TEST(CsoundEngine, MakingAnInstanceLeavesTheThreadsArithmeticAlone)
{
    const auto engine = TesselCsoundInstance::create();
    ASSERT_TRUE(engine->hasInstance());
    volatile float tiny = 1e-38f;
    EXPECT_GT(tiny * 2.0f, 0.0f) << "a denormal was read as zero";
}

TEST(CsoundEngine, RingSizesFollowTheLeadAndKsmps)
{
    auto large = startedEngine(4096, 2);
    ASSERT_TRUE(large);
    large->prepareRing(2048);
    EXPECT_EQ(large->leadFrames(), 4096u);
    EXPECT_EQ(large->ringCapacity(), 20480u);

    auto mono = startedEngine(16, 1, QStringLiteral("instr 1\na1 = 0.5\nout a1\nendin\n"));
    ASSERT_TRUE(mono);
    mono->prepareRing(2048);
    EXPECT_EQ(mono->ringChannels(), 1u);
    EXPECT_EQ(mono->ringCapacity(), 2048u + 16384u);
    mono->fireInstrumentEvent({1, 0, 10});
    Planar out(3, 64);
    EXPECT_EQ(mono->readFrames(64, out.pointers.data(), 3, true), 64u);
    EXPECT_EQ(out.storage[0][0], 0.5f);
    EXPECT_EQ(out.storage[1][63], 0.0f);
    EXPECT_EQ(out.storage[2][0], 0.0f);
}

TEST(CsoundEngine, UnderrunsAreSilenceOwedAndDroppedOnArrival)
{
    auto engine = startedEngine();
    ASSERT_TRUE(engine);
    engine->prepareRing(2048);
    // Silence asked beyond the free room writes only the free room.
    engine->writeSilenceFrames(100000);
    EXPECT_EQ(engine->ringWritten(), engine->ringCapacity());
    engine->prepareRing(2048);
    engine->writeSilenceFrames(100);
    Planar out(2, 512);
    EXPECT_EQ(engine->readFrames(512, out.pointers.data(), 2, false), 100u);
    EXPECT_EQ(out.storage[0][99], 0.0f);
    EXPECT_EQ(out.storage[1][511], 0.0f);
    EXPECT_EQ(engine->owedFrames(), 412u);
    EXPECT_EQ(engine->underrunFrameCount(), 412u);

    // The next read drops the owed frames first: 400 arrive, all dropped, and 100 more are owed.
    engine->writeSilenceFrames(400);
    EXPECT_EQ(engine->readFrames(100, out.pointers.data(), 2, false), 0u);
    EXPECT_EQ(engine->owedFrames(), 112u);
    EXPECT_EQ(engine->underrunFrameCount(), 512u);
    EXPECT_EQ(engine->ringRead(), 500u);
    // Rendering on the reader's thread catches up the debt and plays.
    engine->fireInstrumentEvent({1, 0, 10});
    EXPECT_EQ(engine->readFrames(256, out.pointers.data(), 2, true), 256u);
    EXPECT_EQ(engine->owedFrames(), 0u);
    EXPECT_EQ(engine->underrunFrameCount(), 512u);
}

TEST(CsoundEngine, AfterTheEndAnEmptyRingIsSilenceWithoutUnderruns)
{
    auto engine = startedEngine();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(engine->readScore(QStringLiteral("i 1 0 0.01\ne 0.01\n")));
    engine->prepareRing(2048);
    Planar out(2, 4096);
    unsigned total = 0;
    for (int i = 0; i < 20; ++i)
        total += engine->readFrames(4096, out.pointers.data(), 2, true);
    EXPECT_LT(total, 48000u);
    EXPECT_EQ(engine->underrunFrameCount(), 0u);
    EXPECT_EQ(engine->owedFrames(), 0u);
    EXPECT_EQ(out.storage[0][0], 0.0f);
}

TEST(CsoundEngine, AStallMakesOwedFramesAndALaterOnsetStaysAtItsFrame)
{
    auto engine = startedEngine();
    ASSERT_TRUE(engine);
    QStringList messages;
    std::mutex messagesLock;
    engine->setOnMessage([&](const QString &text) {
        std::lock_guard lock(messagesLock);
        messages << text;
    });
    engine->prepareRing(2048);
    // 0.5 s from now: the onset belongs at frame 24000 of what the reader plays, silence included.
    engine->fireInstrumentEvent({1, 0, 1}, 0.5);
    ASSERT_TRUE(engine->startRenderingAhead());
    EXPECT_TRUE(engine->isRenderingAhead());
    EXPECT_FALSE(engine->startRenderingAhead());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Far longer than the 2048-frame ring lasts, so that the ring runs dry even when this reader
    // is itself held up for part of the stall on a busy machine.
    engine->setDebugStallMilliseconds(200);

    const unsigned block = 256;
    Planar out(2, block);
    std::vector<float> played;
    auto deadline = std::chrono::steady_clock::now();
    while (played.size() < 36000) {
        deadline += std::chrono::microseconds(block * 1000000 / 48000);
        std::this_thread::sleep_until(deadline);
        engine->readFrames(block, out.pointers.data(), 2, false);
        played.insert(played.end(), out.storage[0].begin(), out.storage[0].end());
    }
    EXPECT_EQ(engine->debugStallMilliseconds(), 0);
    EXPECT_GT(engine->underrunFrameCount(), 0u);
    std::size_t onset = 0;
    while (onset < played.size() && played[onset] == 0.0f)
        ++onset;
    EXPECT_NEAR(double(onset), 24000.0, 16.0);
    engine->stopRenderingAhead();
    engine->stopRenderingAhead();
    EXPECT_FALSE(engine->isRenderingAhead());
    {
        // Messages performed on the render-ahead thread arrive in batches.
        std::lock_guard lock(messagesLock);
        EXPECT_FALSE(messages.isEmpty());
    }
    engine->setOnMessage(nullptr);
}

TEST(CsoundEngine, ReleasingTheEngineStopsItsThread)
{
    std::weak_ptr<TesselCsoundInstance> watched;
    {
        auto engine = startedEngine();
        ASSERT_TRUE(engine);
        engine->prepareRing(2048);
        ASSERT_TRUE(engine->startRenderingAhead());
        watched = engine;
        engine->stop();
    }
    EXPECT_TRUE(watched.expired());
}

} // namespace
