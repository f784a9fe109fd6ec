/*
 * Mixes two voices' queued sample blocks into the host's bus, steered by commands from a worker.
 * Each `render` first applies the waiting commands, then plays both voices into a private mix
 * slice by slice, adds that to the bus and copies it to the meter chunks. A block belongs to the
 * audio thread from its Queue command until a reply names it. Render times go out through a
 * sequence counter, so readers never make the audio thread wait.
 */
#include "TesselPlayback/FFTPreviewVoices.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace {

// Longest slice mixed at once, and the distance between channels in `m_mix`; `render` splits
// longer callbacks.
constexpr int mixFrames = 4096;

std::int64_t steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

FFTPreviewVoices::FFTPreviewVoices(int channels, int blockFrames)
    : m_channels(std::max(channels, 1))
    , m_blockFrames(std::max(blockFrames, 1))
    , m_pool(static_cast<std::size_t>(blockCount) * m_channels * m_blockFrames, 0.0f)
    , m_mix(static_cast<std::size_t>(m_channels) * mixFrames, 0.0f)
{ }

bool FFTPreviewVoices::queueBlock(int voice, int block, int frames, std::uint64_t generation)
{
    if (block < 0 || block >= blockCount)
        return false;
    // Both entries are written before the push, since the audio thread reads them by block number
    // once it has the command. The clamp keeps `playVoice` from reading beyond the block.
    m_frames[block] = std::clamp(frames, 0, m_blockFrames);
    m_generations[block] = generation;
    return m_voices[voice].commands.push({Command::Kind::Queue, block, frames, 0, false, generation});
}

bool FFTPreviewVoices::playAt(int voice, std::optional<std::int64_t> hostFrame)
{
    // `hasValue` tells a start at host frame 0 from no start frame at all.
    return m_voices[voice].commands.push({Command::Kind::Play, 0, 0, hostFrame.value_or(0), hostFrame.has_value(), 0});
}

bool FFTPreviewVoices::stop(int voice)
{
    return m_voices[voice].commands.push({Command::Kind::Stop, 0, 0, 0, false, 0});
}

bool FFTPreviewVoices::fadeOut(int voice, std::int64_t from, int length)
{
    // At least 1, because `playVoice` divides by it.
    return m_voices[voice].commands.push({Command::Kind::FadeOut, 0, std::max(length, 1), from, true, 0});
}

void FFTPreviewVoices::setGain(float gain)
{
    // NaN is tested apart because `std::clamp` would let it through, and it would then spoil every
    // mixed sample.
    m_gain.store(std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 4.0f), std::memory_order_relaxed);
}

// Retries until the sequence is even and the same before and after the reads; an odd value means a
// write is under way. The three numbers therefore come from one callback slice.
std::optional<FFTPreviewVoices::RenderTime> FFTPreviewVoices::lastRenderTime(int voice) const
{
    const Voice &v = m_voices[voice];
    for (;;) {
        const std::uint32_t before = v.sequence.load(std::memory_order_acquire);
        if (before & 1u)
            continue;
        const bool rendered = v.rendered.load(std::memory_order_relaxed);
        RenderTime time{v.renderHostFrame.load(std::memory_order_relaxed),
            v.renderPlayerSample.load(std::memory_order_relaxed), v.renderNanoseconds.load(std::memory_order_relaxed)};
        // Keeps the reads above from slipping past the second look at the sequence.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (v.sequence.load(std::memory_order_relaxed) == before)
            return rendered ? std::optional(time) : std::nullopt;
    }
}

// Only the audio thread writes the sequence, so a plain load and two stores do: odd while the
// fields change, even again afterwards.
void FFTPreviewVoices::publishRenderTime(Voice &voice, std::int64_t hostFrame, std::int64_t playerSample)
{
    const std::uint32_t sequence = voice.sequence.load(std::memory_order_relaxed);
    voice.sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    voice.rendered.store(true, std::memory_order_relaxed);
    voice.renderHostFrame.store(hostFrame, std::memory_order_relaxed);
    voice.renderPlayerSample.store(playerSample, std::memory_order_relaxed);
    voice.renderNanoseconds.store(steadyNow(), std::memory_order_relaxed);
    voice.sequence.store(sequence + 2, std::memory_order_release);
}

// Returns the queued blocks oldest first, a partly played one included, so the worker gets back
// each block it queued.
void FFTPreviewVoices::handBack(Voice &voice, int index)
{
    for (; voice.queueCount > 0; --voice.queueCount) {
        const int block = voice.queue[voice.queueHead];
        voice.queueHead = (voice.queueHead + 1) % blocksPerVoice;
        m_replies.push({Reply::Kind::HandedBack, index, block, m_generations[block]});
    }
    voice.queueHead = 0;
}

void FFTPreviewVoices::applyCommands(Voice &voice, int index)
{
    Command command;
    while (voice.commands.pop(command)) {
        switch (command.kind) {
        case Command::Kind::Queue:
            // A block that finds no room goes straight back; dropped silently, it would be lost to
            // the worker.
            if (voice.queueCount == blocksPerVoice) {
                m_replies.push({Reply::Kind::HandedBack, index, command.block, command.generation});
                break;
            }
            // The queue is a ring: with the head at 4 and 3 blocks queued, the new one goes to
            // slot (4 + 3) % 6 = 1.
            voice.queue[(voice.queueHead + voice.queueCount) % blocksPerVoice] = command.block;
            ++voice.queueCount;
            break;
        case Command::Kind::Play:
            voice.playing = true;
            voice.startPending = !command.hasValue;
            voice.startFrame = command.value;
            break;
        case Command::Kind::Stop:
            handBack(voice, index);
            voice.playing = false;
            voice.startPending = false;
            voice.playerSample = 0;
            voice.offset = 0;
            voice.fading = false;
            {
                const std::uint32_t sequence = voice.sequence.load(std::memory_order_relaxed);
                voice.sequence.store(sequence + 1, std::memory_order_relaxed);
                std::atomic_thread_fence(std::memory_order_release);
                // Cleared under the sequence like a normal write, so that after a stop
                // `lastRenderTime` gives nothing rather than an old time.
                voice.rendered.store(false, std::memory_order_relaxed);
                voice.sequence.store(sequence + 2, std::memory_order_release);
            }
            break;
        case Command::Kind::FadeOut:
            voice.fading = true;
            voice.fadeFrom = command.value;
            voice.fadeLength = command.frames;
            break;
        }
    }
}

