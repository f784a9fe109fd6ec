#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include <utility>

/// The values some locked keys of one object had before an edit, to be written back after it.
/// A key the object lacked is kept as a null value, so that writing back removes it again.
struct LockedValueSnapshot
{
    TesselObjectPtr object;
    QList<std::pair<QString, TCValue>> values;
};
