/*
 * Raises an envelope's levels to a power and puts them in an output Envelope rather than back in
 * the input. perform reads the values, reshapes them while noting the new peak, scales them if
 * asked to, and writes them in the form they came in. The values carry no timing of their own, so
 * the timing keys are copied over afterwards.
 */
#include "TesselPlugins/Envelopes/EnvPow.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Envelopes/TesselEnvelopeValues.h"

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <algorithm>
#include <cmath>

namespace {

// This function's messages carry its menu title, not its class name.
void reportPowError(const Function &function, const QString &message)
{
    // Without a context the message is dropped.
    if (const auto context = function.context())
        context->reportError(QStringLiteral("Env^x: ") + message);
}

} // namespace

std::vector<TesselInputDescriptor> EnvPow::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("envelope"), QStringLiteral("Envelope"))};
}

QString EnvPow::outputType() const
{
    return QStringLiteral("Envelope");
}

std::vector<TesselParameter> EnvPow::parameterSchema() const
{
    return {
        TesselParameter::parameterWithKey(
            QStringLiteral("exponent"), QStringLiteral("Exponent"), TesselParameterKind::Number, 2.0),
        TesselParameter::parameterWithKey(
            QStringLiteral("normalize"), QStringLiteral("Normalise result"), TesselParameterKind::Bool, false),
        TesselParameter::parameterWithKey(
            QStringLiteral("targetDB"), QStringLiteral("Target level (dB)"), TesselParameterKind::Number, 0.0),
    };
}

void EnvPow::perform()
{
    std::optional<TesselEnvelopeInputValues> input = TesselReadEnvelopeInput(
        *this, QStringLiteral("envelope"), [this](const QString &message) { reportPowError(*this, message); });
    if (!input)
        return;
    const std::shared_ptr<Envelope> &envelope = input->envelope;
    TesselEnvelopeValues &values = input->values;
    const double exponent = TesselParamDouble(*this, QStringLiteral("exponent"));
    double peak = 0;
    for (double &value : values.values) {
        // Negative values become 0 first, since a negative base with a fractional exponent would
        // give NaN. With exponent 2, 0.5 becomes 0.25.
        value = std::pow(std::max(value, 0.0), exponent);
        if (value > peak)
            peak = value;
    }
    // The peak is that of the powered values: a peak of 0.25 and a target of -20 dB give a scale
    // of 0.1 / 0.25 = 0.4, which brings the peak to 0.1. A peak of 0 skips the step, as it would
    // be the divisor.
    if (TesselParamBool(*this, QStringLiteral("normalize")) && peak > 0) {
        const double scale = std::pow(10.0, TesselParamDouble(*this, QStringLiteral("targetDB")) / 20) / peak;
        for (double &value : values.values)
            value *= scale;
    }
    const auto result = std::dynamic_pointer_cast<Envelope>(outputObjectOfType(QStringLiteral("Envelope")));
    if (!result)
        return;
    values.writeTo(*result);
    TesselCopyEnvelopeKeys(*envelope, *result);
    result->setValueForKey(TesselNamedAfter(QStringLiteral("%@_Pow"), *envelope), TCKey("name"));
    setOutputObject(result);
}
