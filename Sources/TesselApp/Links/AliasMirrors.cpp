/*
 * Keeps alias sequences in step with the folded objects they mirror. aliasMirror builds the mirror
 * of one object, recursing into a folded one. syncAliasMirrors adds mirrors for newly added
 * children, finding the sequences through the document's cached index. reconcileAliasWorld instead
 * walks the whole tree, clears aliases whose targets are gone and adds the children a sequence
 * lacks. Mirrors are tied to their originals by the id under "targetID", and a running jelly
 * number, passed by reference, names them.
 */
#include "TesselApp/Links/DocumentLinks.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Links/LinkUpkeep.h"

#include <TesselCore/ObjectModel/Alias.h>

#include <algorithm>
#include <limits>
#include <typeinfo>

namespace {

// Keys that snapshotRelayKeys takes off a mirror when the real object has no value for them.
const QStringList &glissandoOptionalKeys()
{
    static const QStringList keys{
        QStringLiteral("frequencyB"), QStringLiteral("pitchRange"), QStringLiteral("glissDir")};
    return keys;
}

void nameMirror(TesselObject &mirror, qint64 &nextJellyNumber)
{
    mirror.setValueForKey(TCValue(QStringLiteral("jelly") + QString::number(nextJellyNumber)), TCKey("name"));
    // The number stays at the largest qint64 rather than overflow; names would repeat from there
    // on.
    if (nextJellyNumber < std::numeric_limits<qint64>::max())
        ++nextJellyNumber;
}

} // namespace

// Copies the shape of real: a folded object becomes a sequence with a mirror for each child, any
// other object a single alias. The counter moves on by one for each mirror made. Starting at 5, a
// folded object with two plain children gives jelly5 for the sequence, then jelly6 and jelly7 for
// its children.
TesselObjectPtr DocumentLinks::aliasMirror(const TesselObject &real, qint64 &nextJellyNumber)
{
    if (real.isFolded()) {
        TesselObjectPtr sequence = TesselObject::make<AliasSequence>();
        nameMirror(*sequence, nextJellyNumber);
        snapshotRelayKeys(real, *sequence);
        sequence->setValueForKey(TCValue(real.uuid()), TCKey("targetID"));
        for (const TesselObjectPtr &child : real.subObjects())
            sequence->addSubObject(aliasMirror(*child, nextJellyNumber), false);
        return sequence;
    }
    std::shared_ptr<Alias> alias = TesselObject::make<Alias>();
    alias->setTargetID(TCValue(real.uuid()));
    snapshotRelayKeys(real, *alias);
    nameMirror(*alias, nextJellyNumber);
    return alias;
}

// Copies numbers only; a relay key holding another kind of value leaves the mirror's own value as
// it is. This is a snapshot, so later changes to real do not arrive through it.
void DocumentLinks::snapshotRelayKeys(const TesselObject &real, TesselObject &mirror)
{
    for (const QString &key : InspectorKeyTables::allRelayKeys()) {
        const TCValue value = real.valueForKey(key);
        if (value.isNumber())
            mirror.setValueForKey(value, TCKey(key));
    }
    // Runs after the copy, so none of these keys stays on the mirror when real has no value for
    // it, wherever the mirror got it from.
    for (const QString &key : glissandoOptionalKeys()) {
        if (!real.hasValueForKey(key))
            mirror.removeObjectForKey(TCKey(key));
    }
}

namespace {

// The kinds are final, so one type read sorts an object.
bool isAlias(const TesselObject &object)
{
    return typeid(object) == typeid(Alias);
}

bool isAliasSequence(const TesselObject &object)
{
    return typeid(object) == typeid(AliasSequence);
}

bool isMirrorKind(const TesselObject &object)
{
    return isAlias(object) || isAliasSequence(object);
}

/// The id a mirror's child stands for: an alias's target, else any child's "targetID" text.
std::optional<QString> heldID(const TesselObject &child)
{
    const TCValue target = child.valueForKey(u"targetID");
    if (target.isText())
        return target.text();
    return std::nullopt;
}

// Looks at direct children only. A mirror child without a text target never matches, as an empty
// optional differs from any id.
bool holdsMirrorOf(const TesselObject &mirror, const QString &realID)
{
    for (const TesselObjectPtr &child : mirror.subObjects()) {
        if (!isMirrorKind(*child))
            continue;
        if (heldID(*child) == realID)
            return true;
    }
    return false;
}

bool mirrorsTarget(const TesselObject &sequence, const QString &targetID)
{
    const TCValue target = sequence.valueForKey(u"targetID");
    return target.isText() && target.textView() == targetID;
}

/// Every object in tree order, by id, and every alias sequence met, in walk order.
void walkWorld(const TesselObjectPtr &object, TesselDocument::ObjectIndex &index, TesselObjectList &sequences)
{
    index.insert(object->uuid(), object);
    if (isAliasSequence(*object))
        sequences.push_back(object);
    for (const TesselObjectPtr &child : object->subObjects())
        walkWorld(child, index, sequences);
}

} // namespace

// One above the highest jelly number in use: 8 when the highest is 7. At the largest qint64 it
// returns that number unchanged.
qint64 DocumentLinks::nextJellyNumber()
{
    qint64 next = m_upkeep.highestExistingNumber(QStringLiteral("jelly"));
    if (next < std::numeric_limits<qint64>::max())
        ++next;
    return next;
}

