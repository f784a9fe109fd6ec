#include "TesselApp/Shell/DocumentWindowRegistry.h"

#include <QtCore/QHash>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>

namespace {

struct Entry
{
    QPointer<QObject> window;
    DocumentWindowRegistry::Settler settler;
};

QHash<const TesselDocument *, QList<Entry>> &entries()
{
    static QHash<const TesselDocument *, QList<Entry>> table;
    return table;
}

void dropGone(QList<Entry> &list)
{
    list.removeIf([](const Entry &entry) { return entry.window.isNull(); });
}

} // namespace

void DocumentWindowRegistry::registerWindow(QObject *window, TesselDocument &document, Settler settler)
{
    if (window == nullptr)
        return;
    QList<Entry> &list = entries()[&document];
    dropGone(list);
    list.append(Entry{window, std::move(settler)});
}

void DocumentWindowRegistry::closeWindows(TesselDocument &document)
{
    // Taken out first: a window that closes may register or close others.
    QList<Entry> list = entries().take(&document);
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const Entry &entry = list[i];
        if (entry.window.isNull())
            continue;
        if (entry.settler)
            entry.settler();
        if (!entry.window.isNull())
            QMetaObject::invokeMethod(entry.window.data(), "close");
    }
}

QList<QObject *> DocumentWindowRegistry::windows(TesselDocument &document)
{
    QList<QObject *> live;
    auto found = entries().find(&document);
    if (found == entries().end())
        return live;
    dropGone(found.value());
    for (const Entry &entry : found.value())
        live.append(entry.window.data());
    return live;
}
