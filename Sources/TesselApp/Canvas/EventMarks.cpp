/*
 * Toggles mute, edits event colours as one undoable session, and selects the active layer's events
 * that lack something their player requires. A colour session starts by recording target ids and
 * old values in eventColourEdit; each colour picked is then written straight to the events, and
 * ending the session registers a single undo step holding the old values. The colour panel drives
 * the apply and end calls through callbacks that check the session's serial first. Restoring
 * writes the recorded values back and registers the opposite step.
 */
#include "TesselApp/Canvas/EventMarks.h"

#include "TesselApp/Canvas/ContainerEventBuilder.h"
#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Shell/ColorPanelBridge.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "Values/HexColour.h"

#include <TesselCore/TCUndoManager.h>
#include <TesselPluginAPI/Playback/PlayableEvent.h>

#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <cmath>

using ContainerEventBuilder::isNumber;

namespace {

const QString colourKey = QStringLiteral("colour");

/// Missing, non-numeric and non-finite starts all read 0, so no NaN reaches a comparison.
double startOf(const TesselObject &event)
{
    const TCValue start = event.valueForKey(u"start");
    if (!isNumber(start))
        return 0;
    const double seconds = start.realValue();
    return std::isfinite(seconds) ? seconds : 0;
}

bool mutedFlag(const TesselObject &event)
{
    const TCValue muted = event.valueForKey(u"muted");
    return isNumber(muted) && muted.boolValue();
}

// An absent key gives a null value, which restoreEventColours later takes as the order to remove
// the key.
TCValue storedValue(const TesselObject &object, const QString &key)
{
    const TCValue *stored = object.dictionary().find(key);
    return stored ? *stored : TCValue();
}

/// The edit's values, one per target id; a target no longer in the document gives null.
QList<TCValue> currentValues(TesselDocument &document, const QStringList &targetIDs, const QString &key)
{
    QList<TCValue> values;
    values.reserve(targetIDs.size());
    const TesselDocument::ObjectIndex &index = document.objectIndex();
    for (const QString &id : targetIDs) {
        const TesselObjectPtr target = index.value(id);
        // Missing targets still add an entry, so that values and targetIDs keep matching by index.
        values.append(target ? storedValue(*target, key) : TCValue());
    }
    return values;
}

/// What every change of an event's look or sound is published with.
void publishEventValueChange(TesselDocument &document)
{
    ++document.editRevision;
    document.editTicker().advance();
    document.pool().scheduleCsoundAutomationPrewarm();
    document.schedulePlaybackPreparation();
}

} // namespace

// MARK: Mute

void TesselCanvas::toggleMute(const QSet<QString> &ids)
{
    const TesselObjectPtr sequence = editedSequence();
    if (!sequence || ids.isEmpty())
        return;
    // Finds the selected direct child with the smallest start; on a tie the first in child order
    // stays. If the event at 1 s is muted and the one at 2 s is not, both end up unmuted.
    const TesselObject *reference = nullptr;
    double earliest = 0;
    for (const TesselObjectPtr &child : sequence->subObjects()) {
        if (!ids.contains(child->uuid()))
            continue;
        const double start = startOf(*child);
        if (!reference || start < earliest) {
            reference = child.get();
            earliest = start;
        }
    }
    if (!reference)
        return;
    // One state for all: a mixed selection ends up uniform, decided by its earliest event.
    const bool muted = !mutedFlag(*reference);
    forEachChild(ids, {}, [muted](TesselObject &event) { event.setValueForKey(TCValue(muted), TCKey("muted")); });
    publishEventValueChange(m_document);
}

// MARK: Event colours

bool TesselCanvas::beginEventColourEdit(const std::optional<QSet<QString>> &ids, const QString &key)
{
    // An edit still open gets its own step first: the two never share one.
    endEventColourEdit();
    const TesselObjectPtr sequence = editedSequence();
    if (!sequence)
        return false;
    // No ids at all means the current selection. An empty set is taken literally and leads to the
    // false return below.
    const QSet<QString> wanted = ids ? *ids : m_document.strips().selection();
    EventColourEdit edit;
    edit.key = key;
    for (const TesselObjectPtr &child : sequence->subObjects())
        if (wanted.contains(child->uuid())) {
            // Id and old value are appended together, as the undo step pairs them by index.
            edit.targetIDs.append(child->uuid());
            edit.before.append(storedValue(*child, key));
        }
    if (edit.targetIDs.isEmpty())
        return false;
    // Shared by all canvases and only counted up, so a late callback cannot mistake a newer edit
    // for its own.
    static quint64 lastSerial = 0;
    edit.serial = ++lastSerial;
    eventColourEdit = std::move(edit);
    return true;
}

// Writes the colour at once without registering undo; endEventColourEdit does that for the whole
// session. It may run many times per edit, and does nothing when none is open.
void TesselCanvas::applyEventColour(const QColor &colour)
{
    if (!eventColourEdit)
        return;
    const TCValue hex(HexColour::hexString(colour));
    const TCKey key(eventColourEdit->key);
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    // Held: a write may lead to the index being rebuilt.
    TesselObjectList targets;
    // Ids that no longer resolve are skipped, and the remaining targets are still coloured.
    for (const QString &id : eventColourEdit->targetIDs)
        if (TesselObjectPtr target = index.value(id))
            targets.push_back(std::move(target));
    for (const TesselObjectPtr &target : targets)
        target->setValueForKey(hex, key);
    publishEventValueChange(m_document);
}

