#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>

#include <functional>
#include <vector>

class DocumentRecord;
class QObject;
class TesselDocument;

/// Which document each shown document window displays, for code that starts from the
/// controller's records (the scripting commands), and the secondary windows that belong to a
/// document (kitchens and the like), which close when it closes. Headless; main thread.
class DocumentWindowRegistry
{
public:
    struct Link
    {
        QPointer<DocumentRecord> record;
        QPointer<TesselDocument> document;
    };
    /// Runs before a secondary window is asked to close, so it can settle what it holds.
    using Settler = std::function<void()>;

    static DocumentWindowRegistry &shared();

    /// Notes that the record's window shows `document`, after dropping lapsed links.
    void link(DocumentRecord &record, TesselDocument &document);
    /// The document linked to the record, when the link still holds.
    TesselDocument *documentFor(const DocumentRecord *record) const;
    void dropLapsedLinks();

    /// `window` is any object with a "close" slot; a window that goes first is forgotten.
    void registerWindow(QObject *window, TesselDocument &document, Settler settler = {});
    /// Settles and closes every live window registered for the document, newest first.
    void closeWindows(TesselDocument &document);
    /// The live windows registered for the document, oldest first.
    QList<QObject *> windows(const TesselDocument &document);

    /// One entry per record whose window has shown its content.
    std::vector<Link> links;

private:
    struct OwnedWindow
    {
        QPointer<QObject> window;
        Settler settler;
    };
    QHash<const TesselDocument *, QList<OwnedWindow>> m_ownedWindows;
};
