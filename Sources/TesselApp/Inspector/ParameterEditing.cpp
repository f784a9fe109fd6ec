#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/FetchedAhead.h"
#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/SequenceGestures.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/GestureState.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Links/ParameterLinkWriting.h"
#include "TesselApp/Links/ParameterRepertoire.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "Values/InspectorBlanks.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/TOAncestorLocks.h>
#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCParallelChunks.h>
#include <TesselCore/TCUndoManager.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

bool isUneditable(const QString &key)
{
    return key == u"type" || InspectorKeyTables::inspectorReadOnly().contains(key);
}

std::vector<const TesselObject *> pointers(const TesselObjectList &objects)
{
    std::vector<const TesselObject *> list;
    list.reserve(objects.size());
    for (const TesselObjectPtr &object : objects)
        list.push_back(object.get());
    return list;
}

} // namespace

TesselObjectList DocumentInspector::linkTargets()
{
    if (m_document.strips().selection().size() >= 2)
        return selectedObjects();
    if (TesselObjectPtr object = inspectedObject())
        return {std::move(object)};
    return {};
}

TesselObjectList DocumentInspector::selectedObjects()
{
    return resolvedSelection().objects;
}

DocumentInspector::ResolvedSelection &DocumentInspector::resolvedSelection()
{
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const QSet<QString> &selection = m_document.strips().selection();
    if (m_resolvedSelection && m_resolvedSelection->indexRevision == m_document.objectIndexRevision()
        && m_resolvedSelection->ids == selection) {
        // An equal set set again compares by its ids once, then by its storage.
        m_resolvedSelection->ids = selection;
        return *m_resolvedSelection;
    }
    dropResolvedSelection();
    ++selectionLookUpCount;
    ResolvedSelection resolved{selection, m_document.objectIndexRevision(), {}, std::nullopt};
    // Each id is looked up by itself in the index, which only this thread edits and which it does not
    // while it waits: a large selection's look-ups, a cache miss or two each, go on several threads.
    std::vector<const QString *> ids;
    ids.reserve(std::size_t(selection.size()));
    for (const QString &id : selection)
        ids.push_back(&id);
    resolved.objects.resize(ids.size());
    TCParallelPass(ids.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
            resolved.objects[k] = index.value(*ids[k]);
    });
    std::erase(resolved.objects, nullptr);
    return m_resolvedSelection.emplace(std::move(resolved));
}

const TesselObjectList &DocumentInspector::selectionInMemoryOrder()
{
    ResolvedSelection &resolved = resolvedSelection();
    // The order the objects lie in memory is mostly the order they were made: a pass over a large
    // selection then reads each object's values after its neighbour's rather than at random, as the
    // selection's hash order would. No edit depends on another's order. (The rows and the
    // suggestions keep the selection's order: their first object is the one they show.)
    if (!resolved.inMemoryOrder) {
        TesselObjectList sorted = resolved.objects;
        std::sort(sorted.begin(), sorted.end(),
            [](const TesselObjectPtr &a, const TesselObjectPtr &b) { return std::less<>()(a.get(), b.get()); });
        resolved.inMemoryOrder = std::move(sorted);
    }
    return *resolved.inMemoryOrder;
}

TesselObjectPtr DocumentInspector::inspectedObject()
{
    const std::optional<QString> id = inspectedID();
    return id ? m_document.objectIndex().value(*id) : nullptr;
}

TesselObjectPtr DocumentInspector::unlockedForEdit(const TesselObjectPtr &object, const QString &key)
{
    if (object == nullptr)
        return nullptr;
    DocumentPool &pool = m_document.pool();
    if (object->isEffectivelyLocked()) {
        noticeLocked({object.get()});
        return nullptr;
    }
    if (pool.lockedKeysThroughAliases(object).contains(key)) {
        pool.noticeLockedParameter(key, {object.get()});
        return nullptr;
    }
    return object;
}

void DocumentInspector::toggleAbsoluteValueVisible(const QString &key)
{
    QSet<QString> keys = m_absoluteValueVisibleKeys;
    if (!keys.remove(key))
        keys.insert(key);
    setAbsoluteValueVisibleKeys(keys);
}

TCValue DocumentInspector::typedValue(const QString &text, const TCValue &current)
{
    const QStringView trimmed = InspectorBlanks::trimmed(QStringView(text));
    if (!current.isNull() && !current.isNumber())
        return TCValue(text);
    if (const std::optional<double> number = InspectorKeyTables::readNumber(trimmed))
        return TCValue(*number);
    if (!current.isNull() || !trimmed.isEmpty())
        return TCValue(text);
    return TCValue(qint64(0));
}

