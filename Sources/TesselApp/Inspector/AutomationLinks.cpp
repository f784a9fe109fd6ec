/*
 * Reads automation links out of stored values and finds which keys the points of an automation
 * curve carry. A stored dictionary becomes a ParameterLink only when its source is still in the
 * document's index, and the look-up by parameter key goes through that same check. The curve keys
 * are cached per object under its subtree revision, behind a lock.
 */
#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/TesselDocument.h"

#include <array>

namespace {

bool isCurveKeyCandidate(const QString &key)
{
    // The number test in automationCurveKeys lets these through whenever a point stores them as
    // numbers, so they are refused by name.
    static const std::array<QStringView, 7> excluded{
        u"start", u"duration", u"compatible", u"autoShape", u"autoExp", u"panShape", u"panExp"};
    if (key.endsWith(u"Link"))
        return false;
    for (const QStringView name : excluded)
        if (key == name)
            return false;
    return true;
}

} // namespace

std::optional<ParameterLink> DocumentInspector::automationLinkFromStoredValue(const TCValue &stored)
{
    if (!stored.isDictionary())
        return std::nullopt;
    const TCValue sourceID = stored.value(u"sourceID");
    const TCValue sourceKey = stored.value(u"sourceKey");
    if (!sourceID.isText() || sourceID.textView().isEmpty() || !sourceKey.isText())
        return std::nullopt;
    // A link whose source is not in the document reads as no link at all, so a caller never gets a
    // sourceID the index lacked at this moment.
    if (!m_document.objectIndex().contains(sourceID.text()))
        return std::nullopt;
    ParameterLink link;
    link.sourceID = sourceID.text();
    link.sourceKey = sourceKey.text();
    const TCValue transfer = stored.value(u"transfer");
    if (transfer.isText())
        link.transfer = transfer.text();
    // Only the exact text "replacing" replaces; a missing, non-text or unknown mode counts as
    // additive.
    const TCValue mode = stored.value(u"mode");
    link.mode = mode.isText() && mode.textView() == u"replacing" ? AutomationLinkMode::replacing
                                                                 : AutomationLinkMode::additive;
    return link;
}

std::optional<ParameterLink> DocumentInspector::nearestAutomationLink(
    const TesselObject &object, const QString &parameterKey)
{
    // For "pan" the key read is "panAutomationLink". Just one value is looked up: when it is
    // rejected, the answer is none and no other object is tried.
    return automationLinkFromStoredValue(object.nearestValueForKey(parameterKey + QStringLiteral("AutomationLink")));
}

QSet<QString> DocumentInspector::automationCurveKeys(const TesselObject &object)
{
    const QString id = object.uuid();
    const quint64 revision = object.subtreeRevision();
    {
        // The lock covers the cache alone and is let go during the walk over the points. Two
        // callers that both miss each do the walk, and the later insert replaces the earlier one.
        const std::lock_guard guard(m_curveKeysLock);
        const auto found = m_curveKeys.constFind(id);
        if (found != m_curveKeys.constEnd() && found->first == revision)
            return found->second;
    }
    QSet<QString> keys;
    for (const TesselObjectPtr &point : object.subObjects()) {
        for (const TCDictionaryEntry &entry : point->dictionary()) {
            if (!entry.value.isNumber())
                continue;
            const QString key = entry.key.string();
            if (!keys.contains(key) && isCurveKeyCandidate(key))
                keys.insert(key);
        }
    }
    const std::lock_guard guard(m_curveKeysLock);
    // Each object has one entry, so a newer revision overwrites the old keys instead of piling up
    // beside them.
    m_curveKeys.insert(id, {revision, keys});
    return keys;
}
