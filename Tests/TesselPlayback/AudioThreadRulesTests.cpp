// Counts what the audio thread must never do while it is inside the host's block: allocate or free,
// take a mutex or write. The test binary replaces the allocation functions, pthread_mutex_lock and
// trylock and write; each counts a call when the calling thread is inside TesselAudioHost::process.
// Under AddressSanitizer the allocator is its own, so the allocations are counted through its hooks.

#include "PlaybackTestSupport.h"

#include "TesselPlayback/AudioFilePlayer.h"
#include "TesselPlayback/CsoundPlayer.h"
#include "TesselPlayback/FFTPreviewVoices.h"
#include "TesselPlayback/OutputChannelTest.h"
#include "TesselPlayback/RtAudioBackend.h"

#include "TesselTestSupport.h"
#include "JackHostStart.h"

#include <TesselCsound/TesselCsoundEngine.h>
#include <TesselPluginAPI/Playback/PlayableEvent.h>

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro and Clang through __has_feature. The second test is
// nested because a compiler without __has_feature could not parse it on the same line.
#define TESSEL_ALLOCATOR_OF_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSEL_ALLOCATOR_OF_ASAN 1
#endif
#endif

#ifdef TESSEL_ALLOCATOR_OF_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*onAllocation)(const volatile void *, size_t), void (*onRelease)(const volatile void *));
#endif

extern "C" {
// glibc's own entry points. Forwarding to them spares the allocation functions a dlsym lookup,
// which may itself allocate and so call back into them.
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}

namespace {

// Shared by all threads and set to 0 by each test just before the stretch it checks. Relaxed order
// is enough, as only the total is read.
std::atomic<long> forbiddenCalls{0};

// Runs within malloc, free and the lock functions themselves, so it must not allocate, lock or
// write, or it would call itself.
inline void note()
{
    if (TesselAudioHost::isInsideProcess())
        forbiddenCalls.fetch_add(1, std::memory_order_relaxed);
}

using MutexFunction = int (*)(pthread_mutex_t *);
using WriteFunction = ssize_t (*)(int, const void *, size_t);

MutexFunction realLock = nullptr;
MutexFunction realTryLock = nullptr;
WriteFunction realWrite = nullptr;

// RTLD_NEXT finds the next definition after this binary's own, which is the library's function; a
// plain lookup could return the replacement and recurse forever.
void resolve()
{
    if (realLock == nullptr)
        realLock = reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (realTryLock == nullptr)
        realTryLock = reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
    if (realWrite == nullptr)
        realWrite = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
}

#ifdef TESSEL_ALLOCATOR_OF_ASAN
void noteAllocation(const volatile void *, size_t)
{
    note();
}
void noteRelease(const volatile void *pointer)
{
    // Freeing null does nothing, so it isn't counted; free() below follows the same rule.
    if (pointer != nullptr)
        note();
}
const bool resolvedAtStart = (resolve(), __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteRelease), true);
#else
// The comma expression runs resolve() while static objects are initialised, before main, so the
// lookups don't have to happen on the audio thread.
const bool resolvedAtStart = (resolve(), true);
#endif

} // namespace

extern "C" {
#ifndef TESSEL_ALLOCATOR_OF_ASAN
void *malloc(size_t size)
{
    note();
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size)
{
    note();
    return __libc_calloc(count, size);
}
void *realloc(void *pointer, size_t size)
{
    note();
    return __libc_realloc(pointer, size);
}
void free(void *pointer)
{
    if (pointer != nullptr)
        note();
    __libc_free(pointer);
}
#endif
int pthread_mutex_lock(pthread_mutex_t *mutex)
{
    note();
    // Repeated on each call because another static initialiser may lock a mutex before
    // resolvedAtStart has been set. Once the pointers are found, it costs three comparisons.
    resolve();
    return realLock(mutex);
}
int pthread_mutex_trylock(pthread_mutex_t *mutex)
{
    note();
    resolve();
    return realTryLock(mutex);
}
ssize_t write(int fd, const void *bytes, size_t count)
{
    note();
    resolve();
    return realWrite(fd, bytes, count);
}
}

