/*
 * Finds strips and layers by id and carries edits of a strip through undo. The field setters pass
 * a change function to updateStrip, which runs it on the stored strip, signals, compares the
 * result with a copy taken before, and registers an undo step that calls updateStrip again with
 * that copy. Edits that also touch objects or the active strip have their own registration
 * functions. The lookups keep indexes that are checked against the list at each hit, and the
 * pointers they return lead into m_strips, so they hold only until the list next changes.
 */
#include "TesselApp/Strips/DocumentStrips.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/TCIdentifier.h>
#include <TesselCore/TCUndoManager.h>

// Tells the pool, the readiness check and playback that the make-up of the strips changed. Callers
// change m_strips first. Edits such as grid, mute or height do not come through here.
void DocumentStrips::structuralBumps()
{
    m_document.pool().setStructureRevision(m_document.pool().structureRevision() + 1);
    m_document.noteReadinessEdit();
    m_document.schedulePlaybackPreparation();
}

// Gives a pointer for changing a strip in place, or null for an unknown id. The non-const access
// detaches the list from any copy sharing its data, so earlier pointers into the list may no
// longer lead to the current strip.
Strip *DocumentStrips::mutableStrip(const QString &stripID)
{
    const std::optional<qsizetype> index = stripIndex(stripID);
    return index ? &m_strips[*index] : nullptr;
}

std::optional<qsizetype> DocumentStrips::stripIndex(const QString &stripID) const
{
    // Every view of every strip asks for its strip by id: a search of the list each time made a
    // refresh of thousands of strips quadratic. The index checks its answer against the list, so an
    // edit of the list needs no word to it; a strip it does not know (or misplaces) has it made again.
    const auto known = [this, &stripID]() -> std::optional<qsizetype> {
        const auto found = m_stripIndex.constFind(stripID);
        // All three tests are needed: the id may be unknown, the list may have become shorter than
        // the stored position, or another strip may now stand there. After the strip at 2 is
        // removed, the one stored at 5 stands at 4, so its entry fails the id test and the index
        // is rebuilt.
        if (found != m_stripIndex.constEnd() && *found < m_strips.size() && m_strips.at(*found).id == stripID)
            return *found;
        return std::nullopt;
    };
    if (const std::optional<qsizetype> index = known())
        return index;
    // A short list is searched: the index would cost more than it saves.
    if (m_strips.size() < 16) {
        for (qsizetype i = 0; i < m_strips.size(); ++i)
            if (m_strips.at(i).id == stripID)
                return i;
        return std::nullopt;
    }
    m_stripIndex.clear();
    m_stripIndex.reserve(m_strips.size());
    // From the last, so that of two strips of one id the first is found, as a search finds it.
    for (qsizetype i = m_strips.size() - 1; i >= 0; --i)
        m_stripIndex.insert(m_strips.at(i).id, i);
    // The index now matches the list, so a miss here means that no strip has this id. In a long
    // list, each query for an unknown id costs one rebuild.
    return known();
}

const Strip *DocumentStrips::strip(const QString &stripID) const
{
    const std::optional<qsizetype> index = stripIndex(stripID);
    return index ? &m_strips.at(*index) : nullptr;
}

// Returns null if either the strip or the layer is unknown. Strips with fewer than 16 layers are
// searched directly and get no index.
const StripLayer *DocumentStrips::layer(const QString &stripID, const QString &layerID) const
{
    const Strip *found = strip(stripID);
    if (!found)
        return nullptr;
    const QList<StripLayer> &layers = found->layers;
    // Each layer view of a strip of thousands asks for its layer: as for the strips, an index that
    // checks its answer against the list.
    if (layers.size() < 16) {
        for (const StripLayer &candidate : layers)
            if (candidate.id == layerID)
                return &candidate;
        return nullptr;
    }
    // Creates an empty index at the first query for this strip; the lookup below then misses and
    // fills it.
    QHash<QString, qsizetype> &index = m_layerIndexes[stripID];
    const auto known = [&]() -> const StripLayer * {
        const auto at = index.constFind(layerID);
        if (at != index.constEnd() && *at < layers.size() && layers.at(*at).id == layerID)
            return &layers.at(*at);
        return nullptr;
    };
    if (const StripLayer *hit = known())
        return hit;
    index.clear();
    index.reserve(layers.size());
    // Runs from the last layer, so that the first of two layers with one id wins, as in the short
    // search above.
    for (qsizetype i = layers.size() - 1; i >= 0; --i)
        index.insert(layers.at(i).id, i);
    // Points into the strip's layers and not into the index, so it stays good when the indexes are
    // cleared below. With 20 strips, that happens at the 37th index.
    const StripLayer *hit = known();
    // Strips that went leave their indexes: all go once they outnumber the strips.
    if (m_layerIndexes.size() > m_strips.size() + 16)
        m_layerIndexes.clear();
    return hit;
}

