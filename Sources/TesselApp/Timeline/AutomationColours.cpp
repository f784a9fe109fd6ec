/*
 * Chooses the segment and point colours of a strip's automation, from the preferences or from
 * fixed colours when there are none. Both functions test for a panning strip first, so there the
 * panning colour wins over the automation colour.
 */
#include "TesselApp/Timeline/AutomationColours.h"

#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Strips/ContainerTypes.h"
#include "TesselApp/Strips/Strip.h"

// Without preferences (headless tools) the colours are plain stand-ins.

std::optional<QColor> tesselAutomationSegmentColour(const Strip &strip, const TesselPreferences *prefs)
{
    if (ContainerTypes::isPanningStrip(strip))
        return prefs ? prefs->defaultPanningSegmentColour().toQColor() : QColor(255, 149, 0);
    // Reached only when the strip is no panning strip, so a Panning layer here gets the automation
    // colour.
    for (const StripLayer &layer : strip.layers)
        if (layer.containerType == u"Automation" || layer.containerType == u"Panning")
            return prefs ? prefs->defaultAutomationSegmentColour().toQColor() : QColor(255, 204, 0);
    return std::nullopt;
}

QColor tesselAutomationPointColour(const Strip &strip, const TesselPreferences *prefs)
{
    if (!prefs)
        return QColor(255, 248, 220);
    return ContainerTypes::isPanningStrip(strip) ? prefs->defaultPanningPointColour().toQColor()
                                                 : prefs->defaultAutomationPointColour().toQColor();
}