void TesselCanvas::endEventColourEdit()
{
    if (!eventColourEdit)
        return;
    // The edit is taken out and cleared before the undo step is registered, so a second end call
    // finds nothing and adds no second step.
    const EventColourEdit edit = std::move(*eventColourEdit);
    eventColourEdit.reset();
    // These are the values from the moment the edit opened. After picking three colours in a row,
    // one undo returns to the state before the first.
    registerEventColourUndo(edit.targetIDs, edit.key, edit.before,
        edit.key == colourKey ? QStringLiteral("Set Colour") : QStringLiteral("Set Text Colour"));
}

// Expects beginEventColourEdit to have succeeded, and returns without a panel otherwise.
void TesselCanvas::openEventColourPanel(const std::optional<QColor> &initial)
{
    if (!eventColourEdit)
        return;
    // The callbacks may outlive the document; the QPointer then reads null and isOpen gives false.
    const QPointer<TesselDocument> document(&m_document);
    const quint64 serial = eventColourEdit->serial;
    // Callbacks of an edit that has ended since (a later begin, a panel taken over) do nothing.
    const auto isOpen = [document, serial] {
        return document && document->canvas().eventColourEdit && document->canvas().eventColourEdit->serial == serial;
    };
    // Runs once control is back in the event loop, so the edit may have ended by then and is
    // checked again. The timer is bound to this canvas and is dropped if the canvas is destroyed.
    QTimer::singleShot(0, this, [isOpen, document, initial] {
        if (!isOpen())
            return;
        ColorPanelBridge *panel = ColorPanelBridge::shared();
        // With no panel there is no close callback to end the edit, so it is ended here.
        if (!panel) {
            document->canvas().endEventColourEdit();
            return;
        }
        panel->open(
            initial,
            [isOpen, document](const QColor &colour) {
                if (isOpen())
                    document->canvas().applyEventColour(colour);
            },
            [isOpen, document] {
                if (isOpen())
                    document->canvas().endEventColourEdit();
            });
    });
}

QStringList TesselCanvas::eventColourTargets() const
{
    return eventColourEdit ? eventColourEdit->targetIDs : QStringList();
}

QString TesselCanvas::eventColourKey() const
{
    return eventColourEdit ? eventColourEdit->key : colourKey;
}

void TesselCanvas::registerEventColourUndo(
    const QStringList &targetIDs, const QString &key, const QList<TCValue> &values, const QString &actionName)
{
    TCUndoManager *undo = m_document.undoManager;
    if (undo == nullptr)
        return;
    const QPointer<TesselDocument> document(&m_document);
    // Ids, key and values are captured by copy, because the edit they came from is already cleared
    // when the step runs.
    undo->registerUndo(&m_document, [document, targetIDs, key, values, actionName] {
        if (document)
            document->canvas().restoreEventColours(targetIDs, key, values, actionName);
    });
    undo->setActionName(actionName);
}

void TesselCanvas::restoreEventColours(
    const QStringList &targetIDs, const QString &key, const QList<TCValue> &values, const QString &actionName)
{
    // Read before anything is written, since these values form the opposite step. If a colour was
    // added where none was stored, undo removes the key and registers the colour for putting back.
    const QList<TCValue> replaced = currentValues(m_document, targetIDs, key);
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    TesselObjectList targets;
    // Unlike in applyEventColour, missing targets stay in the list as null, so that index i still
    // matches values[i].
    for (const QString &id : targetIDs)
        targets.push_back(index.value(id));
    const TCKey storedKey(key);
    for (qsizetype i = 0; i < targetIDs.size() && i < values.size(); ++i) {
        const TesselObjectPtr &target = targets[std::size_t(i)];
        if (!target)
            continue;
        // Null stands for a key that was absent when the values were read. Removing it brings that
        // state back, rather than storing a null.
        if (values[i].isNull())
            target->removeObjectForKey(storedKey);
        else
            target->setValueForKey(values[i], storedKey);
    }
    publishEventValueChange(m_document);
    registerEventColourUndo(targetIDs, key, replaced, actionName);
}

// MARK: Unplayable events

std::optional<qsizetype> TesselCanvas::selectUnplayableEventsInActiveLayer()
{
    // An empty result means the check could not be made. A result of 0 means it was made and found
    // nothing, and in that case the selection is cleared.
    if (!playability)
        return std::nullopt;
    const std::optional<EventPlayability::LayerContents> contents = playability->playableLayerContents();
    if (!contents || !contents->sequence)
        return std::nullopt;
    QSet<QString> unplayable;
    for (const TesselObjectPtr &leaf : playability->leaves(contents->sequence)) {
        if (!leaf || DocumentInspector::isEffectivelyMuted(*leaf))
            continue;
        const TCValue duration = leaf->valueForKey(u"duration");
        // Each leaf is checked as the playable event it would become. Its absolute start is used
        // because a leaf may lie inside folded events; a duration that is no number counts as 0.
        const PlayableEvent event = PlayableEvent::eventWithObjectID(leaf->uuid(), contents->strip.id,
            leaf->absoluteStart(), isNumber(duration) ? duration.realValue() : 0,
            playability->playableValues(*leaf, contents->playerKind, contents->strip));
        if (!playability->missingEventRequirements(contents->playerKind, event).isEmpty())
            unplayable.insert(leaf->uuid());
    }
    // Replaces the earlier selection instead of adding to it.
    m_document.strips().setSelection(unplayable);
    return unplayable.size();
}
