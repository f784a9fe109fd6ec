/*
 * Builds the sentence that names the script in quotes and says how long it has run.
 */
#include "TesselApp/Functions/LongRunQuestion.h"

#include "TesselApp/Functions/CustomScriptFunction.h"

QString LongRunQuestion::message(const QString &scriptName, double seconds)
{
    return u'"' + scriptName + QStringLiteral("\" has been running for ")
        + CustomScriptFunction::durationDescription(seconds) + u'.';
}
