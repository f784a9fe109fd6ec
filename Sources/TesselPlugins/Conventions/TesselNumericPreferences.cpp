/*
 * Reads numeric preferences without converting other kinds; a stored 0 counts as a value, so
 * valueOr uses its fallback only when no number is stored.
 */
#include "TesselPlugins/Conventions/TesselNumericPreferences.h"

#include <TesselCore/TesselUserDefaults.h>

std::optional<double> TesselNumericPreferences::value(const QString &key)
{
    const TCValue stored = TesselUserDefaults::standard().value(key);
    if (!stored.isNumber())
        return std::nullopt;
    return stored.realValue();
}

double TesselNumericPreferences::valueOr(const QString &key, double fallback)
{
    return value(key).value_or(fallback);
}
