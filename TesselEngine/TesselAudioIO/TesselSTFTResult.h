#pragma once

#include <TesselCore/TCByteBlock.h>

#include <cstdint>

/// A short-time spectrum: magnitude and phase planes of 32-bit floats, frame-major (frame f, bin b
/// at element f × binCount + b), magnitudes scaled (2/N)·|X|, phases in radians from -π to π.
/// Immutable; the planes are shared, never copied (large ones are file mappings).
class TesselSTFTResult
{
public:
    TesselSTFTResult(TCByteBlock magnitudes, TCByteBlock phases, std::uint64_t frameCount, std::uint32_t binCount,
        std::uint32_t fftSize, std::uint32_t hopSize, double sampleRate);

    const TCByteBlock &magnitudes() const { return m_magnitudes; }
    /// May be empty for a result made elsewhere without phases.
    const TCByteBlock &phases() const { return m_phases; }
    std::uint64_t frameCount() const { return m_frameCount; }
    std::uint32_t binCount() const { return m_binCount; }
    std::uint32_t fftSize() const { return m_fftSize; }
    std::uint32_t hopSize() const { return m_hopSize; }
    double sampleRate() const { return m_sampleRate; }

    /// The stored value; 0 outside the planes (frame or bin out of range, or no phases).
    float magnitudeAtFrame(std::uint64_t frame, std::uint32_t bin) const;
    float phaseAtFrame(std::uint64_t frame, std::uint32_t bin) const;

private:
    static float element(const TCByteBlock &plane, std::uint64_t index);

    TCByteBlock m_magnitudes;
    TCByteBlock m_phases;
    std::uint64_t m_frameCount;
    std::uint32_t m_binCount;
    std::uint32_t m_fftSize;
    std::uint32_t m_hopSize;
    double m_sampleRate;
};