std::optional<QString> DocumentInspector::refusalFor(const std::optional<QString> &objectID, const QString &key) const
{
    if (!m_refusedEdit || m_refusedEdit->key != key || m_refusedEdit->objectID != objectID)
        return std::nullopt;
    return m_refusedEdit->reason;
}

void DocumentInspector::setRefusedEdit(const std::optional<RefusedEdit> &value)
{
    if (m_refusedEdit == value)
        return;
    m_refusedEdit = value;
    emit refusedEditChanged();
}

namespace {

/// The object and its ancestors, nearest first.
std::vector<const TesselObject *> holdersOf(const TesselObject &object)
{
    std::vector<const TesselObject *> chain{&object};
    for (TesselObjectPtr parent = object.superObject(); parent; parent = parent->superObject())
        chain.push_back(parent.get());
    return chain;
}

} // namespace

DocumentInspector::InspectorEditStep DocumentInspector::beginInspectorEdit(const TesselObjectList &objects)
{
    Q_ASSERT(isOnMainThread());
    InspectorEditStep step;
    if (objects.empty())
        return step;
    // The nearest object holding every edited one: the first one's holders cut back to the nearest
    // each further object lies in (a selection's events share their sequence: one step up each).
    std::vector<const TesselObject *> common = holdersOf(*objects.front());
    for (std::size_t i = 1; i < objects.size() && !common.empty(); ++i) {
        const TesselObject *held = objects[i].get();
        auto found = common.end();
        for (; held && found == common.end(); held = held->superObject().get())
            found = std::find(common.begin(), common.end(), held);
        common.erase(common.begin(), found);
    }
    // The sequence whose gesture would carry the step: the one under way, else the edited one's.
    const GestureState &gesture = m_document.gesture();
    const bool underWay = gesture.isUnderWay();
    const TesselObjectPtr carrier = underWay ? m_document.objectIndex().value(gesture.gestureSnapshot->sequenceID)
                                             : m_document.sequenceGestures().editedSequence();
    if (carrier && std::find(common.begin(), common.end(), carrier.get()) != common.end()) {
        step.byGesture = true;
        step.opensGesture = !underWay;
        if (step.opensGesture)
            m_document.sequenceGestures().beginGesture();
        return step;
    }
    if (!common.empty()) {
        step.snapshots.append({common.front()->uuid(), DocumentPool::snapshotBlob(*common.front())});
        return step;
    }
    // Objects under different top-level objects: each of those, in one step.
    std::vector<const TesselObject *> roots;
    for (const TesselObjectPtr &object : objects) {
        const TesselObject *root = object.get();
        while (const TesselObjectPtr parent = root->superObject())
            root = parent.get();
        if (std::find(roots.cbegin(), roots.cend(), root) == roots.cend()) {
            roots.push_back(root);
            step.snapshots.append({root->uuid(), DocumentPool::snapshotBlob(*root)});
        }
    }
    return step;
}

void DocumentInspector::endInspectorEdit(InspectorEditStep step, const QString &actionName)
{
    Q_ASSERT(isOnMainThread());
    if (step.byGesture) {
        if (step.opensGesture)
            m_document.sequenceGestures().endGesture(actionName);
        return;
    }
    // Registered in one event, they fall into the undo manager's one group of it: one step.
    const QSet<QString> &selection = m_document.strips().selection();
    for (const auto &[id, snapshot] : std::as_const(step.snapshots))
        if (snapshot.isValid())
            m_document.pool().registerSubtreeUndo(id, snapshot, selection, {}, {}, ClearedAliases{});
    if (m_document.undoManager && !step.snapshots.isEmpty())
        m_document.undoManager->setActionName(actionName);
}

namespace {

/// The bookkeeping every inspector edit ends with, optionally with the structure bump. An edit of
/// values the index does not follow leaves every object where it has it: rebuilding the index is a
/// walk of the whole document. One that changed no name or id but those of `changedOnly` has the
/// numbering check those alone.
void finishEdit(DocumentPool &pool, bool structural, bool keepsIndex = false,
    const std::optional<TesselObjectList> &changedOnly = std::nullopt)
{
    if (keepsIndex)
        pool.treeRefreshKeepingObjectIndex(changedOnly);
    else
        pool.treeRefresh();
    pool.valueRefresh();
    if (structural)
        pool.structureRefresh();
}

} // namespace