// Null when no strip is active, and also when the active id is no longer in the list.
const Strip *DocumentStrips::activeStrip() const
{
    return m_activeStripID ? strip(*m_activeStripID) : nullptr;
}

// Needs an active strip whose activeLayerID names one of its own layers; otherwise the result is
// null.
const StripLayer *DocumentStrips::activeLayer() const
{
    const Strip *s = activeStrip();
    if (s == nullptr || !s->activeLayerID)
        return nullptr;
    for (const StripLayer &layer : s->layers)
        if (layer.id == *s->activeLayerID)
            return &layer;
    return nullptr;
}

// Builds a layer without an object and does not add it to a strip. The snap steps are filled in
// although both kinds of snapping start switched off, so switching one on has a step to work with.
StripLayer DocumentStrips::makeLayer(const QString &containerType)
{
    StripLayer layer;
    layer.id = TCMakeIdentifier();
    layer.name = QStringLiteral("empty");
    layer.containerType = containerType;
    layer.snapXStep = 250;
    layer.snapYStep = defaultSnapYStep(containerType);
    return layer;
}

void DocumentStrips::setNotice(const QString &text)
{
    m_document.notices().setFunctionNotice(text);
}

// Common path for edits of one strip. `change` works directly on the stored strip; `structural`
// decides whether pool and playback are told as well. An unknown id does nothing, which also makes
// an undo step for a strip that has gone harmless.
void DocumentStrips::updateStrip(
    const QString &stripID, const QString &actionName, bool structural, const std::function<void(Strip &)> &change)
{
    const std::optional<qsizetype> index = stripIndex(stripID);
    if (!index)
        return;
    // A full copy and not a reference, because it is both the yardstick for the comparison and the
    // state that undo brings back.
    const Strip old = m_strips.at(*index);
    change(m_strips[*index]);
    emit stripsChanged();
    // The signal has gone out by now, but a change that left the strip equal gets no bumps and no
    // undo step.
    if (m_strips.at(*index) == old)
        return;
    if (structural)
        structuralBumps();
    registerStripUndo(stripID, old, actionName, structural);
    if (m_document.undoManager)
        m_document.undoManager->setActionName(actionName);
}

// Keeps the whole strip as it was, so one step reverts all fields that the edit changed together.
// The replay runs through updateStrip, which registers the opposite step under the same name.
void DocumentStrips::registerStripUndo(
    const QString &stripID, const Strip &restoring, const QString &actionName, bool structural)
{
    if (!m_document.undoManager)
        return;
    // Captures copies, since the closure runs long after the caller's references are gone. The
    // strip is found by id, so it may have moved in the meantime.
    m_document.undoManager->registerUndo(&m_document, [this, stripID, restoring, actionName, structural] {
        Q_ASSERT(ContainerTypes::isMainThread());
        updateStrip(stripID, actionName, structural, [&restoring](Strip &s) { s = restoring; });
    });
}

// Records the objects behind a strip's layers, to be taken before an edit and handed to
// registerStripAndObjectsUndo after it. Layers without an object, or whose object is not found,
// are left out.
DocumentStrips::LayerObjectSnapshots DocumentStrips::layerObjectSnapshots(const QString &stripID)
{
    LayerObjectSnapshots snapshots;
    if (const Strip *s = strip(stripID))
        for (const StripLayer &layer : s->layers)
            if (const TesselObjectPtr object = layer.objectID ? objectByID(*layer.objectID) : nullptr)
                snapshots.append({object->uuid(), DocumentPool::snapshotBlob(*object)});
    return snapshots;
}

