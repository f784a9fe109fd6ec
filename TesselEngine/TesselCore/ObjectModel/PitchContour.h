#pragma once

#include "TesselCore/ObjectModel/Envelope.h"

/// An envelope whose frames are a pitch curve: one number per analysis window, kept as the value
/// "curve" (never written to the form). Every user of envelope frames sees the curve.
class PitchContour : public Envelope
{
public:
    using Envelope::Envelope;

    QString getType() const override { return QStringLiteral("PitchContour"); }

    TCValue pitchContour() const { return valueForKey(u"curve"); }
    void setPitchContour(const TCArray &curve);
    /// The contour's own "curve"; never inherited.
    TCValue envelope() const override { return pitchContour(); }
    void setEnvelope(const TCArray &frames) override { setPitchContour(frames); }
    /// A contour names no audio file.
    TCValue audioFile() const override { return TCValue(); }

    /// Resamples the curve in place: blocks of sampleRate × seconds / samplesPerWindow elements
    /// (truncated, at least 1) become their mean; the window recorded is the wanted one.
    void resampleForWindowDuration(double seconds) override;

protected:
    /// Envelope's values without "nonStandardReadIn" (removed directly).
    void init() override;
    /// The form never holds "source" or "curve" either.
    void addToXMLDictionary(TCDictionary &form) const override;
    /// A stored "nonStandardReadIn" does not survive loading.
    void readOwnDataFromXMLDictionary(const TCDictionary &form) override;
};
