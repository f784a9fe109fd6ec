#pragma once

#include <QtCore/QPointer>

#include <vector>

class DocumentRecord;
class TesselDocument;

/// Which document each shown document window displays, for code that starts from the
/// controller's records (the scripting commands). Headless; main thread.
class DocumentWindowRegistry
{
public:
    struct Link
    {
        QPointer<DocumentRecord> record;
        QPointer<TesselDocument> document;
    };

    static DocumentWindowRegistry &shared();

    /// Notes that the record's window shows `document`, after dropping lapsed links.
    void link(DocumentRecord &record, TesselDocument &document);
    /// The document linked to the record, when the link still holds.
    TesselDocument *documentFor(const DocumentRecord *record) const;
    void dropLapsedLinks();

    /// One entry per record whose window has shown its content.
    std::vector<Link> links;
};
