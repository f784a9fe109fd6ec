#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

class QObject;

/// Lets go of `objects` a slice a turn on this thread, while `context` lives: freed in one piece, a
/// large list holds the turn for a count change on each object's long cold memory. A short list is
/// let go of at once.
void releaseInSlices(QObject *context, TesselObjectList objects);
