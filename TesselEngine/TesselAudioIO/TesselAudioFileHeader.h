#pragma once

/// What the header of an audio file says, read without decoding a sample. Immutable.
class TesselAudioFileHeader
{
public:
    /// `duration` is computed: frames / sample rate when the rate is above 0, else 0.
    TesselAudioFileHeader(int channelCount, int bitDepth, double sampleRate, double frameCount)
        : m_channelCount(channelCount)
        , m_bitDepth(bitDepth)
        , m_sampleRate(sampleRate)
        , m_duration(sampleRate > 0 ? frameCount / sampleRate : 0)
    { }

    int channelCount() const { return m_channelCount; }
    /// Bits per stored sample for linear PCM (8, 16, 24, 32), 32 for float and 64 for double
    /// samples; 0 for every compressed encoding.
    int bitDepth() const { return m_bitDepth; }
    double sampleRate() const { return m_sampleRate; }
    /// Seconds.
    double duration() const { return m_duration; }

private:
    int m_channelCount;
    int m_bitDepth;
    double m_sampleRate;
    double m_duration;
};
