/*
 * Renders blocks of a spectral session on a worker thread and plays them through one of two voices
 * attached to the audio host. The engine posts its requests to the Scheduler, whose timer collects
 * finished blocks and tops the queue up with new ones. A new loop or solo crossfades to the other
 * voice, or restarts the active one when no crossfade point is found. The worker publishes
 * Position under a lock, and currentTime uses it to turn the voice's sample count into a spectrum
 * time. Starts and stops are reported back to the engine, which runs the meters.
 */
#include "TesselApp/Spectral/FFTPreviewEngine.h"

#include "TesselApp/Spectral/FFTPreviewRenderer.h"

#include "TesselPlayback/FFTPreviewVoices.h"
#include "TesselPlayback/StreamResampler.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <TesselCore/TesselError.h>

#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace {

// Seconds between ticks of both meter timers; as a timer interval it rounds to 17 ms.
constexpr double silenceInterval = 1.0 / 60;

std::function<TesselAudioHost *()> &hostProvider()
{
    // A function-local static is built on first use, so a provider can be set during static
    // initialisation too.
    static std::function<TesselAudioHost *()> provider;
    return provider;
}

std::int64_t steadyNow()
{
    // currentTime subtracts this from a render's steadyNanoseconds, so both must come from the
    // steady clock.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TesselLevelMeter previewMeter()
{
    return TesselLevelMeter(-60, 11.764705882352942, 1.5, 0.3, 0.005);
}

} // namespace

/// What the position readers see, written by the worker.
struct FFTPreviewEngine::Position
{
    struct Block
    {
        // playerStart and count are in the voice's samples at the host's rate, spectrumStart in
        // samples of the session's rate.
        std::int64_t playerStart = 0;
        std::int64_t count = 0;
        std::int64_t spectrumStart = 0;
    };
    // Guards all the fields below, which the worker writes while other threads read them.
    std::mutex lock;
    int active = 0;
    std::vector<Block> blocks;
    std::int64_t runStartSample = 0;
    std::optional<SampleRange> loopRange;
    /// Spectrum samples per player sample (1 unless the host runs at another rate).
    double ratio = 1;
    // restarts counts the flushes that could not crossfade, so each of those raises both counters.
    int flushes = 0;
    int restarts = 0;
};

/// Everything that schedules, on the worker thread.
class FFTPreviewEngine::Scheduler : public QObject
{
public:
    struct Block
    {
        int pool = 0;
        std::int64_t playerStart = 0;
        std::int64_t frames = 0;
        std::int64_t spectrumStart = 0;
        /// Spectrum samples the block covers.
        std::int64_t spectrumCount = 0;
    };

    // Runs on the engine's thread before moveToThread. The timers are children of the scheduler so
    // that they move to the worker along with it.
    Scheduler(FFTPreviewEngine &engine, std::shared_ptr<FFTEditSession> session, std::shared_ptr<Position> position)
        : m_engine(&engine)
        , m_renderer{std::move(session), std::nullopt}
        , m_position(std::move(position))
        , m_drainTimer(new QTimer(this))
        , m_flushTimer(new QTimer(this))
    {
        // Read through m_renderer because the session argument has already been moved from.
        const auto &shape = m_renderer.session->shape();
        m_hop = std::max<std::int64_t>(shape.hopSize, 1);
        m_rate = shape.sampleRate;
        m_total = m_renderer.totalSamples();
        m_channels = static_cast<int>(std::max<std::int64_t>(m_renderer.session->channelCount(), 1));
        m_drainTimer->setInterval(5);
        QObject::connect(m_drainTimer, &QTimer::timeout, this, [this] { drain(); });
        m_flushTimer->setSingleShot(true);
        QObject::connect(m_flushTimer, &QTimer::timeout, this, [this] {
            // Cleared before the flush, so a retarget arriving later can arm the timer again.
            m_flushPending = false;
            flushQueued();
        });
    }

