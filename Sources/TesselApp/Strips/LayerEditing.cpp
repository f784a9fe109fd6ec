/*
 * Adds, removes, reorders, hides and activates the layers of a strip. Apart from hiding, which
 * goes through updateStrip, the edits write into the strip in place and emit stripsChanged
 * themselves. Adding registers a swap back to the old strip, and removeLayer and restoreLayer each
 * register the other as their reverse. Reordering only marks the document as edited, and
 * activating registers nothing.
 */
#include "TesselApp/Strips/DocumentStrips.h"

#include "TesselApp/Document/TesselDocument.h"

#include <algorithm>

namespace {

std::optional<qsizetype> layerPosition(const Strip &strip, const QString &layerID)
{
    for (qsizetype i = 0; i < strip.layers.size(); ++i)
        if (strip.layers.at(i).id == layerID)
            return i;
    return std::nullopt;
}

} // namespace

void DocumentStrips::addLayer(const QString &stripID)
{
    Strip *s = mutableStrip(stripID);
    if (s == nullptr)
        return;
    const Strip before = *s;
    // Read before setActiveStripID below overwrites it, because the undo step also puts back the
    // active strip.
    const std::optional<QString> previousActive = m_activeStripID;
    // The new layer takes the type of the first layer, so it fits the axis the strip already has.
    const QString type = s->layers.isEmpty() ? QStringLiteral("Volume") : s->layers.first().containerType;
    const StripLayer layer = makeLayer(type);
    s->layers.prepend(layer);
    s->activeLayerID = layer.id;
    emit stripsChanged();
    setActiveStripID(stripID);
    setSelection({});
    structuralBumps();
    if (m_document.undoManager) {
        registerStripSwapUndo(stripID, before, previousActive, QStringLiteral("Add Layer"));
        m_document.undoManager->setActionName(QStringLiteral("Add Layer"));
    }
}

void DocumentStrips::removeLayer(const QString &stripID, const QString &layerID)
{
    Strip *s = mutableStrip(stripID);
    if (s == nullptr)
        return;
    const std::optional<qsizetype> position = layerPosition(*s, layerID);
    if (!position)
        return;
    const bool wasActive = s->activeLayerID == layerID;
    const StripLayer removed = s->layers.takeAt(*position);
    if (wasActive) {
        // The first remaining layer takes over as the active one; a strip left without layers has
        // none.
        s->activeLayerID = s->layers.isEmpty() ? std::nullopt : std::optional<QString>(s->layers.first().id);
        emit stripsChanged();
        dropCachedSequence();
        setSelection({});
    } else {
        emit stripsChanged();
    }
    structuralBumps();
    if (m_document.undoManager) {
        const qsizetype at = *position;
        // The step holds the removed layer by value and the strip by ID, because the strip may
        // have moved or gone by the time it runs; restoreLayer does nothing for an unknown strip.
        m_document.undoManager->registerUndo(&m_document, [this, removed, at, stripID, wasActive] {
            Q_ASSERT(ContainerTypes::isMainThread());
            restoreLayer(removed, at, stripID, wasActive);
        });
        m_document.undoManager->setActionName(QStringLiteral("Remove Layer"));
    }
}

void DocumentStrips::restoreLayer(const StripLayer &layer, qsizetype position, const QString &stripID, bool reactivate)
{
    Strip *s = mutableStrip(stripID);
    if (s == nullptr)
        return;
    // The strip may have fewer layers than when the position was noted: position 3 in a strip with
    // one layer inserts at 1, the end.
    s->layers.insert(std::min(position, s->layers.size()), layer);
    if (reactivate)
        s->activeLayerID = layer.id;
    emit stripsChanged();
    structuralBumps();
    if (m_document.undoManager) {
        const QString layerID = layer.id;
        m_document.undoManager->registerUndo(&m_document, [this, stripID, layerID] {
            Q_ASSERT(ContainerTypes::isMainThread());
            removeLayer(stripID, layerID);
        });
        m_document.undoManager->setActionName(QStringLiteral("Remove Layer"));
    }
}

void DocumentStrips::moveLayer(const QString &stripID, const QString &layerID, qsizetype offset)
{
    Strip *s = mutableStrip(stripID);
    if (s == nullptr)
        return;
    const std::optional<qsizetype> position = layerPosition(*s, layerID);
    if (!position)
        return;
    const QList<StripLayer> before = s->layers;
    // The offset names a gap between layers, counted while the moved layer is still in place, so
    // it runs from 0 to the number of layers.
    offset = std::clamp<qsizetype>(offset, 0, s->layers.size());
    // QList::move wants the final index, which is one less once the layer leaves a place before
    // the gap. With layers A, B, C, moving A to gap 2 gives index 1 and the order B, A, C; gaps 0
    // and 1 leave A where it is.
    s->layers.move(*position, offset > *position ? offset - 1 : offset);
    const bool same = s->layers == before;
    emit stripsChanged();
    structuralBumps();
    // A drop back into the same place must not mark the document as edited.
    if (!same)
        m_document.markEditedOutsideUndo();
}

void DocumentStrips::toggleLayerHidden(const QString &stripID, const QString &layerID)
{
    const Strip *s = strip(stripID);
    if (s == nullptr)
        return;
    const std::optional<qsizetype> position = layerPosition(*s, layerID);
    if (!position)
        return;
    // The state is read once and captured, so the change sets a fixed value and gives the same
    // result if it is run again.
    const bool hidden = s->layers.at(*position).hidden;
    updateStrip(stripID, hidden ? QStringLiteral("Show Layer") : QStringLiteral("Hide Layer"), false,
        [layerID, hidden](Strip &changed) {
            for (StripLayer &layer : changed.layers)
                if (layer.id == layerID) {
                    layer.hidden = !hidden;
                    break;
                }
        });
}

void DocumentStrips::activate(const QString &stripID, const QString &layerID)
{
    Strip *s = mutableStrip(stripID);
    if (s == nullptr)
        return;
    setActiveStripID(stripID);
    // Only a new active layer is announced, but the cached sequence and the selection are cleared
    // on each call.
    if (s->activeLayerID != layerID) {
        s->activeLayerID = layerID;
        emit stripsChanged();
    }
    dropCachedSequence();
    setSelection({});
}
