/*
 * Folds selected events into a container, dissolves containers again, and lists a container's
 * contents as cards. Folding and unfolding run the same course: split the selection by lock,
 * report the locked part, change the sequence, select the result, publish a pulse and refresh the
 * pool. The pulse needs positions from both sides of the change, so some anchors are taken before
 * the sequence is altered and the others after it. Listing the contents walks the nested children
 * and sums their offsets on the way down.
 */
#include "TesselApp/Canvas/TesselCanvas.h"

#include "TesselApp/Canvas/ContainerEventBuilder.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "Values/ContainerColours.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Automation.h>

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QVariant>

#include <vector>

namespace {

/// A number of the object as the pulse and the ghost cards read it: missing or not a number is 0.
double numberOf(const TesselObject &object, const QString &key)
{
    const TCValue value = object.valueForKey(key);
    return ContainerEventBuilder::isNumber(value) ? value.realValue() : 0.0;
}

bool isAutomation(const TesselObject &object)
{
    return dynamic_cast<const Automation *>(&object) != nullptr;
}

bool isAliasKind(const TesselObject &object)
{
    return dynamic_cast<const Alias *>(&object) || dynamic_cast<const AliasSequence *>(&object);
}

/// The edited sequence's direct children named in `ids`, in child order, split by their lock.
struct LockSplit
{
    // Owning pointers, as these objects are handed on to be moved between parents. The locked ones
    // below are plain pointers, valid only while the sequence holds them.
    TesselObjectList unlocked;
    std::vector<const TesselObject *> locked;
};

LockSplit splitByLock(const TesselObject &sequence, const QSet<QString> &ids, bool containersOnly)
{
    LockSplit split;
    for (const TesselObjectPtr &child : sequence.subObjects()) {
        // The container test comes before the lock test, so unfolding does not report a locked
        // event that is not folded.
        if (!ids.contains(child->uuid()) || (containersOnly && !child->isFolded()))
            continue;
        if (child->isEffectivelyLocked())
            split.locked.push_back(child.get());
        else
            split.unlocked.push_back(child);
    }
    return split;
}

} // namespace

FoldPulseAnchor TesselCanvas::foldPulseAnchor(const TesselObjectPtr &object)
{
    const DocumentStrips &strips = m_document.strips();
    const QString valueKey = strips.resolvedContainerTypeSpec(strips.activeStripID().value_or(QString())).valueKey;
    const ContainerEvent card = resolvedChildEvent(object, valueKey);
    FoldPulseAnchor anchor;
    anchor.time = numberOf(*object, QStringLiteral("start"));
    anchor.duration = numberOf(*object, QStringLiteral("duration"));
    anchor.value = numberOf(*object, valueKey);
    anchor.isFolded = object->isFolded();
    // The card's tint wins over the muted fill. With neither, the anchor keeps its default fill.
    if (card.tint)
        anchor.fill = card.tint;
    else if (card.muted)
        anchor.fill = ContainerColours::mutedFill();
    return anchor;
}

void TesselCanvas::triggerFoldPulse(const FoldPulse &pulse)
{
    m_document.strips().setFoldPulse(QVariant::fromValue(pulse));
    // Parented to the facet: a closed document takes its pending clear with it.
    const QUuid id = pulse.id;
    QTimer::singleShot(400, this, [this, id] {
        DocumentStrips &strips = m_document.strips();
        const QVariant current = strips.foldPulse();
        // Clears the pulse only if it is still the same one. If a second pulse follows 300 ms
        // after the first, the first timer fires at 400 ms, sees another id and leaves it; the
        // second timer clears it at 700 ms.
        if (current.canConvert<FoldPulse>() && current.value<FoldPulse>().id == id)
            strips.setFoldPulse(QVariant());
    });
}

void TesselCanvas::foldSelection(const QSet<QString> &ids)
{
    const TesselObjectPtr sequence = editedSequence();
    if (!sequence || isAutomation(*sequence) || ids.size() < 2)
        return;
    const LockSplit split = splitByLock(*sequence, ids, false);
    m_document.inspector().noticeLocked(split.locked);
    // Checked again after the split: of two selected events one may be locked, and then the notice
    // is given but nothing is folded.
    if (split.unlocked.size() < 2)
        return;

    // Taken before the fold, while the starts still count from the edited sequence. Afterwards the
    // events are children of the container and their starts would count from it.
    QList<FoldPulseAnchor> leaves;
    for (const TesselObjectPtr &event : split.unlocked)
        leaves.append(foldPulseAnchor(event));

    const TesselObjectPtr container = sequence->foldObjects(split.unlocked);
    if (!container)
        return;
    DocumentStrips &strips = m_document.strips();
    // The type of container that foldObjects returned decides the base of its name.
    const bool aliasWorld = dynamic_cast<const AliasSequence *>(container.get()) != nullptr;
    container->setValueForKey(
        TCValue(strips.nextObjectName(aliasWorld ? QStringLiteral("jelly") : QStringLiteral("tessel"))), TCKey("name"));
    const QString containerID = container->uuid();
    m_document.inspector().setSelection({containerID});

    // The container's anchor can only be read now, as it did not exist before the fold.
    triggerFoldPulse(FoldPulse(foldPulseAnchor(container), leaves, true, {containerID}));

    DocumentPool &pool = m_document.pool();
    pool.treeRefresh();
    pool.structureRefresh();
}

