/*
 * Collects one parameter's value from the children of the source, in their own order, and saves
 * the lines as text at the requested path.
 */
#include "TesselPlugins/SequenceFiles/ExportParameterListing.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/SequenceFiles/TesselSequenceFileWriting.h"

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QFileInfo>

std::vector<TesselParameter> ExportParameterListing::parameterSchema() const
{
    return {TesselParameter::parameterWithKey(
        QStringLiteral("parameter"), QStringLiteral("Parameter"), TesselParameterKind::String, "")};
}

void ExportParameterListing::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    const QString parameter = TesselParamString(*this, QStringLiteral("parameter"));
    // Checked before the file is requested, so nobody picks a path for an export that cannot run.
    if (!source || parameter.isEmpty()) {
        TesselReportError(*this, QStringLiteral("no parameter chosen"));
        return;
    }
    const auto ctx = context();
    if (!ctx)
        return;
    const std::optional<QString> path = ctx->requestOutputFileOfType(QStringLiteral("txt"));
    if (!path || path->isEmpty())
        return;
    QString text;
    // Repeated values stay and a child without the value gives an empty line, so line n belongs to
    // child n: values 1, none, 3 become "1", "", "3".
    for (const TesselObjectPtr &child : source->subObjects()) {
        text += TOListingLine(child->valueForKey(parameter));
        text += QLatin1Char('\n');
    }
    QString reason;
    if (!TOWriteTextFile(*path, text, &reason)) {
        TesselReportError(
            *this, QStringLiteral("save failed — %1").arg(reason.isEmpty() ? QStringLiteral("?") : reason));
        return;
    }
    ctx->reportNotice(QStringLiteral("Exported to %1").arg(QFileInfo(*path).fileName()));
}