#ifndef TESSEL_ALLOCATOR_OF_ASAN
void *operator new(std::size_t size)
{
    note();
    // Calls glibc directly and not the malloc above, so that one new counts once. A size of 0
    // becomes 1 because malloc(0) may return null, while operator new must return a pointer.
    if (void *p = __libc_malloc(size > 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size)
{
    // Leaves the counting to the single-object form; a note() here would count each array twice.
    return ::operator new(size);
}
void operator delete(void *pointer) noexcept
{
    // Goes through the free above, which counts the call and skips null. The other three forms do
    // the same, because memory from new came from glibc's malloc.
    free(pointer);
}
void operator delete[](void *pointer) noexcept
{
    free(pointer);
}
void operator delete(void *pointer, std::size_t) noexcept
{
    free(pointer);
}
void operator delete[](void *pointer, std::size_t) noexcept
{
    free(pointer);
}
#endif

using namespace PlaybackTesting;

TEST(AudioThreadRules, CountersSeeTheCallsTheyWatch)
{
    ASSERT_TRUE(resolvedAtStart);
    // A source that breaks every rule shows that the counters work.
    class Offender : public RenderSource
    {
    public:
        void render(qint64, int, float *const *, int) override
        {
            static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
            // Calling through volatile pointers keeps the compiler from removing a malloc whose
            // result is freed at once, which would leave nothing to count.
            void *(*volatile allocate)(size_t) = malloc;
            void (*volatile release)(void *) = free;
            release(allocate(16));
            pthread_mutex_lock(&mutex);
            pthread_mutex_unlock(&mutex);
        }
    };
    OfflineHost offline(48000, 2);
    ASSERT_TRUE(offline.start());
    offline.host->attach(std::make_shared<Offender>());
    forbiddenCalls = 0;
    offline.backend->render(256, 256);
    // One block makes three counted calls: the malloc, the free and the lock. Unlocking isn't
    // watched. Without this test, a count of zero in the others could mean that the replacements
    // were never called.
    EXPECT_GE(forbiddenCalls.load(), 3);
}

TEST(AudioThreadRules, NothingForbiddenOverTenBusySecondsOffline)
{
    TesselTest::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("stereo.wav"));
    const auto made = TesselTest::runProgram(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
            path, QStringLiteral("synth"), QStringLiteral("12"), QStringLiteral("sine"), QStringLiteral("220"),
            QStringLiteral("sine"), QStringLiteral("330")});
    ASSERT_EQ(made.exitCode, 0);

    OfflineHost offline(48000, 8);
    TesselAudioHost &host = *offline.host;
    // Twelve channels on a device with eight, so the player also has channels that can only be
    // metered. The files are 44100 Hz and the host 48000, so resampling is part of the load.
    host.setWideChannelCount(12);
    ASSERT_TRUE(offline.start());
    host.seek(0, 0.1);
    AudioFilePlayer player(host);
    player.begin();
    OutputChannelTest channelTest(host);
    ASSERT_TRUE(channelTest.start({0, 1, 2, 3, 4, 5, 6, 7}, -30));
    TCArray pans;
    for (const double p : {1.0, 8.0, 3.0})
        pans.append(TCValue(p));
    // Starts are 0.05 s apart, the last at 2.45 s, and each event lasts 8 s, so all fifty overlap
    // from then until the first one ends.
    for (int i = 0; i < 50; ++i) {
        TCDictionary values;
        values.insert(TCKey("filePath"), TCValue(path));
        values.insert(TCKey("panEnvelope"), TCValue(pans));
        values.insert(TCKey("setupChannels"), TCValue(12LL));
        values.insert(TCKey("setupRing"), TCValue(false));
        const QString strip = QStringLiteral("S%1").arg(i % 4);
        ASSERT_EQ(
            player.schedule(PlayableEvent::eventWithObjectID(QStringLiteral("E%1").arg(i), strip, 0.05 * i, 8, values)),
            std::nullopt);
    }
    const auto source = std::make_shared<ConstantSource>(0, 0.01f);
    // Reset only after the setup; from here on, each forbidden call inside a block counts.
    forbiddenCalls = 0;
    // A hundred steps of 4800 frames make ten seconds. Between blocks each step changes mutes,
    // volume and channel map, attaches or detaches a source and reads the meters, so the next
    // block has to pick all of that up without locking or allocating.
    for (int step = 0; step < 100; ++step) {
        player.waitUntilShaped();
        player.setStripAudible(QStringLiteral("S%1").arg(step % 4), step % 3 != 0);
        host.setMasterVolume(step % 2 ? 0.5f : 1.5f);
        host.setOutputChannelMap(
            step % 2 ? std::optional<std::vector<int>>(std::vector<int>{1, 0, 3, 2}) : std::nullopt);
        if (step % 5 == 0)
            host.attach(source);
        else
            host.detach(source.get());
        (void)host.currentLevels();
        (void)player.takeExtraChannelPeaks();
        offline.backend->render(4800, 256);
    }
    EXPECT_EQ(forbiddenCalls.load(), 0);
    EXPECT_EQ(host.engineFrame(), 480000);
    EXPECT_EQ(player.debugCurrentSample(), host.engineFrame());
    EXPECT_EQ(host.clock().state().renderedSampleCount, host.engineFrame());
    EXPECT_EQ(player.lateWindowCount(), 0);
}

