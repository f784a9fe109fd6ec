/*
 * Scales the frequencies below a source object in place and hands the same source on as the
 * output. perform reads the factor once and gives each child to transposeBy, which covers that
 * child's whole subtree; the source's own frequency isn't part of it.
 */
#include "TesselPlugins/Conventions/Transpose.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Conventions/TesselTreeWalks.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <cmath>

std::vector<TesselParameter> Transpose::parameterSchema() const
{
    // The default of 1 leaves the frequencies as they are.
    return {TesselParameter::parameterWithKey(
        QStringLiteral("transposeFactor"), QStringLiteral("Factor"), TesselParameterKind::Number, 1.0)};
}

QString Transpose::resultSuffix() const
{
    return QStringLiteral("transp");
}

void Transpose::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source)
        return;
    const double factor = TesselParamDouble(*this, QStringLiteral("transposeFactor"));
    // Loops over a copy of the list, so writing to the events can't invalidate the iteration.
    for (const TesselObjectPtr &child : TesselObjectList(source->subObjects()))
        transposeBy(child, factor);
    setOutputToInputForPurpose(QStringLiteral("source"));
}

void Transpose::transposeBy(const TesselObjectPtr &event, double factor) const
{
    TesselObjectList all;
    TOCollectRecursively(event, all);
    for (const TesselObjectPtr &each : all) {
        const double f = TOReadReal(each->valueForKey(u"frequency"));
        if (f * factor > 0)
            each->setValueForKey(f * factor, TCKey("frequency"));
    }
}

double Transpose::factorForOctaves(std::int32_t octaves, std::int32_t semitones, std::int32_t cents)
{
    // One octave up and five semitones down give 1200 - 500 = 700 cents, a ratio of about 1.498.
    // The floating-point constants keep large arguments from overflowing 32-bit arithmetic.
    const double exponent = 1200.0 * octaves + 100.0 * semitones + static_cast<double>(cents);
    return std::pow(TesselOneCentRatio, exponent);
}
