/*
 * Collects the state of the strip options popover into one comparable value. The flexible flag is
 * settled first, since it decides between parameter choices and a plain label and whether the
 * limit is shown. The window and limit then come from the strip itself, its defaults and
 * DocumentStrips.
 */
#include "TesselApp/Timeline/StripOptionsContent.h"

#include "TesselApp/Strips/ContainerTypes.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/StripFieldText.h"
#include "TesselApp/Timeline/StripValueWindows.h"

#include <algorithm>

bool StripOptionsContent::isFlexible(const Strip &strip)
{
    return std::all_of(strip.layers.cbegin(), strip.layers.cend(),
        [](const StripLayer &layer) { return ContainerTypes::isFlexibleContainerType(layer.containerType); });
}

StripOptionsContent::Range StripOptionsContent::withLower(const Range &shown, double lower)
{
    // Clamping to the other bound keeps the range from inverting: with 0…10 shown, a typed lower
    // bound of 12 gives 10…10.
    return {std::min(lower, shown.second), shown.second};
}

StripOptionsContent::Range StripOptionsContent::withUpper(const Range &shown, double upper)
{
    return {shown.first, std::max(upper, shown.first)};
}

StripOptionsContent StripOptionsContent::of(
    DocumentStrips &strips, const StripValueWindows &windows, const Strip &strip)
{
    StripOptionsContent c;
    c.flexible = isFlexible(strip);
    if (c.flexible) {
        c.currentParameter = strip.flexParameterKey.value_or(QStringLiteral("volume"));
        const QStringList choices = DocumentStrips::flexParameterChoices();
        // A stored key outside the standard choices is added, or the current parameter would be
        // missing from its own list.
        if (!choices.contains(c.currentParameter))
            c.parameterOptions << c.currentParameter;
        c.parameterOptions << choices;
    } else {
        c.parameterLabel = strips.axisParameterLabel(strip.id);
    }
    c.shownWindow = strip.valueWindow.value_or(windows.defaultValueWindow(strip));
    c.showsFlip = ContainerTypes::isPanningStrip(strip);
    c.flipOn = strip.flipsValueAxis.value_or(true);
    c.showsLimit = c.flexible;
    const std::optional<Range> limit = strips.effectiveClampRange(strip.id);
    c.limitOn = limit.has_value();
    // A parameter with a fixed valid range cannot have its limit switched, so the toggle is
    // disabled and the help text names the bounds.
    const std::optional<Range> fixed = strips.resolvedContainerTypeSpec(strip.id).validRange;
    c.limitToggleEnabled = !fixed;
    if (fixed)
        c.limitHelp = QStringLiteral("This parameter always stays between ")
            + StripFieldText::trimmedNumber(fixed->first) + QStringLiteral(" and ")
            + StripFieldText::trimmedNumber(fixed->second) + QStringLiteral(".");
    c.limitFields = limit.value_or(c.shownWindow);
    c.limitFieldsEnabled = limit.has_value();
    return c;
}
