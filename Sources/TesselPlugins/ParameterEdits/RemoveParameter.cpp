/*
 * Deletes the chosen key through a recursive call on the source, which is then passed on as the
 * output. Keys that objects depend on are refused before anything is changed.
 */
#include "TesselPlugins/ParameterEdits/RemoveParameter.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"

std::vector<TesselParameter> RemoveParameter::parameterSchema() const
{
    return {TesselParameter::parameterWithKey(
        QStringLiteral("key"), QStringLiteral("Parameter"), TesselParameterKind::String, "")};
}

void RemoveParameter::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    const QString key = TesselParamString(*this, QStringLiteral("key"));
    if (!source || key.isEmpty()) {
        TesselReportError(*this, QStringLiteral("no parameter chosen"));
        return;
    }
    // Two separate lists are consulted, the object model's protected keys and the plugins'
    // reserved ones; being on either is enough to refuse.
    if (TesselObject::isCoreProtectedKey(key) || TesselIsReservedKey(key)) {
        TesselReportError(*this, QStringLiteral("\"%1\" is a required parameter and can't be removed.").arg(key));
        return;
    }
    source->recursivelyRemoveParameterForKey(TCKey(key));
    setOutputToInputForPurpose(QStringLiteral("source"));
}
