#pragma once

#include "TesselPlayback/RenderSource.h"

#include <QtCore/QtGlobal>

#include <atomic>
#include <memory>
#include <vector>

class TesselAudioHost;

/// Plays a short burst of white noise on each channel of a list in turn, with a gap between, so the
/// user hears which loudspeaker each internal channel reaches (through the host's channel map).
class OutputChannelTest
{
public:
    static constexpr double burstDuration = 0.5;
    static constexpr double gapDuration = 0.2;
    static constexpr double stepDuration = 0.7;
    static constexpr float defaultLevelDB = -30;
    static constexpr float minimumLevelDB = -60;
    static constexpr float maximumLevelDB = -6;

    explicit OutputChannelTest(TesselAudioHost &host);
    ~OutputChannelTest();
    OutputChannelTest(const OutputChannelTest &) = delete;
    OutputChannelTest &operator=(const OutputChannelTest &) = delete;

    /// −30 for NaN, else clamped to −60 … −6.
    static float clampedLevel(float levelDB);
    static double duration(qint64 channelCount);
    /// The noise amplitude whose RMS is 10^(dB/20).
    static float amplitude(float levelDB);

    float levelDB() const { return m_levelDB; }
    void setLevelDB(float levelDB);
    /// Installs a fresh test over the 0-based bus channels; false when the host has no usable rate.
    bool start(const std::vector<int> &channels, float levelDB);
    void stop();
    bool isRunning() const { return m_source != nullptr; }

private:
    class Source;

    TesselAudioHost &m_host;
    float m_levelDB = defaultLevelDB;
    std::shared_ptr<std::atomic<float>> m_amplitude;
    std::shared_ptr<Source> m_source;
};
