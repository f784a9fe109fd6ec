#pragma once

#include "TesselApp/Playback/EventPlayability.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// The event colour edit under way. It keeps ids, not objects: an undo during the edit may put
/// new child objects in place of the coloured ones.
struct EventColourEdit
{
    QStringList targetIDs;
    QString key;
    /// Per target, the key's value when the edit opened; null where the key was absent.
    QList<TCValue> before;
    /// Tells this edit from later ones, for callbacks that outlive it.
    quint64 serial = 0;
};
