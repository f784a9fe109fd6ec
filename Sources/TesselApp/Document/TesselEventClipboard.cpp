#include "TesselApp/Document/TesselEventClipboard.h"

TesselEventClipboard &TesselEventClipboard::shared()
{
    // Never destroyed: copied objects must not outlive the statics their teardown may use.
    static auto *clipboard = new TesselEventClipboard();
    return *clipboard;
}

void TesselEventClipboard::store(const TesselObjectList &objects)
{
    TesselObjectList copies;
    copies.reserve(objects.size());
    for (const TesselObjectPtr &object : objects)
        if (object)
            if (TesselObjectPtr copy = object->copy())
                copies.push_back(std::move(copy));
    m_objects = std::move(copies);
    emit changed();
}
