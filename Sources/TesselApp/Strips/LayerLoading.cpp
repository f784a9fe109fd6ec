/*
 * Puts objects into strip layers, changes layer types, and gives the objects the values those
 * types draw. loadObject either loads, posts an offer for types that offersSeq2Auto accepts, or
 * explains the refusal in a notice. applyContainerType does the same checks for an object already
 * in the layer, and setContainerType adds undo around it. On both paths the layer is written
 * first, then curve points and child-view defaults are prepared, and structuralBumps comes last.
 */
#include "TesselApp/Strips/DocumentStrips.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/ShownName.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselPlayback/OutputSetup.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/TCIdentifier.h>
#include <TesselCore/TCUndoManager.h>

using namespace ContainerTypes;

namespace {

QString shownName(const TesselObject *object)
{
    return object == nullptr ? QStringLiteral("Object") : ::shownName(*object);
}

// The result points into the strip's own layer list and holds only until that list is changed or
// detached.
StripLayer *layerIn(Strip *strip, const QString &layerID)
{
    if (strip == nullptr)
        return nullptr;
    for (StripLayer &layer : strip->layers)
        if (layer.id == layerID)
            return &layer;
    return nullptr;
}

QVariant offerValue(const QString &objectID, const TesselObject &object, const QString &stripID, const QString &layerID)
{
    return QVariant::fromValue(Seq2AutoOffer{TCMakeIdentifier(), objectID, shownName(&object), stripID, layerID});
}

} // namespace

void DocumentStrips::prepareChildViewDefaults(
    const TesselObjectPtr &object, const QString &layerType, const std::shared_ptr<TesselChildViewPlugin> &plugin)
{
    m_document.pool().prepareChildViewDefaults(object, layerType, plugin);
}

void DocumentStrips::loadObject(const QString &objectID, const QString &stripID, const QString &layerID)
{
    Strip *s = mutableStrip(stripID);
    if (s == nullptr)
        return;
    // The copy for undo comes first: the layers are implicitly shared with it until the lookup
    // below detaches them, and a layer pointer taken earlier would write into the copy as well.
    const Strip before = *s;
    StripLayer *layer = layerIn(s, layerID);
    const TesselObjectPtr object = objectByID(objectID);
    if (layer == nullptr || !object)
        return;
    const QString type = layer->containerType;
    if (canLoad(*object, type)) {
        const std::optional<QString> previousActive = m_activeStripID;
        // Loading the object the layer already shows still refreshes the name, the active layer
        // and the prepared values, but registers no undo step and shows no notice.
        const bool alreadyShown = layer->objectID == objectID;
        // Looked up before the layer's object ID is overwritten. It stays null when the old ID no
        // longer resolves, and then no replacement is announced.
        const TesselObjectPtr replaced = layer->objectID && !alreadyShown ? objectByID(*layer->objectID) : nullptr;
        // Loading may give the object what the layer's type draws (curve points, a view's
        // defaults): those go back with the same step.
        const SubtreeSnapshot objectBefore
            = !alreadyShown && m_document.undoManager ? DocumentPool::snapshotBlob(*object) : SubtreeSnapshot();
        layer->objectID = objectID;
        const TCValue name = object->valueForKey(u"name");
        // A name that is not text leaves the layer's own name as it was.
        if (name.isText())
            layer->name = name.text();
        s->activeLayerID = layerID;
        emit stripsChanged();
        setActiveStripID(stripID);
        dropCachedSequence();
        setSelection({});
        prepareCurvePoints(object, type, stripID, false);
        prepareChildViewDefaults(object, type, nullptr);
        structuralBumps();
        if (TCUndoManager *undo = m_document.undoManager; !alreadyShown && undo) {
            // The group makes the strip's swap and the object's restoration go back together as
            // one step.
            undo->beginUndoGrouping();
            registerStripSwapUndo(stripID, before, previousActive, QStringLiteral("Load into Layer"));
            // The object gets its own undo only if preparing it changed its snapshot; otherwise
            // the strip swap alone is enough.
            if (objectBefore.isValid() && DocumentPool::snapshotBlob(*object).form() != objectBefore.form())
                m_document.pool().registerSubtreeUndo(objectID, objectBefore, m_selection, {}, {}, ClearedAliases{});
            undo->endUndoGrouping();
            undo->setActionName(QStringLiteral("Load into Layer"));
        }
        if (replaced)
            setNotice(QStringLiteral("\"") + shownName(object.get()) + QStringLiteral("\" replaced \"")
                + shownName(replaced.get()) + QStringLiteral("\" in the layer; Undo brings it back."));
        return;
    }
    // Reached only when the type can't take the object directly. The offer is just recorded here,
    // and the layer keeps what it had.
    if (offersSeq2Auto(*object, type)) {
        m_document.notices().setPendingSeq2AutoOffer(offerValue(objectID, *object, stripID, layerID));
        return;
    }
    setNotice(QStringLiteral("\"") + shownName(object.get()) + QStringLiteral("\" can't be loaded into a ") + type
        + QStringLiteral(" layer."));
}

