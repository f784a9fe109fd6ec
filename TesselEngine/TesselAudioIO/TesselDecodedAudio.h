#pragma once

#include <TesselCore/TCByteBlock.h>

#include <cstdint>

/// One mono stream of 32-bit float samples in the machine's (little-endian) byte order, one sample
/// per frame, and the rate it plays at. Immutable; the bytes are shared, never copied.
class TesselDecodedAudio
{
public:
    TesselDecodedAudio(TCByteBlock samples, double sampleRate);

    const TCByteBlock &samples() const { return m_samples; }
    double sampleRate() const { return m_sampleRate; }
    /// The byte length divided by 4; trailing bytes that make no whole sample are ignored.
    std::uint64_t frameCount() const { return m_samples.size() / 4; }
    /// The sample at `index`, or 0 when the index is not below frameCount().
    float sampleAtIndex(std::uint64_t index) const;

private:
    TCByteBlock m_samples;
    double m_sampleRate;
};
