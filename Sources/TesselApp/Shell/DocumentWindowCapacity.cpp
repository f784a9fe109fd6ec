#include "TesselApp/Shell/DocumentWindowCapacity.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <QtCore/QLocale>

std::optional<QString> DocumentWindowCapacity::refusal(const TesselDocument &document, const QString &fileName)
{
    const QList<Strip> &all = document.strips().strips();
    qsizetype layerCount = 0;
    for (const Strip &strip : all)
        layerCount += strip.layers.size();
    const QLocale locale;
    const QString quoted = QStringLiteral("\u201C") + fileName + QStringLiteral("\u201D");
    if (all.size() > strips)
        return quoted + QStringLiteral(" has ") + locale.toString(all.size())
            + QStringLiteral(" strips; a document window shows at most ") + locale.toString(strips)
            + QStringLiteral(".");
    if (layerCount > layers)
        return quoted + QStringLiteral(" has ") + locale.toString(layerCount)
            + QStringLiteral(" layers; a document window shows at most ") + locale.toString(layers)
            + QStringLiteral(" in all its strips.");
    return std::nullopt;
}
