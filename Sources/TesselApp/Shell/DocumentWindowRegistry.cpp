#include "DocumentWindowRegistry.h"

#include "TesselApp/Document/DocumentController.h"
#include "TesselApp/Document/TesselDocument.h"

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
    if (found != links.end())
        found->document = &document;
    else
        links.push_back({&record, &document});
}

TesselDocument *DocumentWindowRegistry::documentFor(const DocumentRecord *record) const
{
    if (record == nullptr)
        return nullptr;
    for (const Link &link : links) {
        if (link.record == record)
            return link.document.data();
    }
    return nullptr;
}

void DocumentWindowRegistry::registerWindow(QObject *window, TesselDocument &document, Settler settler)
{
    if (window == nullptr)
        return;
    QList<OwnedWindow> &owned = m_ownedWindows[&document];
    owned.removeIf([](const OwnedWindow &entry) { return entry.window.isNull(); });
    owned.append(OwnedWindow{window, std::move(settler)});
}

void DocumentWindowRegistry::closeWindows(TesselDocument &document)
{
    // Taken out first: a window that closes may register or close others.
    const QList<OwnedWindow> owned = m_ownedWindows.take(&document);
    for (qsizetype i = owned.size() - 1; i >= 0; --i) {
        const OwnedWindow &entry = owned[i];
        if (entry.window.isNull())
            continue;
        if (entry.settler)
            entry.settler();
        if (!entry.window.isNull())
            QMetaObject::invokeMethod(entry.window.data(), "close");
    }
}

QList<QObject *> DocumentWindowRegistry::windows(const TesselDocument &document)
{
    QList<QObject *> live;
    for (const OwnedWindow &entry : m_ownedWindows.value(&document))
        if (!entry.window.isNull())
            live.append(entry.window.data());
    return live;
}
