#pragma once

// Reading uncompressed score-partwise MusicXML into sounding notes. No external DTD is fetched and
// no state is shared between calls beyond two constant tables, so readers may run on any thread.

#include <TesselCore/TesselError.h>

#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

/// "TesselMusicXMLIOErrorDomain".
QString TesselMusicXMLIOErrorDomain();

inline constexpr qint64 TXMaximumFileBytes = qint64(256) * 1024 * 1024;
/// Notes that would start or end later than this (about 31 years, from absurd durations or tempos)
/// refuse the file.
inline constexpr double TXMaximumSeconds = 1e9;

struct TesselMusicXMLDecodedNote
{
    qint64 partIndex = 0;
    std::optional<QString> partName;
    qint64 voice = 1;
    /// The sounding pitch: 12 x octave + 12 + step semitone + alter (C4 is 60), plus the chromatic
    /// steps and octaves of the staff's <transpose> in force where the note stands.
    double pitch = 69;
    double startSeconds = 0;
    double durationSeconds = 0;
    std::optional<QString> dynamicMarking;
};

struct TesselMusicXMLDecodedSequence
{
    qint64 partCount = 0;
    /// Part by part; within a part voice by voice in order of first appearance; then document order.
    QList<TesselMusicXMLDecodedNote> notes;
};

struct TXTempoMark
{
    double atQuarter = 0;
    double bpm = 120;
};

/// Semitone of a step letter above C; 0 for anything else.
int TXSemitoneForStep(const QString &step);

/// Seconds at `quarter` over marks sorted by quarter, the first at quarter 0.
double TXSecondsForQuarter(const QList<TXTempoMark> &tempoMarks, double quarter);

class TesselMusicXMLDecode
{
public:
    TesselMusicXMLDecode() = delete;

    static std::optional<TesselMusicXMLDecodedSequence> readSequenceAtPath(const QString &path, TesselError *error);
    static std::optional<TesselMusicXMLDecodedSequence> readSequenceFromBytes(QByteArrayView bytes, TesselError *error);
};
