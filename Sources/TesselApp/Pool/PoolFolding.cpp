#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/SequenceGestures.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Pool/SiblingPlace.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/TCUndoManager.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString foldActionName()
{
    return QCoreApplication::translate("DocumentPool", "Fold Selection");
}

QString unfoldActionName()
{
    return QCoreApplication::translate("DocumentPool", "Unfold");
}

/// A number of the object; missing or not a number is 0.
double numberOf(const TesselObject &object, QAnyStringView key)
{
    const TCValue value = object.valueForKey(key);
    return value.isNumber() ? value.realValue() : 0.0;
}

void eraseTopLevel(TesselObjectList &top, const TesselObjectPtr &object)
{
    top.erase(std::remove(top.begin(), top.end(), object), top.end());
}

void collectIDs(const TesselObject &object, QSet<QString> &into)
{
    into.insert(object.uuid());
    for (const TesselObjectPtr &child : object.subObjects())
        collectIDs(*child, into);
}

/// Whether a restored tree would give the document an id it already holds outside `leaving`.
bool repeatsAnID(const TesselObject &restored, const TesselDocument::ObjectIndex &index, const QSet<QString> &leaving)
{
    if (index.contains(restored.uuid()) && !leaving.contains(restored.uuid()))
        return true;
    return std::any_of(restored.subObjects().begin(), restored.subObjects().end(),
        [&](const TesselObjectPtr &child) { return repeatsAnID(*child, index, leaving); });
}

} // namespace

void DocumentPool::foldTreeSelection(const QSet<QString> &ids)
{
    if (ids.size() < 2)
        return;
    TesselObjectList objects;
    {
        const TesselDocument::ObjectIndex &index = m_document.objectIndex();
        for (const QString &id : ids) {
            TesselObjectPtr object = index.value(id);
            if (!object)
                return;
            objects.push_back(std::move(object));
        }
    }
    DocumentNotices &notices = m_document.notices();
    for (const TesselObjectPtr &object : objects)
        if (narrowLeafTypes().contains(object->getType())) {
            notices.setFunctionNotice(QStringLiteral("Fold Selection works on sequences and events — not on an "
                                                     "Envelope, FFT, PitchContour, Automation or audio file."));
            return;
        }
    const TesselObjectPtr parent = objects.front()->superObject();
    for (const TesselObjectPtr &object : objects)
        if (object->superObject() != parent) {
            notices.setFunctionNotice(
                QStringLiteral("Fold Selection needs every selected object to share the same parent."));
            return;
        }
    // Locked content refuses structural edits, a lock on the shared parent included.
    std::vector<const TesselObject *> locked;
    for (const TesselObjectPtr &object : objects)
        if (object->isEffectivelyLocked())
            locked.push_back(object.get());
    if (!locked.empty()) {
        m_document.inspector().noticeLocked(locked);
        return;
    }
    // A parent the index does not hold as this very object means ids repeat: folding at the top
    // level would leave the objects inside it as well.
    if (parent && m_document.objectIndex().value(parent->uuid()) != parent)
        return;

    // The set yields no order of its own: the objects keep their sibling order.
    const TesselObjectList &siblings = parent ? parent->subObjects() : m_document.model().objects();
    QHash<const TesselObject *, std::size_t> position;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        position.insert(siblings[i].get(), i);
    std::stable_sort(objects.begin(), objects.end(), [&](const TesselObjectPtr &a, const TesselObjectPtr &b) {
        return position.value(a.get()) < position.value(b.get());
    });

    // Taken before anything changes: they hold the absolute starts. An object whose form cannot be
    // made could not come back on undo, so the fold is refused.
    QList<SubtreeSnapshot> blobs;
    blobs.reserve(qsizetype(objects.size()));
    for (const TesselObjectPtr &object : objects) {
        SubtreeSnapshot blob = snapshotBlob(*object);
        if (!blob.isValid())
            return;
        blobs.append(std::move(blob));
    }

    TesselObjectPtr group;
    std::optional<QString> parentID;
    if (parent) {
        group = parent->foldObjects(objects);
        if (!group)
            return;
        parentID = parent->uuid();
    } else {
        double base = std::numeric_limits<double>::infinity();
        for (const TesselObjectPtr &object : objects) {
            const TCValue start = object->valueForKey(u"start");
            if (start.isNumber())
                base = std::min(base, start.realValue());
        }
        if (!std::isfinite(base))
            base = 0;
        group = TesselObject::make<TesselObject>();
        TesselObjectList &top = m_document.model().objects();
        for (const TesselObjectPtr &object : objects) {
            const double start = numberOf(*object, u"start");
            eraseTopLevel(top, object);
            object->setValueForKey(TCValue(start - base), TCKey("start"));
            group->addSubObject(object, false);
        }
        group->setValueForKey(TCValue(base), TCKey("start"));
        group->setValueForKey(TCValue(0), TCKey("volume"));
        group->update();
        top.push_back(group);
    }
    const bool aliasWorld = dynamic_cast<const AliasSequence *>(group.get()) != nullptr;
    group->setValueForKey(
        TCValue(m_document.strips().nextObjectName(aliasWorld ? QStringLiteral("jelly") : QStringLiteral("tessel"))),
        TCKey("name"));
    const QString groupID = group->uuid();
    setSelectedTreeNodeIDs({groupID});
    // Folded on the canvas, the new sequence is the one card there that stands for the selection.
    if (parent && parent == m_document.sequenceGestures().editedSequence())
        m_document.strips().setSelection({groupID});
    treeRefresh();
    structureRefresh();

    registerPoolUndo(
        foldActionName(), [groupID, parentID, blobs](DocumentPool &pool) { pool.undoFold(groupID, parentID, blobs); });
}

