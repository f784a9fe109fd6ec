/*
 * Joins purpose and type into one label; only the exact type TesselObject is renamed.
 */
#include "TesselApp/Functions/TesselTypeNaming.h"

QString TesselTypeNaming::inputRowLabel(const QString &purpose, const QString &type)
{
    const QString shown = type == u"TesselObject" ? QStringLiteral("Sequence") : type;
    return purpose + QStringLiteral(" (") + shown + u')';
}
