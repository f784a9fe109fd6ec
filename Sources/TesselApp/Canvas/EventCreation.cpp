/*
 * Creates events in the active layer's sequence, makes that sequence when the layer has none, and
 * empties layers that show given objects. createEvent() does the actual work: it turns down
 * aliases and locked sequences, fills in the whole event, and only then adds and selects it.
 * createEventAsStep() puts a gesture around it, and tapEventDuringPlayback() converts the
 * playhead's time before calling that. Times reach createEvent() relative to the sequence, not to
 * the document.
 */
#include "TesselApp/Canvas/TesselCanvas.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/SequenceNormalization.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "Values/ContainerTextEditRequest.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/TCUndoManager.h>

#include <QtCore/QPointer>
#include <QtCore/QVariant>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

// Decides two things: whether a new event gets curve shape entries, and whether a new sequence is
// an Automation or a plain object.
bool showsCurves(const QString &containerType)
{
    return containerType == u"Automation" || containerType == u"Panning";
}

QString activeStripKey(const DocumentStrips &strips)
{
    return strips.activeStripID().value_or(QString());
}

} // namespace

// `seconds` is relative to the sequence, and `value` is stored under the active strip's value key.
// On a refusal nothing is added and a notice tells why.
void TesselCanvas::createEvent(double seconds, double value, std::optional<double> duration)
{
    DocumentStrips &strips = m_document.strips();
    DocumentPool &pool = m_document.pool();
    const QString stripID = activeStripKey(strips);
    const QString valueKey = strips.resolvedContainerTypeSpec(stripID).valueKey;

    TesselObjectPtr sequence = editedSequence();
    if (!sequence)
        sequence = bootstrapActiveLayerSequence();
    if (!sequence)
        return;

    // Tested before the lock, so an alias sequence gets the notice about its original even when it
    // is locked too.
    if (dynamic_cast<const AliasSequence *>(sequence.get())) {
        const TCValue name = sequence->valueForKey(u"name");
        const QString notice = u'"' + (name.isText() ? name.text() : QStringLiteral("This alias"))
            + QStringLiteral("\" is an alias — create the event in the original instead.");
        // An equal notice that is already showing is not set again.
        if (m_document.notices().functionNotice() != notice)
            m_document.notices().setFunctionNotice(notice);
        return;
    }
    if (pool.isLockedThroughAliases(sequence)) {
        m_document.inspector().noticeLocked({sequence.get()});
        return;
    }

    // Looked up only now because bootstrapActiveLayerSequence() may have replaced the strips,
    // after which an earlier layer pointer could no longer be relied on.
    const StripLayer *active = activeLayer();
    const QString containerType = active ? active->containerType : QString();

    const TesselObjectPtr event = TesselObject::make<TesselObject>();
    event->setValueForKey(TCValue(strips.nextObjectName(QStringLiteral("tessel"))), TCKey("name"));
    // A NaN or infinite time from a caller would otherwise become the start as it is.
    event->setValueForKey(TCValue(std::isfinite(seconds) && seconds > 0 ? seconds : 0.0), TCKey("start"));
    // No duration means 1. Lengths up to 0.001, negative ones, NaN and infinity all become 0.001,
    // so the event never has zero length: 0.0002 is stored as 0.001, 0.5 as it is.
    const double length = duration.value_or(1.0);
    event->setValueForKey(TCValue(length > 0.001 && std::isfinite(length) ? length : 0.001), TCKey("duration"));

    // Without an active strip there is no range to hold the value to. With a range of 0 to 1, a
    // value of 1.4 becomes 1.
    if (strips.activeStripID())
        if (const std::optional<Strip::ValueRange> clamp = strips.effectiveClampRange(stripID))
            value = std::min(std::max(value, clamp->first), clamp->second);
    event->setValueForKey(TCValue(value), TCKey(valueKey));

    if (containerType == u"Glissando")
        event->createFreqBEntry();
    if (showsCurves(containerType)) {
        const QString prefix = Automation::progressionKeyPrefixForValueKey(valueKey);
        event->setValueForKey(TCValue(QStringLiteral("power")), TCKey(prefix + QStringLiteral("Shape")));
        // The setter would store its clamped real; 1 lies inside that range and stays an integer,
        // as new curve points are stored. Nothing observes the event before it is added.
        event->dictionary().insert(TCKey(prefix + QStringLiteral("Exp")), TCValue(1));
    }

    // The event then has a defined place on every strip that shows the same sequence.
    const QString sequenceID = sequence->uuid();
    // Strips may show the same sequence under different value keys. If another one uses "opacity",
    // the event also gets an opacity of 100; any other key gets 0.
    for (const Strip &strip : strips.strips())
        for (const StripLayer &layer : strip.layers) {
            if (layer.objectID != sequenceID)
                continue;
            const QString otherKey = strips.resolvedContainerTypeSpec(strip.id).valueKey;
            // An entry that is already there is kept, so neither the value just set nor one
            // written for an earlier strip is overwritten.
            if (otherKey == valueKey || event->dictionary().contains(otherKey))
                continue;
            event->setValueForKey(otherKey == u"opacity" ? TCValue(100) : TCValue(0), TCKey(otherKey));
        }

    // Comes before the add, like all the entries above, so that the event is complete when it
    // joins the sequence.
    pool.prepareChildViewDefaults(TesselObjectList{event}, sequence);
    sequence->addSubObject(event, true);
    normalizeSequence(*sequence);

    const QString eventID = event->uuid();
    // What the canvas makes is what it shows selected, the pool's rows giving way as to a click.
    m_document.inspector().setSelection({eventID});
    // A new annotation asks for its text at once.
    if (containerType == u"Annotation")
        strips.setTextEditRequest(
            QVariant::fromValue(ContainerTextEditRequest{eventID, ContainerTextEditRequest::Clock::now()}));

    // Dropped before the refreshes, so that they do not meet a sequence cached before the event
    // was made.
    cachedSequence.reset();
    pool.treeRefresh();
    pool.structureRefresh();
}