    void play(std::shared_ptr<FFTPreviewVoices> voices, double hostRate, std::int64_t start,
        std::optional<SampleRange> loop, std::optional<FFTEditorSelection> solo)
    {
        // Must come before the voices are swapped, as it silences the old set and makes its
        // outstanding replies stale.
        stopSteps();
        if (voices != m_voices) {
            m_voices = std::move(voices);
            // A new set has all its blocks available. With the same set, blocks still out come
            // back through drain.
            std::fill(std::begin(m_free), std::end(m_free), true);
        }
        m_hostRate = hostRate > 0 ? hostRate : m_rate;
        // stopSteps has just set this; left true, topUp would schedule nothing.
        m_stopping = false;
        m_renderer.solo = std::move(solo);
        m_loopRange = m_renderedLoop = loop;
        // A start before the loop moves to its beginning; one past its end wraps there when the
        // first block is scheduled.
        const std::int64_t first = loop ? std::max(start, loop->first) : start;
        m_nextSample = m_runStartSample = first;
        resetRun(m_active);
        beginConversion();
        m_voices->playAt(m_active, std::nullopt);
        m_voicePlaying[m_active] = true;
        if (!m_drainTimer->isActive())
            m_drainTimer->start();
        // Posted rather than called, because noteStarted changes engine state and emits signals
        // that belong to the engine's thread.
        QMetaObject::invokeMethod(
            m_engine, [engine = m_engine] { engine->noteStarted(); }, Qt::QueuedConnection);
        publishPosition();
        topUp();
    }

    void stop()
    {
        // The drain timer is left running, so blocks that come back after the stop are still
        // marked free.
        stopSteps();
        QMetaObject::invokeMethod(
            m_engine, [engine = m_engine] { engine->noteStopped(); }, Qt::QueuedConnection);
    }

    void retarget(std::optional<SampleRange> loop, std::optional<FFTEditorSelection> solo)
    {
        // Without a running preview there is nothing to change; the next play brings its own loop
        // and solo.
        if (m_stopping || !m_voices)
            return;
        m_renderer.solo = std::move(solo);
        // A missing loop leaves the present one in force, whereas a missing solo replaces the old
        // one.
        if (loop)
            m_loopRange = loop;
        requestFlush();
    }

    void drain()
    {
        if (!m_voices)
            return;
        FFTPreviewVoices::Reply reply;
        bool topUpWanted = false;
        while (m_voices->takeReply(reply)) {
            // Freed whatever the reply's kind or generation, or the pool would run dry after a few
            // flushes.
            m_free[reply.block] = true;
            // A handed-back block frees pool space but does not lower m_blocksInFlight, so it only
            // asks for a top-up.
            if (reply.kind == FFTPreviewVoices::Reply::Kind::HandedBack) {
                topUpWanted = true;
                continue;
            }
            // Replies of an earlier generation belong to a run whose counters were already reset;
            // counting them would take blocks off the present run.
            if (reply.generation != m_generation)
                continue;
            m_blocksInFlight = std::max<std::int64_t>(m_blocksInFlight - 1, 0);
            auto &list = m_scheduled[reply.voice];
            // Blocks of a voice finish in the order they were queued, so the finished one is at
            // the front.
            if (!list.empty())
                list.erase(list.begin());
            publishPosition();
            if (m_stopping)
                continue;
            topUpWanted = true;
        }
        if (topUpWanted && !m_stopping)
            topUp();
    }

private:
    using Clock = std::chrono::steady_clock;

    void stopSteps()
    {
        m_stopping = true;
        // Marks replies still under way as stale before the counters are cleared.
        ++m_generation;
        if (m_voices)
            for (int p = 0; p < FFTPreviewVoices::voiceCount; ++p) {
                m_voices->stop(p);
                m_voicePlaying[p] = false;
                resetRun(p);
            }
        m_fadeInRemaining = 0;
        m_blocksInFlight = 0;
    }

    void resetRun(int p)
    {
        m_scheduled[p].clear();
        // Player positions of a run count from zero again, matching a voice that starts afresh.
        m_scheduledFrames[p] = 0;
        publishPosition();
    }

    /// A fresh converter for a run when the host plays at another rate.
    void beginConversion()
    {
        // Dropped even when the rates agree, so that no input of the previous run remains in the
        // converter's delay.
        m_converter.reset();
        // Rates less than half a hertz apart count as equal: 44100 against 48000 needs a
        // converter, 48000 against 48000.2 does not.
        if (m_rate > 0 && std::fabs(m_hostRate - m_rate) >= 0.5)
            m_converter = std::make_unique<StreamResampler>(m_channels, m_rate, m_hostRate);
    }

    void publishPosition()
    {
        std::lock_guard guard(m_position->lock);
        m_position->active = m_active;
        m_position->blocks.clear();
        // Copies the active voice's blocks only; a voice that is fading out no longer decides the
        // shown position.
        for (const Block &block : m_scheduled[m_active])
            m_position->blocks.push_back({block.playerStart, block.frames, block.spectrumStart});
        m_position->runStartSample = m_runStartSample;
        m_position->loopRange = m_loopRange;
        // A session at 44100 Hz on a host at 48000 Hz gives 0.91875 spectrum samples per player
        // sample.
        m_position->ratio = m_hostRate > 0 && m_rate > 0 ? m_rate / m_hostRate : 1;
    }

