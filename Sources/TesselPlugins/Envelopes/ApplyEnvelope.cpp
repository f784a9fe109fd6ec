/*
 * Sets the volume of a target's children from the level of an envelope at their times. perform
 * checks the inputs, settles on a window duration and resamples the envelope data to it. It then
 * turns each event's start, and in peak mode its duration, into sample indexes and writes the
 * level found as decibels. The target is changed in place and becomes the output.
 */
#include "TesselPlugins/Envelopes/ApplyEnvelope.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Envelopes/TesselEnvelopeValues.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <algorithm>
#include <cmath>

std::vector<TesselInputDescriptor> ApplyEnvelope::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("target"), QStringLiteral("TesselObject")),
        TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("envelope"), QStringLiteral("Envelope"))};
}

QString ApplyEnvelope::outputType() const
{
    return QStringLiteral("TesselObject");
}

std::vector<TesselParameter> ApplyEnvelope::parameterSchema() const
{
    // A window of 0, the default, makes perform use the envelope's own window duration.
    return {
        TesselParameter::parameterWithKey(
            QStringLiteral("windowDuration"), QStringLiteral("Window (s)"), TesselParameterKind::Number, 0.0),
        TesselParameter::choiceParameterWithKey(QStringLiteral("read"), QStringLiteral("Read"),
            {QStringLiteral("peak"), QStringLiteral("onset")}, QStringLiteral("peak")),
    };
}

void ApplyEnvelope::perform()
{
    const TesselObjectPtr target = objectForPurpose(QStringLiteral("target"));
    const std::shared_ptr<Envelope> envelope = TesselEnvelopeInput(*this, QStringLiteral("envelope"));
    if (!target || !envelope) {
        TesselReportError(*this, QStringLiteral("needs a target and an Envelope"));
        return;
    }
    if (!TesselEnvelopeHasValues(*envelope)) {
        TesselReportError(*this, QStringLiteral("the Envelope has no data"));
        return;
    }
    const TCValue read = valueForKey(QStringLiteral("read"));
    // Case doesn't matter, and anything other than "onset", including a value that isn't text,
    // means peak.
    const bool onset = read.isText() && read.text().compare(u"onset", Qt::CaseInsensitive) == 0;
    double wanted = TesselParamDouble(*this, QStringLiteral("windowDuration"));
    // Written as a negation so that NaN is caught along with zero and negative durations.
    if (!(wanted > 0))
        wanted = envelope->windowDuration();
    if (!(wanted > 0)) {
        TesselReportError(*this, QStringLiteral("no usable window duration"));
        return;
    }
    TOReportWindowUsed(*this, QStringLiteral("ApplyEnvelope"), *envelope, wanted);
    const std::shared_ptr<Envelope> resampled = TesselEnvelopeWithSampleData(*envelope);
    if (!resampled)
        return;
    resampled->resampleForWindowDuration(wanted);
    const double envelopeEnd = TOReadReal(envelope->valueForKey("duration"));
    // Indexes must be computed with the window the resampled data reports, not the one asked for,
    // or later events would drift away from their samples. The requested window serves only when
    // none is reported.
    const double copyWindow = resampled->windowDuration();
    const double step = copyWindow > 0 ? copyWindow : wanted;
    const std::uint64_t count = resampled->sampleCount();
    // Upper limit for indexes made from doubles; it fits in 64 bits with room for the loop's
    // increment.
    constexpr std::uint64_t farIndex = 1ull << 62;
    // A start on a window's edge lands a hair before it once divided by the step; a hundredth of the
    // audio's sample period is far below any time the events can mean and far above that error.
    const double sampleRate = TOReadReal(envelope->valueForKey("sampleRate"));
    const double edgeTolerance = sampleRate > 0 ? 0.01 / sampleRate : step * 1e-9;

    for (const TesselObjectPtr &event : target->subObjects()) {
        const double start = TOReadReal(event->valueForKey("start"));
        // Events that start at or after the envelope's end keep their volume, as do events whose
        // start is NaN.
        if (!(start < envelopeEnd))
            continue;
        // With a step of 0.1, a start of 0.3 divides to just under 3 and would floor to window 2;
        // the tolerance lifts it to window 3.
        const std::uint64_t first = TesselClampedIndex(std::floor((start + edgeTolerance) / step), 0, farIndex);
        float level = resampled->sampleAtIndex(first);
        if (!onset) {
            const double duration = TOReadReal(event->valueForKey("duration"));
            // A negative duration counts as 0, and the event is cut off at the envelope's end.
            const double until = std::min(start + std::max(duration, 0.0), envelopeEnd);
            // The end index is exclusive, and the small subtraction keeps an end on a window's
            // edge from taking in the next window. With a step of 0.1, an event from 0.3 to 0.5
            // gets first 3 and end 5, so windows 3 and 4 are read.
            const std::uint64_t end = TesselClampedIndex(std::ceil(until / step - 1e-9), 0, farIndex);
            std::uint64_t last = end > first ? end - 1 : end;
            // The count is tested first because 0 - 1 would wrap around to a huge unsigned index.
            // If `last` falls below `first`, the loop doesn't run and the onset level stands.
            last = std::min(last, count == 0 ? 0 : count - 1);
            for (std::uint64_t i = first; i <= last; ++i)
                level = std::max(level, resampled->sampleAtIndex(i));
        }
        // The logarithm needs a positive level, so a silent event keeps its volume. A level of 1
        // gives 0 dB and 0.5 about -6 dB.
        if (level > 0)
            event->setValueForKey(TCValue(20 * std::log10(double(level))), TCKey("volume"));
    }
    setOutputToInputForPurpose(QStringLiteral("target"));
    const TCValue name = target->valueForKey("name");
    // An unnamed target stays unnamed. Each run adds the suffix again, since the target itself is
    // renamed.
    if (name.isText() && !name.text().isEmpty())
        target->setValueForKey(QStringLiteral("%1_ApplyEnv").arg(name.text()), TCKey("name"));
}
