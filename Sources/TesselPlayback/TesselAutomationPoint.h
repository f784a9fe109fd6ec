#pragma once

#include <TesselCore/TCDictionary.h>

#include <QtCore/QString>

#include <optional>
#include <vector>

class PlayableEvent;

/// One sample of an automation curve the document stored in an event's values.
struct TesselAutomationPoint
{
    /// Seconds after the event's start.
    double offset = 0;
    double value = 0;
    friend bool operator==(const TesselAutomationPoint &, const TesselAutomationPoint &) = default;
};

/// The points stored under key + "Offsets" and key + "Points": two number arrays of the same
/// non-zero length, in stored order. Nothing otherwise; never an empty list.
std::optional<std::vector<TesselAutomationPoint>> tesselAutomationPoints(
    const TCDictionary &values, const QString &key);
std::optional<std::vector<TesselAutomationPoint>> tesselAutomationPoints(
    const PlayableEvent &event, const QString &key);
