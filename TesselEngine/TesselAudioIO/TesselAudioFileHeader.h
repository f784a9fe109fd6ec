#pragma once

#include <optional>

/// What the header of an audio file says, read without decoding a sample. Immutable.
class TesselAudioFileHeader
{
public:
    /// `duration` is computed: frames / sample rate when the rate is above 0, else 0.
    /// `promisedFrameCount` is what the header gives where the file holds fewer frames (cut short).
    TesselAudioFileHeader(int channelCount, int bitDepth, double sampleRate, double frameCount,
        std::optional<double> promisedFrameCount = std::nullopt)
        : m_channelCount(channelCount)
        , m_bitDepth(bitDepth)
        , m_sampleRate(sampleRate)
        , m_duration(sampleRate > 0 ? frameCount / sampleRate : 0)
    {
        if (promisedFrameCount && sampleRate > 0 && *promisedFrameCount > frameCount)
            m_promisedDuration = *promisedFrameCount / sampleRate;
    }

    int channelCount() const { return m_channelCount; }
    /// Bits per stored sample for linear PCM (8, 16, 24, 32), 32 for float and 64 for double
    /// samples; 0 for every compressed encoding.
    int bitDepth() const { return m_bitDepth; }
    double sampleRate() const { return m_sampleRate; }
    /// Seconds of sound the file holds.
    double duration() const { return m_duration; }
    /// Seconds the header gives when they are more than the file holds: a file cut short.
    std::optional<double> promisedDuration() const { return m_promisedDuration; }

private:
    int m_channelCount;
    int m_bitDepth;
    double m_sampleRate;
    double m_duration;
    std::optional<double> m_promisedDuration;
};
