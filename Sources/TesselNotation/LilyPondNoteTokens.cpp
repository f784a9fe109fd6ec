// The smallest pieces of LilyPond text: pitch names, accidentals, chords, note values with ties,
// dynamics, cent and text markups, grace notes and the hidden heads of cut glissandi.

#include "TesselNotation/LilyPondSerializer.h"

#include <array>

namespace {

// Each override is \once, so the prefix must stand directly before every note it is to hide. The
// skip setting makes the glissando line pass over that column and run on to the next visible head.
const QString &hiddenHeadPrefix()
{
    static const QString text = QStringLiteral(
        "\\once \\hide NoteHead \\once \\hide Accidental \\once \\hide Dots \\once \\override NoteHead.no-ledgers "
        "= ##t \\once \\override NoteColumn.glissando-skip = ##t ");
    return text;
}

QString direction(bool above)
{
    return above ? QStringLiteral("^") : QStringLiteral("_");
}

// Base 4 with one dot gives "4.".
QString durationText(const SimpleDuration &duration)
{
    return QString::number(duration.base) + QString(duration.dots, u'.');
}

} // namespace

// Calling this changes the memory, so each written pitch must be named exactly once and in the
// order of the text. The sequence c sharp, c, c in octave 4 gives "cis'", "c'!", "c'".
QString AccidentalMemory::name(const NotatedPitch &pitch)
{
    // With steps from 0 to 6 the key is unique for each letter and octave: step 2 in octave 4 is
    // 30.
    const long long key = 7LL * pitch.octave + pitch.step;
    if (pitch.alteration != 0) {
        m_alteredLast.insert(key);
        return LilyPondSerializer::pitchName(pitch);
    }
    // Erasing the entry while testing it means only the first natural after an altered note is
    // forced.
    const bool forced = m_alteredLast.erase(key) > 0;
    return LilyPondSerializer::pitchName(pitch) + (forced ? QStringLiteral("!") : QString());
}

