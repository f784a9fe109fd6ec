/*
 * Edits the document's list of strips as a whole and looks up the pool objects that strips refer
 * to. An edit changes m_strips, emits stripsChanged, then settles the active strip and the
 * selection, and calls structuralBumps when the make-up or order of the list is concerned. Adding,
 * duplicating and removing register undo steps whose replay records its own reverse; moves and
 * heights mark the document as edited outside undo instead. Undo closures hold ids or full copies
 * of a strip, not pointers, since addresses in m_strips change between edits.
 */
#include "TesselApp/Document/ObjectTreeQueries.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"

#include <TesselCore/TCIdentifier.h>

#include <algorithm>

namespace {

// Keeps a height within the same 60 to 600 that Strip declares: 30 gives 60, 720 gives 600.
double clampedHeight(double height)
{
    if (height <= 60)
        return 60;
    if (height > 600)
        return 600;
    return height;
}

/// The position the item at `from` takes when moved in front of the item at `offset` (or last).
qsizetype destinationIndex(qsizetype from, qsizetype offset, qsizetype count)
{
    // The offset counts gaps before the item is taken out, and taking it out shifts later items
    // down by one. With five strips, moving index 1 to offset 3 gives 2; offset 9 is cut to 5 and
    // gives 4, the last place. Offsets equal to `from` or one above it leave the item where it is.
    offset = std::clamp<qsizetype>(offset, 0, count);
    return offset > from ? offset - 1 : offset;
}

const QString separator = QStringLiteral(" \u203A ");

} // namespace

// Appends a strip with one "Volume" layer, makes it active and returns its id. The strip joins the
// list before its id becomes the active one, because activeStrip() looks that id up in the list.
QString DocumentStrips::addStrip()
{
    const StripLayer layer = makeLayer(QStringLiteral("Volume"));
    Strip s;
    s.id = TCMakeIdentifier();
    s.layers = {layer};
    s.activeLayerID = layer.id;
    s.height = m_document.settings().defaultStripHeight;
    s.showGrid = true;
    // Read before setActiveStripID replaces it; the undo step needs it to go back to the strip
    // that was in front.
    const std::optional<QString> previous = m_activeStripID;
    m_strips.append(s);
    emit stripsChanged();
    setActiveStripID(s.id);
    setSelection({});
    structuralBumps();
    if (m_document.undoManager) {
        const QString id = s.id;
        m_document.undoManager->registerUndo(&m_document, [this, id, previous] {
            Q_ASSERT(ContainerTypes::isMainThread());
            undoAddStrip(id, previous);
        });
        m_document.undoManager->setActionName(QStringLiteral("Add Strip"));
    }
    return s.id;
}

// Takes an added strip out again. The strip named by `reactivating` comes to the front if it is
// still in the list, otherwise the last one, or none when the list is now empty.
void DocumentStrips::undoAddStrip(const QString &stripID, const std::optional<QString> &reactivating)
{
    const std::optional<qsizetype> index = stripIndex(stripID);
    if (!index)
        return;
    const Strip removed = m_strips.takeAt(*index);
    emit stripsChanged();
    if (reactivating && stripIndex(*reactivating))
        setActiveStripID(reactivating);
    else
        setActiveStripID(m_strips.isEmpty() ? std::nullopt : std::optional<QString>(m_strips.last().id));
    dropCachedSequence();
    setSelection({});
    structuralBumps();
    if (!m_document.undoManager)
        return;
    const qsizetype at = *index;
    // The reverse puts back the removed copy under its old id, so other undo steps that name this
    // strip by id find it again.
    m_document.undoManager->registerUndo(&m_document, [this, removed, at, reactivating] {
        Q_ASSERT(ContainerTypes::isMainThread());
        // The list may be shorter than it was, so the old position is cut to its end.
        m_strips.insert(std::min(at, m_strips.size()), removed);
        emit stripsChanged();
        setActiveStripID(removed.id);
        dropCachedSequence();
        setSelection({});
        structuralBumps();
        if (m_document.undoManager) {
            const QString id = removed.id;
            m_document.undoManager->registerUndo(&m_document, [this, id, reactivating] {
                Q_ASSERT(ContainerTypes::isMainThread());
                undoAddStrip(id, reactivating);
            });
            m_document.undoManager->setActionName(QStringLiteral("Add Strip"));
        }
    });
    m_document.undoManager->setActionName(QStringLiteral("Add Strip"));
}

