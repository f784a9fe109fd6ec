#pragma once

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/TCDictionary.h>
#include <TesselCore/TCFiles.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QString>

/// What a worker does of a save: the property list of a document's root written and staged under
/// a temporary name beside `file`. It holds nothing of the record or the document, so that neither
/// is touched off the main thread, and a close meanwhile cannot pull anything from under it. Save
/// and the recovery copies both write through it.
struct DocumentSaveWriting
{
    QString file;
    TCDictionary root;
    TCStagedFile document;
    TesselError error;
    bool staged = false;

    void run()
    {
        TesselError writeError;
        const QByteArray bytes = TesselDocumentModel::dataRepresentation(root, &writeError);
        // Freed here: a large root takes a while to let go of, too.
        root = TCDictionary();
        if (bytes.isEmpty() && writeError.isSet()) {
            error = writeError;
            return;
        }
        staged = document.stage(file, {QByteArrayView(bytes)}, &error);
    }
};
