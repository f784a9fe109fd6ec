/*
 * Sets the drawing colours of envelopes, pitch contours and spectra, and makes the changes
 * undoable. The public setters share one template, which finds the object by id, checks its kind,
 * opens an undo step where needed, writes the colours and then notes the edit. The member
 * objectColourEdit joins a run of changes into one step, and a restore closes it. The step keeps
 * ids and texts rather than the object, so a restore looks the object up again.
 */
#include "TesselApp/Canvas/ContentColours.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/TesselDocument.h"

#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/PitchContour.h>

#include <QtCore/QPointer>

namespace {

// A missing key gives an absent entry, which a later restore turns back into a removed key instead
// of an empty text.
std::optional<QString> textOrAbsent(const TCValue &value)
{
    if (!value.isText())
        return std::nullopt;
    return value.text();
}

QList<std::optional<QString>> currentValues(const TesselObject &object, const QStringList &keys)
{
    QList<std::optional<QString>> values;
    values.reserve(keys.size());
    for (const QString &key : keys)
        values.append(textOrAbsent(object.valueForKey(key)));
    return values;
}

} // namespace

void TesselCanvas::setEnvelopeColour(const QString &objectID, const QString &hex)
{
    setObjectColours<Envelope>(
        objectID, {ContentColours::envelopeColourKey}, {hex}, ContentColours::envelopeActionName);
}

void TesselCanvas::setPitchContourColour(const QString &objectID, const QString &hex)
{
    setObjectColours<PitchContour>(
        objectID, {ContentColours::pitchContourColourKey}, {hex}, ContentColours::pitchContourActionName);
}

void TesselCanvas::setFFTColours(const QString &objectID, const QString &midHex, const QString &highHex)
{
    setObjectColours<FFT>(objectID, {ContentColours::spectrumMidColourKey, ContentColours::spectrumHighColourKey},
        {midHex, highHex}, ContentColours::spectrumActionName);
}

template <typename Kind>
void TesselCanvas::setObjectColours(
    const QString &objectID, const QStringList &keys, const QStringList &hexes, const QString &actionName)
{
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const auto found = index.constFind(objectID);
    if (found == index.constEnd())
        return;
    // Held: the index may be rebuilt while the values are set.
    const TesselObjectPtr object = found.value();
    // An id that names another kind of object changes nothing and opens no undo step; a null
    // pointer fails the cast too.
    if (dynamic_cast<const Kind *>(object.get()) == nullptr)
        return;
    // Must come before the loop, since it reads the old colours from the object for the undo step.
    noteObjectColourChange(*object, keys, actionName);
    // `hexes` needs at least as many entries as `keys`, as they are paired by position.
    for (qsizetype i = 0; i < keys.size(); ++i)
        object->setValueForKey(TCValue(hexes[i]), TCKey(keys[i]));
    // Removed after the new colours are stored, so an entry made from the old ones does not
    // outlast the change.
    if (dynamic_cast<const FFT *>(object.get()) != nullptr)
        fftCache.remove(objectID);
    m_document.noteEdit();
}

void TesselCanvas::noteObjectColourChange(
    const TesselObject &object, const QStringList &keys, const QString &actionName)
{
    // While the same edit is open, further changes register nothing. If a colour goes from absent
    // to A, B and C, the one step holds "absent", and undoing it removes the key.
    ObjectColourEdit edit{object.uuid(), keys};
    if (objectColourEdit == edit)
        return;
    objectColourEdit = std::move(edit);
    registerObjectColourUndo(object.uuid(), keys, currentValues(object, keys), actionName);
}

void TesselCanvas::registerObjectColourUndo(const QString &objectID, const QStringList &keys,
    const QList<std::optional<QString>> &values, const QString &actionName)
{
    TCUndoManager *undo = m_document.undoManager;
    if (undo == nullptr)
        return;
    // The step may outlive the document: it then does nothing.
    const QPointer<TesselDocument> document(&m_document);
    undo->registerUndo(&m_document, [document, objectID, keys, values, actionName] {
        if (document)
            document->canvas().restoreObjectColours(objectID, keys, values, actionName);
    });
    undo->setActionName(actionName);
}

void TesselCanvas::restoreObjectColours(const QString &objectID, const QStringList &keys,
    const QList<std::optional<QString>> &values, const QString &actionName)
{
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const auto found = index.constFind(objectID);
    if (found == index.constEnd())
        return;
    const TesselObjectPtr object = found.value();
    // Read before the loop overwrites them: these values become the opposite step registered at
    // the end.
    const QList<std::optional<QString>> replaced = currentValues(*object, keys);
    for (qsizetype i = 0; i < keys.size() && i < values.size(); ++i) {
        if (values[i])
            object->setValueForKey(TCValue(*values[i]), TCKey(keys[i]));
        else
            object->removeObjectForKey(TCKey(keys[i]));
    }
    // Closes the open edit, so the next change of the same keys registers a step of its own
    // instead of joining the one just undone.
    objectColourEdit.reset();
    if (dynamic_cast<const FFT *>(object.get()) != nullptr)
        fftCache.remove(objectID);
    m_document.noteEdit();
    registerObjectColourUndo(objectID, keys, replaced, actionName);
}
