/*
 * Asks for an XML path and hands the source with that path to TOWriteSequenceFile, then reports
 * either the failure or the file name.
 */
#include "TesselPlugins/SequenceFiles/ExportSequence.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/SequenceFiles/TesselSequenceFileWriting.h"

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QFileInfo>

void ExportSequence::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    const auto ctx = context();
    if (!source || !ctx)
        return;
    // No path means that the request gave nothing to write to, so the export ends without an
    // error.
    const std::optional<QString> path = ctx->requestOutputFileOfType(QStringLiteral("xml"));
    if (!path || path->isEmpty())
        return;
    QString reason;
    // The reason can come back empty, hence the fallback text.
    if (!TOWriteSequenceFile(*path, *source, &reason)) {
        TesselReportError(*this,
            QStringLiteral("could not save — %1").arg(reason.isEmpty() ? QStringLiteral("unknown error") : reason));
        return;
    }
    ctx->reportNotice(QStringLiteral("Exported to %1").arg(QFileInfo(*path).fileName()));
}
