#pragma once

#include <QtCore/QLatin1StringView>

/// Settings keys read outside the preferences object as well: the MIDI functions and players read
/// the velocity bounds and the Csound wrapper the preferred version, off the main thread, straight
/// from `TesselUserDefaults::standard()`. Kept here so that every reader spells them alike.
namespace TesselDefaultsKeys {

/// Real: the MIDI velocity floor in dB.
inline constexpr QLatin1StringView midiVelocityFloorDB{"pref.midiVelocityFloorDB"};
/// Real: the MIDI velocity ceiling in dB.
inline constexpr QLatin1StringView midiVelocityCeilingDB{"pref.midiVelocityCeilingDB"};
/// Integer: the preferred Csound major version, 6 or 7.
inline constexpr QLatin1StringView csoundVersion{"pref.csoundVersion"};
/// Text: the automatic update check, "notAsked", "on" or "off" (read by scripting off the main thread).
inline constexpr QLatin1StringView updateCheck{"pref.updateCheck"};
/// Text: the version the user chose to skip; absent when none.
inline constexpr QLatin1StringView skippedUpdateVersion{"updateCheck.skippedVersion"};

} // namespace TesselDefaultsKeys