void DocumentInspector::setParameter(const QString &key, const QString &text)
{
    Q_ASSERT(isOnMainThread());
    if (isUneditable(key))
        return;
    const TesselObjectPtr object = unlockedForEdit(inspectedObject(), key);
    if (object == nullptr)
        return;
    DocumentPool &pool = m_document.pool();
    if (key == u"name" && !pool.canRename(*object, InspectorBlanks::trimmed(text)))
        return;
    if (const std::optional<QString> reason = refusalOfTypedText(key, text)) {
        setRefusedEdit(RefusedEdit{object->uuid(), key, text, *reason});
        // A key typed into the add-key row has no row to show the reason beside.
        if (!object->hasValueForKey(key))
            m_document.notices().setFunctionNotice(*reason);
        return;
    }
    setRefusedEdit(std::nullopt);
    const TCValue current = object->valueForKey(key);
    const std::optional<TypedValueRule> rule = typedValueRule(key);
    const TCValue typed = rule ? ruledValue(*rule, text) : typedValue(text, current);
    // Retyping the value a row shows changes nothing and must not take the redo away.
    if (typed == current || (typed.isNumber() && current.isNumber() && typed.realValue() == current.realValue()))
        return;
    InspectorEditStep step = beginInspectorEdit({object});
    const std::optional<QString> oldName
        = key == u"name" && current.isText() ? std::optional<QString>(current.text()) : std::nullopt;
    if (key == u"duration" && !object->subObjects().empty() && !TOReadBool(object->valueForKey(u"resizingX"))) {
        // A sequence's duration follows its children: without stretching them the next update would
        // put the old duration back.
        object->setValueForKey(TCValue(true), TCKey("resizingX"));
        object->setValueForKey(typed, TCKey(key));
        object->removeObjectForKey(TCKey("resizingX"));
    } else {
        object->setValueForKey(typed, TCKey(key));
    }
    if (oldName)
        pool.followRename(object, *oldName);
    // Derived before the bookkeeping, so views refreshing on the tick read the new values.
    if (key == u"pitchSlope")
        object->applyEditedPitchSlope();
    finishEdit(pool, true);
    endInspectorEdit(std::move(step), QStringLiteral("Edit ") + key);
}

