/*
 * Checks keys and ranges first, then gathers either the tree or just the direct children, and
 * rescales the numeric source values into the target range. Objects whose source value isn't a
 * number are left unchanged and counted for one closing notice. The edited source itself becomes
 * the output.
 */
#include "TesselPlugins/ParameterEdits/MapValues.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Conventions/TesselTreeWalks.h"

#include <algorithm>

std::vector<TesselParameter> MapValues::parameterSchema() const
{
    using K = TesselParameterKind;
    return {
        TesselParameter::parameterWithKey(QStringLiteral("sourceKey"), QStringLiteral("From"), K::String, ""),
        TesselParameter::parameterWithKey(QStringLiteral("sourceMin"), QStringLiteral("From Min"), K::Number, 0),
        TesselParameter::parameterWithKey(QStringLiteral("sourceMax"), QStringLiteral("From Max"), K::Number, 1),
        TesselParameter::parameterWithKey(QStringLiteral("targetKey"), QStringLiteral("To"), K::String, ""),
        TesselParameter::parameterWithKey(QStringLiteral("targetMin"), QStringLiteral("To Min"), K::Number, 0),
        TesselParameter::parameterWithKey(QStringLiteral("targetMax"), QStringLiteral("To Max"), K::Number, 1),
        TesselParameter::parameterWithKey(QStringLiteral("recursive"), QStringLiteral("Recursive"), K::Bool, true),
    };
}

QString MapValues::resultSuffix() const
{
    return QStringLiteral("map");
}

void MapValues::perform()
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
    const double sourceMin = TesselParamDouble(*this, QStringLiteral("sourceMin"));
    const double sourceMax = TesselParamDouble(*this, QStringLiteral("sourceMax"));
    const double targetMin = TesselParamDouble(*this, QStringLiteral("targetMin"));
    const double targetMax = TesselParamDouble(*this, QStringLiteral("targetMax"));
    // Equal bounds would make the mapping below divide by zero. A reversed range, with min above
    // max, is accepted.
    if (sourceMin == sourceMax) {
        TesselReportError(*this, QStringLiteral("\"From Min\" and \"From Max\" can't be equal"));
        return;
    }
    TesselObjectList objects;
    if (TesselParamBool(*this, QStringLiteral("recursive"), true))
        TOCollectRecursively(source, objects);
    else
        objects = source->subObjects();
    // std::clamp needs its lower bound first, while the target range may run downwards, so the
    // bounds are ordered here and the mapping keeps the original direction.
    const double low = std::min(targetMin, targetMax);
    const double high = std::max(targetMin, targetMax);
    const TCKey target(targetKey);
    unsigned long skipped = 0;
    for (const TesselObjectPtr &object : objects) {
        const TCValue value = object->valueForKey(sourceKey);
        // Missing values and text end up here as well; a target value already on the object stays.
        if (!value.isNumber()) {
            ++skipped;
            continue;
        }
        const double v = value.realValue();
        // Mapping -60..0 to 0..1 turns -15 into 45 / 60 = 0.75, while 6 gives 1.1 and is clamped
        // to 1. With a falling target of 10..0 and a source of 0..1, 0.25 becomes 7.5.
        const double u = targetMin + (v - sourceMin) / (sourceMax - sourceMin) * (targetMax - targetMin);
        object->setValueForKey(std::clamp(u, low, high), target);
    }
    if (skipped > 0)
        TesselReportNotice(*this,
            QStringLiteral("skipped %1 event(s) with a non-numeric \"%2\"").arg(QString::number(skipped), sourceKey));
    setOutputToInputForPurpose(QStringLiteral("source"));
}