// Call this after the edit, with the strip and snapshots from before it, since the present state
// of each object is compared with its snapshot.
void DocumentStrips::registerStripAndObjectsUndo(
    const QString &stripID, const Strip &restoring, const LayerObjectSnapshots &objects, const QString &actionName)
{
    TCUndoManager *undo = m_document.undoManager;
    if (!undo)
        return;
    // The group makes the strip's step and those of its objects a single undo for the user.
    undo->beginUndoGrouping();
    registerStripUndo(stripID, restoring, actionName, true);
    // Values the edit gave the objects' children go with the strip's own change.
    for (const auto &[id, before] : objects) {
        const TesselObjectPtr object = objectByID(id);
        // Objects that have gone or whose form is unchanged add no step to the group.
        if (object && before.isValid() && DocumentPool::snapshotBlob(*object).form() != before.form())
            m_document.pool().registerSubtreeUndo(id, before, m_selection, {}, {}, ClearedAliases{});
    }
    undo->endUndoGrouping();
    undo->setActionName(actionName);
}

// For edits that replace a strip and may also change which one is active; registerStripUndo brings
// back the strip alone.
void DocumentStrips::registerStripSwapUndo(const QString &stripID, const Strip &restoring,
    const std::optional<QString> &activeStripID, const QString &actionName)
{
    if (!m_document.undoManager)
        return;
    m_document.undoManager->registerUndo(&m_document, [this, stripID, restoring, activeStripID, actionName] {
        Q_ASSERT(ContainerTypes::isMainThread());
        runStripSwap(stripID, restoring, activeStripID, actionName);
    });
}

// Exchanges the stored strip and the active id for the given ones and registers the exchange the
// other way round. If undo puts A in place of B, the next step puts B back in place of A.
void DocumentStrips::runStripSwap(const QString &stripID, const Strip &restoring,
    const std::optional<QString> &activeStripID, const QString &actionName)
{
    const std::optional<qsizetype> index = stripIndex(stripID);
    if (!index)
        return;
    // Both present values are saved before they are overwritten, as they are what the opposite
    // step restores.
    const Strip current = m_strips.at(*index);
    const std::optional<QString> currentActive = m_activeStripID;
    m_strips[*index] = restoring;
    emit stripsChanged();
    setActiveStripID(activeStripID);
    dropCachedSequence();
    setSelection({});
    structuralBumps();
    if (m_document.undoManager) {
        registerStripSwapUndo(stripID, current, currentActive, actionName);
        m_document.undoManager->setActionName(actionName);
    }
}

// MARK: Field setters

namespace {
// Makes a change function that sets one field. Field and value are captured by copy, so the
// function can outlive the setter that made it.
template <class T> std::function<void(Strip &)> store(T Strip::*field, T value)
{
    return [field, value](Strip &s) { s.*field = value; };
}
} // namespace