TEST(AudioThreadRules, NothingForbiddenOverALiveRun)
{
    TesselTest::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("tone.wav"));
    ASSERT_EQ(TesselTest::runProgram(QStringLiteral("sox"),
                  {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                      QStringLiteral("2"), path, QStringLiteral("synth"), QStringLiteral("3"), QStringLiteral("sine"),
                      QStringLiteral("440")})
                  .exitCode,
        0);
    // The process ID in the client name keeps test runs on the same server apart.
    TesselAudioHost host(
        std::make_unique<RtAudioBackend>(QStringLiteral("tessel-rules-%1").arg(QCoreApplication::applicationPid())));
    TesselError error;
    ASSERT_TRUE(TesselTest::startOnJack(host, &error)) << error.message().toStdString();
    AudioFilePlayer player(host);
    player.begin();
    OutputChannelTest channelTest(host);
    ASSERT_TRUE(channelTest.start({0, 1}, -30));
    host.seek(0, 0.1);
    forbiddenCalls = 0;
    // Ten events of 2 s, 0.1 s apart, on two strips and with a pan from 1.0 to 1.9. They are
    // scheduled while the stream is already running, so the audio thread takes them in mid-flight.
    for (int i = 0; i < 10; ++i) {
        TCDictionary values;
        values.insert(TCKey("filePath"), TCValue(path));
        values.insert(TCKey("pan"), TCValue(1.0 + 0.1 * i));
        ASSERT_EQ(player.schedule(PlayableEvent::eventWithObjectID(
                      QStringLiteral("E%1").arg(i), QStringLiteral("S%1").arg(i % 2), 0.1 * i, 2, values)),
            std::nullopt);
    }
    // Two seconds of the server's frames, which a loaded machine may take much longer to play.
    const qint64 start = host.engineFrame();
    // Progress is measured in engine frames and not in time; the 30 s only stop the loop if the
    // server stalls.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int step = 0; host.engineFrame() - start < 2 * 48000 && std::chrono::steady_clock::now() < deadline;
        ++step) {
        player.setStripAudible(QStringLiteral("S%1").arg(step % 2), step % 3 != 0);
        host.setMasterVolume(step % 2 ? 0.5f : 1.0f);
        (void)host.currentLevels();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // More than a second of frames must have been played, or a count of zero would prove nothing.
    EXPECT_GT(host.engineFrame() - start, 48000);
    EXPECT_EQ(forbiddenCalls.load(), 0);
    host.stop();
}

