#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QString>

/// What an edit from outside the cards (a value typed into the inspector) asks of the canvas: an
/// edit inside the sequence the canvas edits is one of its gestures, and undoes as one. The canvas
/// facet answers, through `TesselDocument::sequenceGestures()`.
class SequenceGestures
{
public:
    virtual ~SequenceGestures() = default;

    /// The object the active layer shows, or none.
    virtual TesselObjectPtr editedSequence() = 0;
    /// Opens a gesture on the edited sequence; nothing while one is open or when none is edited.
    virtual void beginGesture() = 0;
    /// Closes the open gesture with one undo step named `actionName`; nothing when none is open.
    virtual void endGesture(const QString &actionName) = 0;
    /// Makes the next gesture's snapshot of the edited sequence ahead, in a turn of its own, unless
    /// one made still holds or one asked for is still to come.
    virtual void prepareGestureOnEditedSequence() = 0;
};
