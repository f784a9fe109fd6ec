/*
 * Turns the two stored forms of an envelope, packed 32-bit samples or a list of numbers, into one
 * vector of doubles and back. Sample data takes precedence when both are there, and the
 * fromSamples flag remembers the source so that writeTo can restore the same form. Resampling goes
 * through the sample form, so a list is converted for it. The other helpers read function inputs,
 * name results and convert numbers for the envelope functions.
 */
#include "TesselPlugins/Envelopes/TesselEnvelopeValues.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <cmath>
#include <cstring>

TesselEnvelopeValues TesselEnvelopeValues::of(const Envelope &envelope)
{
    TesselEnvelopeValues result;
    const TCByteBlock &data = envelope.sampleData();
    if (!data.isNull() && envelope.sampleCount() > 0) {
        result.fromSamples = true;
        const std::uint64_t count = envelope.sampleCount();
        result.values.resize(count);
        const char *bytes = data.data();
        for (std::uint64_t i = 0; i < count; ++i) {
            float sample;
            // The block is plain bytes, so the four bytes of a float are copied out; reading them
            // through a cast pointer could break the alignment and aliasing rules.
            std::memcpy(&sample, bytes + i * 4, sizeof sample);
            result.values[i] = sample;
        }
        return result;
    }
    const TCValue list = envelope.envelope();
    for (const TCValue &value : list.array())
        result.values.push_back(TOReadReal(value));
    return result;
}

void TesselEnvelopeValues::writeTo(Envelope &envelope) const
{
    if (fromSamples) {
        QByteArray bytes(static_cast<qsizetype>(values.size() * 4), Qt::Uninitialized);
        char *out = bytes.data();
        for (const double value : values) {
            // The sample form narrows to float, while the list form below keeps the full double.
            const float sample = static_cast<float>(value);
            std::memcpy(out, &sample, sizeof sample);
            out += sizeof sample;
        }
        envelope.setSampleData(TCByteBlock::fromByteArray(std::move(bytes)));
        return;
    }
    TCArray list;
    list.reserve(static_cast<qsizetype>(values.size()));
    for (const double value : values)
        list.append(TCValue(value));
    envelope.setEnvelope(list);
}

bool TesselEnvelopeHasValues(const Envelope &envelope)
{
    // Makes the same choice of form as TesselEnvelopeValues::of, but without decoding the values.
    if (!envelope.sampleData().isNull() && envelope.sampleCount() > 0)
        return true;
    const TCValue list = envelope.envelope();
    return list.isArray() && !list.array().isEmpty();
}

std::shared_ptr<Envelope> TesselEnvelopeWithSampleData(const Envelope &envelope)
{
    std::shared_ptr<Envelope> copy = std::dynamic_pointer_cast<Envelope>(envelope.copy());
    if (!copy)
        return nullptr;
    TesselEnvelopeValues values = TesselEnvelopeValues::of(envelope);
    // Sample data needs no conversion, and an envelope without values is returned as a plain copy.
    if (!values.fromSamples && !values.values.empty()) {
        values.fromSamples = true;
        values.writeTo(*copy);
    }
    return copy;
}

void TesselResampleEnvelope(Envelope &envelope, double seconds)
{
    TesselEnvelopeValues values = TesselEnvelopeValues::of(envelope);
    if (values.fromSamples || values.values.empty()) {
        envelope.resampleForWindowDuration(seconds);
        return;
    }
    // The list goes through the sample form's resampling and comes back as a list.
    values.fromSamples = true;
    values.writeTo(envelope);
    envelope.resampleForWindowDuration(seconds);
    TesselEnvelopeValues resampled = TesselEnvelopeValues::of(envelope);
    // The sample data must go before the list is written back, or later reads would still find the
    // samples first.
    envelope.setSampleData(TCByteBlock());
    resampled.fromSamples = false;
    resampled.writeTo(envelope);
}

void TesselCopyEnvelopeKeys(const Envelope &from, Envelope &to)
{
    for (const char *key : {"sampleRate", "samplesPerWindow", "windowDuration", "duration"}) {
        const TCValue value = from.valueForKey(key);
        // A key the source lacks leaves the target's own value alone instead of overwriting it
        // with null.
        if (!value.isNull())
            to.setValueForKey(value, TCKey(key));
    }
}

std::shared_ptr<Envelope> TesselEnvelopeInput(const Function &function, const QString &purpose)
{
    return std::dynamic_pointer_cast<Envelope>(function.objectForPurpose(purpose));
}

std::optional<TesselEnvelopeInputValues> TesselReadEnvelopeInput(
    const Function &function, const QString &purpose, const std::function<void(const QString &)> &report)
{
    std::shared_ptr<Envelope> envelope = TesselEnvelopeInput(function, purpose);
    if (!envelope) {
        report(QStringLiteral("needs an Envelope"));
        return std::nullopt;
    }
    TesselEnvelopeValues values = TesselEnvelopeValues::of(*envelope);
    // Callers can therefore rely on at least one value in the result.
    if (values.values.empty()) {
        report(QStringLiteral("the Envelope has no data"));
        return std::nullopt;
    }
    return TesselEnvelopeInputValues{std::move(envelope), std::move(values)};
}

QString TesselNamedAfter(const QString &format, const TesselObject &object)
{
    const TCValue name = object.valueForKey("name");
    QString result = format;
    // Works on a copy because replace changes the string in place. "%@_Norm" with the name "Kick"
    // gives "Kick_Norm".
    return result.replace(QStringLiteral("%@"), name.isText() ? name.text() : QString());
}

double TesselDecibelsOrFloor(double value)
{
    // -90 stands in for the missing logarithm of zero and is no lower limit: 0.5 gives about -6,
    // but 0.00001 gives -100.
    return value > 0 ? 20 * std::log10(value) : -90;
}

std::uint64_t TesselClampedIndex(double value, std::uint64_t lo, std::uint64_t hi)
{
    // Negated so that NaN takes this branch too. Both bounds are tested before the cast, which is
    // undefined for a value out of range; within the bounds the fraction is cut off, so 441.7
    // gives 441.
    if (!(value >= double(lo)))
        return lo;
    if (value >= double(hi))
        return hi;
    return static_cast<std::uint64_t>(value);
}

void TOReportWindowUsed(
    const Function &function, const QString &functionName, const Envelope &envelope, double wantedSeconds)
{
    // Nothing is resampled without values, so there is nothing to tell.
    if (!TesselEnvelopeHasValues(envelope))
        return;
    const double current = envelope.windowDuration();
    const double achieved = envelope.windowDurationAfterResamplingTo(wantedSeconds);
    // A difference below a nanosecond is put down to rounding and not told. A wanted window or a
    // present one that is not above zero leaves nothing to compare, so that stays silent too.
    if (!(wantedSeconds > 0 && current > 0 && !(std::fabs(achieved - wantedSeconds) < 1e-9)))
        return;
    if (const auto context = function.context())
        context->reportNotice(QString::asprintf("%s: %g ms is not a multiple of this Envelope's %g ms; used %g ms.",
            qUtf8Printable(functionName), wantedSeconds * 1000, current * 1000, achieved * 1000));
}
