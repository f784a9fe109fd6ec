// Arbitrary bytes as a document: read, save what was read, and read the saved bytes back. The
// model must never write a document it cannot read again, and the trees must survive the trip.

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    std::unique_ptr<TesselDocumentModel> model = TesselDocumentModel::fromData(bytes);
    if (!model)
        return 0;

    // Tree operations a document goes through, on a copy of each object.
    for (const TesselObjectPtr &object : model->objects()) {
        TesselObjectPtr copy = object->copy();
        if (copy->subObjectsCount() != object->subObjectsCount())
            std::abort();
        copy->sortChronologically();
        copy->flatten();
        (void)copy->subObjectsAtTime(1.0);
    }

    // A value the XML writer refuses (a date beyond its range, which binary files can hold) makes
    // the save fail with an error; that is reported, not written.
    TesselError error;
    const QByteArray saved = model->dataRepresentation(&error);
    if (saved.isEmpty()) {
        if (!error.isSet())
            std::abort();
        return 0;
    }
    std::unique_ptr<TesselDocumentModel> reread = TesselDocumentModel::fromData(saved, &error);
    if (!reread || reread->objects().size() != model->objects().size()) {
        std::fprintf(stderr, "saved document does not read back: %s\n", qPrintable(error.description()));
        std::abort();
    }
    return 0;
}
