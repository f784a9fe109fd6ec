#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>

/// One value that links read (object id and source key) or one linked key (object id and key).
struct ParameterLinkDependencyKey
{
    QString objectID;
    QString key;
    friend bool operator==(const ParameterLinkDependencyKey &, const ParameterLinkDependencyKey &) = default;
};

inline size_t qHash(const ParameterLinkDependencyKey &key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.objectID, key.key);
}

enum class AutomationLinkMode { additive, replacing };

/// One link as stored under K + "Link" (parameter links) or K + "AutomationLink".
struct ParameterLink
{
    QString sourceID;
    QString sourceKey;
    std::optional<QString> transfer;
    AutomationLinkMode mode = AutomationLinkMode::additive;

    /// The parameter link stored on `object` for `key`: a dictionary whose "sourceID" and
    /// "sourceKey" are texts; "transfer" is taken when it is text.
    static std::optional<ParameterLink> forObject(const TesselObject &object, const QString &key);
};