    void topUp()
    {
        // Ends when enough blocks are queued, or when scheduleOneBlock reports that it cannot go
        // on for now.
        while (!m_stopping && m_blocksInFlight < maxBlocksInFlight)
            if (!scheduleOneBlock())
                break;
    }

    int takeFreeBlock()
    {
        for (int b = 0; b < FFTPreviewVoices::blockCount; ++b)
            if (m_free[b]) {
                m_free[b] = false;
                return b;
            }
        return -1;
    }

    // Renders the next stretch of spectrum into a pool block and queues it on the active voice.
    // Returns false when topUp should stop trying: at the end, without a free block, with an empty
    // range or after a failed conversion.
    bool scheduleOneBlock()
    {
        std::int64_t end = m_total;
        if (!m_loopRange) {
            if (m_nextSample >= end) {
                // The last blocks are still sounding. Each finished one makes drain call topUp
                // again, and the call that finds none left stops the preview.
                if (m_blocksInFlight > 0)
                    return false;
                stop();
                return false;
            }
        } else {
            end = m_loopRange->second;
            // The wrap happens between blocks, because the length below is cut at the loop's end
            // and no block spans the seam.
            if (m_nextSample >= end)
                m_nextSample = m_loopRange->first;
        }
        const std::int64_t n = std::min(end - m_nextSample, blockFrames * m_hop);
        // Catches an empty loop, which would otherwise be scheduled over and over. No pool block
        // has been taken yet, so none needs returning.
        if (n < 1)
            return false;
        const int pool = takeFreeBlock();
        if (pool < 0)
            return false;
        std::vector<std::vector<float>> planes(static_cast<std::size_t>(m_channels));
        for (int c = 0; c < m_channels; ++c)
            planes[c] = m_renderer.render(m_nextSample, m_nextSample + n, c);
        // Applied before the rate conversion, so the fade is counted in samples of the session's
        // rate. It may span several blocks: k0 is how far earlier blocks have brought it.
        if (m_fadeInRemaining > 0) {
            const std::int64_t k0 = m_fadeInLength - m_fadeInRemaining;
            const std::int64_t m = std::min(n, m_fadeInRemaining);
            for (std::int64_t i = 0; i < m; ++i) {
                const double into = std::clamp(static_cast<double>(k0 + i) / m_fadeInLength, 0.0, 1.0);
                // A quarter sine: with a length of 480, sample 240 gets sin(π/4), about 0.707.
                const float gain = static_cast<float>(std::sin(std::numbers::pi / 2 * into));
                for (auto &plane : planes)
                    plane[static_cast<std::size_t>(i)] *= gain;
            }
            m_fadeInRemaining -= m;
        }
        if (m_converter) {
            std::vector<const float *> input;
            for (const auto &plane : planes)
                input.push_back(plane.data());
            std::vector<std::vector<float>> converted(static_cast<std::size_t>(m_channels));
            if (!m_converter->convert(input.data(), static_cast<int>(n), converted, false)) {
                // Gives the pool block back, since no reply will ever return one that was not
                // queued.
                m_free[pool] = true;
                return false;
            }
            planes = std::move(converted);
        }
        // The converter may deliver more or fewer frames than n, and the copy must not exceed the
        // block's capacity.
        const std::int64_t frames
            = std::min<std::int64_t>(static_cast<std::int64_t>(planes[0].size()), m_voices->blockFrames());
        for (int c = 0; c < m_channels; ++c)
            std::copy_n(planes[c].data(), frames, m_voices->blockChannel(pool, c));
        // Keeps both lengths, frames as played and n as taken from the spectrum, so flushQueued
        // can convert a position inside this block exactly.
        m_scheduled[m_active].push_back({pool, m_scheduledFrames[m_active], frames, m_nextSample, n});
        m_scheduledFrames[m_active] += frames;
        m_nextSample += n;
        ++m_blocksInFlight;
        publishPosition();
        if (frames == 0) {
            // The converter's delay swallowed the whole block: nothing for the voice to play.
            m_free[pool] = true;
            m_scheduled[m_active].pop_back();
            --m_blocksInFlight;
            // m_nextSample has moved on, so returning true lets topUp feed the converter the
            // following stretch.
            return true;
        }
        m_voices->queueBlock(m_active, pool, static_cast<int>(frames), m_generation);
        return true;
    }

