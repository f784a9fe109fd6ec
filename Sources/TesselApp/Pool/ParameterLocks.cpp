/*
 * Stores parameter locks on objects, toggles them for the selection and makes edits respect them.
 * A lock is a key in the object's own stored list, and locking one key of a family counts for the
 * whole family. An edit can be filtered beforehand with objectsWithUnlockedParameter, or bracketed
 * by snapshotLockedValues before it and restoreLockedValues after it. Toggling goes through
 * setParameterLocked, whose undo runs restoreLockedKeys; both write through storeLockedKeys and
 * then refresh. Besides its own and inherited locks, an alias is bound by those of the objects it
 * points to.
 */
#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/ShownName.h"
#include "TesselApp/Document/StoredValueEquality.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/TOAnswerByKind.h>
#include <TesselCore/TCParallelChunks.h>
#include <TesselCore/TCUndoManager.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

const QString &lockedKeysKey()
{
    static const QString key = QStringLiteral("lockedKeys");
    return key;
}

// The answer depends on the object's class alone, not on its values, so it holds for every object
// of the same class.
bool isAliasKindOf(const TesselObject &object)
{
    return dynamic_cast<const Alias *>(&object) != nullptr || dynamic_cast<const AliasSequence *>(&object) != nullptr;
}

/// Asked of every object of a large selection.
bool isAliasKind(const TesselObject &object)
{
    return TOAnswerByKind<isAliasKindOf>(object);
}

// Looks at the object's own list and ignores locks inherited from above, which is what lets
// callers tell an owned lock from an inherited one.
bool ownsLockInFamily(const TesselObject &object, const QSet<QString> &family)
{
    const QStringList own = object.ownLockedKeys();
    return std::any_of(own.begin(), own.end(), [&family](const QString &key) { return family.contains(key); });
}

// None means the key is absent, which restoreLockedValues must tell from a stored value: the first
// is removed again, the second written back.
std::optional<TCValue> storedValue(const TesselObject &object, const QString &key)
{
    if (const TCValue *value = object.dictionary().find(key))
        return *value;
    return std::nullopt;
}

} // namespace

// The union of the object's effective locks and, for an alias, those of every target its leaves
// reach. A null object has none.
QSet<QString> DocumentPool::lockedKeysThroughAliases(const TesselObjectPtr &object)
{
    if (!object)
        return {};
    QSet<QString> keys = object->effectivelyLockedKeys();
    if (!isAliasKind(*object))
        return keys;
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    for (const std::shared_ptr<Alias> &leaf : cachedAliasLeaves(object)) {
        // A target id that is not text, or that the index does not know, adds no locks.
        const TCValue targetID = leaf->targetID();
        if (const TesselObjectPtr target = targetID.isText() ? index.value(targetID.text()) : nullptr)
            keys.unite(target->effectivelyLockedKeys());
    }
    return keys;
}

// Must be taken before the edit. A null object gives an empty snapshot, for which
// restoreLockedValues answers false.
LockedValueSnapshot DocumentPool::snapshotLockedValues(const QSet<QString> &keys, const TesselObjectPtr &object)
{
    LockedValueSnapshot snapshot;
    snapshot.object = object;
    if (!object)
        return snapshot;
    // Writing one pitch key rewrites the others, so the whole family is kept when any member is.
    for (const QString &key : keys)
        for (const QString &member : TesselObject::keysLockedTogetherWithKey(key))
            if (!snapshot.values.contains(member))
                snapshot.values.insert(member, storedValue(*object, member));
    return snapshot;
}

// Answers true when at least one kept value had been altered, which tells the caller that the edit
// ran into a lock.
bool DocumentPool::restoreLockedValues(const LockedValueSnapshot &snapshot)
{
    if (!snapshot.object)
        return false;
    TesselObject &object = *snapshot.object;
    bool changed = false;
    for (auto entry = snapshot.values.constBegin(); entry != snapshot.values.constEnd(); ++entry) {
        const QString &key = entry.key();
        const std::optional<TCValue> &saved = entry.value();
        // Values the edit left alone are not written again, so they neither run a setter nor count
        // as a change.
        if (sameStoredValue(saved, storedValue(object, key)))
            continue;
        changed = true;
        // A key that was absent goes again, pitch keys too: their setters ignore none, which
        // would let the edit through the lock while reporting it kept.
        if (!saved) {
            object.removeObjectForKey(TCKey(key));
            continue;
        }
        // The pitch keys go back without deriving each other, so the family ends as it was
        // whatever order the keys are written in.
        const TCValue pitchValue = saved->isNumber() ? *saved : TCValue();
        if (key == u"frequency")
            object.setFrequency(pitchValue, false);
        else if (key == u"pitch")
            object.setPitch(pitchValue, false);
        else if (key == u"pitchF")
            object.setPitchF(pitchValue, false);
        else if (key == u"cent")
            object.setCent(pitchValue, false);
        else
            object.setValueForKey(*saved, TCKey(key));
    }
    return changed;
}

