/*
 * Gives playback tests a host built around an offline backend, plus two render sources whose
 * output is known sample by sample. The host takes ownership of the backend, while the fixture
 * keeps a plain pointer so that a test can reach both. Both sources add to the bus instead of
 * overwriting it, and leave it untouched when it lacks their channel.
 */
#pragma once

#include "TesselPlayback/OfflineBackend.h"
#include "TesselPlayback/RenderSource.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <memory>
#include <vector>

namespace PlaybackTesting {

/// A host on the offline backend, started.
struct OfflineHost
{
    explicit OfflineHost(double rate = 48000, int channels = 2)
    {
        auto made = std::make_unique<OfflineBackend>(rate, channels);
        // Taken before the move below, which leaves `made` null.
        backend = made.get();
        host = std::make_unique<TesselAudioHost>(std::move(made));
    }
    bool start() { return host->start(); }
    OfflineBackend *backend = nullptr;
    std::unique_ptr<TesselAudioHost> host;
};

/// Adds a constant to one channel, or a single click at one frame.
class ConstantSource : public RenderSource
{
public:
    ConstantSource(int channel, float value)
        : m_channel(channel)
        , m_value(value)
    { }
    void render(qint64, int frames, float *const *bus, int channels) override
    {
        if (m_channel >= channels)
            return;
        for (int i = 0; i < frames; ++i)
            bus[m_channel][i] += m_value;
    }

private:
    int m_channel;
    float m_value;
};

class ClickSource : public RenderSource
{
public:
    ClickSource(int channel, std::vector<qint64> frames)
        : m_channel(channel)
        , m_frames(std::move(frames))
    { }
    void render(qint64 firstFrame, int frames, float *const *bus, int channels) override
    {
        if (m_channel >= channels)
            return;
        // Clicks are absolute frames. In a block of 64 from 1024, a click at 1030 lands at index
        // 6; one at 1088 is left to the next block.
        for (const qint64 click : m_frames)
            if (click >= firstFrame && click < firstFrame + frames)
                bus[m_channel][click - firstFrame] += 1.0f;
    }

private:
    int m_channel;
    std::vector<qint64> m_frames;
};

} // namespace PlaybackTesting
