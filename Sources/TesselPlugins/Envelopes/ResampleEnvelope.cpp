/*
 * Changes the window length of the bound envelope itself and hands that same object on as the
 * output, so whoever else holds it sees the new values. The work is left to
 * TesselResampleEnvelope, which deals with both forms of values.
 */
#include "TesselPlugins/Envelopes/ResampleEnvelope.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Envelopes/TesselEnvelopeValues.h"

std::vector<TesselInputDescriptor> ResampleEnvelope::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("envelope"), QStringLiteral("Envelope"))};
}

QString ResampleEnvelope::outputType() const
{
    return QStringLiteral("Envelope");
}

std::vector<TesselParameter> ResampleEnvelope::parameterSchema() const
{
    return {TesselParameter::parameterWithKey(
        QStringLiteral("windowDuration"), QStringLiteral("Window (s)"), TesselParameterKind::Number, 0.01)};
}

QString ResampleEnvelope::resultSuffix() const
{
    return QStringLiteral("resamp");
}

void ResampleEnvelope::perform()
{
    const std::shared_ptr<Envelope> envelope = TesselEnvelopeInput(*this, QStringLiteral("envelope"));
    if (!envelope) {
        TesselReportError(*this, QStringLiteral("needs an Envelope"));
        return;
    }
    const double wanted = TesselParamDouble(*this, QStringLiteral("windowDuration"));
    // Has to come before the resampling, because it compares the wanted window with the envelope's
    // present one, which the next call may change.
    TOReportWindowUsed(*this, QStringLiteral("ResampleEnvelope"), *envelope, wanted);
    TesselResampleEnvelope(*envelope, wanted);
    setOutputToInputForPurpose(QStringLiteral("envelope"));
}
