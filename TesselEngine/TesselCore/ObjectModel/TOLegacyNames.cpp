#include "TOLegacyNames.h"

QString TOResolvedLegacyTypeName(const QString &typeName)
{
    if (TOIsLegacyTypeName(typeName))
        return QStringLiteral("PitchContour");
    return typeName;
}

bool TOIsLegacyTypeName(QStringView typeName)
{
    return typeName == u"PitchCurve";
}

QString TOResolvedLegacyKeyName(const QString &key)
{
    if (TOIsLegacyKeyName(key))
        return QStringLiteral("audioFile");
    return key;
}

bool TOIsLegacyKeyName(QStringView key)
{
    // Asked of every key read: the length is known before any character is compared.
    static constexpr QStringView legacy = u"audioFileName";
    return key.size() == legacy.size() && key == legacy;
}
