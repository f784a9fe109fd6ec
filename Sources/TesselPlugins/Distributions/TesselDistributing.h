#pragma once

#include <TesselPluginAPI/Functions/Function.h>

#include <QtCore/QString>

/// Spreads the key evenly from the first value in sort-key order to the highest value.
void TOLinearDistribute(Function &function, const QString &key, const QString &sortKey);
/// Sets the key of every child to the chronologically first child's value (nothing removes it).
void TOAlignChildrenOnKey(Function &function, const QString &key);
/// A straight volume ramp in time order over the children's volume range; direction > 0 rises.
void TORamp(Function &function, int direction);