    void requestFlush()
    {
        // Retargets arriving while a flush waits share it; it uses the newest loop and solo when
        // it runs.
        if (m_flushPending)
            return;
        m_flushPending = true;
        // Keeps flushes at least flushInterval apart. When the last one is longer ago, the wait
        // turns negative and is raised to zero.
        const auto at = m_lastFlush + std::chrono::milliseconds(static_cast<int>(flushInterval * 1000));
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now()).count();
        m_flushTimer->start(static_cast<int>(std::max<std::int64_t>(wait, 0)));
    }

    // Replaces queued audio with freshly rendered audio. It picks a point v slightly ahead of the
    // last render, finds which spectrum sample the old voice plays there, fades that voice out
    // from v and starts the other one at the same host time on the same spectrum sample.
    void flushQueued()
    {
        if (m_stopping || !m_voicePlaying[m_active])
            return;
        m_lastFlush = Clock::now();
        {
            std::lock_guard guard(m_position->lock);
            ++m_position->flushes;
        }
        const double rate = m_hostRate;
        const std::int64_t lead = static_cast<std::int64_t>(rate * crossfadeLead);
        const int fade = std::max(static_cast<int>(rate * crossfadeLength), 1);
        // Without a render time there is no reference for placing the two fades.
        const auto renderTime = m_voices->lastRenderTime(m_active);
        if (!renderTime)
            return restartWithoutCrossfade();
        // A voice scheduled for the future can report a negative position, which counts as its
        // start.
        const std::int64_t v = std::max<std::int64_t>(renderTime->playerSample, 0) + lead;
        const auto &list = m_scheduled[m_active];
        const auto found = std::find_if(list.begin(), list.end(),
            [v](const Block &block) { return block.playerStart <= v && v < block.playerStart + block.frames; });
        // v lies outside the queued audio, so the spectrum sample heard there is unknown.
        if (found == list.end())
            return restartWithoutCrossfade();
        // Uses the block's own lengths because converted blocks vary: 4410 samples played as 4800
        // frames give 0.91875, so 2400 frames into the block is 2205 samples into its spectrum.
        const double ratio = static_cast<double>(found->spectrumCount) / static_cast<double>(found->frames);
        std::int64_t s = found->spectrumStart + static_cast<std::int64_t>((v - found->playerStart) * ratio);
        // The old blocks were rendered inside m_renderedLoop, so the position is carried from that
        // loop into the new one.
        s = std::clamp<std::int64_t>(carriedOver(s, m_renderedLoop, m_loopRange), 0, m_total);
        m_voices->fadeOut(m_active, v, fade);
        // The same instant on the host's clock: with hostFrame 100000 and playerSample 4000, v =
        // 6400 lies at 102400.
        const std::int64_t t = renderTime->hostFrame + (v - renderTime->playerSample);
        // From here on replies for the old voice only free their blocks; they no longer touch the
        // count of the new run.
        ++m_generation;
        const int old = m_active;
        m_active = 1 - m_active;
        // The other voice may still hold the tail of an earlier crossfade.
        m_voices->stop(m_active);
        resetRun(m_active);
        m_blocksInFlight = 0;
        m_nextSample = m_runStartSample = s;
        m_renderedLoop = m_loopRange;
        // Counted at the session's rate, unlike fade above, because the gain is applied before
        // conversion. At least one sample keeps the division by the length valid.
        m_fadeInLength = m_fadeInRemaining = static_cast<std::int64_t>(std::max(m_rate * crossfadeLength, 1.0));
        beginConversion();
        publishPosition();
        // Blocks are queued before playAt so that audio is ready when t arrives.
        topUp();
        m_voices->playAt(m_active, t);
        m_voicePlaying[m_active] = true;
        QTimer::singleShot(static_cast<int>(oldVoiceStopDelay * 1000), this, [this, old] {
            // Another flush within the delay has made this voice active again, and stopping it
            // would cut the present run.
            if (old == m_active)
                return;
            m_voices->stop(old);
            m_voicePlaying[old] = false;
            resetRun(old);
        });
    }

    // The fallback when no crossfade point exists: the same voice is stopped, given a new
    // generation and started at once with a fade-in.
    void restartWithoutCrossfade()
    {
        {
            std::lock_guard guard(m_position->lock);
            ++m_position->restarts;
        }
        ++m_generation;
        m_voices->stop(m_active);
        resetRun(m_active);
        m_blocksInFlight = 0;
        // Both positions are carried over before m_renderedLoop is overwritten, as it still names
        // the loop they belong to.
        m_nextSample = carriedOver(m_nextSample, m_renderedLoop, m_loopRange);
        m_runStartSample = carriedOver(m_runStartSample, m_renderedLoop, m_loopRange);
        m_renderedLoop = m_loopRange;
        m_fadeInLength = m_fadeInRemaining = static_cast<std::int64_t>(std::max(m_rate * crossfadeLength, 1.0));
        beginConversion();
        // No start time is given, as there is no other voice to line up with.
        m_voices->playAt(m_active, std::nullopt);
        m_voicePlaying[m_active] = true;
        publishPosition();
        topUp();
    }

    FFTPreviewEngine *m_engine;
    FFTPreviewRenderer m_renderer;
    std::shared_ptr<Position> m_position;
    std::shared_ptr<FFTPreviewVoices> m_voices;
    std::unique_ptr<StreamResampler> m_converter;
    QTimer *m_drainTimer;
    QTimer *m_flushTimer;
    // At least 1, so that a block length is never zero because of the hop.
    std::int64_t m_hop = 1;
    double m_rate = 0;
    double m_hostRate = 0;
    std::int64_t m_total = 0;
    int m_channels = 1;
    // True where the pool block may be filled; taken in takeFreeBlock and given back in drain.
    bool m_free[FFTPreviewVoices::blockCount] = {};
    bool m_voicePlaying[FFTPreviewVoices::voiceCount] = {};
    int m_active = 0;
    // Blocks queued per voice, oldest first; the front entry goes when its reply arrives.
    std::vector<Block> m_scheduled[FFTPreviewVoices::voiceCount];
    // Player samples queued since the voice's last reset, which is where its next block starts.
    std::int64_t m_scheduledFrames[FFTPreviewVoices::voiceCount] = {};
    std::int64_t m_nextSample = 0;
    // Unfinished blocks of the present generation only.
    std::int64_t m_blocksInFlight = 0;
    bool m_stopping = false;
    std::optional<SampleRange> m_loopRange;
    // The loop the queued blocks were rendered in. It differs from m_loopRange between a retarget
    // and its flush.
    std::optional<SampleRange> m_renderedLoop;
    std::int64_t m_runStartSample = 0;
    // Raised whenever queued blocks lose their meaning; each block carries the value it was queued
    // with.
    std::uint64_t m_generation = 0;
    bool m_flushPending = false;
    Clock::time_point m_lastFlush{};
    // Samples at the session's rate still to be faded in; zero when no fade is running.
    std::int64_t m_fadeInRemaining = 0;
    std::int64_t m_fadeInLength = 0;
};

