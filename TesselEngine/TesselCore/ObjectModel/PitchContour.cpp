/*
 * Keeps an envelope's frames as a list of numbers under "curve" and resamples that list by
 * averaging, where the base class takes maxima of sample blocks. Loading and saving run the base
 * step first, then drop the entries a contour does not keep.
 */
#include "PitchContour.h"

#include <cmath>
#include <limits>

TESSEL_REGISTER_OBJECT_KIND(PitchContour, "Envelope")

void PitchContour::init()
{
    Envelope::init();
    // Must follow the base call, which is what writes this key.
    dictionary().remove(u"nonStandardReadIn");
}

void PitchContour::addToXMLDictionary(TCDictionary &form) const
{
    Envelope::addToXMLDictionary(form);
    form.remove(u"source");
    form.remove(u"curve");
}

void PitchContour::readOwnDataFromXMLDictionary(const TCDictionary &form)
{
    Envelope::readOwnDataFromXMLDictionary(form);
    if (dictionary().contains(u"nonStandardReadIn")) {
        invalidateXMLCacheChangingValues(true);
        dictionary().remove(u"nonStandardReadIn");
    }
}

void PitchContour::setPitchContour(const TCArray &curve)
{
    setValueForKey(TCValue(curve), TCKey("curve"));
}

void PitchContour::resampleForWindowDuration(double seconds)
{
    const TCArray curve = envelope().array();
    if (curve.isEmpty())
        return;
    const double rate = sampleRate().realValue();
    const std::int32_t window = samplesPerWindowCount();
    if (!(rate > 0) || window < 1)
        return;
    // Truncated, unlike the envelope's step, which rounds to the nearest whole number.
    const double ratio = std::trunc(rate * seconds / window);
    std::uint64_t step = 1;
    // Converting a double of 2^64 or more to a 64-bit integer is undefined, so it is capped. A NaN
    // ratio fails both tests and leaves the step at 1.
    if (ratio >= 18446744073709551616.0)
        step = std::numeric_limits<std::uint64_t>::max();
    else if (ratio > 1)
        step = static_cast<std::uint64_t>(ratio);

    const auto count = static_cast<std::uint64_t>(curve.size());
    TCArray means;
    means.reserve(static_cast<qsizetype>(count / step + 1));
    // Advancing by no more than what is left keeps the index from wrapping when the step is huge.
    // Five elements with step 2 give blocks of 2, 2 and 1, the last divided by its own length.
    for (std::uint64_t first = 0; first < count; first += std::min(step, count - first)) {
        const std::uint64_t end = count - first > step ? first + step : count;
        double sum = 0;
        for (std::uint64_t i = first; i < end; ++i)
            sum += curve.at(static_cast<qsizetype>(i)).realValue();
        means.append(TCValue(sum / static_cast<double>(end - first)));
    }
    setEnvelope(means);
    setValueForKey(TCValue(rate * seconds), TCKey("samplesPerWindow"));
    setValueForKey(TCValue(seconds), TCKey("windowDuration"));
    setValueForKey(TCValue(true), TCKey("resampled"));
}
