#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QString>

/// How notices and undo steps name an object: its "name" text, else "Object".
inline QString shownName(const TesselObject &object)
{
    const TCValue name = object.valueForKey(u"name");
    return name.isText() ? name.text() : QStringLiteral("Object");
}