// MARK: Engine

void FFTPreviewEngine::setHostProvider(std::function<TesselAudioHost *()> provider)
{
    hostProvider() = std::move(provider);
}

TesselAudioHost *FFTPreviewEngine::providedHost()
{
    // An unset std::function would throw when called, so it is tested first.
    return hostProvider() ? hostProvider()() : nullptr;
}

std::unique_ptr<FFTPreviewEngine> FFTPreviewEngine::make(std::shared_ptr<FFTEditSession> session, TesselAudioHost *host)
{
    // Writing the rate test as a negated comparison refuses NaN as well as zero and negative
    // rates.
    if (!session || host == nullptr || !session->canPreview() || !(session->shape().sampleRate > 0))
        return nullptr;
    const int channels = static_cast<int>(std::max<std::int64_t>(session->channelCount(), 1));
    // A host that is not running is assumed to take the session's rate; play checks again once it
    // runs and enlarges the blocks if needed.
    const double hostRate = host->isRunning() ? host->sampleRate() : session->shape().sampleRate;
    return std::unique_ptr<FFTPreviewEngine>(new FFTPreviewEngine(std::move(session), *host, channels, hostRate));
}

namespace {

// Frames a pool block must hold after conversion, with 64 to spare. Playing at twice the session's
// rate, a 1000-sample block needs 2064; a slower host never makes it smaller.
int blockCapacity(std::int64_t hop, double sessionRate, double hostRate)
{
    const double ratio = sessionRate > 0 && hostRate > 0 ? std::max(hostRate / sessionRate, 1.0) : 1.0;
    return static_cast<int>(std::ceil(static_cast<double>(FFTPreviewEngine::blockFrames * hop) * ratio)) + 64;
}

} // namespace