TesselObjectList DocumentLinks::findMirrors(const QString &targetID)
{
    TesselObjectList found;
    // The index is built here rather than walking the whole tree for every child added: it then
    // stays up to date through the additions, and lists the alias sequences in tree order.
    m_document.objectIndex();
    // The cached list can name sequences that are no longer indexed, hence the second test.
    for (const std::shared_ptr<AliasSequence> &sequence : m_document.cachedAliasSequences())
        if (mirrorsTarget(*sequence, targetID) && m_document.isIndexed(*sequence))
            found.push_back(sequence);
    return found;
}

// Mirrors one added child into the sequences that target its parent. If none of them lacks the
// child, the search climbs the ancestors and stops at the first level with a sequence that does.
void DocumentLinks::syncAliasMirrors(const TesselObjectPtr &child, const TesselObject &parent)
{
    // Whoever set the flag inserts the mirrors itself; and mirrors are never mirrored.
    if (m_upkeep.suppressesAliasMirrorSync() || !child || isMirrorKind(*child))
        return;
    const QString childID = child->uuid();
    // Leaves out sequences that already hold a mirror of the child, so a repeated call adds no
    // second one at that level.
    const auto unheld = [&](const QString &targetID) {
        TesselObjectList mirrors = findMirrors(targetID);
        std::erase_if(mirrors, [&](const TesselObjectPtr &mirror) { return holdsMirrorOf(*mirror, childID); });
        return mirrors;
    };
    TesselObjectList mirrors = unheld(parent.uuid());
    for (TesselObjectPtr ancestor = parent.superObject(); mirrors.empty() && ancestor;
         ancestor = ancestor->superObject())
        mirrors = unheld(ancestor->uuid());
    if (mirrors.empty())
        return;
    // Read once and then advanced by aliasMirror, so the mirrors put into several sequences get
    // successive numbers.
    qint64 next = nextJellyNumber();
    for (const TesselObjectPtr &mirror : mirrors)
        mirror->addSubObject(aliasMirror(*child, next), false);
    m_upkeep.noteMirrorsAdded();
}

void DocumentLinks::syncAliasMirrors(const TesselObjectList &children, const TesselObject &parent)
{
    if (m_upkeep.suppressesAliasMirrorSync())
        return;
    // Without an alias sequence no child has a mirror to join: the index lists them as it meets them.
    m_document.objectIndex();
    if (m_document.cachedAliasSequences().isEmpty())
        return;
    for (const TesselObjectPtr &child : children)
        syncAliasMirrors(child, parent);
}

// Taken by value because ids of missing targets found below are added to it. A caller that already
// knows removed ids passes them in, which also skips the shortcut, as their aliases must still be
// cleared.
void DocumentLinks::reconcileAliasWorld(QSet<QString> removedSubtreeIDs)
{
    // Without an alias or an alias sequence in the tree the walk finds nothing to reconcile; the
    // index lists both kinds as it meets them, which spares a walk of a large piece without any.
    if (removedSubtreeIDs.isEmpty()) {
        m_document.objectIndex();
        const auto indexed = [this](const auto &object) { return m_document.isIndexed(*object); };
        const auto &aliases = m_document.cachedAliases();
        const auto &sequences = m_document.cachedAliasSequences();
        if (std::none_of(aliases.begin(), aliases.end(), indexed)
            && std::none_of(sequences.begin(), sequences.end(), indexed))
            return;
    }
    TesselDocument::ObjectIndex index;
    TesselObjectList sequences;
    const auto walk = [&] {
        index.clear();
        sequences.clear();
        for (const TesselObjectPtr &root : m_document.model().objects())
            walkWorld(root, index, sequences);
    };
    walk();
    // An alias whose target id is not in the tree is treated as if that target had just been
    // removed.
    for (const TesselObjectPtr &object : std::as_const(index)) {
        if (isAlias(*object)) {
            const TCValue target = static_cast<const Alias &>(*object).targetID();
            if (target.isText() && !index.contains(target.text()))
                removedSubtreeIDs.insert(target.text());
        }
    }
    if (!removedSubtreeIDs.isEmpty()) {
        m_upkeep.clearDanglingAliases(removedSubtreeIDs);
        // Clearing aliases can change the tree, so the index and the list of sequences are
        // gathered again before they are used.
        walk();
    }
    if (sequences.empty())
        return;
    qint64 next = nextJellyNumber();
    bool appended = false;
    // The list was complete before this loop began. Sequences made inside it are not visited, and
    // need not be, since aliasMirror fills them as it builds them.
    for (const TesselObjectPtr &sequence : sequences) {
        const TCValue targetID = sequence->valueForKey(u"targetID");
        if (!targetID.isText())
            continue;
        const TesselObjectPtr target = index.value(targetID.text());
        if (!target)
            continue;
        // The ids this sequence already stands for. With a target holding A, B and C and mirrors
        // of A and C present, only B is added.
        QSet<QString> held;
        for (const TesselObjectPtr &child : sequence->subObjects())
            if (std::optional<QString> id = heldID(*child))
                held.insert(*id);
        for (const TesselObjectPtr &real : target->subObjects()) {
            if (held.contains(real->uuid()))
                continue;
            sequence->addSubObject(aliasMirror(*real, next), false);
            appended = true;
        }
    }
    if (appended)
        m_upkeep.noteMirrorsAdded();
}