void DocumentInspector::setParameterForSelection(const QString &key, const QString &text)
{
    Q_ASSERT(isOnMainThread());
    if (isUneditable(key))
        return;
    const TesselObjectList &objects = selectionInMemoryOrder();
    if (objects.size() < 2)
        return;
    DocumentPool &pool = m_document.pool();
    TesselObjectList unlocked;
    TesselObjectList locked;
    // The edit's structure refresh lets go of the look-up: nothing below holds on to `objects`. A
    // large selection's locks are read in chunks at once, each with its own parent at hand.
    std::vector<char> lockedAt(objects.size());
    TCParallelPass(objects.size(), [&](std::size_t begin, std::size_t end) {
        TOAncestorLocks ancestors;
        for (std::size_t i = begin; i < end; ++i)
            lockedAt[i] = ancestors.isEffectivelyLocked(*objects[i]);
    });
    for (std::size_t i = 0; i < objects.size(); ++i)
        (lockedAt[i] ? locked : unlocked).push_back(objects[i]);
    const TesselObjectList editable = pool.objectsWithUnlockedParameter(key, unlocked);
    noticeLocked(pointers(locked));
    if (editable.empty())
        return;
    if (const std::optional<QString> reason = refusalOfTypedText(key, text)) {
        setRefusedEdit(RefusedEdit{std::nullopt, key, text, *reason});
        if (std::none_of(editable.begin(), editable.end(),
                [&](const TesselObjectPtr &object) { return object->hasValueForKey(key); }))
            m_document.notices().setFunctionNotice(*reason);
        return;
    }
    setRefusedEdit(std::nullopt);
    const QString trimmed = InspectorBlanks::trimmed(text);
    const QString count = QString::number(qsizetype(editable.size()));
    if (key == u"name" && DocumentPool::tesselNumber(trimmed)) {
        m_document.notices().setFunctionNotice(QStringLiteral("\"") + trimmed + QStringLiteral("\" can't be given to ")
            + count + QStringLiteral(" objects at once \u2014 every tessel number is used once in a document."));
        return;
    }
    InspectorEditStep step = beginInspectorEdit(editable);
    // The text is read once: what it gives each object depends only on the kind of value it holds.
    // A key the code knows is interned: it finds each object's value by identity, not by its text.
    const TCKey dictionaryKey = TCKey::findInterned(key).value_or(TCKey(key));
    const std::optional<TypedValueRule> rule = typedValueRule(key);
    const TCValue asNumber = rule ? ruledValue(*rule, text) : typedValue(text, TCValue(0.0));
    const TCValue asEmpty = rule ? asNumber : typedValue(text, TCValue());
    const TCValue asText = rule ? asNumber : TCValue(text);
    // Only these keys read other than as stored (`valueForKey` answers them itself).
    const bool readsAsStored = key != u"dictionary" && key != u"isFolded" && key != u"object" && key != u"superObject"
        && key != u"subObjects" && key != u"frequency" && key != u"frequencyB";
    const auto typedFor = [&](const TesselObject &object) {
        const TCValue *stored = readsAsStored ? object.dictionary().findKey(dictionaryKey) : nullptr;
        const TCValue current = readsAsStored ? (stored ? *stored : TCValue()) : object.valueForKey(key);
        return current.isNull() ? asEmpty : current.isNumber() ? asNumber : asText;
    };
    if (m_document.links().carriesChangesOf(key)) {
        // A link carries each change into other objects, which may be edited after it: one by one.
        // The values of a large selection lie cold in memory: fetched a group ahead of their edit.
        visitFetchingAhead(editable, 8,
            [&](const TesselObjectPtr &object) { object->setValueForKey(typedFor(*object), dictionaryKey); });
    } else {
        TesselObject::setValuesForKey(editable, dictionaryKey, typedFor);
    }
    // The index also lists the objects holding a key ending in "Link". Names and ids are what the
    // numbering records: an edit of another key, carried nowhere else, has it check the edited
    // objects alone rather than walk the whole tree.
    const bool keepsIndex = key != u"id" && !key.endsWith(u"Link");
    const bool keepsNames = keepsIndex && key != u"name" && !m_document.links().carriesChangesOf(key);
    finishEdit(pool, true, keepsIndex, keepsNames ? std::optional<TesselObjectList>(editable) : std::nullopt);
    endInspectorEdit(
        std::move(step), QStringLiteral("Edit ") + key + QStringLiteral(" (") + count + QStringLiteral(" events)"));
}

void DocumentInspector::removeParameterAndItsLinks(const QString &key, TesselObject &object)
{
    object.removeObjectForKey(TCKey(key));
    if (ParameterLink::forObject(object, key))
        ParameterLinkWriting::setParameterLink(m_document, object, key, std::nullopt);
    if (m_document.links().automationLink(object, key))
        m_document.links().setAutomationLink(object, key, std::nullopt, false);
    for (const QString &stored : object.allKeys()) {
        if (!stored.endsWith(u"Link") || stored.endsWith(u"AutomationLink"))
            continue;
        const QString base = stored.chopped(4);
        if (base == key)
            continue;
        const std::optional<ParameterLink> link = ParameterLink::forObject(object, base);
        if (link && link->sourceKey == key)
            ParameterLinkWriting::setParameterLink(m_document, object, base, std::nullopt);
    }
}

void DocumentInspector::removeParameter(const QString &key)
{
    Q_ASSERT(isOnMainThread());
    if (InspectorKeyTables::inspectorNonRemovable().contains(key))
        return;
    const TesselObjectPtr object = unlockedForEdit(inspectedObject(), key);
    if (object == nullptr)
        return;
    DocumentPool &pool = m_document.pool();
    const QSet<QString> before = pool.deadAutomationLinks();
    InspectorEditStep step = beginInspectorEdit({object});
    removeParameterAndItsLinks(key, *object);
    finishEdit(pool, false);
    endInspectorEdit(std::move(step), QStringLiteral("Remove ") + key);
    if (const std::optional<QString> notice = DocumentLinks::deadLinkNotice(before, pool.deadAutomationLinks()))
        m_document.notices().setFunctionNotice(notice);
}