FFTPreviewEngine::FFTPreviewEngine(
    std::shared_ptr<FFTEditSession> session, TesselAudioHost &host, int channels, double hostRate)
    : m_session(std::move(session))
    , m_host(&host)
    , m_channelCount(channels)
    , m_sampleRate(m_session->shape().sampleRate)
    , m_hop(std::max<std::int64_t>(m_session->shape().hopSize, 1))
    , m_position(std::make_shared<Position>())
    , m_meterTimer(new QTimer(this))
{
    m_total = FFTPreviewRenderer{m_session, std::nullopt}.totalSamples();
    m_voices = std::make_shared<FFTPreviewVoices>(channels, blockCapacity(m_hop, m_sampleRate, hostRate));
    for (int c = 0; c < channels; ++c)
        m_meters.push_back(previewMeter());
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("tessel.fft-preview"));
    // Created without a parent, because Qt does not move an object that has one to another thread.
    m_scheduler = new Scheduler(*this, m_session, m_position);
    m_scheduler->moveToThread(m_thread);
    // Deletes the scheduler as its thread finishes, so its timers are destroyed on the thread they
    // belong to.
    QObject::connect(m_thread, &QThread::finished, m_scheduler, &QObject::deleteLater);
    m_thread->start();
    m_meterTimer->setInterval(static_cast<int>(std::lround(silenceInterval * 1000)));
    connect(m_meterTimer, &QTimer::timeout, this, &FFTPreviewEngine::drainMeters);
}

FFTPreviewEngine::~FFTPreviewEngine()
{
    // The voices are detached first, then quit and wait let the worker finish its current call, so
    // nothing uses the engine's members once they are destroyed.
    if (m_host)
        m_host->detach(m_voices.get());
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

std::optional<FFTPreviewEngine::SampleRange> FFTPreviewEngine::samplesOf(
    std::optional<Loop> loop, double sampleRate, std::int64_t hop, std::int64_t total)
{
    if (!loop)
        return std::nullopt;
    const std::int64_t h = std::max<std::int64_t>(hop, 1);
    const std::int64_t lower
        = std::max<std::int64_t>(std::min(static_cast<std::int64_t>(std::trunc(sampleRate * loop->first)), total), 0);
    // A loop lasts at least one hop unless the total cuts it short: at 48000 Hz with hop 512,
    // 1.0…1.001 s starts at 48000 and ends at 48512 instead of 48048.
    const std::int64_t upper
        = std::min(std::max(static_cast<std::int64_t>(std::trunc(sampleRate * loop->second)), lower + h), total);
    return SampleRange{lower, upper};
}

// Moves a position from one loop to another, keeping its distance from the loop's start. With
// 1000…2000 to 5000…5500, 1700 has phase 700, which is cut to 499 and gives 5499. An empty target
// leaves the position alone.
std::int64_t FFTPreviewEngine::carriedOver(
    std::int64_t p, std::optional<SampleRange> from, std::optional<SampleRange> to)
{
    if (!to || to->second <= to->first)
        return p;
    if (from && from->second > from->first) {
        const std::int64_t length = from->second - from->first;
        std::int64_t phase = (p - from->first) % length;
        // The remainder is negative for a position before the loop.
        if (phase < 0)
            phase += length;
        return to->first + std::min(phase, to->second - to->first - 1);
    }
    // Without an earlier loop there is no phase to keep, so the position moves to the nearest
    // sample inside.
    return std::clamp(p, to->first, to->second - 1);
}

void FFTPreviewEngine::play(double from, std::optional<Loop> loop, std::optional<FFTEditorSelection> solo)
{
    const std::int64_t start
        = std::max<std::int64_t>(std::min(static_cast<std::int64_t>(std::trunc(m_sampleRate * from)), m_total), 0);
    const auto loopSamples = samplesOf(loop, m_sampleRate, m_hop, m_total);
    // The lead was measured against an earlier run and must be found anew.
    m_renderLead.reset();
    if (!m_host) {
        m_failureReason = QStringLiteral("The audio output is not available.");
        emit failureReasonChanged();
        // Sent on failure as well, so whoever waits for the start gets an answer; a successful
        // start sends it from noteStarted.
        emit startFinished();
        return;
    }
    if (!m_host->isRunning()) {
        TesselError error;
        if (!m_host->start(&error)) {
            m_failureReason = error.message();
            emit failureReasonChanged();
            emit startFinished();
            return;
        }
    }
    // Read only after the start above, which may have settled the rate.
    const double hostRate = m_host->sampleRate() > 0 ? m_host->sampleRate() : m_sampleRate;
    const int capacity = blockCapacity(m_hop, m_sampleRate, hostRate);
    if (m_voices->blockFrames() < capacity) {
        // The blocks are too small for this rate. The old voices leave the host before they are
        // replaced, and the worker's own reference keeps them alive until its play swaps them.
        m_host->detach(m_voices.get());
        const float gain = m_voices->gain();
        m_voices = std::make_shared<FFTPreviewVoices>(m_channelCount, capacity);
        m_voices->setGain(gain);
    }
    if (!m_host->isAttached(m_voices.get()))
        m_host->attach(m_voices);
    QMetaObject::invokeMethod(
        m_scheduler,
        [scheduler = m_scheduler, voices = m_voices, hostRate, start, loopSamples, solo = std::move(solo)] {
            scheduler->play(voices, hostRate, start, loopSamples, solo);
        },
        Qt::QueuedConnection);
}

void FFTPreviewEngine::retarget(std::optional<Loop> loop, std::optional<FFTEditorSelection> solo)
{
    const auto loopSamples = samplesOf(loop, m_sampleRate, m_hop, m_total);
    // Goes through the same event queue as play and stop, so the calls take effect in the order
    // they were made.
    QMetaObject::invokeMethod(
        m_scheduler,
        [scheduler = m_scheduler, loopSamples, solo = std::move(solo)] { scheduler->retarget(loopSamples, solo); },
        Qt::QueuedConnection);
}

void FFTPreviewEngine::stop()
{
    // Returns at once; isPlaying turns false only when the worker's answer reaches noteStopped.
    QMetaObject::invokeMethod(
        m_scheduler, [scheduler = m_scheduler] { scheduler->stop(); }, Qt::QueuedConnection);
}

void FFTPreviewEngine::waitForWorker()
{
    // Calls posted earlier have run by the time this returns. From the worker thread itself it
    // would deadlock, and reports back to the engine may still be waiting.
    QMetaObject::invokeMethod(
        m_scheduler, [scheduler = m_scheduler] { scheduler->drain(); }, Qt::BlockingQueuedConnection);
}

int FFTPreviewEngine::flushCount() const
{
    std::lock_guard guard(m_position->lock);
    return m_position->flushes;
}

int FFTPreviewEngine::restartCount() const
{
    std::lock_guard guard(m_position->lock);
    return m_position->restarts;
}

void FFTPreviewEngine::setGain(float gain)
{
    m_voices->setGain(gain);
}

float FFTPreviewEngine::gain() const
{
    return m_voices->gain();
}

void FFTPreviewEngine::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged();
}