namespace LilyPondSerializer {

const std::set<QString> &standardDynamics()
{
    static const std::set<QString> set{QStringLiteral("ppppp"), QStringLiteral("pppp"), QStringLiteral("ppp"),
        QStringLiteral("pp"), QStringLiteral("p"), QStringLiteral("mp"), QStringLiteral("mf"), QStringLiteral("f"),
        QStringLiteral("ff"), QStringLiteral("fff"), QStringLiteral("ffff"), QStringLiteral("fffff"),
        QStringLiteral("fp"), QStringLiteral("sf"), QStringLiteral("sff"), QStringLiteral("sp"), QStringLiteral("spp"),
        QStringLiteral("sfz"), QStringLiteral("rfz")};
    return set;
}

QString escaped(const QString &text)
{
    // Control characters would collide with the beam placeholders and have no place in a score.
    QString clean = text;
    for (QChar &c : clean)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u' ';
    // Backslashes must be doubled before quotes are escaped. In the other order the backslash
    // added for a quote would be doubled as well, and the quote would end the string early.
    clean.replace(u'\\', QStringLiteral("\\\\"));
    clean.replace(u'"', QStringLiteral("\\\""));
    return clean;
}

QString pitchName(const NotatedPitch &pitch)
{
    static constexpr std::array<char16_t, 7> letters{u'c', u'd', u'e', u'f', u'g', u'a', u'b'};
    QString name{QChar(letters[static_cast<std::size_t>(std::clamp(pitch.step, 0, 6))])};
    // The larger thresholds are tested first, because an alteration of 1 also meets the test for
    // 0.5. Half steps take "is" and "es", quarter tones "ih" and "eh".
    if (pitch.alteration >= 1)
        name += QStringLiteral("is");
    else if (pitch.alteration >= 0.5)
        name += QStringLiteral("ih");
    else if (pitch.alteration <= -1)
        name += QStringLiteral("es");
    else if (pitch.alteration <= -0.5)
        name += QStringLiteral("eh");
    // Octave 3 is the one written without marks: step 0 is "c" there, "c'" in octave 4 and "c," in
    // octave 2.
    const int marks = pitch.octave - 3;
    if (marks > 0)
        name += QString(marks, u'\'');
    else if (marks < 0)
        name += QString(-marks, u',');
    return name;
}

// The main pitch is named first and the chord pitches follow in stored order, which is also the
// order in which the memory sees them. Angle brackets appear only when there is more than the main
// pitch.
QString chordName(const NotationNote &note, AccidentalMemory &memory)
{
    if (note.chordPitches.empty())
        return memory.name(note.pitch);
    QStringList names{memory.name(note.pitch)};
    for (const NotatedPitch &pitch : note.chordPitches)
        names << memory.name(pitch);
    return u'<' + names.join(u' ') + u'>';
}

QString dynamicSuffix(const QString &marking, bool above)
{
    // A known dynamic is written as a bare word in its own typeface; other text is free and must
    // be quoted and escaped.
    if (standardDynamics().contains(marking))
        return direction(above) + QStringLiteral("\\markup { \\dynamic ") + marking + QStringLiteral(" }");
    return direction(above) + QStringLiteral("\\markup { \"") + escaped(marking) + QStringLiteral("\" }");
}

QString centsMarkup(const QString &text, bool above)
{
    return u' ' + direction(above) + QStringLiteral("\\tweak padding #0.2 ") + direction(above)
        + QStringLiteral("\\markup { \\tiny \"") + escaped(text) + QStringLiteral("\" }");
}

bool liesAboveMiddleLine(const NotatedPitch &pitch, std::optional<Clef> clef, int ottava)
{
    // Without a clef there is no middle line to compare with, and the answer is no.
    if (!clef)
        return false;
    // Counted in steps as 7 times the octave plus the step, the middle line is 22 in the bass clef
    // (step 1 of octave 3) and 34 otherwise (step 6 of octave 4).
    const long long middle = *clef == Clef::bass ? 22 : 34;
    // The octave sign moves the note on the page, not the line. Step 0 of octave 5 is 35 and lies
    // above 34, but under an ottava of 1 it is drawn at 28. A note on the line itself does not
    // count as above.
    return middle < 7LL * pitch.octave + pitch.step - 7LL * ottava;
}

// Works in passes: first every segment is broken into note values, then a cut glissando has its
// long values broken up further, and only then is text written. Ties depend on the total number of
// values, so that count must be final before the last pass begins.
std::vector<SegmentText> innerTexts(const std::vector<QuantizedSegment> &segments, const TokenKind &kind,
    const std::optional<QString> &dynamicMarking, const std::optional<QString> &annotation,
    const std::optional<QString> &centsAnnotation, bool centsAbove, bool dynamicAbove, bool glissando,
    BeamPieces *beams, const QString &middleLinePitch)
{
    using Kind = TokenKind::Kind;
    std::vector<std::vector<SimpleDuration>> values;
    values.reserve(segments.size());
    std::size_t total = 0;
    for (const QuantizedSegment &s : segments) {
        std::vector<SimpleDuration> list;
        // The beat rules compare onsets with written lengths, which share one scale only outside
        // tuplets.
        if (beams && !s.isTuplet()) {
            const Fraction &beat = beams->beat();
            if (kind.kind == Kind::note) {
                const long long k = NotationDuration::floorDivision(s.onset, beat);
                const Fraction r = s.onset - Fraction(k) * beat;
                // A note that starts off the beat and runs past the next one is split there, so
                // the beat stays visible. With a beat of 1/4, onset 1/8 and length 3/8, r is 1/8
                // and the note becomes 1/8 followed by 1/4.
                if (r.isPositive() && s.notatedLength > beat - r) {
                    list = NotationDuration::decompose(beat - r);
                    const std::vector<SimpleDuration> rest = NotationDuration::decompose(s.notatedLength - (beat - r));
                    list.insert(list.end(), rest.begin(), rest.end());
                } else {
                    list = NotationDuration::decompose(s.notatedLength);
                }
            } else if (kind.kind == Kind::rest) {
                list = NotationDuration::decomposeRest(s.onset, s.notatedLength, beat, beams->measure());
            } else {
                list = NotationDuration::decompose(s.notatedLength);
            }
        } else {
            list = NotationDuration::decompose(s.notatedLength);
        }
        total += list.size();
        values.push_back(std::move(list));
    }

    // Only a note of several tied values needs this: the line starts at the first head and has to
    // pass over the others.
    const bool cutGlissando = glissando && total >= 2;
    if (cutGlissando) {
        const Fraction quarter(1, 4);
        bool first = true;
        for (std::vector<SimpleDuration> &list : values) {
            std::vector<SimpleDuration> replaced;
            for (const SimpleDuration &d : list) {
                // The first value of the whole note stays as it is, however long; the flag is not
                // reset between segments. Later values above a quarter are broken up: a half
                // becomes two quarters, and 3/8 a quarter plus the values for 1/8.
                if (first || d.length() <= quarter) {
                    replaced.push_back(d);
                    first = false;
                    continue;
                }
                const long long quarters = NotationDuration::floorDivision(d.length(), quarter);
                for (long long q = 0; q < quarters; ++q)
                    replaced.push_back(SimpleDuration{4, 0});
                const Fraction remainder = d.length() - Fraction(quarters) * quarter;
                if (remainder.isPositive()) {
                    const std::vector<SimpleDuration> tail = NotationDuration::decompose(remainder);
                    replaced.insert(replaced.end(), tail.begin(), tail.end());
                }
            }
            list = std::move(replaced);
        }
        // The breaking up may have added values, and a stale total would end the ties too early.
        total = 0;
        for (const auto &list : values)
            total += list.size();
    }

    std::vector<SegmentText> result;
    result.reserve(segments.size());
    // Counts values from 1 across all segments, so that ties and hidden heads carry on over
    // segment borders.
    std::size_t v = 1;
    bool markedFirst = false;
    // A forced natural belongs on the first head only; the tied heads after it repeat the pitch
    // without "!".
    QString pitchWithoutForce = kind.pitchText;
    pitchWithoutForce.remove(u'!');
    for (std::size_t index = 0; index < segments.size(); ++index) {
        const QuantizedSegment &s = segments[index];
        Fraction cursor = s.onset;
        QStringList texts;
        for (const SimpleDuration &d : values[index]) {
            // The cursor moves in real time: a written 1/8 at ratio 2/3 lasts 1/12.
            const Fraction length = d.length() * s.tupletRatio;
            if (kind.kind == Kind::rest && beams) {
                texts << beams->rest(cursor, length, d, middleLinePitch);
            } else {
                QString name;
                if (kind.kind == Kind::note)
                    name = v >= 2 ? pitchWithoutForce : kind.pitchText;
                else
                    name = kind.kind == Kind::rest ? QStringLiteral("r") : QStringLiteral("s");
                QString text = name + durationText(d);
                if (cutGlissando && v >= 2)
                    text.prepend(hiddenHeadPrefix());
                // Dynamic, cents and annotation go on the first value alone, since the later ones
                // continue the same note.
                if (!markedFirst) {
                    markedFirst = true;
                    if (dynamicMarking)
                        text += dynamicSuffix(*dynamicMarking, dynamicAbove);
                    if (centsAnnotation)
                        text += centsMarkup(*centsAnnotation, centsAbove);
                    if (annotation)
                        text += QStringLiteral(" ^\\markup { \"") + escaped(*annotation) + QStringLiteral("\" }");
                }
                // Every value but the last is tied to the next one, also across segments.
                if (kind.kind == Kind::note && v < total)
                    text += u'~';
                if (v == 1 && cutGlissando)
                    text += QStringLiteral(" \\glissando");
                if (beams) {
                    // The collector's text comes last, after markings, tie and glissando. A spacer
                    // adds no text but reports a barrier to the collector.
                    if (kind.kind == Kind::note)
                        text += beams->note(cursor, length, d);
                    else if (kind.kind == Kind::spacer)
                        beams->barrier();
                }
                texts << text;
            }
            cursor += length;
            ++v;
        }
        // Each segment yields exactly one entry, in order, even if it holds several values.
        result.push_back({s, texts.join(u' ')});
    }
    return result;
}

// The names must stand in the order of note.graceNotes, because one index reads both. The lists of
// dynamics and cents may be shorter; what is missing there is simply not written. Without a given
// direction the dynamics go below.
QStringList graceTexts(const NotationNote &note, const QStringList &graceNames, std::optional<Clef> clef, int ottava,
    std::optional<bool> above)
{
    QStringList texts;
    for (qsizetype i = 0; i < graceNames.size(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        QString text = graceNames[i] + QStringLiteral("16");
        if (at < note.graceDynamicMarkings.size() && note.graceDynamicMarkings[at])
            text += dynamicSuffix(*note.graceDynamicMarkings[at], above.value_or(false));
        if (at < note.graceCentsAnnotations.size() && note.graceCentsAnnotations[at])
            text
                += centsMarkup(*note.graceCentsAnnotations[at], liesAboveMiddleLine(note.graceNotes[at], clef, ottava));
        texts << text;
    }
    return texts;
}

// Takes the name from the memory itself, unlike graceTexts, so it must be called at the point in
// the line where the grace is written.
QString restGraceText(const RestGrace &grace, AccidentalMemory &memory, Clef currentClef, int currentOttava)
{
    QString text = memory.name(grace.pitch) + QStringLiteral("16");
    if (grace.centsAnnotation)
        text += centsMarkup(*grace.centsAnnotation, liesAboveMiddleLine(grace.pitch, currentClef, currentOttava));
    return text;
}

} // namespace LilyPondSerializer
