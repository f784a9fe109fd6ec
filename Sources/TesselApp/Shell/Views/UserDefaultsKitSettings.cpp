#include "TesselApp/Shell/Views/UserDefaultsKitSettings.h"

#include <TesselCore/TesselUserDefaults.h>

std::optional<QByteArray> UserDefaultsKitSettings::data(const QString &key) const
{
    // Read at each use: a scripted run may point the standard store at a suite of its own.
    return TesselUserDefaults::standard().dataValue(key);
}

void UserDefaultsKitSettings::setData(const QString &key, const QByteArray &value)
{
    TesselUserDefaults::standard().setData(key, value);
}

std::optional<bool> UserDefaultsKitSettings::boolean(const QString &key) const
{
    return TesselUserDefaults::standard().boolValue(key);
}

void UserDefaultsKitSettings::setBoolean(const QString &key, bool value)
{
    TesselUserDefaults::standard().setBool(key, value);
}