void FFTPreviewEngine::noteStarted()
{
    // A successful start withdraws the message of an earlier failed one.
    if (m_failureReason) {
        m_failureReason.reset();
        emit failureReasonChanged();
    }
    setPlaying(true);
    // The silence timer would otherwise go on feeding zeros to meters that now receive real audio.
    if (m_silenceTimer) {
        m_silenceTimer->deleteLater();
        m_silenceTimer = nullptr;
    }
    {
        std::lock_guard guard(m_meterLock);
        for (auto &meter : m_meters)
            meter.clearMaxRecorded();
    }
    publishLevel();
    m_meterTimer->start();
    emit startFinished();
}

void FFTPreviewEngine::noteStopped()
{
    if (m_host)
        m_host->detach(m_voices.get());
    setPlaying(false);
    m_meterTimer->stop();
    if (m_meterLevel != 0) {
        m_meterLevel = 0;
        emit meterLevelChanged();
    }
    // The meters are not cut off; they fall at their own pace while silence is fed in.
    startMeterSilence();
}

void FFTPreviewEngine::drainMeters()
{
    // The lower limit of 1 keeps the duration passed to the meters finite.
    const double rate = std::max(m_host ? m_host->sampleRate() : m_sampleRate, 1.0);
    bool any = false;
    float peak = 0;
    while (const FFTPreviewVoices::MeterChunk *chunk = m_voices->frontMeterChunk()) {
        any = true;
        // Restarts with every chunk, so after several chunks m_meterLevel shows the peak of the
        // newest one.
        peak = 0;
        const int n = std::min(m_channelCount, chunk->channels);
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < chunk->frames; ++i)
                peak = std::max(peak, std::fabs(chunk->samples[c][i]));
        {
            std::lock_guard guard(m_meterLock);
            for (int c = 0; c < n && c < static_cast<int>(m_meters.size()); ++c)
                m_meters[c].process(chunk->samples[c], static_cast<std::size_t>(chunk->frames), chunk->frames / rate);
        }
        // Comes last, because chunk points into the queue and must not be read after it is
        // dropped.
        m_voices->dropMeterChunk();
    }
    if (!any)
        return;
    m_meterLevel = peak;
    emit meterLevelChanged();
    publishLevel();
}

