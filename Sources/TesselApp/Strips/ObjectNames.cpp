/*
 * Numbers new objects for a prefix and gives objects a default link from a parameter to their own
 * start. A link change is described by an action value, and applyDefaultStartLink returns the
 * action that reverses the one it carried out, so feeding each result into the next call toggles
 * between stamping and removing. Both directions write through ParameterLinkWriting, in sorted id
 * order.
 */
#include "TesselApp/Strips/DocumentStrips.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/ParameterLinkWriting.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <algorithm>
#include <limits>

namespace {

// QSet iteration order is unspecified, so sorting makes the order of document writes repeatable.
QStringList sortedIDs(const QSet<QString> &ids)
{
    QStringList list(ids.begin(), ids.end());
    std::sort(list.begin(), list.end());
    return list;
}

// An object that fails the test is skipped, but its children are still visited. Requiring that no
// value is stored under the key matters later: undoing a stamp deletes that key outright.
void collectEligible(const TesselObjectPtr &object, const QString &key, QSet<QString> &out)
{
    if (!object->isEffectivelyLocked() && !ParameterLinkWriting::hasParameterLink(*object, key)
        && !object->hasValueForKey(key))
        out.insert(object->uuid());
    for (const TesselObjectPtr &child : object->subObjects())
        collectEligible(child, key, out);
}

} // namespace

QString DocumentStrips::nextObjectName(const QString &prefix)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    DocumentPool &pool = m_document.pool();
    qint64 number = 0;
    if (prefix == u"tessel") {
        // When no number is left the name saturates rather than overflowing.
        number = pool.claimTesselNumber().value_or(largest);
    } else {
        const qint64 highest = pool.highestExistingNumber(prefix);
        // With a highest number of 7 the next is 8, appended to the prefix without a separator.
        // Nothing is reserved in this branch. At the largest qint64 the number stays put, since
        // adding 1 would be signed overflow.
        number = highest == largest ? highest : highest + 1;
    }
    return prefix + QString::number(number);
}

FileLinkSelfLinkAction DocumentStrips::applyDefaultStartLink(
    const FileLinkSelfLinkAction &action, const QString &parameterKey, const QString &rootID)
{
    using namespace FileLinkSelfLink;
    const auto stamp = [&](const QSet<QString> &ids) {
        const TesselDocument::ObjectIndex &index = m_document.objectIndex();
        // Ids that no longer resolve in the index are skipped, yet they stay in the returned
        // action.
        for (const QString &id : sortedIDs(ids))
            if (const TesselObjectPtr object = index.value(id))
                ParameterLinkWriting::setParameterLink(m_document, *object, parameterKey,
                    ParameterLink{
                        object->uuid(), QStringLiteral("absolute:start"), std::nullopt, AutomationLinkMode::additive});
    };
    if (const auto *s = std::get_if<StampLinks>(&action)) {
        stamp(s->ids);
        return RemoveLinks{s->ids};
    }
    if (const auto *r = std::get_if<RemoveLinks>(&action)) {
        const TesselDocument::ObjectIndex &index = m_document.objectIndex();
        for (const QString &id : sortedIDs(r->ids))
            if (const TesselObjectPtr object = index.value(id)) {
                ParameterLinkWriting::setParameterLink(m_document, *object, parameterKey, std::nullopt);
                object->removeObjectForKey(TCKey(parameterKey));
            }
        return StampLinks{r->ids};
    }
    if (std::holds_alternative<NoLinkChange>(action))
        return NoLinkChange{};
    // An action that is none of the three above starts from scratch: it searches the tree under
    // rootID. The ids found are returned, so later calls replay exactly that set instead of
    // searching again.
    const TesselObjectPtr root = m_document.objectIndex().value(rootID);
    if (!root)
        return NoLinkChange{};
    QSet<QString> eligible;
    collectEligible(root, parameterKey, eligible);
    if (eligible.isEmpty())
        return NoLinkChange{};
    stamp(eligible);
    return RemoveLinks{eligible};
}