// Inserts a copy right behind its source and returns the new id, or none for an unknown strip.
// Layers get fresh ids but keep referring to the same objects; their snapping starts switched off
// with steps of 250 and 1.
std::optional<QString> DocumentStrips::duplicateStrip(const QString &stripID)
{
    const std::optional<qsizetype> index = stripIndex(stripID);
    if (!index)
        return std::nullopt;
    // A reference into m_strips, so everything needed from it is read before the insert below,
    // which may move the elements.
    const Strip &source = m_strips.at(*index);
    Strip copy = source;
    copy.layers.clear();
    for (const StripLayer &layer : source.layers) {
        StripLayer fresh;
        fresh.id = TCMakeIdentifier();
        fresh.name = layer.name;
        fresh.containerType = layer.containerType;
        fresh.objectID = layer.objectID;
        fresh.hidden = layer.hidden;
        fresh.snapXStep = 250;
        fresh.snapYStep = 1;
        copy.layers.append(fresh);
    }
    copy.activeLayerID.reset();
    if (!copy.layers.isEmpty()) {
        copy.activeLayerID = copy.layers.first().id;
        // The copied layers stand in the order of the source's, so the position carries the active
        // layer over: if the second of three was active, the copy's second is. Without a match the
        // first layer stays active.
        for (qsizetype k = 0; k < source.layers.size(); ++k)
            if (source.activeLayerID == source.layers.at(k).id) {
                copy.activeLayerID = copy.layers.at(k).id;
                break;
            }
    }
    copy.id = TCMakeIdentifier();
    // The value limit stays with the source, while the other overrides go along with the copy.
    copy.clampRange.reset();
    const std::optional<QString> wasActive = m_activeStripID;
    m_strips.insert(*index + 1, copy);
    emit stripsChanged();
    setActiveStripID(copy.id);
    setSelection({});
    structuralBumps();
    if (m_document.undoManager) {
        const QString id = copy.id;
        m_document.undoManager->registerUndo(&m_document, [this, id, wasActive] {
            Q_ASSERT(ContainerTypes::isMainThread());
            // This call registers restoreStrip as its own reverse, which brings the copy back.
            removeStrip(id);
            // Removing the copy leaves the last strip in front; the undo gives back the one that was.
            if (!wasActive || stripIndex(*wasActive))
                setActiveStripID(wasActive);
        });
        m_document.undoManager->setActionName(QStringLiteral("Duplicate Strip"));
    }
    return copy.id;
}

// Removes a strip and registers restoreStrip as the reverse. The active strip, the cached sequence
// and the selection are touched only if the removed strip was the active one.
void DocumentStrips::removeStrip(const QString &stripID)
{
    const std::optional<qsizetype> index = stripIndex(stripID);
    if (!index)
        return;
    // Must be read before the active id is replaced below, as the undo step also depends on it.
    const bool wasActive = m_activeStripID == stripID;
    const Strip removed = m_strips.takeAt(*index);
    emit stripsChanged();
    if (wasActive) {
        setActiveStripID(m_strips.isEmpty() ? std::nullopt : std::optional<QString>(m_strips.last().id));
        dropCachedSequence();
        setSelection({});
    }
    structuralBumps();
    if (m_document.undoManager) {
        const qsizetype at = *index;
        m_document.undoManager->registerUndo(&m_document, [this, removed, at, wasActive] {
            Q_ASSERT(ContainerTypes::isMainThread());
            restoreStrip(removed, at, wasActive);
        });
        m_document.undoManager->setActionName(QStringLiteral("Remove Strip"));
    }
}

// Counterpart of removeStrip: each registers the other, so a removal can be undone and redone
// repeatedly. With `reactivate` false, the strip now in front stays there.
void DocumentStrips::restoreStrip(const Strip &restored, qsizetype index, bool reactivate)
{
    m_strips.insert(std::min(index, m_strips.size()), restored);
    emit stripsChanged();
    if (reactivate)
        setActiveStripID(restored.id);
    structuralBumps();
    if (m_document.undoManager) {
        const QString id = restored.id;
        m_document.undoManager->registerUndo(&m_document, [this, id] {
            Q_ASSERT(ContainerTypes::isMainThread());
            removeStrip(id);
        });
        m_document.undoManager->setActionName(QStringLiteral("Remove Strip"));
    }
}

