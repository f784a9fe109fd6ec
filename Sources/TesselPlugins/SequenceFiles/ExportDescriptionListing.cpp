/*
 * Sorts a copy of the source by description, drops repeated lines and saves the rest as text at
 * the requested path. Without a source, a context or a path it ends quietly.
 */
#include "TesselPlugins/SequenceFiles/ExportDescriptionListing.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/SequenceFiles/TesselSequenceFileWriting.h"

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QFileInfo>
#include <QtCore/QSet>

void ExportDescriptionListing::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    const auto ctx = context();
    if (!source || !ctx)
        return;
    const std::optional<QString> path = ctx->requestOutputFileOfType(QStringLiteral("txt"));
    if (!path || path->isEmpty())
        return;
    // Sorting works on a copy, so the source keeps its own child order.
    const TesselObjectPtr sorted = source->copy();
    sorted->sortByKey(u"description", true);
    QStringList lines;
    QSet<QString> seen;
    for (const TesselObjectPtr &child : sorted->subObjects()) {
        // Duplicates are judged on the finished line: "a b" and "a", line feed, "b" count as one.
        const QString line = TOListingLine(child->valueForKey(u"description"));
        if (seen.contains(line))
            continue;
        seen.insert(line);
        lines.append(line);
    }
    QString reason;
    // A source without children still gives a file with a single line feed.
    if (!TOWriteTextFile(*path, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'), &reason)) {
        TesselReportError(
            *this, QStringLiteral("save failed — %1").arg(reason.isEmpty() ? QStringLiteral("?") : reason));
        return;
    }
    ctx->reportNotice(QStringLiteral("Exported to %1").arg(QFileInfo(*path).fileName()));
}
