/*
 * Sorts the source's direct children by the numeric reading of the chosen key, gathers the
 * differing values in that order, then writes a hex colour string under "colour" on the children
 * that have a value. Hue follows a value's place in the sorted list, not its size, so 1, 2 and 100
 * get evenly spaced hues. The sort must come first, because the list of distinct values inherits
 * its order.
 */
#include "TesselPlugins/ParameterEdits/ColourByKey.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCNumberFormatting.h>

#include <algorithm>
#include <cmath>

std::vector<TesselParameter> ColourByKey::parameterSchema() const
{
    return {TesselParameter::choiceParameterWithKey(QStringLiteral("key"), QStringLiteral("Key"),
        {QStringLiteral("start"), QStringLiteral("duration"), QStringLiteral("volume"), QStringLiteral("pitch"),
            QStringLiteral("frequency"), QStringLiteral("name")},
        "start")};
}

namespace {

// Turns position i of count into a fully saturated hue at brightness 0.85, as six hex digits. The
// hue circle is cut into six sectors; within one, a channel holds V, one holds 0 and one ramps up
// (t) or down (q). For i = 1 and count = 4, x is 1.5, so sector 1 with f = 0.5 gives 0.425, 0.85,
// 0 and "6CD900". count must not be 0.
QString colourAt(std::size_t i, std::size_t count)
{
    constexpr double V = 0.85;
    double h = static_cast<double>(i) / static_cast<double>(count);
    h -= std::floor(h);
    double x = 6 * h;
    if (x < 0)
        x += 6;
    const int sector = std::clamp(static_cast<int>(x), 0, 5);
    const double f = x - sector;
    const double q = (1 - f) * V;
    const double t = f * V;
    double rgb[3] = {0, 0, 0};
    switch (sector) {
    case 0:
        rgb[0] = V;
        rgb[1] = t;
        break;
    case 1:
        rgb[0] = q;
        rgb[1] = V;
        break;
    case 2:
        rgb[1] = V;
        rgb[2] = t;
        break;
    case 3:
        rgb[1] = q;
        rgb[2] = V;
        break;
    case 4:
        rgb[0] = t;
        rgb[2] = V;
        break;
    default:
        rgb[0] = V;
        rgb[2] = q;
        break;
    }
    const auto byte = [](double c) { return static_cast<int>(std::clamp(std::round(c * 255), 0.0, 255.0)); };
    return TCFormat("%02X%02X%02X", byte(rgb[0]), byte(rgb[1]), byte(rgb[2]));
}

} // namespace

void ColourByKey::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    const QString key = TesselParamString(*this, QStringLiteral("key"));
    if (!source || key.isEmpty()) {
        TesselReportError(*this, QStringLiteral("needs a source and a key"));
        return;
    }
    TesselObjectList &children = source->mutableSubObjects();
    // This reorders the source's own child list, not a copy, so the new order stays in the result.
    // Children that compare equal keep their relative order.
    std::stable_sort(children.begin(), children.end(), [&key](const TesselObjectPtr &a, const TesselObjectPtr &b) {
        return TesselNaNLastLess(TOReadReal(a->valueForKey(key)), TOReadReal(b->valueForKey(key)));
    });
    std::vector<TCValue> distinct;
    for (const TesselObjectPtr &child : children) {
        const TCValue value = child->valueForKey(key);
        if (value.isNull())
            continue;
        if (std::none_of(distinct.begin(), distinct.end(), [&](const TCValue &v) { return v.isEquivalent(value); }))
            distinct.push_back(value);
    }
    if (distinct.empty()) {
        TesselReportNotice(*this, QStringLiteral("no children carry that key"));
        setOutputToInputForPurpose(QStringLiteral("source"));
        return;
    }
    // The extra slot leaves a gap between the last hue and the first: two values get hues 0 and
    // 1/3, red and green.
    const std::size_t count = distinct.size() + 1;
    // Walks a copy of the list, so a write to a child can't disturb the iteration.
    for (const TesselObjectPtr &child : TesselObjectList(children)) {
        const TCValue value = child->valueForKey(key);
        if (value.isNull())
            continue;
        const auto it
            = std::find_if(distinct.begin(), distinct.end(), [&](const TCValue &v) { return v.isEquivalent(value); });
        child->setValueForKey(colourAt(static_cast<std::size_t>(it - distinct.begin()), count), TCKey("colour"));
    }
    setOutputToInputForPurpose(QStringLiteral("source"));
}
