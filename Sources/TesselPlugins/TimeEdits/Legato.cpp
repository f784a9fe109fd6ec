/*
 * Stretches the source's children in place and passes the source on as output.
 */
#include "TesselPlugins/TimeEdits/Legato.h"

#include "TesselPlugins/TimeEdits/TesselTimeEditing.h"

QString Legato::resultSuffix() const
{
    return QStringLiteral("leg");
}

void Legato::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source)
        return;
    // No end limit is given, so the last top-level child keeps its duration.
    TesselLegatoChildren(source, std::nullopt);
    setOutputToInputForPurpose(QStringLiteral("source"));
}
