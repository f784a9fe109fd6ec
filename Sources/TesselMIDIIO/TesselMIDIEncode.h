#pragma once

// Standard MIDI File writing at 480 ticks per quarter and one fixed tempo. It keeps no state and
// cannot fail.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <cstdint>
#include <initializer_list>

struct TesselMIDIEncodedNote
{
    qint64 channel = 0;
    qint64 pitch = 60;
    qint64 velocity = 100;
    double startSeconds = 0;
    double durationSeconds = 0;
};

struct TesselMIDIEncodedControl
{
    /// The kinds of the reader: control change, pitch bend, program change.
    enum Kind : qint64 { ControlChange = 0, PitchBend = 1, ProgramChange = 2 };

    qint64 channel = 0;
    qint64 kind = ControlChange;
    qint64 controller = 0;
    qint64 value = 0;
    double startSeconds = 0;
};

struct TesselMIDIEncodedTrack
{
    QString name;
    /// The channel of the track's program change only; notes and controls carry their own.
    qint64 channel = 0;
    /// Negative writes no program change.
    qint64 program = 0;
    QList<TesselMIDIEncodedNote> notes;
    QList<TesselMIDIEncodedControl> controls;
};

inline constexpr std::uint32_t TMTicksPerQuarter = 480;

/// The slowest tempo the three bytes of a tempo event can hold, in quarters per minute.
inline constexpr double TMSlowestTempoBPM = 60000000.0 / 16777215.0;

/// The tempo the writer uses for both the tempo event and the tick rate: at least TMSlowestTempoBPM.
double TMEffectiveTempo(double bpm);

/// Seconds to the nearest tick (halves away from zero) at `bpm`; negative, NaN and out-of-range
/// values are clamped into 0 ... 2^32 - 1.
std::uint32_t TMSecondsToTick(double seconds, double bpm);

/// The latest tick the tracks would reach, computed without wrapping (so callers can refuse a file
/// whose delta-times could not be written).
double TMLatestTick(const QList<TesselMIDIEncodedTrack> &tracks, double bpm);

struct TMRawEvent
{
    std::uint32_t tick = 0;
    qint64 sortPriority = 0;
    quint64 order = 0;
    QByteArray bytes;
};

TMRawEvent TMMakeEvent(std::uint32_t tick, qint64 sortPriority, std::initializer_list<int> byteValues);

QByteArray TMEncodeTrackBody(const TesselMIDIEncodedTrack &track, bool withTempo, double bpm);

class TesselMIDIEncode
{
public:
    TesselMIDIEncode() = delete;
    static QByteArray dataForTracks(const QList<TesselMIDIEncodedTrack> &tracks, double tempoBPM);
};