void FFTPreviewVoices::playVoice(Voice &voice, int index, qint64 firstFrame, int frames)
{
    if (!voice.playing)
        return;
    if (voice.startPending) {
        voice.startFrame = firstFrame;
        voice.startPending = false;
    }
    // Frames left until the start. With a start at 1000, a slice from 900 and 256 frames, it is
    // 100: the published player sample is −100 and mixing begins at index 100. A start already
    // past begins at index 0 and skips no samples.
    const std::int64_t wait = voice.startFrame - firstFrame;
    publishRenderTime(voice, firstFrame, voice.playerSample - std::max<std::int64_t>(wait, 0));
    int i = static_cast<int>(std::clamp<std::int64_t>(wait, 0, frames));
    const float gain = m_gain.load(std::memory_order_relaxed);
    while (i < frames) {
        // The rest of the slice stays silent for this voice and `playerSample` stands still, so a
        // block queued later continues the timeline without a gap.
        if (voice.queueCount == 0) {
            m_underruns.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        const int block = voice.queue[voice.queueHead];
        const int n = std::min(m_frames[block] - voice.offset, frames - i);
        for (int c = 0; c < m_channels; ++c) {
            const float *source = blockChannel(block, c) + voice.offset;
            float *mix = m_mix.data() + static_cast<std::size_t>(c) * mixFrames + i;
            if (!voice.fading) {
                for (int k = 0; k < n; ++k)
                    mix[k] += source[k] * gain;
                continue;
            }
            for (int k = 0; k < n; ++k) {
                // A quarter cosine: with `fadeFrom` 1000 and a length of 400, sample 1200 gives
                // 0.5 and a factor of about 0.71. Past the end the voice is silent but still
                // consumes its blocks until a stop.
                const double into = static_cast<double>(voice.playerSample + k - voice.fadeFrom) / voice.fadeLength;
                const double fade = into >= 1 ? 0.0 : std::cos(std::numbers::pi / 2 * std::max(into, 0.0));
                mix[k] += source[k] * gain * static_cast<float>(fade);
            }
        }
        i += n;
        voice.offset += n;
        voice.playerSample += n;
        // An empty block also ends here at once, so it can't stall the loop. The worker may refill
        // the block after the reply, so nothing below reads it.
        if (voice.offset >= m_frames[block]) {
            m_replies.push({Reply::Kind::Consumed, index, block, m_generations[block]});
            voice.queueHead = (voice.queueHead + 1) % blocksPerVoice;
            --voice.queueCount;
            voice.offset = 0;
        }
    }
}

// Fills chunks in place in the queue and commits only full ones; an unfinished one stays open
// across calls. With 800 frames in it, a slice of 512 completes it with 224 and puts 288 in the
// next.
void FFTPreviewVoices::tapMeter(int frames)
{
    const int channels = std::min(m_channels, meteredChannels);
    int done = 0;
    while (done < frames) {
        if (m_openChunk == nullptr) {
            m_openChunk = m_meterChunks.reserve();
            // Without a free chunk the remaining frames go unmetered; the audio thread can't wait
            // for the reader.
            if (m_openChunk == nullptr)
                return;
            m_openChunk->frames = 0;
            m_openChunk->channels = channels;
        }
        const int n = std::min(frames - done, meterChunkFrames - m_openChunk->frames);
        for (int c = 0; c < channels; ++c)
            std::copy_n(m_mix.data() + static_cast<std::size_t>(c) * mixFrames + done, n,
                m_openChunk->samples[c] + m_openChunk->frames);
        m_openChunk->frames += n;
        done += n;
        if (m_openChunk->frames == meterChunkFrames) {
            m_meterChunks.commit();
            m_openChunk = nullptr;
        }
    }
}

void FFTPreviewVoices::render(qint64 firstFrame, int frames, float *const *bus, int channels)
{
    for (int index = 0; index < voiceCount; ++index)
        applyCommands(m_voices[index], index);
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, mixFrames);
        // The bus is only ever added to, so leaving early keeps what other sources put there.
        if (!m_voices[0].playing && !m_voices[1].playing)
            return;
        for (int c = 0; c < m_channels; ++c)
            std::fill_n(m_mix.data() + static_cast<std::size_t>(c) * mixFrames, n, 0.0f);
        for (int index = 0; index < voiceCount; ++index)
            playVoice(m_voices[index], index, firstFrame + done, n);
        // A one-channel spectrum sounds on both sides of a stereo output.
        const int outputs = m_channels == 1 ? std::min(channels, 2) : std::min(channels, m_channels);
        for (int c = 0; c < outputs; ++c) {
            // For a one-channel spectrum, output 1 reads channel 0 again.
            const float *mix = m_mix.data() + static_cast<std::size_t>(std::min(c, m_channels - 1)) * mixFrames;
            float *out = bus[c] + done;
            for (int k = 0; k < n; ++k)
                out[k] += mix[k];
        }
        tapMeter(n);
        done += n;
    }
}
