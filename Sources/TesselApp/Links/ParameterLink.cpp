/*
 * Converts links between their stored dictionaries and ParameterLink, and decides which keys a
 * link may write to or read from. The target checks work by exclusion: key tables rule a key out
 * first, then the type of its value decides. Nothing is kept between calls, so each answer
 * reflects the object as it is at that moment.
 */
#include "TesselApp/Links/ParameterLink.h"

#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Links/ParameterRepertoire.h"

// For "volume" this reads the record under "volumeLink". A stored "mode" is not looked at, so the
// result has the default, additive.
std::optional<ParameterLink> ParameterLink::forObject(const TesselObject &object, const QString &key)
{
    const TCValue value = object.valueForKey(key + QStringLiteral("Link"));
    if (!value.isDictionary())
        return std::nullopt;
    // One pass over the record: links are read for every propagated change.
    const TCValue *sourceID = nullptr;
    const TCValue *sourceKey = nullptr;
    const TCValue *transfer = nullptr;
    for (const TCDictionaryEntry &entry : value.dictionary()) {
        const QStringView name = entry.key.view();
        if (name == u"sourceID")
            sourceID = &entry.value;
        else if (name == u"sourceKey")
            sourceKey = &entry.value;
        else if (name == u"transfer")
            transfer = &entry.value;
    }
    if (!sourceID || !sourceKey || !sourceID->isText() || !sourceKey->isText())
        return std::nullopt;
    ParameterLink link;
    link.sourceID = sourceID->text();
    link.sourceKey = sourceKey->text();
    if (transfer && transfer->isText())
        link.transfer = transfer->text();
    return link;
}

namespace {

constexpr QStringView absolutePrefix = u"absolute:";

} // namespace

QString ParameterLink::baseKey(const QString &sourceKey)
{
    // "absolute:pan" loses its nine-character prefix and becomes "pan", while "pan" comes back
    // unchanged.
    return sourceKey.startsWith(absolutePrefix) ? sourceKey.sliced(absolutePrefix.size()) : sourceKey;
}

bool ParameterLink::isAbsoluteSourceKey(const QString &sourceKey)
{
    return sourceKey.startsWith(absolutePrefix);
}

QList<ParameterLinkDependencyKey> ParameterLink::dependencyEdges() const
{
    // A link reading "absolute:pan" gives two edges, one for "absolute:pan" and one for "pan", so
    // a change noted under either name reaches it. A link reading "pan" gives one.
    QList<ParameterLinkDependencyKey> edges{{sourceID, sourceKey}};
    if (isAbsoluteSourceKey(sourceKey))
        edges.append({sourceID, baseKey(sourceKey)});
    return edges;
}

TCDictionary ParameterLink::parameterLinkRecord() const
{
    // An empty transfer is left out, so such a link reads back with no transfer at all.
    TCDictionary record{{TCKey("sourceID"), TCValue(sourceID)}, {TCKey("sourceKey"), TCValue(sourceKey)}};
    if (transfer && !transfer->isEmpty())
        record.insert(TCKey("transfer"), TCValue(*transfer));
    return record;
}

TCDictionary ParameterLink::automationLinkRecord() const
{
    TCDictionary record{{TCKey("sourceID"), TCValue(sourceID)}, {TCKey("sourceKey"), TCValue(sourceKey)},
        {TCKey("mode"), TCValue(rawValue(mode))}};
    if (transfer && !transfer->isEmpty())
        record.insert(TCKey("transfer"), TCValue(*transfer));
    return record;
}

bool ParameterLink::isTargetableKey(const QString &key, const TesselObject &object)
{
    return isTargetableKey(key, object, object.valueForKey(key));
}

bool ParameterLink::isTargetableKey(const QString &key, const TesselObject &object, const TCValue &value)
{
    if (InspectorKeyTables::inspectorReadOnly().contains(key))
        return false;
    if (InspectorKeyTables::neverParameterLinkTargetableKeys().contains(key) || key.endsWith(u"Link"))
        return false;
    // Text targets are accepted before the number test, which would otherwise turn them away.
    if (isTextTargetKey(key, value))
        return true;
    if (!value.isNumber())
        return false;
    if (key == u"duration" && object.isFolded())
        return false;
    const QSet<QString> &family = InspectorKeyTables::crossComputedFrequencyFamily();
    if (!family.contains(key))
        return true;
    // Only one key of the family may be linked on an object. The key's own link is skipped, so if
    // "pitch" is linked it stays targetable and can be relinked, while the other family keys are
    // not.
    for (const QString &other : family)
        if (other != key && forObject(object, other))
            return false;
    return true;
}

bool ParameterLink::isTextTargetKey(const QString &key, const TesselObject &object)
{
    return isTextTargetKey(key, object.valueForKey(key));
}

bool ParameterLink::isTextTargetKey(const QString &key, const TCValue &value)
{
    if (InspectorKeyTables::inspectorReadOnly().contains(key) || key.endsWith(u"Link"))
        return false;
    if (TesselObject::isCoreProtectedKey(key))
        return false;
    if (InspectorKeyTables::appConsumedKeysOutsideRepertoire().contains(key))
        return false;
    // Repertoire keys are never text targets, even when they hold text. "oscAddress" holding a
    // text is refused here and then fails the number test in isTargetableKey.
    if (ParameterRepertoire::keys().contains(key))
        return false;
    // "description" qualifies without a stored value; other keys must already hold text.
    if (key == u"description")
        return true;
    return value.isText();
}

// Candidates come from the object's own dictionary, so a key that is not stored there is not
// offered.
QSet<QString> ParameterLink::sourceKeys(const TesselObject &object)
{
    QSet<QString> keys;
    for (const TCDictionaryEntry &entry : object.dictionary()) {
        const QString key = entry.key.string();
        if (key.endsWith(u"Link") || !object.valueForKey(key).isNumber())
            continue;
        if (InspectorKeyTables::inspectorHidden().contains(key)
            || InspectorKeyTables::neverParameterLinkTargetableKeys().contains(key))
            continue;
        keys.insert(key);
    }
    return keys;
}

// The match is exact and case-sensitive: "Additive" gives no mode, and the caller has to deal with
// that.
std::optional<AutomationLinkMode> automationLinkModeFromRawValue(QStringView text)
{
    if (text == u"additive")
        return AutomationLinkMode::additive;
    if (text == u"replacing")
        return AutomationLinkMode::replacing;
    return std::nullopt;
}

QString rawValue(AutomationLinkMode mode)
{
    return mode == AutomationLinkMode::replacing ? QStringLiteral("replacing") : QStringLiteral("additive");
}