void DocumentPool::undoFold(
    const QString &groupID, const std::optional<QString> &parentID, const QList<SubtreeSnapshot> &blobs)
{
    if (!isOnMainThread())
        return;
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const TesselObjectPtr group = index.value(groupID);
    const TesselObjectPtr parent = parentID ? index.value(*parentID) : nullptr;
    // The folded objects leave with the sequence; the restored copies take their ids.
    QSet<QString> leaving;
    if (group)
        collectIDs(*group, leaving);
    TesselObjectList restored;
    for (const SubtreeSnapshot &blob : blobs) {
        TesselObjectPtr object = blob.restore();
        // A copy whose ids the document holds elsewhere by now would hold them twice.
        if (object && !repeatsAnID(*object, index, leaving))
            restored.push_back(std::move(object));
    }

    // The sequence goes first, so the index never maps a restored id to an object on its way out.
    TesselObjectList &top = m_document.model().objects();
    if (group) {
        if (const TesselObjectPtr holder = group->superObject())
            holder->removeSubObject(group, true);
        else
            eraseTopLevel(top, group);
    }
    m_document.resetObjectIndex();
    // The sequence does not come back on a redo (that folds afresh, with a new id): a layer left
    // naming it would point at nothing.
    QList<std::pair<QString, QString>> showingGroup;
    for (const Strip &strip : m_document.strips().strips())
        for (const StripLayer &layer : strip.layers)
            if (layer.objectID == groupID)
                showingGroup.append({strip.id, layer.id});
    for (const auto &[stripID, layerID] : showingGroup)
        setLayerObject(std::nullopt, stripID, layerID);
    QSet<QString> selection;
    for (const TesselObjectPtr &object : restored) {
        if (parent && m_document.holds(*parent)) {
            parent->addSubObject(object, true);
        } else {
            top.push_back(object);
            m_document.links().indexParameterLinksInSubtree(*object);
        }
        selection.insert(object->uuid());
    }
    setSelectedTreeNodeIDs(selection);
    treeRefresh();
    m_document.strips().dropCachedSequence();
    structureRefresh();

    registerPoolUndo(foldActionName(), [selection](DocumentPool &pool) { pool.foldTreeSelection(selection); });
}

void DocumentPool::unfoldTreeNodes(const QSet<QString> &ids)
{
    for (const QString &id : ids) {
        const TesselObjectPtr object = m_document.objectIndex().value(id);
        if (object && object->subObjectsCount() > 0)
            unfoldTreeNode(id);
    }
}

