/*
 * Compares an envelope's levels in decibels with a threshold and replaces those that do not exceed
 * it with one small constant, in an output Envelope that takes over the input's timing keys.
 */
#include "TesselPlugins/Envelopes/EnvelopeGate.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Envelopes/TesselEnvelopeValues.h"

std::vector<TesselInputDescriptor> EnvelopeGate::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("envelope"), QStringLiteral("Envelope"))};
}

QString EnvelopeGate::outputType() const
{
    return QStringLiteral("Envelope");
}

std::vector<TesselParameter> EnvelopeGate::parameterSchema() const
{
    return {TesselParameter::parameterWithKey(
        QStringLiteral("threshold"), QStringLiteral("Threshold (dB)"), TesselParameterKind::Number, -60.0)};
}

void EnvelopeGate::perform()
{
    std::optional<TesselEnvelopeInputValues> input = TesselReadEnvelopeInput(
        *this, QStringLiteral("envelope"), [this](const QString &message) { TesselReportError(*this, message); });
    if (!input)
        return;
    const std::shared_ptr<Envelope> &envelope = input->envelope;
    TesselEnvelopeValues &values = input->values;
    const double threshold = TesselParamDouble(*this, QStringLiteral("threshold"));
    // The constant is -100 dB and lies above zero, so its logarithm stays finite. At a threshold
    // of -60 dB, 0.0005 (about -66 dB) is replaced and 0.002 (about -54 dB) is kept. A zero counts
    // as -90 dB in this test.
    for (double &value : values.values)
        if (!(TesselDecibelsOrFloor(value) > threshold))
            value = 0.00001;
    const auto result = std::dynamic_pointer_cast<Envelope>(outputObjectOfType(QStringLiteral("Envelope")));
    if (!result)
        return;
    values.writeTo(*result);
    TesselCopyEnvelopeKeys(*envelope, *result);
    result->setValueForKey(TesselNamedAfter(QStringLiteral("%@_EnvGt"), *envelope), TCKey("name"));
    setOutputObject(result);
}
