/*
 * Holds the two finished planes with their geometry and turns a frame and bin into a
 * bounds-checked read of one float.
 */
#include "TesselSTFTResult.h"

#include <cstring>

TesselSTFTResult::TesselSTFTResult(TCByteBlock magnitudes, TCByteBlock phases, std::uint64_t frameCount,
    std::uint32_t binCount, std::uint32_t fftSize, std::uint32_t hopSize, double sampleRate)
    : m_magnitudes(std::move(magnitudes))
    , m_phases(std::move(phases))
    , m_frameCount(frameCount)
    , m_binCount(binCount)
    , m_fftSize(fftSize)
    , m_hopSize(hopSize)
    , m_sampleRate(sampleRate)
{ }

float TesselSTFTResult::element(const TCByteBlock &plane, std::uint64_t index)
{
    // Guards against planes shorter than the geometry claims, such as empty phases.
    if (index >= plane.size() / 4)
        return 0;
    float value;
    std::memcpy(&value, plane.data() + index * 4, sizeof value);
    return value;
}

float TesselSTFTResult::magnitudeAtFrame(std::uint64_t frame, std::uint32_t bin) const
{
    // The bin needs its own check: with 513 bins, frame 1 and bin 513 would give element 1026,
    // which is bin 0 of frame 2.
    if (frame >= m_frameCount || bin >= m_binCount)
        return 0;
    return element(m_magnitudes, frame * m_binCount + bin);
}

float TesselSTFTResult::phaseAtFrame(std::uint64_t frame, std::uint32_t bin) const
{
    if (frame >= m_frameCount || bin >= m_binCount)
        return 0;
    return element(m_phases, frame * m_binCount + bin);
}
