/*
 * Finds the largest magnitude in an envelope and divides the values by it, so that the peak
 * magnitude becomes 1. The result goes to an output Envelope in the form the values came in, with
 * the input's timing keys.
 */
#include "TesselPlugins/Envelopes/NormaliseEnvelope.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Envelopes/TesselEnvelopeValues.h"

#include <cmath>

std::vector<TesselInputDescriptor> NormaliseEnvelope::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("envelope"), QStringLiteral("Envelope"))};
}

QString NormaliseEnvelope::outputType() const
{
    return QStringLiteral("Envelope");
}

void NormaliseEnvelope::perform()
{
    std::optional<TesselEnvelopeInputValues> input = TesselReadEnvelopeInput(
        *this, QStringLiteral("envelope"), [this](const QString &message) { TesselReportError(*this, message); });
    if (!input)
        return;
    const std::shared_ptr<Envelope> &envelope = input->envelope;
    TesselEnvelopeValues &values = input->values;
    double peak = 0;
    // Magnitudes are compared so that a negative value can set the peak: -0.8 and 0.4 become -1
    // and 0.5, with their signs kept.
    for (const double value : values.values)
        if (std::fabs(value) > peak)
            peak = std::fabs(value);
    // Stops before the division, where a peak of 0 would turn zeros into NaN.
    if (!(peak > 0)) {
        TesselReportError(*this, QStringLiteral("the Envelope is silent (all zero) — nothing to normalise"));
        return;
    }
    for (double &value : values.values)
        value /= peak;
    const auto result = std::dynamic_pointer_cast<Envelope>(outputObjectOfType(QStringLiteral("Envelope")));
    if (!result)
        return;
    values.writeTo(*result);
    TesselCopyEnvelopeKeys(*envelope, *result);
    result->setValueForKey(TesselNamedAfter(QStringLiteral("%@_Norm"), *envelope), TCKey("name"));
    setOutputObject(result);
}
