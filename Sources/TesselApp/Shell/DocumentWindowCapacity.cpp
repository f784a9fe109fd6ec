/*
 * Compares a document's strip and layer counts with the window's limits and words the refusal.
 */
#include "TesselApp/Shell/DocumentWindowCapacity.h"

#include "TesselApp/Document/TesselDocument.h"

#include <QtCore/QLocale>

std::optional<QString> DocumentWindowCapacity::refusal(const TesselDocument &document, const QString &fileName)
{
    const auto [stripCount, layerCount] = document.stripAndLayerCounts();
    const QLocale locale;
    const QString quoted = QStringLiteral("\u201C") + fileName + QStringLiteral("\u201D");
    // The limits themselves are allowed: 500 strips pass and 501 are refused. Strips are tested
    // first, so a document over both limits is told only about its strips.
    if (stripCount > strips)
        return quoted + QStringLiteral(" has ") + locale.toString(stripCount)
            + QStringLiteral(" strips; a document window shows at most ") + locale.toString(strips)
            + QStringLiteral(".");
    if (layerCount > layers)
        return quoted + QStringLiteral(" has ") + locale.toString(layerCount)
            + QStringLiteral(" layers; a document window shows at most ") + locale.toString(layers)
            + QStringLiteral(" in all its strips.");
    return std::nullopt;
}
