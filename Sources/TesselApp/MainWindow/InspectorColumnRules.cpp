#include "TesselApp/MainWindow/InspectorColumnRules.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/TesselObject.h>

namespace InspectorColumnRules {

bool isEditable(TesselDocument &document)
{
    if (document.strips().selection().size() >= 2)
        return true;
    const std::optional<QString> id = document.inspector().inspectedID();
    if (!id)
        return false;
    const TesselObjectPtr object = document.objectIndex().value(*id);
    return object != nullptr && !object->isEffectivelyLocked();
}

QStringList fileCandidates(TesselDocument &document, bool audio)
{
    DocumentPool &pool = document.pool();
    // The type its pool row shows is the object's own: asking the pool for the row built the whole
    // tree in the inspector's turn while the pool still built it in turns (a piece just opened).
    if (const std::optional<QString> id = document.inspector().inspectedID())
        if (const TesselObjectPtr object = document.objectIndex().value(*id))
            if (InspectorKeyTables::poolFileObjectTypes().contains(object->type()))
                return {};
    return audio ? pool.audioFileNames() : pool.videoFileNames();
}

std::optional<QString> objectTickerID(TesselDocument &document)
{
    const std::optional<QString> id = document.inspector().inspectedID();
    if (!id)
        return std::nullopt;
    const TesselObjectPtr object = document.objectIndex().value(*id);
    if (!object)
        return std::nullopt;
    return TesselDocument::topLevelRoot(*object).uuid();
}

} // namespace InspectorColumnRules
