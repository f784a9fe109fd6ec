#pragma once

#include <QtGui/QColor>

#include <optional>

struct Strip;
class TesselPreferences;

/// The segment colour of a strip's automation: the panning colour on a panning strip, the
/// automation colour on a strip with an automation or panning layer, else none.
std::optional<QColor> tesselAutomationSegmentColour(const Strip &strip, const TesselPreferences *prefs);
/// The point colour: the panning colour on a panning strip, else the automation colour.
QColor tesselAutomationPointColour(const Strip &strip, const TesselPreferences *prefs);
