/*
 * Answers questions about a short-time spectrum by reading floats straight out of the byte blocks
 * held as members, while the transform size and hop come from the object's values. The frame count
 * is derived from the magnitude plane's length on each call, so it follows whatever plane and bin
 * count were set last.
 */
#include "FFT.h"
#include "TesselFFTFileFormat.h"

#include <cstring>

TESSEL_REGISTER_OBJECT_KIND(FFT, "TesselObject")

namespace {

// Copied bytewise, so the plane need not be aligned for float. The index is not checked here:
// callers test it first.
float floatAt(const TCByteBlock &plane, std::uint64_t index)
{
    float value;
    std::memcpy(&value, plane.data() + index * 4, sizeof value);
    return value;
}

} // namespace

void FFT::init()
{
    TesselObject::init();
    dictionary().insert(TCKey("nonStandardReadIn"), TCValue(true));
}

void FFT::copyOwnDataFrom(const TesselObject &source)
{
    TesselObject::copyOwnDataFrom(source);
    if (const auto *fft = dynamic_cast<const FFT *>(&source)) {
        m_magnitudeData = fft->m_magnitudeData;
        m_phaseData = fft->m_phaseData;
        m_channelMagnitudeData = fft->m_channelMagnitudeData;
        m_channelPhaseData = fft->m_channelPhaseData;
        m_binCount = fft->m_binCount;
        m_sampleRate = fft->m_sampleRate;
    }
}

bool FFT::isEdited() const
{
    const TCValue *edited = dictionary().find(u"isEdited");
    return edited && edited->boolValue();
}

void FFT::setIsEdited(bool edited)
{
    if (edited) {
        storeValueDirectly(TCKey("isEdited"), TCValue(true));
    } else if (dictionary().contains(u"isEdited")) {
        // Removing straight from the dictionary bypasses the setters, so the cached XML is
        // invalidated by hand. An absent key leaves the cache alone.
        invalidateXMLCacheChangingValues(true);
        dictionary().remove(u"isEdited");
    }
}

std::uint64_t FFT::channelCount() const
{
    return TesselFFTFileContents::consistentChannelCount(m_magnitudeData, m_channelMagnitudeData, m_channelPhaseData);
}

std::uint64_t FFT::frameCount() const
{
    if (m_binCount == 0 || m_magnitudeData.isNull())
        return 0;
    // Both divisions round down, so a partial last frame is not counted: 10 floats with 4 bins
    // give 2 frames.
    return m_magnitudeData.size() / 4 / m_binCount;
}

float FFT::magnitudeAtFrame(std::uint64_t frame, std::uint64_t bin) const
{
    // The frame test also bounds the index product by the plane's element count, so it cannot
    // overflow.
    if (bin >= m_binCount || frame >= frameCount())
        return 0;
    return floatAt(m_magnitudeData, frame * m_binCount + bin);
}

float FFT::phaseAtFrame(std::uint64_t frame, std::uint64_t bin) const
{
    if (m_phaseData.isEmpty() || m_binCount == 0 || bin >= m_binCount)
        return 0;
    const std::uint64_t index = frame * m_binCount + bin;
    // Frames far out of range would overflow the product; such an index is past any plane.
    if (frame > (UINT64_MAX - bin) / m_binCount || index >= m_phaseData.size() / 4)
        return 0;
    return floatAt(m_phaseData, index);
}

TCByteBlock FFT::spectrumAtFrame(std::uint64_t frame) const
{
    if (frame >= frameCount())
        return {};
    return m_magnitudeData.slice(
        static_cast<std::size_t>(frame * m_binCount * 4), static_cast<std::size_t>(m_binCount * 4));
}

void FFT::peakBinAtFrame(std::uint64_t frame, double *frequency, float *magnitude) const
{
    // Starting below zero lets a frame of zeros select bin 0; NaN fails the comparison and is
    // never selected.
    float best = -1;
    std::uint64_t peak = 0;
    if (frame < frameCount()) {
        for (std::uint64_t bin = 0; bin < m_binCount; ++bin) {
            const float value = floatAt(m_magnitudeData, frame * m_binCount + bin);
            if (value > best) {
                best = value;
                peak = bin;
            }
        }
    }
    if (frequency)
        *frequency = frequencyForBin(static_cast<double>(peak));
    if (magnitude)
        *magnitude = best < 0 ? 0.0f : best;
}

double FFT::frequencyForBin(double bin) const
{
    const double size = fftSize().realValue();
    if (!(size > 0))
        return 0;
    return m_sampleRate * bin / size;
}

double FFT::timeForFrame(double frame) const
{
    if (!(m_sampleRate > 0))
        return 0;
    return (frame * hopSize().realValue() + fftSize().realValue() * 0.5) / m_sampleRate;
}

double FFT::frameForTime(double seconds) const
{
    const double hop = hopSize().realValue();
    if (!(hop > 0) || !(m_sampleRate > 0))
        return 0;
    // With rate 1000, hop 100 and size 400, 0.5 s gives (500 - 200) / 100 = frame 3, and 0 s gives
    // -2.
    return (seconds * m_sampleRate - fftSize().realValue() * 0.5) / hop;
}
