/*
 * Stands in for a host: reports are stored as text in the order they arrive, and requests are
 * answered from preset fields without asking anyone. The function context keeps errors and notices
 * in lists of their own as well as in the log. The recipe context logs a call and then lets its
 * base class do the real work.
 */
#include "TesselRecordingContexts.h"

#include <TesselCore/TCNumberFormatting.h>

TesselObjectPtr TesselRecordingFunctionContext::makeObjectOfType(const QString &type)
{
    // An empty type falls back to a plain TesselObject.
    return TesselObject::objectFromXMLDictionary(
        TCDictionary{{"type", type.isEmpty() ? QStringLiteral("TesselObject") : type}});
}

void TesselRecordingFunctionContext::reportProgress(double fraction, const QString &task)
{
    // Both values are filled in by one arg call, so a "%1" inside the task text stays as it is. A
    // fraction of 0.5 gives "progress: 0.5 " and then the task.
    log.append(QStringLiteral("progress: %1 %2").arg(TCFormatDouble(fraction), task));
}

void TesselRecordingFunctionContext::reportIndeterminateTask(const QString &task)
{
    log.append(QStringLiteral("task: ") + task);
}

void TesselRecordingFunctionContext::endProgress()
{
    log.append(QStringLiteral("end progress"));
}

void TesselRecordingFunctionContext::reportError(const QString &message)
{
    // The message is stored bare here and with its prefix in the log, so tests can compare the
    // text alone or its place among other reports.
    errors.append(message);
    log.append(QStringLiteral("error: ") + message);
}

void TesselRecordingFunctionContext::reportNotice(const QString &message)
{
    notices.append(message);
    log.append(QStringLiteral("notice: ") + message);
}

std::optional<QString> TesselRecordingFunctionContext::requestOutputFileOfType(const QString &)
{
    // The extension is ignored, so the preset path comes back unchanged whatever type is
    // requested.
    return outputFile;
}

std::optional<QString> TesselRecordingFunctionContext::requestOutputDirectory()
{
    return outputDirectory;
}

std::optional<double> TesselRecordingFunctionContext::timelineOffsetForInputPurpose(const QString &)
{
    return timelineOffset;
}

void TesselRecordingRecipeContext::setParameterValue(const TCValue &value, const QString &key, Recipe &recipe)
{
    // The entry is added before the base call, so anything logged during that call appears after
    // it.
    log.append(QStringLiteral("set %1 = %2").arg(key, value.debugDescription()));
    TesselBasicRecipeContext::setParameterValue(value, key, recipe);
}

void TesselRecordingRecipeContext::beginCooking()
{
    log.append(QStringLiteral("begin"));
    TesselBasicRecipeContext::beginCooking();
}

void TesselRecordingRecipeContext::endCookingNamed(const QString &actionName)
{
    log.append(QStringLiteral("end ") + actionName);
    TesselBasicRecipeContext::endCookingNamed(actionName);
}

void TesselRecordingRecipeContext::reportError(const QString &message)
{
    // This context has no separate error list; in its log an error is recognised by the prefix.
    log.append(QStringLiteral("error: ") + message);
    TesselBasicRecipeContext::reportError(message);
}
