#pragma once

#include "TesselCore/ObjectModel/TesselObject.h"
#include "TesselCore/TCByteBlock.h"

#include <cstdint>
#include <vector>

/// A short-time spectrum of audio: a magnitude plane, optionally a phase plane, and optionally one
/// magnitude and one phase plane per channel. Planes are float32, frame-major (frame f, bin b at
/// element f × binCount + b), magnitudes scaled (2/N)·|X|. They are members, never values: they
/// reach disk through the object data cache or an FFT file. Blocks are immutable, so holding one
/// is holding a copy: an edit makes a new block, and nothing copies planes.
class FFT : public TesselObject
{
public:
    using TesselObject::TesselObject;

    QString getType() const override { return QStringLiteral("FFT"); }

    const TCByteBlock &magnitudeData() const { return m_magnitudeData; }
    void setMagnitudeData(TCByteBlock plane) { m_magnitudeData = std::move(plane); }
    /// Null when there is none.
    const TCByteBlock &phaseData() const { return m_phaseData; }
    void setPhaseData(TCByteBlock plane) { m_phaseData = std::move(plane); }
    /// Empty when there are none.
    const std::vector<TCByteBlock> &channelMagnitudeData() const { return m_channelMagnitudeData; }
    void setChannelMagnitudeData(std::vector<TCByteBlock> planes) { m_channelMagnitudeData = std::move(planes); }
    const std::vector<TCByteBlock> &channelPhaseData() const { return m_channelPhaseData; }
    void setChannelPhaseData(std::vector<TCByteBlock> planes) { m_channelPhaseData = std::move(planes); }
    /// 0 on a new object.
    std::uint64_t binCount() const { return m_binCount; }
    void setBinCount(std::uint64_t count) { m_binCount = count; }
    double sampleRate() const { return m_sampleRate; }
    void setSampleRate(double rate) { m_sampleRate = rate; }

    /// Whether the planes cannot be recomputed from the source audio (edited, or read from an FFT
    /// file). Written directly, without a change notification: true stores it, false removes it.
    bool isEdited() const;
    void setIsEdited(bool edited);

    /// The number of channel plane pairs when they are consistent (more than one magnitude plane,
    /// as many phase planes, each exactly as long as magnitudeData), else 1.
    std::uint64_t channelCount() const;
    /// Magnitude bytes / 4 / binCount; 0 without bins or magnitudes.
    std::uint64_t frameCount() const;

    /// 0 outside the plane.
    float magnitudeAtFrame(std::uint64_t frame, std::uint64_t bin) const;
    /// 0 without a phase plane, outside it, or where it is too short.
    float phaseAtFrame(std::uint64_t frame, std::uint64_t bin) const;
    /// The binCount floats of a frame (a slice of the magnitude plane); null outside the plane.
    TCByteBlock spectrumAtFrame(std::uint64_t frame) const;
    /// The loudest bin of a frame: the lowest of equal maxima; magnitude 0 when the frame is out
    /// of range (bin 0, so frequency 0). Either out pointer may be null.
    void peakBinAtFrame(std::uint64_t frame, double *frequency, float *magnitude) const;

    TCValue fftSize() const { return valueForKey(u"fftSize"); }
    TCValue hopSize() const { return valueForKey(u"hopSize"); }
    TCValue windowType() const { return valueForKey(u"windowType"); }
    TCValue audioFile() const { return valueForKey(u"audioFile"); }

    /// sampleRate × bin / fftSize; 0 when fftSize is not above 0.
    double frequencyForBin(double bin) const;
    /// The centre of a frame: (frame × hopSize + fftSize × 0.5) / sampleRate; 0 without a rate.
    double timeForFrame(double frame) const;
    /// The inverse of timeForFrame, fractional and possibly negative; 0 without a hop or rate.
    double frameForTime(double seconds) const;

protected:
    /// The base values, then "nonStandardReadIn" written directly.
    void init() override;
    void copyOwnDataFrom(const TesselObject &source) override;

private:
    TCByteBlock m_magnitudeData;
    TCByteBlock m_phaseData;
    std::vector<TCByteBlock> m_channelMagnitudeData;
    std::vector<TCByteBlock> m_channelPhaseData;
    std::uint64_t m_binCount = 0;
    double m_sampleRate = 0;
};
