#pragma once

#include "TesselPlayback/TesselAudioBackend.h"

#include <vector>

/// Renders the host without a device: `render` calls `process` in a loop on the calling thread
/// (bounces and tests). Optionally keeps what was rendered, one array per channel.
class OfflineBackend : public TesselAudioBackend
{
public:
    OfflineBackend(double sampleRate, int channels);

    bool open(const StreamRequest &request, TesselAudioHost &host, TesselError *error) override;
    bool start(TesselError *error) override;
    void close() override;
    bool isStreamRunning() const override { return m_running; }
    int channelCount() const override { return m_channels; }
    double sampleRate() const override { return m_sampleRate; }
    double outputLatencySeconds() const override { return 0; }

    /// Renders `frames` frames in blocks of `blockFrames`; nothing unless started.
    void render(qint64 frames, int blockFrames = 256);
    void setCapturing(bool capturing) { m_capturing = capturing; }
    /// What was rendered while capturing, one array per channel.
    const std::vector<std::vector<float>> &captured() const { return m_captured; }
    void clearCaptured();

private:
    double m_sampleRate;
    int m_channels;
    TesselAudioHost *m_host = nullptr;
    bool m_running = false;
    bool m_capturing = false;
    std::vector<std::vector<float>> m_block;
    std::vector<float *> m_pointers;
    std::vector<std::vector<float>> m_captured;
};