void DocumentPool::noticeLockedParameter(const QString &key, const std::vector<const TesselObject *> &objects)
{
    if (objects.empty())
        return;
    // For the key "cent" this gives: cent is locked on "Name". With three objects it gives: cent
    // is locked on 3 objects.
    QString text = key + QStringLiteral(" is locked on ");
    if (objects.size() == 1) {
        text += u'"' + shownName(*objects.front()) + QStringLiteral("\".");
    } else {
        text += QString::number(objects.size()) + QStringLiteral(" objects.");
    }
    // A notice already showing the same text is not set a second time.
    if (m_document.notices().functionNotice() != text)
        m_document.notices().setFunctionNotice(text);
}

// Removes the locks of the object and its whole subtree. It registers no undo and makes no
// refresh, so both are left to the caller.
void DocumentPool::clearParameterLocks(TesselObject &object)
{
    // An explicit stack instead of recursion, so a deeply nested tree does not use up the call
    // stack.
    std::vector<TesselObject *> pending{&object};
    while (!pending.empty()) {
        TesselObject *current = pending.back();
        pending.pop_back();
        if (current->dictionary().find(lockedKeysKey()))
            current->removeObjectForKey(TCKey(lockedKeysKey()));
        const TesselObjectList &children = current->subObjects();
        // Pushed in reverse so that the first child is popped first and the walk keeps tree order.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(child->get());
    }
}

void DocumentPool::toggleInspectorParameterLock(const QString &key)
{
    QStringList ids;
    const QSet<QString> &selection = m_document.strips().selection();
    // With fewer than two objects selected the inspected object is the target, even if the
    // selection holds one id.
    if (selection.size() < 2) {
        if (const std::optional<QString> inspected = m_document.inspector().inspectedID())
            ids.append(*inspected);
    } else {
        ids = QStringList(selection.begin(), selection.end());
        // A set has no fixed order; sorting gives the targets the same order each time.
        std::sort(ids.begin(), ids.end());
    }
    TesselObjectList targets;
    {
        const TesselDocument::ObjectIndex &index = m_document.objectIndex();
        for (const QString &id : ids)
            if (TesselObjectPtr object = index.value(id))
                targets.push_back(std::move(object));
    }
    if (targets.empty())
        return;
    QStringList targetIDs;
    for (const TesselObjectPtr &target : targets)
        targetIDs.append(target->uuid());

    const QSet<QString> family = TesselObject::keysLockedTogetherWithKey(key);
    // Unlocks when every target owns a lock in the family. If two of three own one, this fails and
    // the third is locked as well, unless it already inherits the lock; the next toggle then
    // unlocks all three.
    if (std::all_of(targets.begin(), targets.end(),
            [&family](const TesselObjectPtr &target) { return ownsLockInFamily(*target, family); })) {
        setParameterLocked(false, key, targetIDs);
        return;
    }
    // Every target is locked, but at least one only through an ancestor. Changing the targets' own
    // lists could not lift that lock, so the user is pointed to where it is held.
    if (std::all_of(targets.begin(), targets.end(),
            [&key](const TesselObjectPtr &target) { return target->isKeyEffectivelyLocked(key); })) {
        m_document.notices().setFunctionNotice(
            key + QStringLiteral(" is locked on a sequence above \u2014 unlock it there."));
        return;
    }
    setParameterLocked(true, key, targetIDs);
}

void DocumentPool::setParameterLocked(bool lock, const QString &key, const QStringList &ids)
{
    TesselObjectList objects;
    {
        const TesselDocument::ObjectIndex &index = m_document.objectIndex();
        for (const QString &id : ids)
            if (TesselObjectPtr object = index.value(id))
                objects.push_back(std::move(object));
    }
    if (objects.empty())
        return;

    // Holds each list as it was before the write below; the undo puts these back.
    ParameterLockSnapshot before;
    const QSet<QString> family = TesselObject::keysLockedTogetherWithKey(key);
    for (const TesselObjectPtr &object : objects) {
        QStringList keys = object->ownLockedKeys();
        before.append({object->uuid(), keys});
        // The family's old locks go before the new one is added, so an object owns at most one key
        // per family set here. With own locks a and b, where b is in the family of key, locking
        // leaves a and key; unlocking leaves a.
        keys.removeIf([&family](const QString &locked) { return family.contains(locked); });
        if (lock)
            keys.append(key);
        storeLockedKeys(keys, *object);
    }
    parameterLocksChanged();

    TCUndoManager *undo = m_document.undoManager;
    // Without an undo manager the change still stands and is already refreshed.
    if (undo == nullptr)
        return;
    const QString actionName = lock ? QCoreApplication::translate("Pool", "Lock %1").arg(key)
                                    : QCoreApplication::translate("Pool", "Unlock %1").arg(key);
    // The undo action may outlive the document, so it holds a guarded pointer that turns null when
    // the document is destroyed.
    const QPointer<TesselDocument> document(&m_document);
    undo->registerUndo(&m_document, [document, before, actionName] {
        if (!document || !isOnMainThread())
            return;
        document->pool().restoreLockedKeys(before, actionName);
    });
    undo->setActionName(actionName);
}

