#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include <optional>

/// Each child lasts until the next child starts, at every level; with a limit the last child ends
/// exactly there. Nested sequences are limited by their own new duration.
void TesselLegatoChildren(const TesselObjectPtr &sequence, std::optional<double> endLimit);
/// Multiplies "start" and "duration" of the object and of all its descendants, descendants first.
void TOScaleTempo(const TesselObjectPtr &object, double factor);
