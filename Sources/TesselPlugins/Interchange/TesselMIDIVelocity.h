#pragma once

// The velocity <-> dB scale that MIDI import and export share, so that an imported file exports with
// the velocities it had.

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QString>

#include <functional>

/// The floor and ceiling in dB from the preferences, read at every call; -80 and 0 when either is
/// absent or not finite, or when the floor is not below the ceiling.
struct TesselMIDIVelocityRange
{
    double floorDB = -80;
    double ceilingDB = 0;

    static TesselMIDIVelocityRange fromPreferences();
    /// Velocity 1 ... 127 to dB.
    double decibelsForVelocity(double velocity) const;
    /// dB to velocity 1 ... 127, halves away from zero; NaN gives 1.
    qint64 velocityForDecibels(double decibels) const;
};

/// Stores the most common child value once on the parent; with a tie every child keeps its own.
void TOHoistIntegerKey(const TesselObjectPtr &parent, const TesselObjectList &children, const QString &key,
    const std::function<qint64(const TesselObject &)> &valueOf);
