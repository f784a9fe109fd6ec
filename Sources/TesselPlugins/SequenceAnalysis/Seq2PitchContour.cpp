/*
 * Converts a sequence of events into an evenly sampled pitch curve. perform() first refuses input
 * without frequencies or with an excessive duration, so no output is requested for it, then steps
 * through time in 10 ms steps and takes the highest result of pitchAt() among the events sounding
 * there. The finished array goes into a PitchContour together with the settings that describe its
 * rate.
 */
#include "TesselPlugins/SequenceAnalysis/Seq2PitchContour.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"

#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselCore/ObjectModel/TOValueReading.h>

#include <algorithm>
#include <cmath>

namespace {

double pitchAt(const TesselObject &event, double t)
{
    const double glissDir = TOReadReal(event.valueForKey(u"glissDir"));
    const double frequency = TOReadReal(event.valueForKey(u"frequency"));
    const double frequencyB = TOReadReal(event.valueForKey(u"frequencyB"));
    const double duration = TOReadReal(event.valueForKey(u"duration"));
    // The negated comparisons also catch NaN. Anything that cannot glide gets a constant pitch:
    // "pitchF" if set, else the one derived from the frequency.
    if (glissDir == 0 || !(frequencyB > 0) || !(frequency > 0) || !(duration > 0)) {
        const TCValue pitchF = event.valueForKey(u"pitchF");
        return pitchF.isNull() ? TesselObject::fToMD(frequency) : TOReadReal(pitchF);
    }
    // The lower frequency is "frequency"; the direction says which end it is.
    const double low = TesselObject::fToMD(frequency);
    const double high = TesselObject::fToMD(frequencyB);
    // Falling from 72 to 60 over 2 s, an event has the fraction 0.25 after 0.5 s and so the pitch
    // 72 - 12 * 0.25 = 69.
    const double from = glissDir > 0 ? low : high;
    const double to = glissDir > 0 ? high : low;
    const double fraction = std::clamp((t - TOReadReal(event.valueForKey(u"start"))) / duration, 0.0, 1.0);
    return from + (to - from) * fraction;
}

} // namespace

QString Seq2PitchContour::outputType() const
{
    return QStringLiteral("PitchContour");
}

bool Seq2PitchContour::worksOnSelection() const
{
    return false;
}

void Seq2PitchContour::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source || source->subObjects().empty())
        return;
    for (const TesselObjectPtr &child : source->subObjects()) {
        if (!child->hasValueForKey(u"frequency")) {
            TesselReportError(*this, QStringLiteral("every event needs a frequency."));
            return;
        }
    }
    source->sortChronologically();
    const double total = TOReadReal(source->valueForKey(u"duration"));
    // NaN would slip past the comparison alone, and an infinite total would keep the sampling loop
    // from ending.
    if (!std::isfinite(total) || total / 0.01 > maximumValues) {
        TesselReportError(*this,
            QStringLiteral("the sequence lasts %1 s, more than the limit of 10,000,000 values (100,000 s) allows.")
                .arg(TesselValueText(TCValue(total))));
        return;
    }
    // The children answer on the timeline of the source's parent; the curve starts at the source.
    const double origin = source->absoluteStart();
    TCArray curve;
    // The extra place is for the additional sample that arises when the accumulated 0.01 steps
    // fall just short of the total.
    curve.reserve(qsizetype(std::max(0.0, std::ceil(total / 0.01)) + 1));
    // Declared outside the loop so that gaps repeat the last pitch; before the first event the
    // curve holds 0.
    double value = 0;
    std::size_t hint = 0;
    for (double t = 0; t < total; t += 0.01) {
        const TesselObjectList sounding = source->subObjectsAtTime(origin + t, &hint);
        if (!sounding.empty()) {
            // Restarts from a sounding event, since taking the maximum with the held value would
            // never let the curve fall.
            value = pitchAt(*sounding.front(), t);
            for (const TesselObjectPtr &event : sounding)
                value = std::max(value, pitchAt(*event, t));
        }
        curve.append(value);
    }
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("PitchContour"));
    const auto contour = std::dynamic_pointer_cast<PitchContour>(result);
    if (!contour)
        return;
    contour->setPitchContour(curve);
    // A rate of 100 with one sample per window matches the 0.01 s step above; they must change
    // together.
    contour->setValueForKey(100, TCKey("sampleRate"));
    contour->setValueForKey(1, TCKey("samplesPerWindow"));
    contour->setValueForKey(total, TCKey("duration"));
    contour->setValueForKey(QStringLiteral("%1_PiCo").arg(TesselNameOf(*source)), TCKey("name"));
}
