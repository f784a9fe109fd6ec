#pragma once

// What the envelope functions share: the envelope's values in either of their two forms, the keys
// a reshaped copy carries over, result names, and the notice about a window that cannot be met.

#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselPluginAPI/Functions/Function.h>

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

/// The values of an envelope: its samples when it has sample data, else its "envelope" list.
struct TesselEnvelopeValues
{
    std::vector<double> values;
    bool fromSamples = false;

    static TesselEnvelopeValues of(const Envelope &envelope);
    /// Writes the values into `envelope` in the form they were read in.
    void writeTo(Envelope &envelope) const;
};

/// Whether the envelope has values in either form.
bool TesselEnvelopeHasValues(const Envelope &envelope);

/// A copy of the envelope that holds its values as sample data, whichever form they are in, so
/// that resampling and sample reads act on both; null when the copy is no Envelope.
std::shared_ptr<Envelope> TesselEnvelopeWithSampleData(const Envelope &envelope);

/// Resamples the envelope in place, keeping the form its values are in.
void TesselResampleEnvelope(Envelope &envelope, double seconds);

/// Copies "sampleRate", "samplesPerWindow", "windowDuration" and "duration", in that order, where
/// the source has them.
void TesselCopyEnvelopeKeys(const Envelope &from, Envelope &to);

/// The envelope bound to the purpose, or null when it is missing or no Envelope.
std::shared_ptr<Envelope> TesselEnvelopeInput(const Function &function, const QString &purpose);

/// The envelope bound to the purpose with its values; none after telling `report` that it is
/// missing ("needs an Envelope") or holds nothing ("the Envelope has no data").
struct TesselEnvelopeInputValues
{
    std::shared_ptr<Envelope> envelope;
    TesselEnvelopeValues values;
};
std::optional<TesselEnvelopeInputValues> TesselReadEnvelopeInput(
    const Function &function, const QString &purpose, const std::function<void(const QString &)> &report);

/// `format` with "%@" replaced by the object's name (an absent name reads as "").
QString TesselNamedAfter(const QString &format, const TesselObject &object);

/// 20 × log10(v) for v above 0, else −90.
double TesselDecibelsOrFloor(double value);

/// Double to integer without undefined behaviour: rounds nothing, clamps into lo … hi, NaN is lo.
std::uint64_t TesselClampedIndex(double value, std::uint64_t lo, std::uint64_t hi);

/// Tells the user when the wanted window is no whole multiple of the envelope's own window.
void TOReportWindowUsed(
    const Function &function, const QString &functionName, const Envelope &envelope, double wantedSeconds);
