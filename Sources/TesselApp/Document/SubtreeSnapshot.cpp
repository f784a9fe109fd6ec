/*
 * Captures an object tree in two passes and rebuilds it in two. The constructor takes the
 * dictionary form, then walks the live tree for the data kept beside it, filed by uuid. Restoring
 * makes detached objects from the form, then walks them and hands each its data back. The second
 * walk finds that data only because the rebuilt objects carry the ids of the captured ones.
 */
#include "TesselApp/Document/SubtreeSnapshot.h"

#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselCore/ObjectModel/TOAnswerByKind.h>

namespace {

/// Whether the object is of a kind that keeps data outside its form.
bool keepsBulkData(const TesselObject &object)
{
    // The answer rests on the object's type alone, never on its values, so it can be asked once by
    // kind. A further kind with bulk data needs a branch in bulkDataOf and putBack too, or its
    // data is lost on restore.
    return dynamic_cast<const FFT *>(&object) != nullptr || dynamic_cast<const Envelope *>(&object) != nullptr;
}

std::optional<SubtreeSnapshot::BulkData> bulkDataOf(const TesselObject &object)
{
    if (!TOAnswerByKind<keepsBulkData>(object))
        return std::nullopt;
    if (const auto *fft = dynamic_cast<const FFT *>(&object)) {
        SubtreeSnapshot::BulkData data;
        // Set even when the planes are empty, so that putBack restores an empty spectrum as well.
        data.hasSpectrum = true;
        data.magnitude = fft->magnitudeData();
        data.phase = fft->phaseData();
        data.channelMagnitudes = fft->channelMagnitudeData();
        data.channelPhases = fft->channelPhaseData();
        data.binCount = fft->binCount();
        data.sampleRate = fft->sampleRate();
        return data;
    }
    if (const auto *envelope = dynamic_cast<const Envelope *>(&object)) {
        SubtreeSnapshot::BulkData data;
        if (!envelope->sampleData().isNull())
            data.samples = envelope->sampleData();
        // The frames the form leaves out: a contour's curve, an envelope's own frames.
        const bool contour = dynamic_cast<const PitchContour *>(&object) != nullptr;
        if (const TCValue *frames = object.dictionary().find(contour ? u"curve" : u"envelope"))
            data.frames = *frames;
        // An envelope with neither gets no entry, which lets a tree without bulk data skip the
        // second walk of restore.
        if (!data.samples && !data.frames)
            return std::nullopt;
        return data;
    }
    return std::nullopt;
}

void collect(const TesselObject &object, QHash<QString, SubtreeSnapshot::BulkData> &into)
{
    // Objects sharing an id share one entry, and the one met later in this parent-first walk
    // replaces the earlier.
    if (std::optional<SubtreeSnapshot::BulkData> data = bulkDataOf(object))
        into.insert(object.uuid(), std::move(*data));
    for (const TesselObjectPtr &child : object.subObjects())
        collect(*child, into);
}

void putBack(TesselObject &object, const QHash<QString, SubtreeSnapshot::BulkData> &bulk)
{
    const auto found = bulk.constFind(object.uuid());
    if (found != bulk.constEnd()) {
        const SubtreeSnapshot::BulkData &data = *found;
        if (auto *fft = dynamic_cast<FFT *>(&object); fft != nullptr && data.hasSpectrum) {
            fft->setMagnitudeData(data.magnitude);
            fft->setPhaseData(data.phase);
            fft->setChannelMagnitudeData(data.channelMagnitudes);
            fft->setChannelPhaseData(data.channelPhases);
            fft->setBinCount(data.binCount);
            fft->setSampleRate(data.sampleRate);
        } else if (auto *envelope = dynamic_cast<Envelope *>(&object)) {
            if (data.samples)
                envelope->setSampleData(*data.samples);
            // Stored directly: the restored tree is detached, and the frames come back as they were.
            if (data.frames) {
                const bool contour = dynamic_cast<PitchContour *>(&object) != nullptr;
                object.dictionary().insert(TCKey(contour ? "curve" : "envelope"), *data.frames);
            }
        }
    }
    for (const TesselObjectPtr &child : object.subObjects())
        putBack(*child, bulk);
}

/// The tree of a form, each object made by the form reader. Children are attached here rather than
/// by the reader, which announces each one although the tree is detached (and an open document
/// answers every such announcement).
TesselObjectPtr objectTreeFromForm(const TCDictionary &form)
{
    const TCValue *children = form.find(u"subObjects");
    // A leaf goes to the reader whole, as there are no children to hold back from it.
    if (children == nullptr || !children->isArray() || children->array().isEmpty())
        return TesselObject::objectFromXMLDictionary(form);
    // Removing the key from a copy leaves the snapshot's form intact, so it can be restored again.
    TCDictionary own = form;
    own.remove(u"subObjects");
    TesselObjectPtr object = TesselObject::objectFromXMLDictionary(own);
    if (!object)
        return nullptr;
    TesselObjectList &list = object->mutableSubObjects();
    list.reserve(static_cast<std::size_t>(children->array().size()));
    for (const TCValue &element : children->array()) {
        // An element that is no dictionary, or that yields no object, is left out with its subtree
        // while its siblings keep their order: of three children with an unreadable second, the
        // first and third remain.
        if (!element.isDictionary())
            continue;
        if (TesselObjectPtr child = objectTreeFromForm(element.dictionary())) {
            // The parent is set before the move, which leaves child empty.
            child->setSuperObject(object);
            list.push_back(std::move(child));
        }
    }
    return object;
}

} // namespace

SubtreeSnapshot::SubtreeSnapshot(const TesselObject &object)
    : m_form(TCValue(object.xmlDictionary()))
{
    collect(object, m_bulk);
}

TesselObjectPtr SubtreeSnapshot::restore() const
{
    if (!isValid())
        return nullptr;
    TesselObjectPtr object = objectTreeFromForm(m_form.dictionary());
    if (object && !m_bulk.isEmpty())
        putBack(*object, m_bulk);
    return object;
}
