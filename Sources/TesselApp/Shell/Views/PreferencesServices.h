#pragma once

#include "TesselApp/Preferences/TesselPreferences.h"

/// The hand-overs of the preferences that reach the interface kit and the audio host: the tool-tip
/// switch, the background texture and the list of output devices.
TesselPreferences::Services makePreferencesServices();