void DocumentPool::unfoldTreeNode(const QString &id)
{
    const TesselObjectPtr sequence = m_document.objectIndex().value(id);
    if (!sequence || sequence->subObjectsCount() == 0)
        return;
    if (sequence->isEffectivelyLocked()) {
        m_document.inspector().noticeLocked({sequence.get()});
        return;
    }
    const TesselObjectPtr parent = sequence->superObject();
    std::optional<QString> parentID;
    if (parent)
        parentID = parent->uuid();
    QStringList childIDs;
    for (const TesselObjectPtr &child : sequence->subObjects())
        childIDs.append(child->uuid());
    // Without a form of the sequence the unfold could not be undone.
    SubtreeSnapshot groupBlob = snapshotBlob(*sequence);
    if (!groupBlob.isValid())
        return;
    QList<ClearedLayer> clearedLayers;
    for (const Strip &strip : m_document.strips().strips())
        for (const StripLayer &layer : strip.layers)
            if (layer.objectID == id)
                clearedLayers.append({strip.id, layer.id, id, layer.name});
    const qsizetype position = SiblingPlace::of(parent ? parent->subObjects() : m_document.model().objects(), sequence);

    if (parent) {
        parent->unfoldObject(sequence);
    } else {
        const double start = numberOf(*sequence, u"start");
        const double volume = numberOf(*sequence, u"volume");
        TesselObjectList &top = m_document.model().objects();
        const TesselObjectList children = sequence->subObjects();
        for (const TesselObjectPtr &child : children) {
            child->setValueForKey(TCValue(start + numberOf(*child, u"start")), TCKey("start"));
            child->setValueForKey(TCValue(volume + numberOf(*child, u"volume")), TCKey("volume"));
            sequence->removeSubObject(child, false);
            top.push_back(child);
        }
        eraseTopLevel(top, sequence);
    }
    for (const ClearedLayer &layer : clearedLayers)
        setLayerObject(std::nullopt, layer.stripID, layer.layerID);
    setSelectedTreeNodeIDs(QSet<QString>(childIDs.begin(), childIDs.end()));
    treeRefresh();
    m_document.strips().dropCachedSequence();
    structureRefresh();

    registerPoolUndo(unfoldActionName(), [groupBlob, parentID, childIDs, clearedLayers, position](DocumentPool &pool) {
        pool.undoUnfold(groupBlob, parentID, childIDs, clearedLayers, position);
    });
}

void DocumentPool::undoUnfold(const SubtreeSnapshot &groupBlob, const std::optional<QString> &parentID,
    const QStringList &childIDs, const QList<ClearedLayer> &clearedLayers, qsizetype position)
{
    if (!isOnMainThread())
        return;
    const TesselObjectPtr sequence = groupBlob.restore();
    if (!sequence)
        return;
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const TesselObjectPtr parent = parentID ? index.value(*parentID) : nullptr;
    TesselObjectList children;
    QSet<QString> leaving;
    for (const QString &childID : childIDs)
        if (TesselObjectPtr child = index.value(childID)) {
            collectIDs(*child, leaving);
            children.push_back(std::move(child));
        }
    // The sequence's ids must come back only in place of the children it takes back.
    if (repeatsAnID(*sequence, index, leaving))
        return;

    TesselObjectList &top = m_document.model().objects();
    for (const TesselObjectPtr &child : children) {
        if (const TesselObjectPtr holder = child->superObject())
            holder->removeSubObject(child, false);
        else
            eraseTopLevel(top, child);
    }
    m_document.resetObjectIndex();
    // Back in its place among its siblings, the children it takes back gone from theirs.
    if (parent && m_document.holds(*parent)) {
        parent->addSubObject(sequence, true);
        SiblingPlace::moveTo(*parent, sequence, position);
    } else {
        SiblingPlace::insertAt(top, sequence, position);
        m_document.links().indexParameterLinksInSubtree(*sequence);
    }
    const QString sequenceID = sequence->uuid();
    setSelectedTreeNodeIDs({sequenceID});
    treeRefresh();
    // Each layer shows the sequence again under the name it had.
    for (const ClearedLayer &layer : clearedLayers)
        setLayerObject(sequenceID, layer.stripID, layer.layerID, layer.name);
    leaving.insert(sequenceID);
    m_document.strips().dropCachedSequence();
    structureRefresh();

    registerPoolUndo(unfoldActionName(), [sequenceID](DocumentPool &pool) { pool.unfoldTreeNode(sequenceID); });
}
