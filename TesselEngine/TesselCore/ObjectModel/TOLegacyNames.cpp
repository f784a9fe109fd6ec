#include "TOLegacyNames.h"

QString TOResolvedLegacyTypeName(const QString &typeName)
{
    if (typeName == u"PitchCurve")
        return QStringLiteral("PitchContour");
    return typeName;
}

QString TOResolvedLegacyKeyName(const QString &key)
{
    if (key == u"audioFileName")
        return QStringLiteral("audioFile");
    return key;
}