TEST(AudioThreadRules, NothingForbiddenWhileTheSpectralPreviewPlaysLive)
{
    TesselAudioHost host(std::make_unique<RtAudioBackend>(
        QStringLiteral("tessel-fft-rules-%1").arg(QCoreApplication::applicationPid())));
    TesselError error;
    ASSERT_TRUE(TesselTest::startOnJack(host, &error)) << error.message().toStdString();
    auto voices = std::make_shared<FFTPreviewVoices>(2, 1024);
    host.attach(voices);
    forbiddenCalls = 0;
    // A worker as the preview's: queues blocks as they come back, switches voices with a fade-out
    // and a timed start, and stops the old one.
    std::atomic<bool> done{false};
    std::atomic<int> consumed{0};
    std::thread worker([&] {
        // Tracks who has each block: true while the worker may fill it, false from queueBlock
        // until a reply brings it back. Writing to a block that is still queued would change
        // samples the audio thread may be reading.
        bool free[FFTPreviewVoices::blockCount];
        std::fill(std::begin(free), std::end(free), true);
        int active = 0;
        int inFlight = 0;
        voices->playAt(active, std::nullopt);
        for (int round = 0; !done.load(); ++round) {
            FFTPreviewVoices::Reply reply;
            while (voices->takeReply(reply)) {
                free[reply.block] = true;
                // A reply frees its block whichever voice it came from, but only the active
                // voice's consumed blocks lower inFlight. The count was set to 0 at the switch, so
                // late replies from the old voice would push it below zero.
                if (reply.kind == FFTPreviewVoices::Reply::Kind::Consumed && reply.voice == active) {
                    --inFlight;
                    consumed.fetch_add(1);
                }
            }
            // Keeps up to three blocks queued on the active voice, and fills both channels before
            // queueing, after which the block is no longer the worker's.
            for (int b = 0; b < FFTPreviewVoices::blockCount && inFlight < 3; ++b)
                if (free[b]) {
                    free[b] = false;
                    for (int c = 0; c < 2; ++c)
                        std::fill_n(voices->blockChannel(b, c), 1024, 0.01f);
                    voices->queueBlock(active, b, 1024, 0);
                    ++inFlight;
                }
            // Switches voices every 40 rounds, about 0.2 s. A voice that has no render time yet is
            // left playing until the next try 40 rounds later.
            if (round % 40 == 39) {
                if (const auto time = voices->lastRenderTime(active)) {
                    // Both times lie 2400 frames ahead, 50 ms at 48000 Hz, one on the old voice's
                    // own sample count and one on the host's, so the old voice begins its fade of
                    // 720 frames as the new one starts. The other voice is stopped first because
                    // it is about to be reused.
                    voices->fadeOut(active, time->playerSample + 2400, 720);
                    voices->stop(1 - active);
                    active = 1 - active;
                    inFlight = 0;
                    voices->playAt(active, time->hostFrame + 2400);
                }
            }
            voices->setGain(round % 2 ? 0.5f : 1.5f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const qint64 start = host.engineFrame();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (host.engineFrame() - start < 2 * 48000 && consumed.load() < 1000
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    done = true;
    // Joined before the voices are detached and the host is stopped, since the worker uses them
    // until it sees done.
    worker.join();
    EXPECT_GT(host.engineFrame() - start, 48000);
    // Shows that blocks really made the round trip to the audio thread and back, not just that the
    // stream ran.
    EXPECT_GT(consumed.load(), 20);
    EXPECT_EQ(forbiddenCalls.load(), 0);
    host.detach(voices.get());
    host.stop();
}

TEST(AudioThreadRules, NothingForbiddenWhileCsoundRendersAhead)
{
    OfflineHost offline(48000, 2);
    ASSERT_TRUE(offline.start());
    offline.host->seek(0, 0.1);
    CsoundPlayer player(*offline.host, offline.host->clock());
    // The patch runs at the host's 48000 Hz in cycles of 32 frames, so a 256-frame block holds
    // eight of them. Its p4 is the oscillator's frequency, which the events below supply.
    player.patchSource = QStringLiteral(
        "sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 1\ninstr 1\n  a1 oscili 0.2, p4\n  outs a1, a1\nendin\n");
    player.onMessage = [](const QString &) {};
    // Set before begin(), which is expected to leave the render-ahead running.
    player.rendersAhead = true;
    player.begin();
    ASSERT_TRUE(player.isPlaying());
    ASSERT_TRUE(player.renderAheadIsRunning());
    forbiddenCalls = 0;
    // Two seconds in device-sized blocks, with events and mutes arriving between them.
    for (int step = 0; step < 375; ++step) {
        // Every 25th step, fifteen times in all, schedules a note 0.1 s ahead. Step 25 falls at
        // about 0.13 s, plays 245 Hz and goes to strip S1, as odd steps do.
        if (step % 25 == 0) {
            TCDictionary values;
            values.insert(TCKey("csoundInstrument"), TCValue(1LL));
            values.insert(TCKey("csoundPFields"), TCValue(TCArray{TCValue(220.0 + step)}));
            const double at = offline.host->clock().currentTime() + 0.1;
            ASSERT_EQ(player.schedule(PlayableEvent::eventWithObjectID(
                          QStringLiteral("E%1").arg(step), QStringLiteral("S%1").arg(step % 2), at, 0.3, values)),
                std::nullopt);
        }
        if (step % 40 == 39)
            player.setStripAudible(QStringLiteral("S0"), false);
        // Waits up to the timeout until the ring holds a whole block of 256 frames. The offline
        // backend would otherwise read faster than Csound renders, and the underrun check at the
        // end would fail for that reason alone.
        TesselTest::waitUntil(
            [&] { return player.csound()->ringWritten() - player.csound()->ringRead() >= 256; }, 2000);
        offline.backend->render(256, 256);
    }
    EXPECT_EQ(forbiddenCalls.load(), 0);
    // 375 blocks of 256 frames are 96000, the two seconds.
    EXPECT_EQ(offline.host->engineFrame(), 96000);
    EXPECT_EQ(player.underrunFrames(), 0u);
    player.stop();
}
