/*
 * Copies, pastes, duplicates and deletes events among the direct children of the edited sequence,
 * with a shared clipboard between copy and paste. The three editing methods follow one path: find
 * the sequence, pick or copy the children, add or remove them in a loop, call update() once, then
 * refresh the pool's tree and structure. They open no gesture themselves, so a caller that wants
 * one undo step has to wrap the call. Paste and duplicate end by selecting their copies and
 * returning the ids.
 */
#include "TesselApp/Canvas/TesselCanvas.h"

#include "TesselApp/Canvas/ContainerEventBuilder.h"
#include "TesselApp/Document/SequenceNormalization.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Document/TesselEventClipboard.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Alias.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

/// The direct children of `sequence` named in `ids`, in child order.
TesselObjectList selectedChildren(const TesselObject &sequence, const QSet<QString> &ids)
{
    // Walking the children rather than the set gives a stable order, since a QSet has none. Ids
    // that match no direct child are passed over. The result is a list of its own, so a caller can
    // remove children from the sequence while iterating over it.
    TesselObjectList found;
    for (const TesselObjectPtr &child : sequence.subObjects())
        if (ids.contains(child->uuid()))
            found.push_back(child);
    return found;
}

/// A start as the paste reads it: missing, non-numeric or non-finite counts as 0, so no NaN
/// reaches the earliest-start pick.
double startOf(const TesselObject &object)
{
    const TCValue start = object.valueForKey(u"start");
    if (!ContainerEventBuilder::isNumber(start))
        return 0;
    const double seconds = start.realValue();
    return std::isfinite(seconds) ? seconds : 0;
}

// The pointers own nothing: `objects` has to stay alive for as long as the result is used, as the
// lists of locked events do during noticeLocked().
std::vector<const TesselObject *> rawPointers(const TesselObjectList &objects)
{
    std::vector<const TesselObject *> raw;
    raw.reserve(objects.size());
    for (const TesselObjectPtr &object : objects)
        raw.push_back(object.get());
    return raw;
}

} // namespace

// When no id matches a direct child, the clipboard keeps what it held before.
void TesselCanvas::copyEvents(const QSet<QString> &ids)
{
    const TesselObjectPtr sequence = editedSequence();
    if (!sequence || ids.isEmpty())
        return;
    const TesselObjectList selected = selectedChildren(*sequence, ids);
    if (!selected.empty())
        TesselEventClipboard::shared().store(selected);
}

// `time` lies on the document's axis. A layer without an object first gets a new sequence; an
// empty set comes back when there is still none or the clipboard is empty.
QSet<QString> TesselCanvas::pasteEvents(double time)
{
    const TesselObjectList clipboard = TesselEventClipboard::shared().objects();
    TesselObjectPtr sequence = editedSequence();
    if (!sequence)
        sequence = bootstrapActiveLayerSequence();
    if (!sequence || clipboard.empty())
        return {};

    DocumentStrips &strips = m_document.strips();
    DocumentPool &pool = m_document.pool();

    // The time comes from the document's axis (menu position, playhead); the children are stored
    // relative to the sequence, which the layer draws shifted by its absolute start.
    const StripLayer *active = activeLayer();
    // With a sequence starting at 10, a paste at 12 gives a local time of 2. A time that is not
    // finite gives 0.
    const double local
        = std::isfinite(time) ? time - loadedObjectAbsoluteStart(active ? active->objectID : std::nullopt) : 0.0;
    // The earliest start is the anchor, whatever the order on the clipboard. front() relies on the
    // check for an empty clipboard above.
    double anchor = startOf(*clipboard.front());
    for (const TesselObjectPtr &object : clipboard)
        anchor = std::min(anchor, startOf(*object));
    // One shift for all copies keeps their spacing: starts 3 and 5 pasted at local time 2 have
    // anchor 3 and shift -1, and land at 2 and 4. A negative local time counts as 0.
    const double shift = (local > 0 ? local : 0.0) - anchor;

    const std::optional<QString> stripID = strips.activeStripID();
    const QString valueKey = strips.resolvedContainerTypeSpec(stripID.value_or(QString())).valueKey;
    const std::optional<Strip::ValueRange> clamp
        = stripID ? strips.effectiveClampRange(*stripID) : std::optional<Strip::ValueRange>();

    QSet<QString> added;
    TesselObjectList copies;
    copies.reserve(clipboard.size());
    for (const TesselObjectPtr &object : clipboard) {
        const TesselObjectPtr copy = object->copy();
        // A copy whose start was missing or not a number gets a numeric one here.
        copy->setValueForKey(TCValue(std::max(0.0, startOf(*copy) + shift)), TCKey("start"));
        const TCValue value = copy->valueForKey(valueKey);
        // The value is held to the range of the strip pasted into, which may differ from where the
        // event was copied: 120 becomes 100 in a range of 0 to 100. Values that are not numbers
        // stay as they are.
        if (clamp && ContainerEventBuilder::isNumber(value)) {
            const double number = value.realValue();
            const double clamped = std::min(std::max(number, clamp->first), clamp->second);
            // A value already inside keeps its stored kind (an integer stays one).
            if (clamped != number)
                copy->setValueForKey(TCValue(clamped), TCKey(valueKey));
        }
        sequence->addSubObject(copy, false);
        m_document.links().indexParameterLinksInSubtree(*copy);
        copies.push_back(copy);
        added.insert(copy->uuid());
    }

    pool.prepareChildViewDefaults(copies, sequence);
    sequence->update();
    normalizeSequence(*sequence);

    m_document.inspector().setSelection(added);
    pool.treeRefresh();
    pool.structureRefresh();
    return added;
}

