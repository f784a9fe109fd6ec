/*
 * Builds object trees and strips straight in a document, so that tests choose the stored values
 * themselves. The free helpers make objects and write to their dictionaries; the fixture adds them
 * as roots and gives them strips and layers. A strip change is made on a copy of the strip list,
 * which has to be set back to take effect. `adopt` and the strip helpers refresh neither the
 * object index nor the pool's structure revision, so a test that needs either does so itself
 * before it queries.
 */
#pragma once

#include "../Document/DocumentTestSupport.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Alias.h>

#include <utility>

namespace EventCardsTesting {

template <class Kind = TesselObject>
std::shared_ptr<Kind> make(const QString &id, double start = 0, double duration = 0)
{
    std::shared_ptr<Kind> object = TesselObject::make<Kind>();
    object->adoptIdentity(id);
    // Both keys are stored even at 0, so a test of a missing start or duration has to remove them.
    object->dictionary().insert(TCKey("start"), TCValue(start));
    object->dictionary().insert(TCKey("duration"), TCValue(duration));
    return object;
}

inline std::shared_ptr<Alias> makeAlias(const QString &id, const QString &targetID)
{
    std::shared_ptr<Alias> alias = make<Alias>(id);
    // Without a target id the key is left out, which makes an alias that names nothing.
    if (!targetID.isEmpty())
        alias->dictionary().insert(TCKey("targetID"), TCValue(targetID));
    return alias;
}

/// Stores a value as it is, past the object model's constraints and coupled setters.
inline void put(const TesselObjectPtr &object, const char *key, const TCValue &value)
{
    object->dictionary().insert(TCKey(QString::fromLatin1(key)), value);
}

inline TesselObjectPtr adopt(const TesselObjectPtr &parent, const TesselObjectPtr &child)
{
    parent->addSubObject(child, false);
    return child;
}

/// A document with a fixture tree, strips made directly and no undo manager.
class CanvasTest : public DocumentTesting::DocumentTest
{
protected:
    TesselCanvas &canvas() { return doc.canvas(); }

    TesselObjectPtr addRoot(const TesselObjectPtr &object)
    {
        doc.model().objects().push_back(object);
        doc.resetObjectIndex();
        return object;
    }

    /// A strip of one layer of `containerType` showing `objectID`; answers (strip id, layer id).
    std::pair<QString, QString> addStrip(const QString &containerType, const std::optional<QString> &objectID,
        const QString &layerName = QStringLiteral("Layer"))
    {
        Strip strip;
        // Ids count up from the list's size, S1 with layer S1L1 first, and start over at S1 once a
        // test empties the list.
        strip.id = QStringLiteral("S%1").arg(doc.strips().strips().size() + 1);
        StripLayer layer;
        layer.id = strip.id + QStringLiteral("L1");
        layer.name = layerName;
        layer.containerType = containerType;
        layer.objectID = objectID;
        strip.layers = {layer};
        strip.activeLayerID = layer.id;
        strip.height = 264;
        QList<Strip> strips = doc.strips().strips();
        strips.append(strip);
        doc.strips().setStrips(strips);
        return {strip.id, layer.id};
    }

    /// Adds a layer to an existing strip; answers its id.
    QString addLayer(const QString &stripID, const QString &containerType, const std::optional<QString> &objectID,
        const QString &layerName = QStringLiteral("Layer"))
    {
        QList<Strip> strips = doc.strips().strips();
        for (Strip &strip : strips)
            if (strip.id == stripID) {
                StripLayer layer;
                layer.id = stripID + QStringLiteral("L%1").arg(strip.layers.size() + 1);
                layer.name = layerName;
                layer.containerType = containerType;
                layer.objectID = objectID;
                strip.layers.append(layer);
                doc.strips().setStrips(strips);
                return layer.id;
            }
        // An unknown strip id adds nothing and gives an empty id.
        return {};
    }

    void activate(const std::pair<QString, QString> &stripAndLayer)
    {
        QList<Strip> strips = doc.strips().strips();
        for (Strip &strip : strips)
            if (strip.id == stripAndLayer.first)
                strip.activeLayerID = stripAndLayer.second;
        doc.strips().setStrips(strips);
        // The canvas finds no active layer without an active strip, so setting the strip's own
        // active layer is not enough.
        doc.strips().setActiveStripID(stripAndLayer.first);
    }

    // The pointer leads into `cards`, so it is good only while that list lives unchanged; null
    // means no card has the id.
    const ContainerEvent *card(const ContainerEvents &cards, const QString &id)
    {
        for (const ContainerEvent &candidate : cards)
            if (candidate.id == id)
                return &candidate;
        return nullptr;
    }

    TesselDocument doc;
};

} // namespace EventCardsTesting
