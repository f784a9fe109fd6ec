/*
 * Reads the source key from the direct children, writes it under the target key and hands the
 * edited source on as the output. Missing keys or a reserved target stop the run before a child is
 * touched.
 */
#include "TesselPlugins/ParameterEdits/CopyValues.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"

std::vector<TesselParameter> CopyValues::parameterSchema() const
{
    return {
        TesselParameter::parameterWithKey(
            QStringLiteral("sourceKey"), QStringLiteral("From"), TesselParameterKind::String, ""),
        TesselParameter::parameterWithKey(
            QStringLiteral("targetKey"), QStringLiteral("To"), TesselParameterKind::String, ""),
    };
}

void CopyValues::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    const QString sourceKey = TesselParamString(*this, QStringLiteral("sourceKey"));
    const QString targetKey = TesselParamString(*this, QStringLiteral("targetKey"));
    if (!source || sourceKey.isEmpty() || targetKey.isEmpty()) {
        TesselReportError(*this, QStringLiteral("choose both a source and a target key"));
        return;
    }
    if (TesselRefuseReservedKey(*this, targetKey))
        return;
    const TCKey target(targetKey);
    // "end" is asked of the child through end() instead of being looked up as a stored key.
    const bool fromEnd = sourceKey == QLatin1String("end");
    for (const TesselObjectPtr &child : TesselObjectList(source->subObjects())) {
        const TCValue value = fromEnd ? TCValue(child->end()) : child->valueForKey(sourceKey);
        // A child without the source value loses its target key, so no stale value survives there.
        // The deep copy keeps the two keys from sharing nested data.
        if (value.isNull())
            child->removeObjectForKey(target);
        else
            child->setValueForKey(value.deepCopy(), target);
    }
    setOutputToInputForPurpose(QStringLiteral("source"));
}
