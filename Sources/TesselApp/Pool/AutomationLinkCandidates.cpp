/*
 * Finds, lists, clears and restores the links by which objects take parameter values from
 * automation curves. A link is a dictionary stored in its holder under the parameter's key plus a
 * fixed suffix, and it names its source by id. Searches for holders go through the list that the
 * document's index walk collects, so the index is brought up to date before that list is read.
 * Clearing returns the removed dictionaries, and restoring takes the same list to write them back.
 * Other queries offer the curves and parameters that a new link can join.
 */
#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include <TesselCore/LocalizedStandardComparison.h>

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/TCNumberFormatting.h>

#include <algorithm>
#include <cmath>

namespace {

// Joined to a parameter key to form the storage key: "gain" is stored as "gainAutomationLink", and
// chopping the suffix gives "gain" back.
const QString automationLinkSuffix = QStringLiteral("AutomationLink");

QString nameOrUntitled(const TesselObject &object)
{
    const TCValue name = object.valueForKey(u"name");
    return name.isText() ? name.text() : QStringLiteral("untitled");
}

/// Whether the text, with spaces and tabs trimmed at both ends, is one whole decimal number.
/// Other white space (a line break) stays and fails the read.
bool readsAsNumber(QStringView text)
{
    // The two ends close in without crossing, so text of blanks alone leaves an empty slice. For "
    // 1.5\t" the slice is "1.5".
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return TCParseStrictDouble(text.sliced(begin, end - begin)).has_value();
}

bool isLinkableValue(const TCValue &value)
{
    if (value.isNumber())
        return true;
    // Text counts when the whole of it reads as a number, so "440" can be linked and "440 Hz"
    // cannot.
    return value.isText() && readsAsNumber(value.textView());
}

void sortByStandardComparison(QStringList &keys)
{
    std::sort(keys.begin(), keys.end(), localizedStandardLess);
}

} // namespace

const QSet<QString> &DocumentPool::narrowLeafTypes()
{
    static const QSet<QString> types{QStringLiteral("Envelope"), QStringLiteral("FFT"), QStringLiteral("PitchContour"),
        QStringLiteral("Automation"), QStringLiteral("AudioFile"), QStringLiteral("VideoFile")};
    return types;
}

const QSet<QString> &DocumentPool::plainFileTypes()
{
    static const QSet<QString> types{QStringLiteral("DataFile"), QStringLiteral("TextFile")};
    return types;
}

QList<AutomationLinkCandidate> DocumentPool::automationLinkCandidates()
{
    QList<AutomationLinkCandidate> candidates;
    for (const TesselObjectPtr &object : model().objects()) {
        if (!object->isOfType(u"Automation"))
            continue;
        const QSet<QString> curveKeys = m_document.links().automationCurveKeys(*object);
        if (curveKeys.isEmpty())
            continue;
        // A QSet has no fixed order, so the keys are sorted to give the same list each time.
        QStringList keys(curveKeys.begin(), curveKeys.end());
        sortByStandardComparison(keys);
        candidates.append({object->uuid(), nameOrUntitled(*object), std::move(keys)});
    }
    // Stable, so automations with equal names, such as several untitled ones, keep the order they
    // have in the model.
    std::stable_sort(
        candidates.begin(), candidates.end(), [](const AutomationLinkCandidate &a, const AutomationLinkCandidate &b) {
            return localizedStandardLess(a.name, b.name);
        });
    return candidates;
}

QStringList DocumentPool::linkableParameterKeys(const QString &objectID)
{
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const auto found = index.constFind(objectID);
    if (found == index.constEnd())
        return {};
    const TesselObject &object = *found.value();
    const QString type = object.getType();
    // These types offer no parameters at all, whatever their dictionaries hold.
    if (narrowLeafTypes().contains(type) || plainFileTypes().contains(type))
        return {};
    const QSet<QString> &readOnly = InspectorKeyTables::inspectorReadOnly();
    const QSet<QString> &neverLinkable = InspectorKeyTables::neverLinkableKeys();
    QStringList keys;
    for (const TCDictionaryEntry &entry : object.dictionary()) {
        const QString key = entry.key.string();
        // The "Link" ending also covers the automation links' own storage keys, so a link is not
        // offered as a parameter to be linked.
        if (readOnly.contains(key) || neverLinkable.contains(key) || key.endsWith(u"Link"))
            continue;
        if (isLinkableValue(entry.value))
            keys.append(key);
    }
    sortByStandardComparison(keys);
    return keys;
}

std::optional<QString> DocumentPool::poolLinkedAutomationID(const QString &objectID, const QString &key)
{
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const auto found = index.constFind(objectID);
    if (found == index.constEnd())
        return std::nullopt;
    // Held as a shared pointer, not a reference into the index, so the object stays alive even if
    // the link lookup rebuilds the index.
    const TesselObjectPtr object = found.value();
    if (std::optional<ParameterLink> link = m_document.links().automationLink(*object, key))
        return link->sourceID;
    return std::nullopt;
}

