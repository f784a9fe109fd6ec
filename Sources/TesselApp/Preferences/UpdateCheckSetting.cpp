/*
 * Turns the setting into its stored text and back; the reverse search compares against rawString
 * itself, so each spelling is written only once.
 */
#include "TesselApp/Preferences/UpdateCheckSetting.h"

QString rawString(UpdateCheckSetting setting)
{
    switch (setting) {
    case UpdateCheckSetting::notAsked:
        return QStringLiteral("notAsked");
    case UpdateCheckSetting::on:
        return QStringLiteral("on");
    case UpdateCheckSetting::off:
        return QStringLiteral("off");
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return QStringLiteral("notAsked");
}

std::optional<UpdateCheckSetting> updateCheckSettingFromRawString(QStringView text)
{
    for (UpdateCheckSetting setting : allUpdateCheckSettings) {
        if (text == rawString(setting))
            return setting;
    }
    return std::nullopt;
}
