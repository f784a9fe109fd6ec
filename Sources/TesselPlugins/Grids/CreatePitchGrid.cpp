/*
 * Builds a grid of events spaced by a constant frequency ratio, without any input. perform()
 * checks the parameters, works out the number of points from logarithms, then walks up from the
 * reference while below highHz and down while above lowHz, and finally sorts the two walks into
 * one order.
 */
#include "TesselPlugins/Grids/CreatePitchGrid.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Grids/TesselTimeGrid.h"

#include <TesselCore/TCNumberFormatting.h>

#include <cmath>

// perform() reads these values by the same key strings, so a key has to be changed in both places.
std::vector<TesselParameter> CreatePitchGrid::parameterSchema() const
{
    using K = TesselParameterKind;
    return {
        TesselParameter::parameterWithKey(
            QStringLiteral("centsPerStep"), QStringLiteral("Cents per step"), K::Integer, 100),
        TesselParameter::parameterWithKey(QStringLiteral("referenceFrequency"),
            QStringLiteral("Reference frequency (Hz)"), K::Number, TesselObject::referenceFrequency()),
        TesselParameter::parameterWithKey(
            QStringLiteral("lowHz"), QStringLiteral("Lowest frequency (Hz)"), K::Number, 20.0),
        TesselParameter::parameterWithKey(
            QStringLiteral("highHz"), QStringLiteral("Highest frequency (Hz)"), K::Number, 20000.0),
    };
}

bool CreatePitchGrid::needsInput() const
{
    return false;
}

std::vector<TesselInputDescriptor> CreatePitchGrid::inputDescriptors() const
{
    return {};
}

void CreatePitchGrid::perform()
{
    const std::int64_t c = TesselParamInteger(*this, QStringLiteral("centsPerStep"));
    const double f0 = TesselParamDouble(*this, QStringLiteral("referenceFrequency"));
    const double low = TesselParamDouble(*this, QStringLiteral("lowHz"));
    const double high = TesselParamDouble(*this, QStringLiteral("highHz"));
    // The comparisons on frequencies are written so that NaN fails them and is refused too.
    if (c < 1 || !(f0 > 0) || !(low > 0) || !(low < high)) {
        TesselReportError(*this, QStringLiteral("need cents > 0, and 0 < lowHz < highHz, reference > 0"));
        return;
    }
    // An octave is 1200 cents, so 1200 gives a ratio of 2 and 100 gives about 1.0595.
    const double rho = std::pow(2.0, static_cast<double>(c) / 1200.0);
    // Count both walks before making anything: a tiny step over a vast range is refused.
    const double up = f0 < high ? std::ceil(std::log(high / f0) / std::log(rho)) : 0.0;
    // For 440 Hz, 1200 cents and a low limit of 20, the walk starts at 220: log2(11) is about
    // 3.46, rounded up to 4, for 220, 110, 55 and 27.5.
    const double down = f0 / rho > low ? std::ceil(std::log(f0 / rho / low) / std::log(rho)) : 0.0;
    // Negated so that a NaN total is refused as well as one that is too large.
    if (!(up + down <= static_cast<double>(TesselTimeGrid::maximumPoints))) {
        TesselReportError(
            *this, QStringLiteral("the grid would have more than %1 points").arg(TesselTimeGrid::maximumPoints));
        return;
    }
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    const auto add = [&result](double frequency) {
        const TesselObjectPtr event = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "TesselObject"}});
        event->setValueForKey(0, TCKey("start"));
        event->setValueForKey(frequency, TCKey("frequency"));
        event->setValueForKey(QStringLiteral("gridPitch"), TCKey("name"));
        result->addSubObject(event, false);
    };
    for (double f = f0; f < high; f *= rho)
        add(f);
    // Starts one step below the reference, which the upward walk adds, so that it does not appear
    // twice.
    for (double f = f0 / rho; f > low; f /= rho)
        add(f);
    result->sortByKey(u"frequency", true);
    result->update();
    result->setValueForKey(QStringLiteral("pitchGrid"), TCKey("name"));
    result->setValueForKey(TCFormat("%ld cents / step from %.4g Hz", c, f0), TCKey("description"));
}
