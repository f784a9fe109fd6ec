#include "TOLegacyNames.h"

QString TOResolvedLegacyTypeName(const QString &typeName)
{
    if (typeName == u"PitchCurve")
        return QStringLiteral("PitchContour");
    return typeName;
}

QString TOResolvedLegacyKeyName(const QString &key)
{
    if (TOIsLegacyKeyName(key))
        return QStringLiteral("audioFile");
    return key;
}

bool TOIsLegacyKeyName(QStringView key)
{
    return key == u"audioFileName";
}
