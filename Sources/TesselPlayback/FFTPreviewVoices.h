#pragma once

#include "TesselPlayback/RenderSource.h"
#include "TesselPlayback/SingleProducerQueue.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

/// The spectral preview's two alternating voices, mixed into the audio host as one source. A worker
/// fills blocks of a pool allocated here and sends each voice commands; the audio thread plays the
/// queued blocks from a host frame on and answers with the blocks it consumed or handed back.
/// Nothing on the audio thread allocates, locks, logs or calls Qt, and no thread writes a block
/// while it is queued: a fade-out is a command the audio thread applies as it plays.
///
/// Threads: the `queue…`/`playAt`/`stop`/`fadeOut`/`takeReply` side belongs to one worker, the meter
/// side (`frontMeterChunk`, `dropMeterChunk`) to one reader; `render` to the audio thread.
class FFTPreviewVoices : public RenderSource
{
public:
    static constexpr int voiceCount = 2;
    static constexpr int blocksPerVoice = 6;
    static constexpr int blockCount = voiceCount * blocksPerVoice;
    static constexpr int meterChunkFrames = 1024;
    static constexpr int meteredChannels = 8;

    /// A pool of `blockCount` blocks of `channels` × `blockFrames` floats.
    FFTPreviewVoices(int channels, int blockFrames);

    int channels() const { return m_channels; }
    int blockFrames() const { return m_blockFrames; }

    /// Worker: the memory of a block it holds (free, not queued).
    float *blockChannel(int block, int channel)
    {
        return m_pool.data() + (static_cast<std::size_t>(block) * m_channels + channel) * m_blockFrames;
    }

    // Worker → audio commands; false when the voice's command queue is full.
    bool queueBlock(int voice, int block, int frames, std::uint64_t generation);
    /// Plays from host frame `hostFrame` on, or from the next callback's first frame without one.
    bool playAt(int voice, std::optional<std::int64_t> hostFrame);
    /// Stops, hands back every queued block and resets the voice's timeline to 0.
    bool stop(int voice);
    /// Fades the voice out from its player sample `from` over `length` samples, silent after.
    bool fadeOut(int voice, std::int64_t from, int length);

    struct Reply
    {
        enum class Kind { Consumed, HandedBack };
        Kind kind = Kind::Consumed;
        int voice = 0;
        int block = 0;
        std::uint64_t generation = 0;
    };
    /// Worker: the next answer of the audio thread.
    bool takeReply(Reply &reply) { return m_replies.pop(reply); }

    /// Any thread. Clamped to 0 … 4.
    void setGain(float gain);
    float gain() const { return m_gain.load(std::memory_order_relaxed); }

    /// What a voice's last callback began with: the host frame, the voice's player sample there
    /// (negative before its start) and the steady clock in nanoseconds.
    struct RenderTime
    {
        std::int64_t hostFrame = 0;
        std::int64_t playerSample = 0;
        std::int64_t steadyNanoseconds = 0;
    };
    /// Any thread; nothing while the voice has not rendered since it was told to play.
    std::optional<RenderTime> lastRenderTime(int voice) const;

    /// The post-gain output in chunks of up to `meterChunkFrames` frames.
    struct MeterChunk
    {
        int frames = 0;
        int channels = 0;
        float samples[meteredChannels][meterChunkFrames];
    };
    const MeterChunk *frontMeterChunk() { return m_meterChunks.front(); }
    void dropMeterChunk() { m_meterChunks.dropFront(); }

    /// Callbacks in which a playing voice ran dry.
    std::int64_t underrunCount() const { return m_underruns.load(std::memory_order_relaxed); }

    void render(qint64 firstFrame, int frames, float *const *bus, int channels) override;

private:
    struct Command
    {
        enum class Kind { Queue, Play, Stop, FadeOut };
        Kind kind = Kind::Queue;
        int block = 0;
        int frames = 0;
        std::int64_t value = 0;
        bool hasValue = false;
        std::uint64_t generation = 0;
    };
    struct Voice
    {
        SingleProducerQueue<Command, 64> commands;
        // Audio thread only.
        bool playing = false;
        bool startPending = false;
        std::int64_t startFrame = 0;
        std::int64_t playerSample = 0;
        int queue[blocksPerVoice] = {};
        int queueHead = 0;
        int queueCount = 0;
        int offset = 0;
        bool fading = false;
        std::int64_t fadeFrom = 0;
        int fadeLength = 1;
        // Sequence-locked render time.
        std::atomic<std::uint32_t> sequence{0};
        std::atomic<bool> rendered{false};
        std::atomic<std::int64_t> renderHostFrame{0};
        std::atomic<std::int64_t> renderPlayerSample{0};
        std::atomic<std::int64_t> renderNanoseconds{0};
    };

    void applyCommands(Voice &voice, int index);
    void handBack(Voice &voice, int index);
    void playVoice(Voice &voice, int index, qint64 firstFrame, int frames);
    void publishRenderTime(Voice &voice, std::int64_t hostFrame, std::int64_t playerSample);
    void tapMeter(int frames);

    int m_channels;
    int m_blockFrames;
    std::vector<float> m_pool;
    int m_frames[blockCount] = {};
    std::uint64_t m_generations[blockCount] = {};
    Voice m_voices[voiceCount];
    SingleProducerQueue<Reply, 64> m_replies;
    std::atomic<float> m_gain{1};
    std::atomic<std::int64_t> m_underruns{0};
    // Audio thread only: both voices' output before it is added to the bus.
    std::vector<float> m_mix;
    SingleProducerQueue<MeterChunk, 16> m_meterChunks;
    MeterChunk *m_openChunk = nullptr;
};