// Writes no start and no value, unlike the paste. Locked events are reported and left out, while
// the rest of the selection is still duplicated.
QSet<QString> TesselCanvas::duplicateEvents(const QSet<QString> &ids)
{
    const TesselObjectPtr sequence = editedSequence();
    if (!sequence || ids.isEmpty())
        return {};
    DocumentPool &pool = m_document.pool();

    TesselObjectList free;
    TesselObjectList blocked;
    for (const TesselObjectPtr &event : selectedChildren(*sequence, ids)) {
        // An event is blocked by its own effective lock or by that of the target of any alias leaf
        // below it; the first lock found settles it.
        bool locked = event->isEffectivelyLocked();
        for (const std::shared_ptr<Alias> &leaf : pool.cachedAliasLeaves(event)) {
            if (locked)
                break;
            const TCValue targetID = leaf->targetID();
            // A target id that is not text or names no known object gives no target, and so blocks
            // nothing.
            const TesselObjectPtr target
                = targetID.isText() ? m_document.objectIndex().value(targetID.text()) : TesselObjectPtr();
            locked = target && target->isEffectivelyLocked();
        }
        (locked ? blocked : free).push_back(event);
    }
    m_document.inspector().noticeLocked(rawPointers(blocked));
    if (free.empty())
        return {};

    QSet<QString> added;
    TesselObjectList copies;
    copies.reserve(free.size());
    for (const TesselObjectPtr &event : free) {
        const TesselObjectPtr copy = event->copy();
        // Works on the copy, so the original keeps its parameter locks.
        DocumentPool::clearParameterLocks(*copy);
        // Parked in the open gesture, or registered as its own step without one.
        pool.registerDuplicatedRealTargetCleanup(pool.duplicateRealTargets(copy));
        sequence->addSubObject(copy, false);
        m_document.links().indexParameterLinksInSubtree(*copy);
        copies.push_back(copy);
        added.insert(copy->uuid());
    }
    pool.prepareChildViewDefaults(copies, sequence);
    sequence->update();

    m_document.inspector().setSelection(added);
    pool.treeRefresh();
    pool.structureRefresh();
    return added;
}

// Locked events are reported and stay; the others go, together with the upkeep of aliases that
// point into them.
void TesselCanvas::deleteEvents(const QSet<QString> &ids)
{
    const TesselObjectPtr sequence = editedSequence();
    if (!sequence || ids.isEmpty())
        return;
    DocumentPool &pool = m_document.pool();
    DocumentStrips &strips = m_document.strips();

    TesselObjectList deletable;
    TesselObjectList locked;
    for (const TesselObjectPtr &event : selectedChildren(*sequence, ids))
        (event->isEffectivelyLocked() ? locked : deletable).push_back(event);
    m_document.inspector().noticeLocked(rawPointers(locked));
    if (deletable.empty())
        return;

    // Whole subtrees count, because an alias may point at an object deep inside a deleted event.
    // The ids are gathered while the events are still in place, and the same set serves the
    // cleanup registered at the end.
    QSet<QString> subtreeIDs;
    for (const TesselObjectPtr &event : deletable)
        subtreeIDs.unite(TesselDocument::idsInSubtree(*event));
    const ClearedAliases cleared = pool.clearDanglingAliases(subtreeIDs);

    // The alias upkeep may already have taken an alias event out along with its target.
    for (const TesselObjectPtr &event : deletable)
        if (event->superObject() == sequence)
            sequence->removeSubObject(event, false);
    sequence->update();
    normalizeSequence(*sequence);

    // Only the requested ids leave the selection; other selected objects remain selected.
    strips.setSelection(strips.selection() - ids);
    pool.treeRefresh();
    pool.structureRefresh();
    pool.registerClearedAliasesCleanup(subtreeIDs, cleared.clearedAliases, cleared.clearedAliasWrappers);
}