// Puts recorded lists back and registers the lists it replaced as the opposite step, so undo and
// redo keep swapping the two states. Ids no longer in the index are skipped.
void DocumentPool::restoreLockedKeys(const ParameterLockSnapshot &snapshot, const QString &actionName)
{
    ParameterLockSnapshot current;
    std::vector<std::pair<TesselObjectPtr, const QStringList *>> found;
    {
        const TesselDocument::ObjectIndex &index = m_document.objectIndex();
        for (const auto &[id, keys] : snapshot)
            if (TesselObjectPtr object = index.value(id)) {
                current.append({id, object->ownLockedKeys()});
                // The pointer leads into the snapshot's own entry, so it may be used only while
                // the snapshot lives, as in the loop below.
                found.emplace_back(std::move(object), &keys);
            }
    }
    for (const auto &[object, keys] : found)
        storeLockedKeys(*keys, *object);
    parameterLocksChanged();

    registerPoolUndo(
        actionName, [current, actionName](DocumentPool &pool) { pool.restoreLockedKeys(current, actionName); });
}

// Drops repeats and keeps the first of each: a, b, a is stored as a, b. An empty list removes the
// key, so an unlocked object carries no leftover entry.
void DocumentPool::storeLockedKeys(const QStringList &keys, TesselObject &object)
{
    QStringList kept;
    for (const QString &key : keys)
        if (!kept.contains(key))
            kept.append(key);
    if (kept.isEmpty()) {
        object.removeObjectForKey(TCKey(lockedKeysKey()));
        return;
    }
    TCArray stored;
    for (const QString &key : kept)
        stored.append(TCValue(key));
    object.setValueForKey(TCValue(stored), TCKey(lockedKeysKey()));
}

void DocumentPool::parameterLocksChanged()
{
    treeRefresh();
    valueRefresh();
    structureRefresh();
}

// Returns the objects free to edit, in the order given and without nulls, and raises a single
// notice for all the locked ones.
TesselObjectList DocumentPool::objectsWithUnlockedParameter(const QString &key, const TesselObjectList &among)
{
    TesselObjectList unlocked;
    std::vector<const TesselObject *> locked;
    // Siblings share their ancestors' locks: found once per parent, not once per object, and told
    // apart without taking a reference (the parent's counts are every sibling's). A large selection's
    // objects lie cold in memory: read in chunks at once, each with its own parent at hand. An alias
    // asks the pool, in its turn below.
    enum Verdict : std::uint8_t { Unasked, Unlocked, Locked };
    // One slot per object, each written by the chunk that owns its index. Nulls and aliases stay
    // Unasked.
    std::vector<Verdict> verdicts(among.size(), Unasked);
    TCParallelPass(among.size(), [&](std::size_t begin, std::size_t end) {
        std::weak_ptr<const TesselObject> lastParent;
        bool parentLocksKey = false;
        for (std::size_t i = begin; i < end; ++i) {
            const TesselObject *object = among[i].get();
            if (!object || isAliasKind(*object))
                continue;
            bool locks = false;
            for (const QString &own : object->ownLockedKeys())
                locks = locks || TesselObject::keysLockedTogetherWithKey(own).contains(key);
            // An own lock settles the verdict, so the parent is not asked. Ten siblings in a row
            // in one chunk read their parent's locks once; objects alternating between two parents
            // read them at each change.
            if (!locks && !object->isSubObjectOf(lastParent)) {
                const TesselObjectPtr parent = object->superObject();
                lastParent = parent;
                parentLocksKey = parent && parent->effectivelyLockedKeys().contains(key);
            }
            // parentLocksKey may still describe another object's parent when locks is true, which
            // does no harm because the verdict is Locked either way.
            verdicts[i] = locks || parentLocksKey ? Locked : Unlocked;
        }
    });
    for (std::size_t i = 0; i < among.size(); ++i) {
        const TesselObjectPtr &object = among[i];
        if (!object)
            continue;
        // Nulls were skipped above, so Unasked here means an alias. Its leaves and targets are
        // looked up in this serial loop, outside the parallel pass.
        if (verdicts[i] == Unasked ? lockedKeysThroughAliases(object).contains(key) : verdicts[i] == Locked)
            locked.push_back(object.get());
        else
            unlocked.push_back(object);
    }
    noticeLockedParameter(key, locked);
    return unlocked;
}

InspectorRow::LockState DocumentPool::inspectorLockState(const QString &key, const TesselObject &object)
{
    // Asked first, so an object that both owns and inherits the lock is shown as owning it.
    if (ownsLockInFamily(object, TesselObject::keysLockedTogetherWithKey(key)))
        return InspectorRow::own;
    if (object.isKeyEffectivelyLocked(key))
        return InspectorRow::inherited;
    return InspectorRow::none;
}
