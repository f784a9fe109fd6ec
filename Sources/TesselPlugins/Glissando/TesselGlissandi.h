#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

/// Puts the children in time order and answers whether none ends more than 1 ms after the next
/// one starts.
bool TOSequenceIsLegato(const TesselObjectPtr &sequence);
double TesselGlissandoStartFrequency(const TesselObject &event);
double TesselGlissandoEndFrequency(const TesselObject &event);
