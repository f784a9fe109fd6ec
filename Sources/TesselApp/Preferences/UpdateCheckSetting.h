#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

/// The user's answer to the automatic update check. Stored by its raw string, which is the case name.
enum class UpdateCheckSetting { notAsked, on, off };

/// Every case, in declared order.
inline constexpr std::array<UpdateCheckSetting, 3> allUpdateCheckSettings{
    UpdateCheckSetting::notAsked, UpdateCheckSetting::on, UpdateCheckSetting::off};

/// "notAsked", "on", "off".
QString rawString(UpdateCheckSetting setting);
/// The case whose raw string is exactly `text` (case-sensitive); none for any other text.
std::optional<UpdateCheckSetting> updateCheckSettingFromRawString(QStringView text);
