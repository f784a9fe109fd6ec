/*
 * Maps each column to a settings key and holds no copy of the values. A change is stored before
 * the signal goes out, so a slot that calls columns() reads the settings after the write.
 */
#include "Pool/PoolColumnSwitches.h"

#include "Windows/TesselKitSettings.h"

PoolColumnSwitches &PoolColumnSwitches::shared()
{
    static PoolColumnSwitches *switches = new PoolColumnSwitches;
    return *switches;
}

QString PoolColumnSwitches::key(Column column)
{
    switch (column) {
    case Column::type:
        return QStringLiteral("pool.column.type");
    case Column::start:
        return QStringLiteral("pool.column.start");
    case Column::duration:
        break;
    }
    return QStringLiteral("pool.column.duration");
}

bool PoolColumnSwitches::isShown(Column column) const
{
    return TesselKitSettings::installed().boolean(key(column)).value_or(column != Column::start);
}

PoolColumns PoolColumnSwitches::columns() const
{
    return PoolColumns{isShown(Column::type), isShown(Column::start), isShown(Column::duration)};
}

void PoolColumnSwitches::setShown(Column column, bool shown)
{
    // An unset value equals neither true nor false, so a first choice is stored and announced even
    // when it matches the default.
    if (TesselKitSettings::installed().boolean(key(column)) == shown)
        return;
    TesselKitSettings::installed().setBoolean(key(column), shown);
    emit changed();
}
