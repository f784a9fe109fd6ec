/*
 * Tracks two separate relations: which document a record's window shows, and which secondary
 * windows belong to a document. Closing is meant to go in two steps, settle() asking the windows'
 * settlers and closeAll() then closing the windows without asking again. Quitting goes through
 * settleAll(), which visits documents in their order of registration. Windows are held by guarded
 * pointers, while settlers are plain pointers that forgetSettler() must clear.
 */
#include "TesselApp/Shell/DocumentWindowRegistry.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Shell/DocumentController.h"
#include "TesselApp/Shell/SettlesBeforeDocumentClose.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>

#include <algorithm>

DocumentWindowRegistry &DocumentWindowRegistry::shared()
{
    static DocumentWindowRegistry registry;
    return registry;
}

void DocumentWindowRegistry::dropLapsedLinks()
{
    std::erase_if(links, [](const Link &link) { return link.record.isNull() || link.document.isNull(); });
}

void DocumentWindowRegistry::link(DocumentRecord &record, TesselDocument &document)
{
    dropLapsedLinks();
    const auto found
        = std::find_if(links.begin(), links.end(), [&record](const Link &link) { return link.record == &record; });
    // A known record keeps its place in the list and only changes document. The order matters to
    // FilePanelService::defaultStartFolder(), which searches from the end.
    if (found != links.end())
        found->document = &document;
    else
        links.push_back({&record, &document});
}

TesselDocument *DocumentWindowRegistry::documentFor(const DocumentRecord *record) const
{
    // A link whose record is gone holds a null pointer and would match a null argument, so null is
    // turned away first.
    if (record == nullptr)
        return nullptr;
    for (const Link &link : links) {
        if (link.record == record)
            return link.document.data();
    }
    return nullptr;
}

void DocumentWindowRegistry::addEntry(QList<OwnedWindow> &entries, QObject *window, SettlesBeforeDocumentClose *settler)
{
    // Dead windows are swept out along with any earlier entry for this window, so a window has at
    // most one entry in a list.
    entries.removeIf([window](const OwnedWindow &entry) { return entry.window.isNull() || entry.window == window; });
    entries.append(OwnedWindow{window, settler});
}

void DocumentWindowRegistry::registerWindow(
    QObject *window, TesselDocument &document, SettlesBeforeDocumentClose *settler)
{
    if (window == nullptr)
        return;
    // This must come before the subscript below, which creates the hash entry and would make every
    // document look already known.
    if (!m_ownedWindows.contains(&document))
        m_documentOrder.append(&document);
    addEntry(m_ownedWindows[&document], window, settler);
}

void DocumentWindowRegistry::registerForQuit(QObject *window, SettlesBeforeDocumentClose *settler)
{
    if (window != nullptr)
        addEntry(m_quitSettlers, window, settler);
}

bool DocumentWindowRegistry::settleEntries(const QList<OwnedWindow> &entries)
{
    // A settler may close windows or register others while it asks: the list is a copy, and a
    // settler that went meanwhile has been cleared from the registry's own entries.
    for (const OwnedWindow &entry : entries) {
        if (entry.settler == nullptr)
            continue;
        if (entry.settler->needsSettling() && !entry.settler->settleBeforeDocumentClose())
            return false;
    }
    return true;
}

bool DocumentWindowRegistry::settle(const TesselDocument &document)
{
    // value() gives an empty list for a document with no windows, which settles as true.
    return settleEntries(m_ownedWindows.value(&document));
}

bool DocumentWindowRegistry::settleAll()
{
    // Copied because settling may close documents and change the order. One closed meanwhile is no
    // longer in the hash, and its pointer serves only as a key, so it yields an empty list.
    const QList<const TesselDocument *> documents = m_documentOrder;
    for (const TesselDocument *document : documents)
        if (!settleEntries(m_ownedWindows.value(document)))
            return false;
    return settleEntries(m_quitSettlers);
}

void DocumentWindowRegistry::forgetSettler(const SettlesBeforeDocumentClose *settler)
{
    // Only the settler is cleared; the entry stays, so the window still closes with its document
    // but is no longer asked.
    const auto clear = [settler](QList<OwnedWindow> &entries) {
        for (OwnedWindow &entry : entries)
            if (entry.settler == settler)
                entry.settler = nullptr;
    };
    for (QList<OwnedWindow> &entries : m_ownedWindows)
        clear(entries);
    clear(m_quitSettlers);
}

void DocumentWindowRegistry::closeAll(TesselDocument &document)
{
    // Taken out first: a window that closes may register or close others.
    const QList<OwnedWindow> owned = m_ownedWindows.take(&document);
    m_documentOrder.removeAll(&document);
    // Newest first. Closing one window may delete another in this list, so each guarded pointer is
    // tested when its turn comes.
    for (qsizetype i = owned.size() - 1; i >= 0; --i) {
        const OwnedWindow &entry = owned[i];
        if (entry.window.isNull())
            continue;
        // Visible is also true while minimised; a hidden window stays as it is.
        const QVariant visible = entry.window->property("visible");
        // An object without a "visible" property gives an invalid variant and is closed all the
        // same.
        if (visible.isValid() && !visible.toBool())
            continue;
        QMetaObject::invokeMethod(entry.window.data(), "close");
    }
    if (m_sceneCloser)
        m_sceneCloser();
}

bool DocumentWindowRegistry::isDocumentScene(const QString &identifier)
{
    for (const char *scene : {"csoundPatchEditor", "csoundPFieldMatrix", "csoundInstrumentMatrix"}) {
        const QLatin1StringView name(scene);
        if (identifier == name)
            return true;
        // Something must follow the dash: "csoundPatchEditor" has 17 characters, so
        // "csoundPatchEditor-2" with 19 passes and "csoundPatchEditor-" with 18 does not.
        if (identifier.startsWith(name) && identifier.size() > name.size() + 1 && identifier[name.size()] == u'-')
            return true;
    }
    return false;
}

QList<QObject *> DocumentWindowRegistry::windows(const TesselDocument &document)
{
    QList<QObject *> live;
    for (const OwnedWindow &entry : m_ownedWindows.value(&document))
        if (!entry.window.isNull())
            live.append(entry.window.data());
    return live;
}