void FFTPreviewEngine::publishLevel()
{
    {
        std::lock_guard guard(m_meterLock);
        if (m_meters.empty())
            return;
        // The published level follows the first channel; levels reports them all.
        const TesselLevelMeter &meter = m_meters.front();
        const double floor = meter.floorDB();
        m_level = TesselChannelLevel{std::max(floor, meter.peakDB()), std::max(floor, meter.peakHoldDB()),
            meter.rmsDB(), std::max(floor, meter.maxRecordedDB())};
    }
    // Emitted after the lock is released, since a slot may call levels, which takes the same lock.
    emit levelChanged();
}

std::vector<TesselChannelLevel> FFTPreviewEngine::levels(double date)
{
    std::lock_guard guard(m_meterLock);
    std::vector<TesselChannelLevel> result;
    for (const auto &meter : m_meters)
        result.push_back(meter.level(date));
    return result;
}

void FFTPreviewEngine::clearMaxRecordedLevel()
{
    {
        std::lock_guard guard(m_meterLock);
        for (auto &meter : m_meters)
            meter.clearMaxRecorded();
    }
    publishLevel();
}

void FFTPreviewEngine::startMeterSilence()
{
    // Replaces a silence timer left from an earlier stop, so that only one feeds the meters.
    if (m_silenceTimer)
        m_silenceTimer->deleteLater();
    m_silenceTimer = new QTimer(this);
    m_silenceTimer->setInterval(static_cast<int>(std::lround(silenceInterval * 1000)));
    connect(m_silenceTimer, &QTimer::timeout, this, [this] {
        const float zeros[64] = {};
        bool quiet = true;
        {
            std::lock_guard guard(m_meterLock);
            for (auto &meter : m_meters) {
                // The duration is passed explicitly, so 64 zeros stand for a whole tick whatever
                // the sample rate.
                meter.process(zeros, 64, silenceInterval);
                quiet = quiet && meter.peakDB() <= meter.floorDB() + 0.01;
            }
        }
        publishLevel();
        // A slot on levelChanged may have cleared the timer already. deleteLater is needed because
        // this code runs inside the timer's own signal.
        if (quiet && m_silenceTimer) {
            m_silenceTimer->deleteLater();
            m_silenceTimer = nullptr;
        }
    });
    m_silenceTimer->start();
}

std::optional<double> FFTPreviewEngine::currentTime(bool extrapolated)
{
    if (!m_isPlaying || !(m_sampleRate > 0))
        return std::nullopt;
    // Copies what it needs and releases the lock before calculating, so the worker is held up only
    // briefly.
    std::unique_lock guard(m_position->lock);
    const int active = m_position->active;
    const auto blocks = m_position->blocks;
    const std::int64_t runStart = m_position->runStartSample;
    const auto loop = m_position->loopRange;
    const double ratio = m_position->ratio;
    guard.unlock();
    const auto renderTime = m_voices->lastRenderTime(active);
    if (!renderTime)
        return std::nullopt;
    std::int64_t s = renderTime->playerSample;
    const double hostRate = m_host && m_host->sampleRate() > 0 ? m_host->sampleRate() : m_sampleRate;
    if (extrapolated && hostRate > 0) {
        // How far the render lies in the past, against the steadiest lead seen; never over 50 ms.
        const double a = static_cast<double>(renderTime->steadyNanoseconds - steadyNow()) / 1e9;
        m_renderLead = m_renderLead ? std::max(*m_renderLead, a) : a;
        // With a steadiest lead of 0.010 s and a present one of -0.005 s, the position moves on by
        // 0.015 s, about 720 samples at 48000 Hz.
        s += static_cast<std::int64_t>(std::clamp(*m_renderLead - a, 0.0, 0.05) * hostRate);
    }
    std::int64_t sample = 0;
    // The voice is scheduled but has not begun, so the run's first sample is shown.
    if (s < 0)
        sample = runStart;
    else {
        const auto found = std::find_if(blocks.begin(), blocks.end(), [s](const Position::Block &block) {
            return block.playerStart <= s && s < block.playerStart + block.count;
        });
        if (found != blocks.end())
            sample = found->spectrumStart + static_cast<std::int64_t>((s - found->playerStart) * ratio);
        else {
            // No listed block holds s, so it is counted on from the run's start and wrapped into
            // the loop: in 1000…2000, r = 2300 becomes 1300.
            const std::int64_t r = static_cast<std::int64_t>(s * ratio) + runStart;
            if (loop && loop->second > loop->first && r >= loop->second)
                sample = loop->first + (r - loop->first) % (loop->second - loop->first);
            else
                sample = r;
        }
    }
    return static_cast<double>(sample) / m_sampleRate;
}
