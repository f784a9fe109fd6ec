#pragma once

#include <TesselApp/Strips/Strip.h>

#include <QtCore/QString>

namespace TesselTest {

/// A strip "<stripID>" with one volume layer named "Layer" (`layerID`, else "<stripID>L1"), active,
/// showing `objectID`.
inline Strip stripShowing(
    const QString &objectID, const QString &stripID = QStringLiteral("S1"), const QString &layerID = {})
{
    Strip strip;
    strip.id = stripID;
    StripLayer layer;
    layer.id = layerID.isEmpty() ? stripID + QStringLiteral("L1") : layerID;
    layer.name = QStringLiteral("Layer");
    layer.containerType = QStringLiteral("Volume");
    layer.objectID = objectID;
    strip.layers = {layer};
    strip.activeLayerID = layer.id;
    return strip;
}

/// A python script that writes (to its first argument) one sequence "SEQ" named "Seq" of `events`
/// events "E<i>" of 0.2 s every 0.25 s.
inline QString oneSequenceScript(int events)
{
    return QStringLiteral(R"(
import plistlib, sys
events = [{"type": "TesselObject", "id": "E%d" % i, "name": "e%d" % i, "start": i * 0.25, "duration": 0.2,
           "subObjects": []} for i in range(COUNT)]
seq = {"type": "TesselObject", "id": "SEQ", "name": "Seq", "start": 0.0, "duration": len(events) * 0.25,
       "subObjects": events}
plistlib.dump({"objects": [seq]}, open(sys.argv[1], "wb"))
)")
        .replace(QStringLiteral("COUNT"), QString::number(events));
}

} // namespace TesselTest
