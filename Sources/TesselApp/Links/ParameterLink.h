#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include <TesselCore/TCDictionary.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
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
    /// Reading does no source lookup and accepts an empty "sourceID".
    static std::optional<ParameterLink> forObject(const TesselObject &object, const QString &key);

    /// The source key without its "absolute:" prefix.
    static QString baseKey(const QString &sourceKey);
    static bool isAbsoluteSourceKey(const QString &sourceKey);
    /// The values whose change the link follows: (source id, source key) and, for an absolute
    /// source, also (source id, base key).
    QList<ParameterLinkDependencyKey> dependencyEdges() const;
    /// The stored form under K + "Link": "sourceID", "sourceKey" and "transfer" when it is not
    /// empty; the mode is not stored.
    TCDictionary parameterLinkRecord() const;
    /// The stored form under K + "AutomationLink": "sourceID", "sourceKey", "mode" and "transfer"
    /// when it is not empty.
    TCDictionary automationLinkRecord() const;

    /// Whether `key` may carry a parameter link on `object` (the inspector's link control).
    static bool isTargetableKey(const QString &key, const TesselObject &object);
    /// Whether a link into `key` writes its value as text.
    static bool isTextTargetKey(const QString &key, const TesselObject &object);
    /// The same two for the key's `value`, already read from the object.
    static bool isTargetableKey(const QString &key, const TesselObject &object, const TCValue &value);
    static bool isTextTargetKey(const QString &key, const TCValue &value);
    /// The keys a link on `object` may read: numeric, not link keys, not hidden, not "compatible".
    static QSet<QString> sourceKeys(const TesselObject &object);

    friend bool operator==(const ParameterLink &, const ParameterLink &) = default;
};

/// The mode of an automation link read from its stored text: only "additive" and "replacing".
std::optional<AutomationLinkMode> automationLinkModeFromRawValue(QStringView text);
QString rawValue(AutomationLinkMode mode);
