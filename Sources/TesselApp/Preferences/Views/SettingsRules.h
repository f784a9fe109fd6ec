#pragma once

#include "TesselApp/Preferences/FunctionShortcut.h"
#include "TesselApp/Preferences/UpdateCheckSetting.h"

#include <TesselPlayback/TesselAudioDevices.h>
#include <TesselPlayback/TesselMIDIDevices.h>

#include <Controls/TesselSmallMenu.h>

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <vector>

/// The settings panes' choice and display rules, apart from their widgets.
namespace SettingsRules {

using Options = QList<TesselSmallMenuOption>;

/// A base-10 integer with an optional leading sign, nothing else; none otherwise.
std::optional<qint64> readInteger(QStringView text);

/// "System Default", the devices, then a stored device that is not connected.
Options outputDeviceOptions(const std::vector<TesselAudioDevice> &devices, const std::optional<QString> &chosenUID,
    const std::optional<QString> &chosenName);
/// The device a chosen id names: none for "" (clear both), the device for a cached uid; outer
/// none when nothing is to change.
std::optional<std::optional<TesselAudioDevice>> outputDeviceChoice(
    const QString &id, const std::vector<TesselAudioDevice> &devices);

/// "Device Default" and the eight sizes, "N frames".
Options bufferSizeOptions();
/// 0 → none (remove), another number → that size; outer none when the id does not read.
std::optional<std::optional<qint64>> bufferSizeChoice(const QString &id);

/// "None" then every destination by id.
Options destinationOptions(const std::vector<TesselMIDIDestination> &destinations);
/// 0 → none, another 32-bit number → that id; outer none when the id does not read.
std::optional<std::optional<qint32>> destinationChoice(const QString &id);

/// A function shortcut's key: its last user-perceived character when it holds two or more.
QString normalisedShortcutKey(const QString &text);
/// A built-in command's key: empty → `defaultKey`, else the last user-perceived character.
QString normalisedBuiltInKey(const QString &text, const QString &defaultKey);
/// The non-empty keys used by more than one shortcut (exact comparison).
QSet<QString> duplicateShortcutKeys(const QList<FunctionShortcut> &shortcuts);
QString duplicateWarning(const QString &key);

/// The Updates toggle: on exactly for `on`; switching stores `on` or `off`.
bool updatesToggleShown(UpdateCheckSetting setting);
UpdateCheckSetting updatesSettingFor(bool on);

/// "Default" for 0, else "%+d".
QString textSizeText(qint64 adjustment);
/// Rounded half away from zero, "%lld" (with `suffix`).
QString roundedText(double value, const QString &suffix = {});

/// Which MIDI rows show for the stored message.
bool midiShowsController(const QString &message);
bool midiShowsParameter(const QString &message);

/// The Csound version number as "major.minor.patch" (6180 → 6.18.0).
QString csoundVersionText(int version);
/// The toolchain's not-found text without its "Check Again" request.
QString lilyPondNotFoundAdvice();

} // namespace SettingsRules
