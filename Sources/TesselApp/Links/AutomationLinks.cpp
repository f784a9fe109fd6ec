/*
 * Stores, reads and offers automation links. setAutomationLink writes a link as a dictionary under
 * the parameter key followed by "AutomationLink"; automationLink and nearestAutomationLink read
 * such a record back through automationLinkFromStoredValue, which accepts it only while its source
 * is in the document's index. automationCurveKeys lists the keys an automation object's points
 * hold numbers for, kept in a process-wide cache behind one mutex.
 */
#include "TesselApp/Links/DocumentLinks.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Links/LinkUpkeep.h"

#include <TesselCore/ObjectModel/Automation.h>

#include <QtCore/QHash>

#include <mutex>

namespace {

/// The curve keys of one automation object as of one subtree revision. The weak reference tells a
/// live entry from one whose address a new object reuses.
struct CurveKeysEntry
{
    std::weak_ptr<const TesselObject> object;
    quint64 revision = 0;
    QSet<QString> keys;
};

constexpr qsizetype curveKeysCacheLimit = 256;

// Guards curveKeysCache, which is shared by all documents; hold it for each access to the map.
std::mutex &curveKeysLock()
{
    static std::mutex lock;
    return lock;
}

QHash<const TesselObject *, CurveKeysEntry> &curveKeysCache()
{
    static QHash<const TesselObject *, CurveKeysEntry> cache;
    return cache;
}

// Tells curve values from the points' other numbers: link keys and the listed non-curve keys are
// left out.
bool isCurveKeyCandidate(const QString &key)
{
    return !key.endsWith(u"Link") && !InspectorKeyTables::automationPointNonCurveKeys().contains(key);
}

} // namespace

// Gives no link for a value that is not a dictionary, for a missing or empty source id, for a
// source key that is not text, and for a source not in the index.
std::optional<ParameterLink> DocumentLinks::automationLinkFromStoredValue(const TCValue &stored, bool reportingLookup)
{
    if (!stored.isDictionary())
        return std::nullopt;
    const TCValue sourceID = stored.value(u"sourceID");
    const TCValue sourceKey = stored.value(u"sourceKey");
    if (!sourceID.isText() || sourceID.textView().isEmpty() || !sourceKey.isText())
        return std::nullopt;
    const QString id = sourceID.text();
    const TesselObjectPtr source = m_document.objectIndex().value(id);
    // Reported before the test for a missing source, so failed lookups are noted as well.
    if (reportingLookup) {
        m_upkeep.noteSourceLookup(id, source);
    }
    if (!source)
        return std::nullopt;
    ParameterLink link;
    link.sourceID = id;
    link.sourceKey = sourceKey.text();
    const TCValue transfer = stored.value(u"transfer");
    if (transfer.isText())
        link.transfer = transfer.text();
    const TCValue mode = stored.value(u"mode");
    // A missing or unknown mode falls back to additive and does not invalidate the link.
    link.mode = mode.isText() ? automationLinkModeFromRawValue(mode.textView()).value_or(AutomationLinkMode::additive)
                              : AutomationLinkMode::additive;
    return link;
}

std::optional<ParameterLink> DocumentLinks::automationLink(const TesselObject &object, const QString &parameterKey)
{
    // The object's own value only: an inherited link is not this object's.
    return automationLinkFromStoredValue(object.valueForKey(parameterKey + QStringLiteral("AutomationLink")));
}

std::optional<ParameterLink> DocumentLinks::nearestAutomationLink(
    const TesselObject &object, const QString &parameterKey)
{
    return automationLinkFromStoredValue(
        object.nearestValueForKey(parameterKey + QStringLiteral("AutomationLink")), true);
}

QSet<QString> DocumentLinks::automationCurveKeys(const TesselObject &object)
{
    // Read before the points are scanned, so the entry is filed under the revision the scan
    // started from.
    const quint64 revision = object.subtreeRevision();
    {
        const std::lock_guard guard(curveKeysLock());
        const auto found = curveKeysCache().constFind(&object);
        if (found != curveKeysCache().constEnd() && found->revision == revision) {
            // Matching address and revision are not enough: if the cached object has died, lock
            // gives null and the keys are gathered anew.
            const std::shared_ptr<const TesselObject> held = found->object.lock();
            if (held.get() == &object)
                return found->keys;
        }
    }
    // The scan runs without the lock, so a large object does not hold up other threads; two of
    // them may gather the same keys, and the later insert replaces the earlier.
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
    std::weak_ptr<const TesselObject> weak = object.weak_from_this();
    const std::lock_guard guard(curveKeysLock());
    // Empties the whole cache instead of evicting single entries. The test comes before the
    // insert, so the map reaches 257 entries at most.
    if (curveKeysCache().size() > curveKeysCacheLimit)
        curveKeysCache().clear();
    curveKeysCache().insert(&object, CurveKeysEntry{std::move(weak), revision, keys});
    return keys;
}

// Returns false, leaving the object unchanged, when the edit is refused or the source is missing
// or not an Automation. Otherwise it writes the link, a blocking record or nothing at all, and
// returns true even if there was no record to remove.
bool DocumentLinks::setAutomationLink(
    TesselObject &object, const QString &key, const std::optional<ParameterLink> &link, bool blockInheritance)
{
    if (refusesLinkEdit(object, key))
        return false;
    const TCKey linkKey(key + QStringLiteral("AutomationLink"));
    if (link) {
        const TesselObjectPtr source = m_document.objectIndex().value(link->sourceID);
        if (!source || !source->isOfType(u"Automation")) {
            m_document.notices().setFunctionNotice(QStringLiteral("Can't link \"") + key
                + QStringLiteral("\" \u2014 the source must be an Automation object."));
            return false;
        }
        object.setValueForKey(TCValue(link->automationLinkRecord()), linkKey);
    } else if (blockInheritance) {
        // A record without a source id reads back as no link, yet it is a value of the object's
        // own, unlike the removal below.
        object.setValueForKey(TCValue(TCDictionary{{TCKey("sourceID"), TCValue(QString())}}), linkKey);
    } else {
        object.removeObjectForKey(linkKey);
    }
    m_upkeep.noteAutomationLinkRecordChanged();
    return true;
}