// The one setter in this group that counts as structural, so a new name also reaches the pool
// revision and playback preparation.
void DocumentStrips::renameStrip(const QString &id, const QString &name)
{
    updateStrip(id, QStringLiteral("Rename Strip"), true, store(&Strip::name, name));
}
// The action name tells the direction of the edit, and undoing or redoing keeps that name.
void DocumentStrips::setStripShowGrid(const QString &id, bool value)
{
    updateStrip(
        id, value ? QStringLiteral("Show Grid") : QStringLiteral("Hide Grid"), false, store(&Strip::showGrid, value));
}
void DocumentStrips::setStripMuted(const QString &id, bool value)
{
    updateStrip(
        id, value ? QStringLiteral("Mute Strip") : QStringLiteral("Unmute Strip"), false, store(&Strip::muted, value));
}
void DocumentStrips::setStripSolo(const QString &id, bool value)
{
    updateStrip(
        id, value ? QStringLiteral("Solo Strip") : QStringLiteral("Unsolo Strip"), false, store(&Strip::solo, value));
}
void DocumentStrips::setStripFlipsValueAxis(const QString &id, bool value)
{
    // The value is wrapped because `store` deduces T from both arguments, and a plain bool would
    // not agree with the optional field.
    updateStrip(id, QStringLiteral("Flip Axis"), false, store(&Strip::flipsValueAxis, std::optional<bool>(value)));
}
// Stored as given; effectiveClampRange fits it into the range of the axis when it is read. No
// value removes the limit.
void DocumentStrips::setStripClampRange(const QString &id, const std::optional<Strip::ValueRange> &value)
{
    updateStrip(id, QStringLiteral("Set Value Limit"), false, store(&Strip::clampRange, value));
}
void DocumentStrips::setStripPlayerKind(const QString &id, const std::optional<QString> &value)
{
    updateStrip(id, QStringLiteral("Set Player"), false, store(&Strip::playerKind, value));
    // Also when nothing changed: the patch may have been edited since the strip became a Csound strip.
    if (value == u"csound")
        m_document.csound().prepareCsoundInBackground();
}
// Here and in the override setters that follow, std::nullopt removes the override and any other
// value is stored as passed.
void DocumentStrips::setStripAudioFileNameOverride(const QString &id, const std::optional<QString> &value)
{
    updateStrip(id, QStringLiteral("Set Audio File Override"), false, store(&Strip::audioFileNameOverride, value));
}
void DocumentStrips::setStripVideoFileNameOverride(const QString &id, const std::optional<QString> &value)
{
    updateStrip(id, QStringLiteral("Set Video File Override"), false, store(&Strip::videoFileNameOverride, value));
}
void DocumentStrips::setStripMIDIChannelOverride(const QString &id, const std::optional<qint64> &value)
{
    updateStrip(id, QStringLiteral("Set MIDI Channel Override"), false, store(&Strip::midiChannelOverride, value));
}
void DocumentStrips::setStripMIDIMessageOverride(const QString &id, const std::optional<QString> &value)
{
    updateStrip(id, QStringLiteral("Set MIDI Message Override"), false, store(&Strip::midiMessageOverride, value));
}
void DocumentStrips::setStripCtlIdOverride(const QString &id, const std::optional<qint64> &value)
{
    updateStrip(id, QStringLiteral("Set Controller Number Override"), false, store(&Strip::ctlIdOverride, value));
}
void DocumentStrips::setStripMIDIValueSourceOverride(const QString &id, const std::optional<QString> &value)
{
    updateStrip(
        id, QStringLiteral("Set MIDI Value Source Override"), false, store(&Strip::midiValueSourceOverride, value));
}
void DocumentStrips::setStripOSCIPAddressOverride(const QString &id, const std::optional<QString> &value)
{
    updateStrip(id, QStringLiteral("Set OSC IP Override"), false, store(&Strip::oscIPAddressOverride, value));
}
void DocumentStrips::setStripOSCPortOverride(const QString &id, const std::optional<qint64> &value)
{
    updateStrip(id, QStringLiteral("Set OSC Port Override"), false, store(&Strip::oscPortOverride, value));
}
void DocumentStrips::setStripOSCAddressOverride(const QString &id, const std::optional<QString> &value)
{
    updateStrip(id, QStringLiteral("Set OSC Address Override"), false, store(&Strip::oscAddressOverride, value));
}
void DocumentStrips::setStripOSCValueSourceOverride(const QString &id, const std::optional<QString> &value)
{
    updateStrip(
        id, QStringLiteral("Set OSC Value Source Override"), false, store(&Strip::oscValueSourceOverride, value));
}
void DocumentStrips::setStripShellKindOverride(const QString &id, const std::optional<QString> &value)
{
    updateStrip(id, QStringLiteral("Set Shell Kind Override"), false, store(&Strip::shellKindOverride, value));
}
void DocumentStrips::setStripShellCommandOverride(const QString &id, const std::optional<QString> &value)
{
    updateStrip(id, QStringLiteral("Set Shell Command Override"), false, store(&Strip::shellCommandOverride, value));
}
void DocumentStrips::setStripShellValueSourceOverride(const QString &id, const std::optional<QString> &value)
{
    updateStrip(
        id, QStringLiteral("Set Shell Value Source Override"), false, store(&Strip::shellValueSourceOverride, value));
}
// A strip names either an instrument or an instrument group, so setting one drops the other. With
// group 3 set, choosing an instrument clears the group, and a single undo brings the 3 back.
void DocumentStrips::setStripCsoundInstrumentOverride(const QString &id, const std::optional<CsoundInstrumentID> &value)
{
    updateStrip(id, QStringLiteral("Set Csound Instrument Override"), false, [value](Strip &s) {
        s.csoundInstrumentOverride = value;
        // Clearing the instrument leaves the group alone; only a real value pushes it out.
        if (value)
            s.csoundInstrumentGroup.reset();
    });
}
// The mirror of the setter above: a group drops the instrument override, and clearing the group
// keeps it.
void DocumentStrips::setStripCsoundInstrumentGroup(const QString &id, const std::optional<qint64> &value)
{
    updateStrip(id, QStringLiteral("Set Csound Instrument Group"), false, [value](Strip &s) {
        s.csoundInstrumentGroup = value;
        if (value)
            s.csoundInstrumentOverride.reset();
    });
}
