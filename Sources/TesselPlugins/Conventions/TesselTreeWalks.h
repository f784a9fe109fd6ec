#pragma once

// Walks over object trees shared by the built-ins. Each uses an explicit stack, so a deep tree
// cannot exhaust the thread's stack.

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QString>

/// Sets the key on the object and on every descendant, an object before its children.
void TOSetKeyRecursively(const TesselObjectPtr &object, const QString &key, const TCValue &value);
/// Appends the object, then its descendants in pre-order.
void TOCollectRecursively(const TesselObjectPtr &object, TesselObjectList &into);
/// Sets on `to` every value of `from` except "subObjects", "id", "type", "name" and "date" (the
/// values themselves, not copies).
void TOCopyParams(const TesselObject &from, TesselObject &to);
/// The same with copies of the values.
void TOCopyScalarParams(const TesselObject &from, TesselObject &to);
