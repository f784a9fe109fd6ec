#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

/// Appends a child made during the run (a copy or a new object, in no tree) as addSubObject does,
/// without its search of the children for the same object, which makes building a result of many
/// thousands of events quadratic. A child that is already in a tree goes through addSubObject.
void TOAppendNewChild(const TesselObjectPtr &parent, const TesselObjectPtr &child);
