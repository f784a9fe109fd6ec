#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <utility>

/// The values some locked keys of one object had before an edit, to be written back after it.
/// A key the object lacked is kept as none, so that writing back removes it again.
struct LockedValueSnapshot
{
    TesselObjectPtr object;
    QHash<QString, std::optional<TCValue>> values;
};

/// The own parameter locks of the objects of one lock edit, (object id, its "lockedKeys"), in the
/// order of the edit: what its undo writes back.
using ParameterLockSnapshot = QList<std::pair<QString, QStringList>>;
