#pragma once

#include "../Pool/AliasTestSupport.h"
#include "EventCardsTestSupport.h"

#include "TesselApp/Canvas/EventContextMenu.h"
#include "TesselApp/Strips/Strip.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/TCUndoManager.h>

#include <QtCore/QCoreApplication>

#include <memory>

namespace EventMenuTesting {

using namespace EventCardsTesting;

/// A document of its own (so that tests can close it): the top-level sequence "SEQ" with E1 (1 s,
/// holding E1a), E2 (2 s) and E3 (4 s), each 1 s long, shown by the active layer of one strip;
/// with `media`, also the audio file "take.wav" (A1), the video file "clip.mov" (V1), and one
/// event of each file kind among the children (FA, FV, FD, FT).
struct MenuScene
{
    explicit MenuScene(const QString &containerType = QStringLiteral("Volume"), bool media = false)
    {
        doc->undoManager = &undo;
        sequence = make(QStringLiteral("SEQ"), 0, 5);
        doc->model().objects().push_back(sequence);
        const double starts[] = {1, 2, 4};
        for (int i = 0; i < 3; ++i)
            adopt(sequence, make(QStringLiteral("E%1").arg(i + 1), starts[i], 1));
        adopt(object(QStringLiteral("E1")), make(QStringLiteral("E1a"), 0, 0.5));
        if (media) {
            named(TesselObject::make<AudioFile>(), QStringLiteral("A1"), QStringLiteral("take.wav"), nullptr);
            named(TesselObject::make<VideoFile>(), QStringLiteral("V1"), QStringLiteral("clip.mov"), nullptr);
            named(TesselObject::make<AudioFile>(), QStringLiteral("FA"), QStringLiteral("fa.wav"), sequence);
            named(TesselObject::make<VideoFile>(), QStringLiteral("FV"), QStringLiteral("fv.mov"), sequence);
            named(TesselObject::make<DataFile>(), QStringLiteral("FD"), QStringLiteral("fd.bin"), sequence);
            named(TesselObject::make<TextFile>(), QStringLiteral("FT"), QStringLiteral("ft.txt"), sequence);
        }
        Strip strip;
        strip.id = QStringLiteral("S1");
        StripLayer layer;
        layer.id = QStringLiteral("S1L1");
        layer.name = QStringLiteral("Layer");
        layer.containerType = containerType;
        layer.objectID = QStringLiteral("SEQ");
        strip.layers = {layer};
        strip.activeLayerID = layer.id;
        strip.height = 264;
        doc->strips().setStrips({strip});
        doc->strips().setActiveStripID(strip.id);
        doc->resetObjectIndex();
    }
    ~MenuScene() { undo.removeAllActions(); }

    TesselObjectPtr object(const QString &id) { return doc->objectIndex().value(id); }
    EventMenu menu(const QString &clicked, const QSet<QString> &ids, double pasteAt = 0)
    {
        return doc->canvas().eventContextMenu(clicked, ids, pasteAt);
    }
    QStringList repeatedIDs() const { return AliasTesting::repeatedIDs(doc->model().objects()); }
    /// Lets queued calls run and the undo manager close the group of the current event.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    TCUndoManager undo;
    std::unique_ptr<TesselDocument> doc = std::make_unique<TesselDocument>();
    TesselObjectPtr sequence;

private:
    void named(const TesselObjectPtr &file, const QString &id, const QString &name, const TesselObjectPtr &parent)
    {
        file->adoptIdentity(id);
        put(file, "name", TCValue(name));
        put(file, "start", TCValue(6.0));
        put(file, "duration", TCValue(1.0));
        if (parent)
            adopt(parent, file);
        else
            doc->model().objects().push_back(file);
    }
};

/// The titles of the entries in order, "-" for a separator and "Title>" for a submenu.
inline QStringList outline(const EventMenu &entries)
{
    QStringList titles;
    for (const EventMenuEntry &entry : entries)
        titles.append(entry.isSeparator() ? QStringLiteral("-") : entry.isSubmenu() ? entry.title + u'>' : entry.title);
    return titles;
}

/// The entry reached through the titles, one per level; none when a title is missing.
inline const EventMenuEntry *find(const EventMenu &entries, const QStringList &path)
{
    const EventMenu *level = &entries;
    const EventMenuEntry *found = nullptr;
    for (const QString &title : path) {
        found = nullptr;
        for (const EventMenuEntry &entry : *level)
            if (!entry.isSeparator() && entry.title == title)
                found = &entry;
        if (!found)
            return nullptr;
        level = &found->entries;
    }
    return found;
}

} // namespace EventMenuTesting
