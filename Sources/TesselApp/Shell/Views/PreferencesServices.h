#pragma once

#include "TesselApp/Preferences/TesselPreferences.h"

/// The hand-overs of the preferences that reach the interface kit, the audio host and the object
/// model: the tool-tip switch, the background texture, the list of output devices, the function
/// registry's renames and the reference frequency.
TesselPreferences::Services makePreferencesServices();
