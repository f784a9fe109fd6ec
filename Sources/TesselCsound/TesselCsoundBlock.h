/*
 * Holds one block of samples by value, so it stays readable after the buffer it was built from is
 * reused or freed.
 */
#pragma once

#include <cstddef>
#include <vector>

/// One performed block copied out of Csound's output: frames × channels doubles, interleaved.
class TesselCsoundBlock
{
public:
    // `samples` must point at frameCount × channelCount doubles: 64 frames of 2 channels copy 128.
    TesselCsoundBlock(const double *samples, std::size_t frameCount, std::size_t channelCount)
        : m_storage(samples, samples + frameCount * channelCount)
        , m_frameCount(frameCount)
        , m_channelCount(channelCount)
    { }

    const double *samples() const { return m_storage.data(); }
    std::size_t frameCount() const { return m_frameCount; }
    std::size_t channelCount() const { return m_channelCount; }

private:
    std::vector<double> m_storage;
    std::size_t m_frameCount;
    std::size_t m_channelCount;
};