// Collects the links that point into the given subtrees from holders outside them. The set must
// name every object of the subtrees, not just their roots, because both the source and the holder
// are tested against it by id.
QList<ClearedAutomationLink> DocumentPool::automationLinks(const QSet<QString> &subtreeIDs)
{
    QList<ClearedAutomationLink> links;
    if (subtreeIDs.isEmpty())
        return links;
    // The index walk collected every holder; ones that left the tree since are passed over.
    m_document.objectIndex();
    // The holder list can name an object more than once; without this set its links would be
    // returned, and counted, twice.
    QSet<const TesselObject *> seen;
    for (const std::shared_ptr<const TesselObject> &holder : m_document.cachedAutomationLinkHolders()) {
        if (!m_document.isIndexed(*holder) || seen.contains(holder.get()))
            continue;
        seen.insert(holder.get());
        const QString holderID = holder->uuid();
        // A link held inside the subtrees leaves and comes back with the subtree itself.
        if (subtreeIDs.contains(holderID))
            continue;
        for (const TCDictionaryEntry &entry : holder->dictionary()) {
            // The type is tested before the key: a value that is not a dictionary has no source id
            // to compare.
            if (!entry.value.isDictionary())
                continue;
            const QString key = entry.key.string();
            if (!key.endsWith(automationLinkSuffix))
                continue;
            const TCValue sourceID = entry.value.value(u"sourceID");
            // The whole dictionary goes into the result, since restoring a link needs all its
            // fields and not only the source.
            if (sourceID.isText() && subtreeIDs.contains(sourceID.text()))
                links.append({holderID, key, entry.value.dictionary()});
        }
    }
    return links;
}

// Counts the links that clearing these roots would remove. Here roots are enough, as each is
// widened to its subtree first; nested roots merge in the id set and do not count a link twice,
// and unknown roots add nothing.
qsizetype DocumentPool::automationLinkCount(const QSet<QString> &rootIDs)
{
    QSet<QString> ids;
    {
        const TesselDocument::ObjectIndex &index = m_document.objectIndex();
        for (const QString &rootID : rootIDs) {
            const auto found = index.constFind(rootID);
            if (found != index.constEnd())
                ids.unite(TesselDocument::idsInSubtree(*found.value()));
        }
    }
    return automationLinks(ids).size();
}

QList<ClearedAutomationLink> DocumentPool::clearAutomationLinks(const QSet<QString> &deletedSubtreeIDs)
{
    const QList<ClearedAutomationLink> links = automationLinks(deletedSubtreeIDs);
    if (links.isEmpty())
        return links;
    // Removing values does not change the tree, but the index is copied so that observers that
    // reset it cannot pull it from under the loop.
    const TesselDocument::ObjectIndex index = m_document.objectIndex();
    // Each link is looked up by its holder's id, and a holder no longer in the tree is skipped. It
    // stays in the returned list all the same.
    for (const ClearedAutomationLink &link : links) {
        const auto found = index.constFind(link.objectID);
        if (found != index.constEnd())
            found.value()->removeObjectForKey(TCKey(link.storageKey));
    }
    // One refresh after the loop covers all the removals; with no links the method has returned
    // before this.
    valueRefresh();
    return links;
}

// Writes each dictionary back under its storage key, replacing any value set there in the
// meantime. Holders missing from the tree are skipped, so a restore that follows the return of
// deleted objects must run after they are back in the index.
void DocumentPool::restoreClearedAutomationLinks(const QList<ClearedAutomationLink> &links)
{
    if (links.isEmpty())
        return;
    const TesselDocument::ObjectIndex index = m_document.objectIndex();
    for (const ClearedAutomationLink &link : links) {
        const auto found = index.constFind(link.objectID);
        if (found != index.constEnd())
            found.value()->setValueForKey(TCValue(link.dict), TCKey(link.storageKey));
    }
    valueRefresh();
}

QSet<QString> DocumentPool::deadAutomationLinks()
{
    QSet<QString> labels;
    // Curve keys are worked out once for each source, as many links may share one automation.
    QHash<QString, QSet<QString>> curveKeysBySource;
    DocumentLinks &links = m_document.links();
    const TesselDocument::ObjectIndex index = m_document.objectIndex();
    // The index walk collected every holder, and later links were noted as they were set: a walk
    // of the holders, not of the document. Copied, as the index the lookups below rebuild would
    // refill the list under the loop; holders that left the tree since are passed over.
    const std::vector<std::shared_ptr<const TesselObject>> holders = m_document.cachedAutomationLinkHolders();
    QSet<const TesselObject *> seen;
    for (const std::shared_ptr<const TesselObject> &held : holders) {
        // The pointer is compared as well as the id, because another object may now stand in the
        // tree under the same id.
        const auto indexed = index.constFind(held->uuid());
        if (indexed == index.constEnd() || indexed.value().get() != held.get() || seen.contains(held.get()))
            continue;
        seen.insert(held.get());
        const TesselObjectPtr &object = indexed.value();
        for (const TCDictionaryEntry &entry : object->dictionary()) {
            const QString storageKey = entry.key.string();
            if (!storageKey.endsWith(automationLinkSuffix))
                continue;
            const QString key = storageKey.chopped(automationLinkSuffix.size());
            const std::optional<ParameterLink> link = links.automationLink(*object, key);
            // Sources with this prefix do not name a curve of the automation, so they are not
            // checked against its curve keys.
            if (!link || link->sourceKey.startsWith(u"absolute:"))
                continue;
            // A link whose source is not in the tree is passed over: the labels report sources
            // that exist but lack the linked curve.
            const auto source = index.constFind(link->sourceID);
            if (source == index.constEnd())
                continue;
            auto cached = curveKeysBySource.find(link->sourceID);
            if (cached == curveKeysBySource.end())
                cached = curveKeysBySource.insert(link->sourceID, links.automationCurveKeys(*source.value()));
            // The label joins holder and parameter, as in "Pad · gain". Two holders with the same
            // name and the same parameter give one label, since the labels form a set.
            if (!cached->contains(link->sourceKey))
                labels.insert(nameOrUntitled(*object) + QStringLiteral(" \u00B7 ") + key);
        }
    }
    return labels;
}
