#pragma once

// Standard MIDI File reading: formats 0, 1 and 2 with ticks-per-quarter timing. Every routine here
// is free of shared state, so readers may run on any thread at the same time.

#include <TesselCore/TesselError.h>

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

/// "TesselMIDIIOErrorDomain".
QString TesselMIDIIOErrorDomain();

/// An error of the MIDI domain whose message is `message`.
TesselError TMError(long long code, const QString &message);

/// The latest time, in seconds, of an event the reader takes: the most a document can hold.
inline constexpr double TMMaximumSeconds = 1e9;

/// The largest file the reader loads.
inline constexpr qint64 TMMaximumFileBytes = qint64(256) * 1024 * 1024;

class TesselMIDIFileHeader
{
public:
    TesselMIDIFileHeader(qint64 format, qint64 trackCount, qint64 division)
        : m_format(format)
        , m_trackCount(trackCount)
        , m_division(division)
    { }
    qint64 format() const { return m_format; }
    /// As written in the header, not the number of track chunks found.
    qint64 trackCount() const { return m_trackCount; }
    qint64 division() const { return m_division; }

private:
    qint64 m_format;
    qint64 m_trackCount;
    qint64 m_division;
};

class TesselMIDIDecodedTrack
{
public:
    TesselMIDIDecodedTrack(qint64 index, std::optional<QString> name)
        : m_index(index)
        , m_name(std::move(name))
    { }
    qint64 index() const { return m_index; }
    const std::optional<QString> &name() const { return m_name; }

private:
    qint64 m_index;
    std::optional<QString> m_name;
};

/// A track index below 2^31, a channel of 0 to 15, a pitch and velocity of 0 to 127 and a program
/// of -1 to 127, as a file can hold them: kept narrow, as a large file holds millions of notes.
class TesselMIDIDecodedNote
{
public:
    TesselMIDIDecodedNote(qint64 trackIndex, qint64 channel, qint64 pitch, qint64 velocity, qint64 program,
        double startSeconds, double durationSeconds)
        : m_startSeconds(startSeconds)
        , m_durationSeconds(durationSeconds)
        , m_trackIndex(std::int32_t(trackIndex))
        , m_channel(std::int8_t(channel))
        , m_pitch(std::int8_t(pitch))
        , m_velocity(std::int8_t(velocity))
        , m_program(std::int8_t(program))
    { }
    qint64 trackIndex() const { return m_trackIndex; }
    qint64 channel() const { return m_channel; }
    qint64 pitch() const { return m_pitch; }
    qint64 velocity() const { return m_velocity; }
    /// -1 when no program change preceded the note on its channel in its track.
    qint64 program() const { return m_program; }
    double startSeconds() const { return m_startSeconds; }
    double durationSeconds() const { return m_durationSeconds; }

private:
    double m_startSeconds, m_durationSeconds;
    std::int32_t m_trackIndex;
    std::int8_t m_channel, m_pitch, m_velocity, m_program;
};

class TesselMIDIDecodedControl
{
public:
    enum Kind : qint64 { ControlChange = 0, PitchBend = 1, ProgramChange = 2 };

    TesselMIDIDecodedControl(
        qint64 trackIndex, qint64 channel, qint64 kind, qint64 controller, qint64 value, double startSeconds)
        : m_trackIndex(trackIndex)
        , m_channel(channel)
        , m_kind(kind)
        , m_controller(controller)
        , m_value(value)
        , m_startSeconds(startSeconds)
    { }
    qint64 trackIndex() const { return m_trackIndex; }
    qint64 channel() const { return m_channel; }
    qint64 kind() const { return m_kind; }
    /// -1 for pitch bends and program changes.
    qint64 controller() const { return m_controller; }
    qint64 value() const { return m_value; }
    double startSeconds() const { return m_startSeconds; }

private:
    qint64 m_trackIndex, m_channel, m_kind, m_controller, m_value;
    double m_startSeconds;
};

class TesselMIDIDecodedSequence
{
public:
    TesselMIDIDecodedSequence(TesselMIDIFileHeader header, QList<TesselMIDIDecodedTrack> tracks,
        QList<TesselMIDIDecodedNote> notes, QList<TesselMIDIDecodedControl> controls)
        : m_header(header)
        , m_tracks(std::move(tracks))
        , m_notes(std::move(notes))
        , m_controls(std::move(controls))
    { }
    const TesselMIDIFileHeader &header() const { return m_header; }
    const QList<TesselMIDIDecodedTrack> &tracks() const { return m_tracks; }
    /// By start, track, channel, pitch.
    const QList<TesselMIDIDecodedNote> &notes() const { return m_notes; }
    /// By start, then track; equal ones in reading order.
    const QList<TesselMIDIDecodedControl> &controls() const { return m_controls; }

private:
    TesselMIDIFileHeader m_header;
    QList<TesselMIDIDecodedTrack> m_tracks;
    QList<TesselMIDIDecodedNote> m_notes;
    QList<TesselMIDIDecodedControl> m_controls;
};

struct TMTempoBreakpoint
{
    std::uint32_t tick = 0;
    std::uint32_t microsPerQuarter = 500000;
    double cumulativeSeconds = 0;
};

/// A chunk after the header: its four-character type (empty when not ASCII) and body range.
using TMChunkRange = std::pair<qsizetype, qsizetype>;

/// Loads the file at `path` (a regular file of at most TMMaximumFileBytes) and checks its header
/// and chunk layout. Every out-pointer may be null.
std::optional<QByteArray> TMLoadAndValidate(const QString &path, qint64 *formatOut, qint64 *trackCountOut,
    qint64 *divisionOut, QStringList *chunkTypes, QList<TMChunkRange> *chunkRanges, TesselError *errorOut);

/// The header and chunk checks of TMLoadAndValidate on bytes in memory.
bool TMValidateBytes(QByteArrayView bytes, qint64 *formatOut, qint64 *trackCountOut, qint64 *divisionOut,
    QStringList *chunkTypes, QList<TMChunkRange> *chunkRanges, TesselError *errorOut);

/// The tempo map of (tick, microseconds per quarter) events in reading order.
std::vector<TMTempoBreakpoint> TMBuildTempoMap(
    std::vector<std::pair<std::uint32_t, std::uint32_t>> events, qint64 division);

double TMTicksToSeconds(std::uint32_t tick, const std::vector<TMTempoBreakpoint> &tempoMap, qint64 division);

class TesselMIDIDecode
{
public:
    TesselMIDIDecode() = delete;

    static std::optional<TesselMIDIDecodedSequence> readSequenceAtPath(const QString &path, TesselError *error);
    /// The whole read on bytes already in memory.
    static std::optional<TesselMIDIDecodedSequence> readSequenceFromBytes(QByteArrayView bytes, TesselError *error);
    /// The file checks only: no track is read and the division is not checked.
    static std::optional<TesselMIDIFileHeader> readHeaderAtPath(const QString &path, TesselError *error);
};
