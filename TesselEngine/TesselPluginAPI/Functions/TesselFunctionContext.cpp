/*
 * Provides the fallbacks for a context's optional requests and a minimal context that works from
 * memory. The base class answers nullopt to those requests; TesselBasicFunctionContext overrides
 * the two for output locations with its preset paths, drops progress and gathers messages in lists
 * for its owner to read.
 */
#include "TesselFunctionContext.h"

TesselFunctionContext::~TesselFunctionContext() = default;

std::optional<QString> TesselFunctionContext::requestOutputFileOfType(const QString &)
{
    return std::nullopt;
}

std::optional<QString> TesselFunctionContext::requestOutputDirectory()
{
    return std::nullopt;
}

std::optional<double> TesselFunctionContext::timelineOffsetForInputPurpose(const QString &)
{
    return std::nullopt;
}

TesselBasicFunctionContext::TesselBasicFunctionContext() = default;
TesselBasicFunctionContext::~TesselBasicFunctionContext() = default;

TesselObjectPtr TesselBasicFunctionContext::makeObjectOfType(const QString &type)
{
    TCDictionary form;
    // A null type gives {"type": "TesselObject"}; an empty but non-null type goes into the form
    // unchanged.
    form.insert(TCKey(u"type"), TCValue(type.isNull() ? QStringLiteral("TesselObject") : type));
    return TesselObject::objectFromXMLDictionary(form);
}

void TesselBasicFunctionContext::reportProgress(double, const QString &) { }

void TesselBasicFunctionContext::reportIndeterminateTask(const QString &) { }

void TesselBasicFunctionContext::endProgress() { }

void TesselBasicFunctionContext::reportError(const QString &message)
{
    if (!message.isNull())
        m_errors.append(message);
}

void TesselBasicFunctionContext::reportNotice(const QString &message)
{
    if (!message.isNull())
        m_notices.append(message);
}

std::optional<QString> TesselBasicFunctionContext::requestOutputFileOfType(const QString &)
{
    // The optional is engaged even when no path was set, so the caller sees a declined request,
    // not a context that lacks the operation.
    return m_stubOutputFileURL;
}

std::optional<QString> TesselBasicFunctionContext::requestOutputDirectory()
{
    return m_stubOutputDirectoryURL;
}
