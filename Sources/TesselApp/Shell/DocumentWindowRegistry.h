#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <vector>

class DocumentRecord;
class QObject;
class SettlesBeforeDocumentClose;
class TesselDocument;

/// Which document each shown document window displays, for code that starts from the
/// controller's records (the scripting commands), and the secondary windows that belong to a
/// document (kitchens and the like), which close when it closes. Windows with something to
/// decide settle before their document closes or the application quits. Headless; main thread.
class DocumentWindowRegistry
{
public:
    struct Link
    {
        QPointer<DocumentRecord> record;
        QPointer<TesselDocument> document;
    };
    /// Closes the windows that belong to whichever document is open (the Csound editors, the media
    /// preview); the window layer installs it.
    using SceneCloser = std::function<void()>;

    static DocumentWindowRegistry &shared();

    /// Notes that the record's window shows `document`, after dropping lapsed links.
    void link(DocumentRecord &record, TesselDocument &document);
    /// The document linked to the record, when the link still holds.
    TesselDocument *documentFor(const DocumentRecord *record) const;
    void dropLapsedLinks();

    /// `window` is any object with a "close" slot; a window that goes first is forgotten.
    /// Registering a window again moves it to the end with the new settler.
    void registerWindow(QObject *window, TesselDocument &document, SettlesBeforeDocumentClose *settler = nullptr);
    /// A window asked only when the application quits, after every document's settlers.
    void registerForQuit(QObject *window, SettlesBeforeDocumentClose *settler);
    /// Asks the document's settlers that need it, in order; the first refusal answers false.
    bool settle(const TesselDocument &document);
    /// Every document's settlers, then the quit settlers; the first refusal answers false.
    bool settleAll();
    /// Closes the document's windows that are visible (minimised included; a hidden one is left),
    /// then the document scenes.
    void closeAll(TesselDocument &document);
    void setSceneCloser(SceneCloser closer) { m_sceneCloser = std::move(closer); }
    /// "csoundPatchEditor", "csoundPFieldMatrix", "csoundInstrumentMatrix", or one of them + "-" + n.
    static bool isDocumentScene(const QString &identifier);
    /// Called as a settler goes.
    void forgetSettler(const SettlesBeforeDocumentClose *settler);
    /// The live windows registered for the document, oldest first.
    QList<QObject *> windows(const TesselDocument &document);

    /// One entry per record whose window has shown its content.
    std::vector<Link> links;

private:
    struct OwnedWindow
    {
        QPointer<QObject> window;
        SettlesBeforeDocumentClose *settler = nullptr;
    };
    static bool settleEntries(const QList<OwnedWindow> &entries);
    static void addEntry(QList<OwnedWindow> &entries, QObject *window, SettlesBeforeDocumentClose *settler);

    QHash<const TesselDocument *, QList<OwnedWindow>> m_ownedWindows;
    /// Documents in the order their first window registered, for a stable quit order.
    QList<const TesselDocument *> m_documentOrder;
    QList<OwnedWindow> m_quitSettlers;
    SceneCloser m_sceneCloser;
};
