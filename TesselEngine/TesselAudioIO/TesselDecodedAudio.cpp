/*
 * Stores the sample block with its rate, and reads single samples through memcpy, which asks no
 * float alignment of the bytes.
 */
#include "TesselDecodedAudio.h"

#include <cstring>

TesselDecodedAudio::TesselDecodedAudio(TCByteBlock samples, double sampleRate)
    : m_samples(std::move(samples))
    , m_sampleRate(sampleRate)
{ }

float TesselDecodedAudio::sampleAtIndex(std::uint64_t index) const
{
    if (index >= frameCount())
        return 0;
    float value;
    std::memcpy(&value, m_samples.data() + index * 4, sizeof value);
    return value;
}
