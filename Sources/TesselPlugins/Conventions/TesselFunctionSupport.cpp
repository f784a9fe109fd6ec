/*
 * Reads function parameters leniently, turns values into text and sends messages through the
 * function's context. Parameter text and object names both go through TesselValueText, so they are
 * formatted alike. The reserved-key check is split in two: one function only answers, the other
 * also reports.
 */
#include "TesselPlugins/Conventions/TesselFunctionSupport.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCNumberFormatting.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QSet>

double TesselParamDouble(const Function &function, const QString &key)
{
    return TOReadReal(function.valueForKey(key));
}

std::int64_t TesselParamInteger(const Function &function, const QString &key)
{
    return TOReadInteger(function.valueForKey(key));
}

bool TesselParamBool(const Function &function, const QString &key, bool absentValue)
{
    const TCValue value = function.valueForKey(key);
    // Null is tested before the conversion, so an absent key can default to true while a stored
    // value still decides for itself.
    if (value.isNull())
        return absentValue;
    return TOReadBool(value);
}

QString TesselParamString(const Function &function, const QString &key)
{
    return TesselValueText(function.valueForKey(key));
}

QString TesselValueText(const TCValue &value)
{
    switch (value.type()) {
    case TCValueType::Null:
        return QString();
    case TCValueType::Text:
        return value.text();
    case TCValueType::Boolean:
        return value.boolValue() ? QStringLiteral("1") : QStringLiteral("0");
    case TCValueType::Integer:
        // Unsigned integers have their own branch because values above 9223372036854775807 don't
        // fit a signed 64-bit number.
        return value.isUnsignedInteger() ? QString::number(value.unsignedIntegerValue())
                                         : QString::number(value.integerValue());
    case TCValueType::Real:
        return TCFormatDouble(value.realValue());
    default:
        return value.debugDescription();
    }
}

void TesselReportError(const Function &function, const QString &message)
{
    // Without a context the message is dropped silently, so callers can't rely on it having been
    // shown.
    if (const auto context = function.context())
        context->reportError(function.className() + QStringLiteral(": ") + message);
}

void TesselReportNotice(const Function &function, const QString &message)
{
    if (const auto context = function.context())
        context->reportNotice(function.className() + QStringLiteral(": ") + message);
}

bool TesselIsReservedKey(const QString &key)
{
    // Built once, on the first call. The match is exact and case-sensitive: "id" is reserved, "ID"
    // is not.
    static const QSet<QString> reserved{QStringLiteral("id"), QStringLiteral("type"), QStringLiteral("subObjects"),
        QStringLiteral("superObject"), QStringLiteral("dictionary"), QStringLiteral("object"),
        QStringLiteral("isFolded"), QStringLiteral("xmlDictionary"), QStringLiteral("_sourceID")};
    return reserved.contains(key);
}

// A true result means the error has already been reported, so the caller only has to skip its
// write.
bool TesselRefuseReservedKey(const Function &function, const QString &key)
{
    if (!TesselIsReservedKey(key))
        return false;
    TesselReportError(function, QStringLiteral("\"%1\" can't be set").arg(key));
    return true;
}

QString TesselNameOf(const TesselObject &object)
{
    return TesselValueText(object.valueForKey(u"name"));
}
