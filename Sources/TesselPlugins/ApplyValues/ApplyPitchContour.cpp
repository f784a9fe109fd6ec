/*
 * Looks up a pitch contour at each event's start time and writes the result as that event's
 * frequency. perform() reads the curve and its sample rate once, and a local lookup turns any time
 * into the nearest sample. With glissando on, a second lookup at the event's end fills
 * "frequencyB". The target itself, not a new object, is handed on as the output.
 */
#include "TesselPlugins/ApplyValues/ApplyPitchContour.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"

#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselCore/ObjectModel/TOValueReading.h>

#include <algorithm>
#include <cmath>

std::vector<TesselInputDescriptor> ApplyPitchContour::inputDescriptors() const
{
    return {
        TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("pitchContour"), QStringLiteral("PitchContour")),
        TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("target"), QStringLiteral("TesselObject"))};
}

std::vector<TesselParameter> ApplyPitchContour::parameterSchema() const
{
    return {TesselParameter::parameterWithKey(
        QStringLiteral("glissando"), QStringLiteral("Glissando"), TesselParameterKind::Bool, false)};
}

void ApplyPitchContour::perform()
{
    const TesselObjectPtr target = objectForPurpose(QStringLiteral("target"));
    const auto contour = std::dynamic_pointer_cast<PitchContour>(objectForPurpose(QStringLiteral("pitchContour")));
    if (!target || !contour) {
        TesselReportError(*this, QStringLiteral("needs a target and a PitchContour"));
        return;
    }
    target->sortChronologically();
    const TCValue curveValue = contour->pitchContour();
    const TCArray &curve = curveValue.array();
    const double rate = TOReadReal(contour->valueForKey(u"sampleRate"));
    const auto pitchAt = [&](double t) {
        if (curve.isEmpty())
            return 0.0;
        // max(0, ·) of a NaN or huge product: the index saturates instead of overflowing.
        const double position = std::trunc(t * rate + 0.5);
        const qsizetype last = curve.size() - 1;
        qsizetype index = 0;
        // A NaN or negative position fails this test and keeps index 0, and times past the end
        // hold the last sample. The comparison is made in double because casting an out-of-range
        // double to an integer is undefined. At rate 100, t = 0.256 gives 25.6 + 0.5 = 26.1, so
        // sample 26 is read.
        if (position > 0)
            index = position >= double(last) ? last : qsizetype(position);
        return TOReadReal(curve.at(index));
    };
    const bool glissando = TesselParamBool(*this, QStringLiteral("glissando"));
    for (const TesselObjectPtr &child : target->subObjects()) {
        const double start = TOReadReal(child->valueForKey(u"start"));
        child->setValueForKey(TesselObject::mToF(pitchAt(start)), TCKey("frequency"));
        if (glissando) {
            // An event at 2.0 with duration 0.5 reads the contour again at 2.5. With glissando
            // off, an existing "frequencyB" is left as it was.
            const double end = start + TOReadReal(child->valueForKey(u"duration"));
            child->setValueForKey(TesselObject::mToF(pitchAt(end)), TCKey("frequencyB"));
        }
    }
    setOutputToInputForPurpose(QStringLiteral("target"));
}
