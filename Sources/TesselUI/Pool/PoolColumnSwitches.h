#pragma once

#include "Pool/PoolColumnsLayout.h"

#include <QtCore/QObject>

/// The pool lists' optional columns, shared by every list and kept across launches in the kit's
/// settings ("pool.column.type", "pool.column.start", "pool.column.duration"; on, off, on when
/// unset). One object announces a change, so every list follows at once. Main thread only.
class PoolColumnSwitches : public QObject
{
    Q_OBJECT

public:
    enum class Column { type, start, duration };

    static PoolColumnSwitches &shared();
    static QString key(Column column);

    /// Read from the settings at each call (a scripted run may swap the store).
    PoolColumns columns() const;
    bool isShown(Column column) const;
    void setShown(Column column, bool shown);
    void toggle(Column column) { setShown(column, !isShown(column)); }

signals:
    void changed();

private:
    using QObject::QObject;
};
