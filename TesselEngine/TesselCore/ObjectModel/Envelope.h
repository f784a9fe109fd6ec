#pragma once

#include "TesselCore/ObjectModel/TesselObject.h"
#include "TesselCore/TCByteBlock.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>

#include <cstdint>
#include <memory>
#include <optional>

/// An amplitude envelope: one float32 sample per analysis window of an audio signal. The samples
/// are a member, never a value: they reach disk through the object data cache, not the form.
class Envelope : public TesselObject
{
public:
    using TesselObject::TesselObject;

    QString getType() const override { return QStringLiteral("Envelope"); }

    /// Float32 samples in the machine's byte order; null on a new envelope. The block is
    /// immutable, so holding it is holding a copy.
    const TCByteBlock &sampleData() const { return m_sampleData; }
    void setSampleData(TCByteBlock samples) { m_sampleData = std::move(samples); }
    /// Byte length / 4; trailing bytes that make no whole sample are ignored.
    std::uint64_t sampleCount() const { return m_sampleData.size() / 4; }
    /// The sample, or 0 when the index is not below sampleCount().
    float sampleAtIndex(std::uint64_t index) const;
    /// One float32 per element (its single-precision value), in order.
    void setSamplesFromArray(const TCArray &values);
    TCArray samplesAsArray() const;

    /// The direct parent's own value when the parent is an Envelope (even when this object has a
    /// value of its own, and even when the parent has none), else this object's own value.
    TCValue inheritedValueForKey(QAnyStringView key) const;
    /// The frames of an envelope without sample data.
    virtual TCValue envelope() const { return inheritedValueForKey(u"envelope"); }
    virtual void setEnvelope(const TCArray &frames);
    TCValue sampleRate() const { return inheritedValueForKey(u"sampleRate"); }
    TCValue samplesPerWindow() const { return inheritedValueForKey(u"samplesPerWindow"); }
    virtual TCValue audioFile() const { return inheritedValueForKey(u"audioFile"); }

    /// samplesPerWindow / sampleRate; 0 when the rate is 0 or absent.
    double windowDuration() const;
    /// How many windows make one after resampling to `seconds`: the ratio of the wanted to the
    /// present window, to the nearest whole number with exact halves going down, at least 1; 0
    /// when the rate is not above 0 or samplesPerWindow is below 1.
    std::uint64_t resampleStepForWindowDuration(double seconds) const;
    /// The window resampling to `seconds` really gives: the step times the present window.
    double windowDurationAfterResamplingTo(double seconds) const;
    /// Resamples in place: each block of `step` samples becomes its maximum (NaN never wins).
    virtual void resampleForWindowDuration(double seconds);
    /// A resampled copy; this envelope stays as it is.
    std::shared_ptr<Envelope> resampleCopyForWindowDuration(double seconds) const;

protected:
    /// The base values, then "nonStandardReadIn" written directly.
    void init() override;
    void copyOwnDataFrom(const TesselObject &source) override;
    /// The form never holds "envelope", "source" or "sampleDataBase64".
    void addToXMLDictionary(TCDictionary &form) const override;
    /// Legacy documents carry the samples as "sampleDataBase64": decoded into sampleData, then removed.
    /// A plain envelope's frames under "envelope" become its samples when it has none, and are removed.
    void readOwnDataFromXMLDictionary(const TCDictionary &form) override;

    /// samplesPerWindow as a 32-bit integer, the way the step rules read it.
    std::int32_t samplesPerWindowCount() const;

private:
    TCByteBlock m_sampleData;
};

/// Strict standard Base64: the standard alphabet, "=" padding to a multiple of 4, no white space.
/// nullopt for anything else.
std::optional<QByteArray> TODecodeStrictBase64(QByteArrayView text);
