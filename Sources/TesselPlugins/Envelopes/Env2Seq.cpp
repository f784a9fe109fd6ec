/*
 * Scans an envelope for sudden rises and turns them into events whose start and volume come from
 * the level series. perform checks the parameters, coarsens a copy when the envelope's windows are
 * finer than the analysis window, then compares neighbouring levels. A rise is judged by the ratio
 * of a level to the one before it, and in the falling mode the same test also ends the running
 * event. Times are a level's index multiplied by the window length of the series that was scanned.
 */
#include "TesselPlugins/Envelopes/Env2Seq.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Envelopes/TesselEnvelopeValues.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <algorithm>
#include <cmath>

std::vector<TesselInputDescriptor> Env2Seq::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("Envelope"))};
}

std::vector<TesselParameter> Env2Seq::parameterSchema() const
{
    return {
        TesselParameter::choiceParameterWithKey(QStringLiteral("durationMode"), QStringLiteral("Duration"),
            {QStringLiteral("Fixed"), QStringLiteral("Until the level falls")}, QStringLiteral("Fixed")),
        TesselParameter::parameterWithKey(
            QStringLiteral("defaultDuration"), QStringLiteral("Event duration (s)"), TesselParameterKind::Number, 0.25),
        TesselParameter::parameterWithKey(
            QStringLiteral("endFall"), QStringLiteral("End after falling (dB)"), TesselParameterKind::Number, 20.0),
        TesselParameter::parameterWithKey(QStringLiteral("detectionPercentage"),
            QStringLiteral("Onset sensitivity (%)"), TesselParameterKind::Number, 50.0),
        TesselParameter::parameterWithKey(
            QStringLiteral("windowSize"), QStringLiteral("Analysis window (ms)"), TesselParameterKind::Number, 10.0),
    };
}

void Env2Seq::perform()
{
    const std::shared_ptr<Envelope> envelope = TesselEnvelopeInput(*this, QStringLiteral("source"));
    if (!envelope) {
        TesselReportError(*this, QStringLiteral("needs an Envelope"));
        return;
    }
    const double window = TesselParamDouble(*this, QStringLiteral("windowSize")) / 1000;
    const double sensitivity = TesselParamDouble(*this, QStringLiteral("detectionPercentage"));
    if (!(window > 0) || !(sensitivity > 0)) {
        TesselReportError(*this, QStringLiteral("window and sensitivity must be positive"));
        return;
    }
    const TCValue mode = valueForKey(QStringLiteral("durationMode"));
    const bool untilFall = mode.isText() && mode.text().compare(u"Until the level falls", Qt::CaseInsensitive) == 0;
    const double endFall = TesselParamDouble(*this, QStringLiteral("endFall"));
    if (untilFall && !(endFall > 0)) {
        TesselReportError(*this, QStringLiteral("End after falling must be more than 0 dB"));
        return;
    }
    // 20 dB gives a ratio of 0.1, so an event whose loudest level is 0.8 ends at the first level
    // of 0.08 or less.
    const double fallRatio = std::pow(10.0, -endFall / 20);
    TOReportWindowUsed(*this, QStringLiteral("Env2Seq"), *envelope, window);
    std::shared_ptr<Envelope> worked = envelope;
    if (envelope->windowDuration() < window) {
        // The resampling works in place, so it is done on a copy and the input keeps its own
        // resolution.
        worked = TesselEnvelopeWithSampleData(*envelope);
        if (!worked)
            return;
        worked->resampleForWindowDuration(window);
    }
    const double step = worked->windowDuration();
    if (untilFall && !(step > 0)) {
        TesselReportError(
            *this, QStringLiteral("the Envelope has no sample rate, so it has no times to end events at"));
        return;
    }
    const std::vector<double> samples = TesselEnvelopeValues::of(*worked).values;
    const std::size_t count = samples.size();
    const double ratio = 100 / sensitivity;
    // Needs i to be at least 1. At 50 % the ratio is 2, so 0.1 followed by 0.3 is an onset and 0.1
    // followed by 0.15 is not; at 100 % a level that merely holds counts too.
    const auto isOnset = [&](std::size_t i) { return ratio * samples[i - 1] <= samples[i]; };
    const double declared = TOReadReal(envelope->valueForKey("duration"));
    const double span = step * double(count);
    // The last window may be only partly filled, so a shorter declared duration wins: three
    // windows of 10 ms span 0.03 s, but the envelope may declare 0.0227 s.
    const double total = declared > 0 && declared < span ? declared : span;
    const double defaultDuration = TesselParamDouble(*this, QStringLiteral("defaultDuration"));

    const auto context = this->context();
    const TesselObjectPtr output = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!context || !output)
        return;
    for (std::size_t i = 1; i < count; ++i) {
        if (!isOnset(i))
            continue;
        const double level = samples[i];
        // Two zeros in a row also pass the onset test, but a zero leaves nothing to fall from.
        if (untilFall && !(level > 0))
            continue;
        const TesselObjectPtr event = context->makeObjectOfType(QStringLiteral("TesselObject"));
        if (!event)
            return;
        event->setValueForKey(TCValue(step * double(i)), TCKey("start"));
        double duration = defaultDuration;
        if (untilFall) {
            double loudest = level;
            std::size_t j = i + 1;
            for (; j < count; ++j) {
                // The fall is measured from the loudest level so far, not from the onset. With 20
                // dB, 50 % and windows of 10 ms, the levels 0.1, 0.8, 0.5, 0.07 start an event at
                // index 1 and end it at index 3, which makes 0.02 s.
                if (isOnset(j) || !(samples[j] > 0) || !(samples[j] > fallRatio * loudest))
                    break;
                loudest = std::max(loudest, samples[j]);
            }
            duration = j >= count ? total - step * double(i) : step * double(j - i);
            // An event that runs to the end may start close to the declared end or past it; one
            // window as the minimum keeps its duration positive.
            duration = std::max(duration, step);
        }
        event->setValueForKey(TCValue(duration), TCKey("duration"));
        event->setValueForKey(TCValue(TesselDecibelsOrFloor(level)), TCKey("volume"));
        output->addSubObject(event, false);
    }
    output->setValueForKey(QStringLiteral("Env2Seq"), TCKey("name"));
    output->update();
    setOutputObject(output);
}