void DocumentStrips::applyContainerType(const QString &stripID, const QString &layerID, const QString &type)
{
    Strip *s = mutableStrip(stripID);
    StripLayer *layer = layerIn(s, layerID);
    if (layer == nullptr)
        return;
    const std::optional<QString> newFamily = yAxisFamily(type);
    // The layer being changed is left out, so its own present type doesn't stand in the way. A
    // type without a family passes the check below, as does any type when no other layer has set
    // one.
    const std::optional<QString> established = establishedYAxisFamily(stripID, layerID);
    if (newFamily && established && *newFamily != *established) {
        setNotice(QStringLiteral("Wrong parameter for this strip's Y-axis."));
        return;
    }
    // A window from another axis family has no meaning on the new axis. The comparison must come
    // before the layer's type is overwritten; two types without a family count as equal and keep
    // the window.
    if (yAxisFamily(layer->containerType) != newFamily)
        s->valueWindow.reset();
    TesselObjectPtr object = layer->objectID ? objectByID(*layer->objectID) : nullptr;
    if (object && !canLoad(*object, type)) {
        // Only the layer's reference is cleared; the object itself is not removed from the
        // document.
        layer->objectID.reset();
        if (offersSeq2Auto(*object, type))
            m_document.notices().setPendingSeq2AutoOffer(offerValue(object->uuid(), *object, stripID, layerID));
        else
            setNotice(QStringLiteral("\"") + shownName(object.get()) + QStringLiteral("\" can't be shown as ") + type
                + QStringLiteral(" \u2014 the layer is now empty."));
        // Keeps the preparation below from writing values into an object the layer no longer
        // shows.
        object.reset();
    }
    layer->containerType = type;
    // While snapping is off the step follows the new type's default; a step in use is kept.
    if (!layer->snapYEnabled)
        layer->snapYStep = defaultSnapYStep(type);
    emit stripsChanged();
    if (object) {
        // Runs after the type is stored, because for "Automation" it resolves the value key from
        // the strip as it now stands.
        prepareCurvePoints(object, type, stripID, false);
        prepareChildViewDefaults(object, type, nullptr);
    }
    structuralBumps();
}

void DocumentStrips::setContainerType(const QString &stripID, const QString &layerID, const QString &type)
{
    const Strip *s = strip(stripID);
    if (s == nullptr)
        return;
    const Strip before = *s;
    // Taken before the change, since preparing the loaded object may write into its subtree, and
    // undo must put that back as well.
    const LayerObjectSnapshots objects = layerObjectSnapshots(stripID);
    applyContainerType(stripID, layerID, type);
    const Strip *after = strip(stripID);
    // A refused type leaves the strip equal to its copy, so nothing is registered.
    if (after == nullptr || *after == before)
        return;
    registerStripAndObjectsUndo(stripID, before, objects, QStringLiteral("Set Layer Type"));
}