// Gives the active layer a new, empty sequence and returns it. Null comes back without an active
// strip or layer, and also when the layer already names an object.
TesselObjectPtr TesselCanvas::bootstrapActiveLayerSequence()
{
    DocumentStrips &strips = m_document.strips();
    const Strip *strip = strips.activeStrip();
    const StripLayer *active = strips.activeLayer();
    // A layer naming an object that is missing keeps its link: the object may come back.
    if (!strip || !active || active->objectID)
        return nullptr;
    // Copied because setStrips() below replaces the strips that `strip` and `active` point into.
    const QString stripID = strip->id;
    const QString layerID = active->id;

    const bool curves = showsCurves(active->containerType);
    const TesselObjectPtr object
        = curves ? TesselObjectPtr(TesselObject::make<Automation>()) : TesselObject::make<TesselObject>();
    object->setValueForKey(
        TCValue(strips.nextObjectName(curves ? QStringLiteral("auto") : QStringLiteral("tessel"))), TCKey("name"));
    // The object joins the model before the layer names it, so the layer never refers to an object
    // the document does not have.
    m_document.model().objects().push_back(object);

    // The edit is made on a copy of the list and set as a whole. Strip and layer are found again
    // by id, and each search stops at its match.
    QList<Strip> edited = strips.strips();
    for (Strip &candidate : edited) {
        if (candidate.id != stripID)
            continue;
        for (StripLayer &layer : candidate.layers)
            if (layer.id == layerID) {
                layer.objectID = object->uuid();
                break;
            }
        break;
    }
    strips.setStrips(edited);

    DocumentPool &pool = m_document.pool();
    pool.treeRefresh();
    pool.registerNewObjectUndo(object, std::pair{stripID, layerID},
        curves ? QStringLiteral("New Automation") : QStringLiteral("New Sequence"));
    return object;
}

