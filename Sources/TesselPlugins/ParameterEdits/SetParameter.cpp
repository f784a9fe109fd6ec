/*
 * Takes a key and a value from the parameters and writes them either recursively from the source
 * or on its direct children. The key is checked for being empty or reserved before the first
 * write, so a refused run leaves the tree as it was.
 */
#include "TesselPlugins/ParameterEdits/SetParameter.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Conventions/TesselTreeWalks.h"

std::vector<TesselParameter> SetParameter::parameterSchema() const
{
    return {
        TesselParameter::parameterWithKey(
            QStringLiteral("key"), QStringLiteral("Parameter"), TesselParameterKind::String, ""),
        TesselParameter::parameterWithKey(
            QStringLiteral("value"), QStringLiteral("Value"), TesselParameterKind::String, ""),
        TesselParameter::parameterWithKey(
            QStringLiteral("recursive"), QStringLiteral("Recursive"), TesselParameterKind::Bool, false),
    };
}

void SetParameter::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    const QString key = TesselParamString(*this, QStringLiteral("key"));
    if (!source || key.isEmpty()) {
        TesselReportError(*this, QStringLiteral("no parameter chosen"));
        return;
    }
    if (TesselRefuseReservedKey(*this, key))
        return;
    // Read as a TCValue, not through the string helper, so the value isn't forced into text here.
    const TCValue value = valueForKey(QStringLiteral("value"));
    if (TesselParamBool(*this, QStringLiteral("recursive"))) {
        TOSetKeyRecursively(source, key, value);
    } else {
        const TCKey k(key);
        // Without recursion the source itself and deeper descendants are not written; the copied
        // list keeps the iteration independent of the writes.
        for (const TesselObjectPtr &child : TesselObjectList(source->subObjects()))
            child->setValueForKey(value, k);
    }
    setOutputToInputForPurpose(QStringLiteral("source"));
}