// Gives the object's direct children the value key and the curve keys they lack. Returns whether a
// point was changed: false for other layer types, a locked object or an empty key. It registers no
// undo itself, so that is up to the caller.
bool DocumentStrips::prepareCurvePoints(
    const TesselObjectPtr &object, const std::optional<QString> &layerType, const QString &stripID, bool movingAutoKeys)
{
    if (!object || !layerType || (*layerType != u"Automation" && *layerType != u"Panning")
        || object->isEffectivelyLocked())
        return false;
    // "Panning" has a fixed key from its table row, while "Automation" follows whatever the
    // strip's axis shows.
    const QString key = *layerType == u"Panning" ? containerTypeSpec(QStringLiteral("Panning")).valueKey
                                                 : resolvedContainerTypeSpec(stripID).valueKey;
    if (key.isEmpty())
        return false;
    const double fallback = defaultValue(key, stripID);
    const QString prefix = Automation::progressionKeyPrefixForValueKey(key);
    QStringList others{QStringLiteral("auto"), QStringLiteral("pan")};
    // Leaves the prefixes a missing curve key can be copied from. With the prefix "pan" only
    // "auto" remains, so a point without "panShape" takes the value of its "autoShape"; with a
    // prefix that is neither, "auto" is tried before "pan".
    others.removeAll(prefix);
    bool changed = false;
    for (const TesselObjectPtr &point : object->subObjects()) {
        if (!point->hasValueForKey(key)) {
            point->setValueForKey(TCValue(fallback), TCKey(key));
            changed = true;
        }
        for (const QString &suffix : {QStringLiteral("Shape"), QStringLiteral("Exp")}) {
            if (!point->hasValueForKey(prefix + suffix)) {
                for (const QString &other : std::as_const(others))
                    if (point->hasValueForKey(other + suffix)) {
                        point->setValueForKey(point->valueForKey(other + suffix), TCKey(prefix + suffix));
                        changed = true;
                        break;
                    }
            }
            // Comes after the copying above, so the value has been carried over before its "auto"
            // key goes. When "auto" is the target prefix itself, nothing is removed.
            if (movingAutoKeys && prefix != u"auto" && point->hasValueForKey(QStringLiteral("auto") + suffix)) {
                point->removeObjectForKey(TCKey(QStringLiteral("auto") + suffix));
                changed = true;
            }
        }
    }
    // The reset and the edit mark come once after the whole loop, and not at all when the points
    // were already complete.
    if (changed) {
        m_document.pool().resetAfterStructuralEdit();
        m_document.noteEdit();
    }
    return changed;
}

double DocumentStrips::defaultValue(const QString &key, const QString &) const
{
    // The default pan is the middle of the channels numbered from 1: 2 channels give 1.5 and 8
    // give 4.5. Fewer than 2 count as one channel and give 1.
    if (key == u"pan") {
        const qint64 channels = m_document.viewState().outputSetup().channels;
        const double n = channels < 2 ? 1 : static_cast<double>(channels);
        return (n + 1) / 2;
    }
    // Only a numeric fallback is used; an unknown key or a fallback of another type ends at 0.
    if (parameterRepertoire)
        if (const std::optional<RepertoireEntry> entry = parameterRepertoire->entry(key))
            if (const double *number = std::get_if<double>(&entry->fallback))
                return *number;
    return 0;
}

void DocumentStrips::dropCachedSequence()
{
    // Counts each call, even when no sequence was cached.
    ++cachedSequenceDropCount;
    m_document.canvas().cachedSequence.reset();
}

void DocumentStrips::dropCachedSequence(const QSet<QString> &replacedIDs)
{
    const std::optional<std::pair<QString, TesselObjectPtr>> &cached = m_document.canvas().cachedSequence;
    // Compares the ID stored with the cached sequence, so replacing other objects leaves the cache
    // and the count alone.
    if (cached && replacedIDs.contains(cached->first))
        dropCachedSequence();
}
