/*
 * Writes, replaces and removes parameter link records. A new link passes the lock check and then
 * its own rules, whereas a restored one passes the lock check alone. Both paths end in the same
 * write step, which updates the index, then the stored record, then the views, and last the linked
 * value.
 */
#include "TesselApp/Links/ParameterLinkWriting.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Links/LinkUpkeep.h"

namespace ParameterLinkWriting {

namespace {

/// How many links the cycle walk follows behind a new link's source before it calls it a cycle.
constexpr int cycleWalkBudget = 1000;

/// Whether following links from the new link's source comes back to (object, key), or runs on for
/// the whole budget. Positions are base keys: "absolute:pan" reads "pan", and so depends on
/// whatever "pan" is linked to.
bool makesCycle(TesselDocument &document, const TesselObject &object, const QString &key, const ParameterLink &link)
{
    const QString objectID = object.uuid();
    TesselObjectPtr keep;
    const TesselObject *position = &object;
    // The walk starts on the object itself, which is right only because refusal() has already
    // turned away links to other objects. Example: "pan" is linked to "volume" and "volume" is to
    // read "absolute:pan". The walk starts at "pan", follows its link to "volume", and has come
    // back to the key being linked.
    QString positionKey = ParameterLink::baseKey(link.sourceKey);
    for (int budget = cycleWalkBudget;;) {
        if (position->uuid() == objectID && positionKey == key)
            return true;
        const std::optional<ParameterLink> next = ParameterLink::forObject(*position, positionKey);
        if (!next)
            return false;
        TesselObjectPtr found
            = next->sourceID == position->uuid() ? TesselObjectPtr() : document.objectIndex().value(next->sourceID);
        // Stored links may lead to other objects, since a restore accepts them. `keep` holds the
        // object that `position` points to, so the two must change together. A source missing from
        // the index ends the walk without a cycle.
        if (next->sourceID != position->uuid()) {
            if (!found)
                return false;
            keep = std::move(found);
            position = keep.get();
        }
        positionKey = ParameterLink::baseKey(next->sourceKey);
        // The chain may run into a loop that never passes through the starting key. The budget
        // ends such a walk: the 1000th link followed counts as a cycle.
        if (--budget == 0)
            return true;
    }
}

/// The refusal of the link's own checks, or none when it may be written.
std::optional<QString> refusal(
    TesselDocument &document, const TesselObject &object, const QString &key, const ParameterLink &link)
{
    const QString quotedKey = u'"' + key + u'"';
    // This test has to come before makesCycle, which relies on the source being the same object.
    if (link.sourceID != object.uuid())
        return QStringLiteral("Can't link ") + quotedKey
            + QStringLiteral(" \u2014 only a link to another parameter on the SAME object is allowed; link to an "
                             "Automation object instead.");
    // Only the plain key is caught here. Linking "pan" to "absolute:pan" passes this line and is
    // refused by makesCycle, whose first position is already "pan".
    if (link.sourceKey == key)
        return QStringLiteral("Can't link ") + quotedKey + QStringLiteral(" to itself.");
    const QSet<QString> &family = InspectorKeyTables::crossComputedFrequencyFamily();
    if (family.contains(key) && family.contains(link.sourceKey))
        return QStringLiteral("Can't link ") + quotedKey + QStringLiteral(" to \"") + link.sourceKey
            + QStringLiteral("\" \u2014 frequency/pitch/cent/pitchF already share one underlying value; no link "
                             "needed between them.");
    if (makesCycle(document, object, key, link))
        return QStringLiteral("Can't link ") + quotedKey + QStringLiteral(" \u2014 that would create a cycle.");
    if (family.contains(key)) {
        // The key's own link does not count, so a family key that is already linked can be given a
        // new source.
        for (const QString &other : family)
            if (other != key && ParameterLink::forObject(object, other))
                return quotedKey
                    + QStringLiteral(" can't be linked \u2014 frequency/pitch/cent/pitchF share one underlying value; "
                                     "another one is already linked on this object.");
    }
    return std::nullopt;
}

bool write(TesselDocument &document, TesselObject &object, const QString &key, const std::optional<ParameterLink> &link)
{
    DocumentLinks &links = document.links();
    const TCKey linkKey(key + QStringLiteral("Link"));
    // The old link is read from the object here, before the record is overwritten. After the write
    // its edges could no longer be found for removal from the index.
    links.reindexParameterLink({object.uuid(), key}, ParameterLink::forObject(object, key), link);
    if (link)
        object.setValueForKey(TCValue(link->parameterLinkRecord()), linkKey);
    else
        object.removeObjectForKey(linkKey);
    links.upkeep().noteParameterLinkRecordChanged();
    // Evaluation needs the new record in place, so it comes last. Removing a link writes nothing
    // to the key's value here.
    if (link)
        links.evaluateAndApplyParameterLink(object, key);
    return true;
}

} // namespace

bool setParameterLink(
    TesselDocument &document, TesselObject &object, const QString &key, const std::optional<ParameterLink> &link)
{
    // The lock is tested before the link's own rules and for removals too, so a locked key keeps
    // the link it has.
    if (document.links().refusesLinkEdit(object, key))
        return false;
    if (link) {
        if (const std::optional<QString> notice = refusal(document, object, key, *link)) {
            document.notices().setFunctionNotice(*notice);
            return false;
        }
    }
    return write(document, object, key, link);
}

bool restoreParameterLink(
    TesselDocument &document, TesselObject &object, const QString &key, const std::optional<ParameterLink> &link)
{
    if (document.links().refusesLinkEdit(object, key))
        return false;
    return write(document, object, key, link);
}

bool hasParameterLink(const TesselObject &object, const QString &key)
{
    // Only the presence of the record counts. One that forObject rejects, such as a text under
    // "volumeLink", still gives true.
    return object.hasValueForKey(key + QStringLiteral("Link"));
}

} // namespace ParameterLinkWriting
