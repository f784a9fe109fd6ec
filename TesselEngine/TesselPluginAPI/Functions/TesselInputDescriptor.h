#pragma once

#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <QtCore/QString>

/// One input slot of a function: inputs are bound and looked up by `purpose`, and `type` names the
/// object kind the slot accepts ("TesselObject" for any object). Immutable.
class TESSEL_PLUGIN_API TesselInputDescriptor
{
public:
    static TesselInputDescriptor descriptorWithPurpose(const QString &purpose, const QString &type)
    {
        return TesselInputDescriptor(purpose, type);
    }

    const QString &purpose() const { return m_purpose; }
    const QString &type() const { return m_type; }

    friend bool operator==(const TesselInputDescriptor &, const TesselInputDescriptor &) = default;

private:
    TesselInputDescriptor(const QString &purpose, const QString &type)
        : m_purpose(purpose)
        , m_type(type)
    { }

    QString m_purpose;
    QString m_type;
};