// Returns whether an event was really added. createEventAsStep() reports nothing, so the number of
// children before and after tells a refused creation from a successful one.
bool TesselCanvas::tapEventDuringPlayback(double time, double duration)
{
    if (!m_document.playback().isPlaying())
        return false;
    // No sequence is made here: a tap on a layer without one does nothing and returns false.
    const TesselObjectPtr sequence = editedSequence();
    if (!sequence)
        return false;
    DocumentStrips &strips = m_document.strips();
    const QString valueKey = strips.resolvedContainerTypeSpec(activeStripKey(strips)).valueKey;
    const std::size_t count = sequence->subObjects().size();

    // The playhead runs on the document's axis; the layer draws the children shifted by the
    // sequence's own absolute start.
    const StripLayer *active = activeLayer();
    // With the playhead at 12.5 and a sequence starting at 10, the event starts at 2.5. A playhead
    // before the sequence gives a negative time, which createEvent() turns into 0.
    const double local = time - loadedObjectAbsoluteStart(active ? active->objectID : std::nullopt);
    const double value = valueKey == u"opacity" ? 100 : 0;
    createEventAsStep(local, value, duration);
    return sequence->subObjects().size() > count;
}

void TesselCanvas::createEventAsStep(double seconds, double value, std::optional<double> duration)
{
    // A refused creation (alias, lock) only leaves its notice: no empty "New Event" step.
    const TesselObjectPtr sequence = editedSequence();
    const bool refused = sequence
        && (dynamic_cast<const AliasSequence *>(sequence.get()) || m_document.pool().isLockedThroughAliases(sequence));
    if (refused) {
        createEvent(seconds, value, duration);
        return;
    }
    // During a drag the new event joins the drag's gesture instead of closing it under another name.
    const bool ownGesture = !m_document.gesture().isUnderWay();
    // Called in both cases, but only the call that found no gesture under way also ends it.
    beginGesture();
    createEvent(seconds, value, duration);
    if (ownGesture)
        endGesture(QStringLiteral("New Event"));
}

// Takes the object away from each layer that shows one of the ids in `showing`; the objects
// themselves are not touched here.
void TesselCanvas::emptyLayers(const QSet<QString> &showing)
{
    using Shown = std::tuple<QString, QString, QString>;
    // The matches are collected first, because setLayerObject() changes the very strips this loop
    // walks through. The ids are copies, which the undo step needs later on.
    std::vector<Shown> shown;
    for (const Strip &strip : m_document.strips().strips())
        for (const StripLayer &layer : strip.layers)
            if (layer.objectID && showing.contains(*layer.objectID))
                shown.emplace_back(strip.id, layer.id, *layer.objectID);
    if (shown.empty())
        return;

    DocumentPool &pool = m_document.pool();
    for (const auto &[stripID, layerID, objectID] : shown)
        pool.setLayerObject(std::nullopt, stripID, layerID);

    // Without an undo manager the layers are emptied all the same, just with no way back.
    TCUndoManager *undo = m_document.undoManager;
    if (undo == nullptr)
        return;
    const QPointer<TesselDocument> document(&m_document);
    // Undoing gives each layer back the object recorded for it. The guarded pointer makes the step
    // do nothing once the document is gone.
    undo->registerUndo(&m_document, [document, shown, showing] {
        if (!document)
            return;
        for (const auto &[stripID, layerID, objectID] : shown)
            document->pool().setLayerObject(objectID, stripID, layerID);
        // The counter step runs emptyLayers() from the start, so it searches the layers anew and
        // registers the next undo itself.
        if (TCUndoManager *again = document->undoManager)
            again->registerUndo(document.data(), [document, showing] {
                if (document)
                    document->canvas().emptyLayers(showing);
            });
    });
}