void DocumentInspector::removeParameterFromSelection(const QString &key)
{
    Q_ASSERT(isOnMainThread());
    if (InspectorKeyTables::inspectorNonRemovable().contains(key))
        return;
    TesselObjectList holders = selectedObjects();
    std::erase_if(holders, [&](const TesselObjectPtr &object) { return !object->hasValueForKey(key); });
    if (holders.empty())
        return;
    DocumentPool &pool = m_document.pool();
    TesselObjectList unlocked;
    TesselObjectList locked;
    for (const TesselObjectPtr &object : holders)
        (object->isEffectivelyLocked() ? locked : unlocked).push_back(object);
    const TesselObjectList editable = pool.objectsWithUnlockedParameter(key, unlocked);
    noticeLocked(pointers(locked));
    if (editable.empty())
        return;
    const QSet<QString> before = pool.deadAutomationLinks();
    InspectorEditStep step = beginInspectorEdit(editable);
    for (const TesselObjectPtr &object : editable)
        removeParameterAndItsLinks(key, *object);
    finishEdit(pool, false);
    endInspectorEdit(std::move(step),
        QStringLiteral("Remove ") + key + QStringLiteral(" (") + QString::number(qsizetype(editable.size()))
            + QStringLiteral(" events)"));
    if (const std::optional<QString> notice = DocumentLinks::deadLinkNotice(before, pool.deadAutomationLinks()))
        m_document.notices().setFunctionNotice(notice);
}

void DocumentInspector::addMissingParameters(const QList<std::pair<QString, QString>> &pairs, const QString &groupName)
{
    Q_ASSERT(isOnMainThread());
    const TesselObjectList targets = linkTargets();
    QList<std::pair<QString, QString>> candidates;
    for (const auto &pair : pairs)
        if (!isUneditable(pair.first))
            candidates.append(pair);
    if (targets.empty() || candidates.isEmpty())
        return;
    DocumentPool &pool = m_document.pool();
    TesselObjectList locked;
    std::vector<std::pair<TesselObjectPtr, QList<std::pair<QString, QString>>>> work;
    for (const TesselObjectPtr &target : targets) {
        if (target->isEffectivelyLocked()) {
            locked.push_back(target);
            continue;
        }
        const QSet<QString> lockedKeys = pool.lockedKeysThroughAliases(target);
        QList<std::pair<QString, QString>> missing;
        for (const auto &pair : std::as_const(candidates))
            if (!target->hasValueForKey(pair.first) && !lockedKeys.contains(pair.first))
                missing.append(pair);
        if (!missing.isEmpty())
            work.emplace_back(target, std::move(missing));
    }
    noticeLocked(pointers(locked));
    if (work.empty())
        return;
    InspectorEditStep step = beginInspectorEdit(targets);
    for (const auto &[target, missing] : work)
        for (const auto &[key, value] : missing)
            target->setValueForKey(typedValue(value, TCValue()), TCKey(key));
    finishEdit(pool, true);
    endInspectorEdit(std::move(step), QStringLiteral("Add ") + groupName + QStringLiteral(" Parameters"));
}

void DocumentInspector::setAnnotationText(const QString &text, const QString &objectID)
{
    Q_ASSERT(isOnMainThread());
    const QString key = QStringLiteral("description");
    const TesselObjectPtr object = unlockedForEdit(m_document.objectIndex().value(objectID), key);
    if (object == nullptr)
        return;
    DocumentPool &pool = m_document.pool();
    const TCValue current = object->valueForKey(key);
    if (current.isText() && current.textView() == text)
        return;
    InspectorEditStep step = beginInspectorEdit({object});
    object->setValueForKey(TCValue(text), TCKey(key));
    finishEdit(pool, true);
    endInspectorEdit(std::move(step), QStringLiteral("Edit Annotation"));
}
void DocumentInspector::setAutomationProgression(
    const QString &pointID, const QString &shape, double exponent, bool live)
{
    const TesselObjectPtr point = m_document.objectIndex().value(pointID);
    if (!point)
        return;
    DocumentStrips &strips = m_document.strips();
    const QString valueKey = strips.resolvedContainerTypeSpec(strips.activeStripID().value_or(QString())).valueKey;
    const QString prefix = Automation::progressionKeyPrefixForValueKey(valueKey);
    point->setValueForKey(TCValue(shape), TCKey(prefix + QStringLiteral("Shape")));
    point->setValueForKey(TCValue(exponent), TCKey(prefix + QStringLiteral("Exp")));
    if (strips.selection() != QSet<QString>{pointID})
        strips.setSelection({pointID});
    if (live)
        m_document.noteLiveEdit(*point);
    else
        m_document.noteEdit();
}