// Moves a strip to the gap at `offset`, without an undo step. A move that ends where it began
// still emits the signal but does not mark the document as edited.
void DocumentStrips::moveStrip(const QString &stripID, qsizetype offset)
{
    const std::optional<qsizetype> index = stripIndex(stripID);
    if (!index)
        return;
    // Qt lists share their data until one is changed, so this copy keeps the old order while the
    // move works on its own data.
    const QList<Strip> before = m_strips;
    m_strips.move(*index, destinationIndex(*index, offset, m_strips.size()));
    emit stripsChanged();
    structuralBumps();
    bool same = true;
    for (qsizetype i = 0; i < m_strips.size(); ++i)
        same = same && m_strips.at(i).id == before.at(i).id;
    if (!same)
        m_document.markEditedOutsideUndo();
}

void DocumentStrips::resizeStrip(const QString &stripID, double height)
{
    Strip *s = mutableStrip(stripID);
    if (s == nullptr)
        return;
    // Clamped before comparing, so dragging on beyond a limit already reached changes and signals
    // nothing.
    const double clamped = clampedHeight(height);
    if (s->height == clamped)
        return;
    s->height = clamped;
    emit stripsChanged();
    m_document.markEditedOutsideUndo();
}

// Gives all strips the height of the active one, or of the first if none is active.
void DocumentStrips::equalizeStripHeights()
{
    const Strip *target = activeStrip();
    if (target == nullptr && !m_strips.isEmpty())
        target = &m_strips.first();
    if (target == nullptr)
        return;
    // The height goes over by value, so it does not depend on `target` while the list is being
    // changed.
    resetStripHeights(target->height);
}

void DocumentStrips::resetStripHeights(double height)
{
    const double target = clampedHeight(height);
    // The ids are gathered first because slots of stripsChanged may run in the middle of the
    // second loop; a strip that has gone by then is skipped.
    QStringList ids;
    for (const Strip &s : std::as_const(m_strips))
        ids.append(s.id);
    for (const QString &id : std::as_const(ids)) {
        Strip *s = mutableStrip(id);
        if (s == nullptr || s->height == target)
            continue;
        s->height = target;
        emit stripsChanged();
        m_document.markEditedOutsideUndo();
    }
}

// An id missing from the index gives a null pointer, which the functions below test for.
TesselObjectPtr DocumentStrips::objectByID(const QString &objectID)
{
    return m_document.objectIndex().value(objectID);
}

QStringList DocumentStrips::poolPath(const QString &objectID)
{
    const TesselObjectPtr object = objectByID(objectID);
    return object ? ObjectTreeQueries::poolPath(*object) : QStringList();
}

// Opens the pool and selects the node there in place of the strip selection. It returns the joined
// path, as in "A › B", or none for an unknown id, in which case nothing is changed. A path of a
// single name brings up no notice.
std::optional<QString> DocumentStrips::revealInPool(const QString &nodeID)
{
    if (!objectByID(nodeID))
        return std::nullopt;
    m_document.viewState().setShowPool(true);
    setSelection({});
    m_document.pool().setSelectedTreeNodeIDs({nodeID});
    const QStringList path = poolPath(nodeID);
    const QString joined = path.join(separator);
    if (path.size() > 1)
        setNotice(QStringLiteral("Revealed in Pool: ") + joined);
    return joined;
}

// Reads the object's own "muted" value, not the strip's flag. A number counts as muted unless it
// is 0, so 0.5 is muted; a missing object or a value of another type is not.
bool DocumentStrips::isMuted(const QString &objectID)
{
    const TesselObjectPtr object = objectByID(objectID);
    if (!object)
        return false;
    const TCValue muted = object->valueForKey(u"muted");
    if (muted.isBoolean())
        return muted.boolValue();
    return muted.isNumber() && muted.realValue() != 0;
}
