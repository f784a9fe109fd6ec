/*
 * Answers questions about alias trees for DocumentPool without changing the document's objects.
 * Two recursive walks do the work: one gathers the Alias leaves, the other lists whole subtrees.
 * Leaves are turned into their targets through the document's object index, and during a gesture
 * the leaf lists are cached by object id.
 */
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/GestureState.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/ObjectModel/Alias.h>

namespace {

// Descends through AliasSequence objects and no others, so aliases below another kind of object
// are not found. A sequence holding alias A and a sequence with B and C gives A, B, C.
void collectAliasLeaves(const TesselObjectPtr &object, QList<std::shared_ptr<Alias>> &into)
{
    if (auto alias = std::dynamic_pointer_cast<Alias>(object)) {
        into.append(std::move(alias));
        return;
    }
    if (!std::dynamic_pointer_cast<AliasSequence>(object))
        return;
    for (const TesselObjectPtr &child : object->subObjects())
        collectAliasLeaves(child, into);
}

// Lists a parent before its children, the starting object first.
void collectWorldNodes(const TesselObjectPtr &object, TesselObjectList &into)
{
    into.push_back(object);
    for (const TesselObjectPtr &child : object->subObjects())
        collectWorldNodes(child, into);
}

} // namespace

QList<std::shared_ptr<Alias>> DocumentPool::aliasLeaves(const TesselObjectPtr &object)
{
    QList<std::shared_ptr<Alias>> leaves;
    if (object)
        collectAliasLeaves(object, leaves);
    return leaves;
}

QList<std::shared_ptr<Alias>> DocumentPool::cachedAliasLeaves(const TesselObjectPtr &object)
{
    GestureState &gesture = m_document.gesture();
    if (!object || !gesture.isUnderWay())
        return aliasLeaves(object);
    const QString id = object->uuid();
    // A hit returns the list as it was first gathered, without walking the tree again.
    if (const auto found = gesture.gestureAliasLeavesCache.constFind(id);
        found != gesture.gestureAliasLeavesCache.cend())
        return *found;
    QList<std::shared_ptr<Alias>> leaves = aliasLeaves(object);
    gesture.gestureAliasLeavesCache.insert(id, leaves);
    return leaves;
}

TesselObjectList DocumentPool::resolvedAliasTargets(const TesselObjectPtr &sequence)
{
    TesselObjectList targets;
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    for (const std::shared_ptr<Alias> &leaf : aliasLeaves(sequence)) {
        const TCValue targetID = leaf->targetID();
        if (!targetID.isText())
            continue;
        // A target the index does not know is left out; two leaves with one target give it twice.
        if (TesselObjectPtr target = index.value(targetID.text()))
            targets.push_back(std::move(target));
    }
    return targets;
}

TesselObjectList DocumentPool::allAliasWorldNodes(const TesselObjectPtr &object)
{
    TesselObjectList nodes;
    if (object)
        collectWorldNodes(object, nodes);
    return nodes;
}
