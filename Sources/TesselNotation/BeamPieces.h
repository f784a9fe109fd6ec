#pragma once

// Beamed rests for the LilyPond text: while a voice is written every note value and rest leaves a
// placeholder; resolve() finds the runs of short values inside one beat that mix notes and rests
// and writes beam brackets and rests at the staff's middle line ("b'16\rest") in place of the
// placeholders.

#include "TesselNotation/Fraction.h"
#include "TesselNotation/NotationDuration.h"

#include <QtCore/QString>

#include <vector>

class BeamPieces
{
public:
    struct Piece
    {
        Fraction onset;
        Fraction length;
        SimpleDuration duration;
        bool isRest = false;
        QString restPitch;
        bool breaks = false;
    };

    BeamPieces(Fraction beat, Fraction measure);

    /// Records a note value and answers its placeholder.
    QString note(const Fraction &onset, const Fraction &length, const SimpleDuration &duration);
    /// Records a rest value and answers its placeholder.
    QString rest(
        const Fraction &onset, const Fraction &length, const SimpleDuration &duration, const QString &restPitch);
    /// No beam run continues across this point.
    void barrier();

    /// The text with every placeholder replaced; a stray U+0001 is dropped.
    QString resolve(const QString &text) const;

    const Fraction &beat() const { return m_beat; }
    const Fraction &measure() const { return m_measure; }
    const std::vector<Piece> &pieces() const { return m_pieces; }

private:
    QString token(QChar kind);

    Fraction m_beat;
    Fraction m_measure;
    std::vector<Piece> m_pieces;
};