void TesselCanvas::unfoldSelection(const QSet<QString> &ids)
{
    const TesselObjectPtr sequence = editedSequence();
    if (!sequence || isAutomation(*sequence) || ids.isEmpty())
        return;
    const LockSplit split = splitByLock(*sequence, ids, true);
    m_document.inspector().noticeLocked(split.locked);
    if (split.unlocked.empty())
        return;

    // Read before the loop dissolves the containers. When several are unfolded, the first one is
    // the hub for all the children.
    const FoldPulseAnchor hub = foldPulseAnchor(split.unlocked.front());
    QSet<QString> appearing;
    QSet<QString> dissolved;
    for (const TesselObjectPtr &container : split.unlocked) {
        // The child ids are collected first, since the container is dissolved right after and
        // could no longer be relied on to list them.
        for (const TesselObjectPtr &child : container->subObjects())
            appearing.insert(child->uuid());
        dissolved.insert(container->uuid());
        sequence->unfoldObject(container);
    }
    emptyLayers(dissolved);

    QList<FoldPulseAnchor> leaves;
    // Looked up anew in the sequence, so that the anchors show where the children lie after
    // unfolding. They come out in child order.
    for (const TesselObjectPtr &child : sequence->subObjects())
        if (appearing.contains(child->uuid()))
            leaves.append(foldPulseAnchor(child));
    m_document.inspector().setSelection(appearing);
    triggerFoldPulse(FoldPulse(hub, leaves, false, appearing));

    DocumentPool &pool = m_document.pool();
    pool.treeRefresh();
    pool.structureRefresh();
}

// Gives no cards unless eventID is a folded direct child of the edited sequence. Without
// `recursive`, a nested container yields one card; with it, the container is replaced by the cards
// of its contents.
ContainerEvents TesselCanvas::ghostChildEvents(const QString &eventID, bool recursive)
{
    const TesselObjectPtr sequence = editedSequence();
    if (!sequence)
        return {};
    TesselObjectPtr event;
    for (const TesselObjectPtr &child : sequence->subObjects())
        if (child->uuid() == eventID) {
            event = child;
            break;
        }
    if (!event || !event->isFolded())
        return {};

    const DocumentStrips &strips = m_document.strips();
    const QString valueKey = strips.resolvedContainerTypeSpec(strips.activeStripID().value_or(QString())).valueKey;

    // Received documents can nest deeply: the walk keeps its own stack, never the call stack.
    struct Level
    {
        // The shared pointer keeps the parent alive during the walk. `next` is the child to visit
        // next, and the base fields hold the sums of start and value down to this parent.
        TesselObjectPtr parent;
        std::size_t next;
        double baseStart;
        double baseValue;
    };
    std::vector<Level> stack{{event, 0, numberOf(*event, QStringLiteral("start")), numberOf(*event, valueKey)}};
    ContainerEvents cards;
    while (!stack.empty()) {
        Level &level = stack.back();
        if (level.next >= level.parent->subObjects().size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before any push, so that the walk resumes with the following sibling
        // when it returns to this level.
        const TesselObjectPtr child = level.parent->subObjects()[level.next++];
        // An alias sequence is expanded through its leaves instead of the stack. Alias cards keep
        // the start and value resolvedChildEvent gives them, without the base sums.
        if (recursive && dynamic_cast<const AliasSequence *>(child.get())) {
            for (const std::shared_ptr<Alias> &leaf : DocumentPool::aliasLeaves(child))
                cards.append(resolvedChildEvent(leaf, valueKey));
            continue;
        }
        if (isAliasKind(*child)) {
            cards.append(resolvedChildEvent(child, valueKey));
            continue;
        }
        // Child positions are relative to their parent. With the event at 10, a nested container
        // at 2 and a child at 0.5, the card starts at 12.5; values add up in the same way.
        const double start = level.baseStart + numberOf(*child, QStringLiteral("start"));
        const double value = level.baseValue + numberOf(*child, valueKey);
        if (recursive && child->isFolded()) {
            // `level` is not used past this point: the push may move it.
            stack.push_back({child, 0, start, value});
            continue;
        }
        ContainerEvent card = ContainerEventBuilder::event(*child, valueKey);
        // The sums replace the start and value the builder set from the child alone.
        card.start = start;
        card.value = value;
        cards.append(card);
    }
    return cards;
}
