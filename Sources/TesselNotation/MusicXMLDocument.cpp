/*
 * Turns a score into one partwise MusicXML text, with either one part per voice or staves pooled
 * by register. Both entry points build a list of parts and pass it to document, which first fixes
 * a tick resolution and a measure count shared by all parts. Each part then has its staves cut
 * into measure bodies and interleaved measure by measure, with a backup between staves. The
 * resolution has to be known before any note is written, because durations are whole numbers of
 * ticks.
 */
#include "TesselNotation/MusicXMLLines.h"
#include "TesselNotation/MusicXMLSerializer.h"
#include "TesselNotation/NotationPipelineError.h"

#include <charconv>
#include <cmath>
#include <numeric>

namespace MusicXMLSerializer {

namespace {

using MusicXMLLines::line;

// A plain decimal, never an exponent: the shortest fixed text that reads back as the value.
QString plainDecimal(double value)
{
    std::array<char, 400> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return QString::fromLatin1(buffer.data(), written.ptr - buffer.data());
}

// A staff without a register gets a plain treble clef.
QString clefContent(std::optional<RegisterStaff> staff)
{
    switch (staff.value_or(RegisterStaff::treble)) {
    case RegisterStaff::trebleUp15:
        return QStringLiteral("<sign>G</sign><line>2</line><clef-octave-change>2</clef-octave-change>");
    case RegisterStaff::treble:
        return QStringLiteral("<sign>G</sign><line>2</line>");
    case RegisterStaff::bass:
        return QStringLiteral("<sign>F</sign><line>4</line>");
    case RegisterStaff::bassDown15:
        return QStringLiteral("<sign>F</sign><line>4</line><clef-octave-change>-2</clef-octave-change>");
    }
    return {};
}

// Dividing before multiplying keeps the product small, as in 4 and 6 giving 4 / 2 * 6 = 12. The
// product is formed in 128 bits so that the range check sees the true value before it is narrowed.
// Both arguments must be positive.
long long checkedLcm(long long a, long long b)
{
    const __int128 result = __int128(a / std::gcd(a, b)) * b;
    if (result > std::numeric_limits<long long>::max())
        throw NotationPipelineError::overflow();
    return static_cast<long long>(result);
}

} // namespace

// Finds the ticks per quarter note that make every duration whole. Lengths are fractions of a
// whole note, so they are multiplied by 4 first: a triplet eighth of 1/12 is 1/3 of a quarter and
// a sixteenth is 1/4, which together need 12. Grace notes take no measured time and are skipped.
long long requiredDivisions(const std::vector<const std::vector<Piece> *> &voices, const Fraction &measureLength)
{
    // The measure length counts too, so that whole-measure rests and backups are whole ticks.
    long long divisions = (measureLength * Fraction(4)).denominator();
    for (const std::vector<Piece> *pieces : voices)
        for (const Piece &piece : *pieces)
            if (!piece.isGrace)
                divisions = checkedLcm(divisions, (piece.realLength * Fraction(4)).denominator());
    return divisions;
}

// The tempo is given in beats and rounded first. At 120 beats with a beat unit of 8, the mark
// shows 120 eighths while the sound tempo is 120 * 4 / 8 = 60. If the beat unit has no type name,
// the mark falls back to quarters and shows the converted number, so the two still agree.
QString tempoDirection(double bpm, long long beatUnit)
{
    // The mark names the beat unit; the sound tempo always counts quarters per minute.
    const double beats = std::round(bpm);
    const QString perMinuteOfBeat = plainDecimal(beats);
    const QString quarters = plainDecimal(beats * 4.0 / double(beatUnit));
    const std::optional<QString> unit = typeName(beatUnit);
    QString text = line(6, QStringLiteral("<direction placement=\"above\">"));
    text += line(8, QStringLiteral("<direction-type>"));
    text += line(10,
        QStringLiteral("<metronome><beat-unit>%1</beat-unit><per-minute>%2</per-minute></metronome>")
            .arg(unit.value_or(QStringLiteral("quarter")), unit ? perMinuteOfBeat : quarters));
    text += line(8, QStringLiteral("</direction-type>"));
    text += line(8, QStringLiteral("<sound tempo=\"%1\"/>").arg(quarters));
    text += line(6, QStringLiteral("</direction>"));
    return text;
}

// The child elements follow the order the MusicXML DTD demands: divisions, key, time, staves,
// clef, staff details. Clefs are numbered only when the part has more than one staff.
QString attributesBlock(
    const Score &score, long long divisions, bool isPercussion, const std::vector<std::optional<RegisterStaff>> &staves)
{
    const std::size_t n = staves.size();
    QString text = line(6, QStringLiteral("<attributes>"));
    text += line(8, QStringLiteral("<divisions>%1</divisions>").arg(divisions));
    text += line(8, QStringLiteral("<key><fifths>0</fifths></key>"));
    text += line(8,
        QStringLiteral("<time><beats>%1</beats><beat-type>%2</beat-type></time>")
            .arg(score.beatsPerMeasure)
            .arg(score.beatUnit));
    if (n > 1)
        text += line(8, QStringLiteral("<staves>%1</staves>").arg(n));
    if (isPercussion) {
        text += line(8, QStringLiteral("<clef><sign>percussion</sign></clef>"));
        text += line(8, QStringLiteral("<staff-details><staff-lines>1</staff-lines></staff-details>"));
    } else
        for (std::size_t t = 0; t < n; ++t)
            text += line(8,
                QStringLiteral("<clef%1>%2</clef>")
                    .arg(n > 1 ? QStringLiteral(" number=\"%1\"").arg(t + 1) : QString(), clefContent(staves[t])));
    text += line(6, QStringLiteral("</attributes>"));
    return text;
}

// Cuts one staff into measure texts by adding up real lengths from zero. The pieces therefore have
// to follow one another without gaps and end at the bar lines, since a piece is never split here.
// The number of texts returned may be below the measure count of the score; part fills the rest.
std::vector<QString> measureBodies(const std::vector<Piece> &pieces, const Score &score, long long divisions,
    std::optional<int> staffNumber, int voiceNumber)
{
    const Fraction measure = score.measureLength();
    std::vector<QuantizedSegment> segments;
    segments.reserve(pieces.size());
    for (const Piece &piece : pieces)
        segments.push_back(piece.segment);

    std::vector<QString> bodies;
    QString body;
    Fraction position;
    Fraction boundary = measure;
    int currentShift = 0;
    for (const auto &[first, last] : TupletGrouping::groups(segments)) {
        const bool tuplet = pieces[first].segment.tupletRatio != Fraction(1);
        for (std::size_t k = first; k < last; ++k) {
            const Piece &piece = pieces[k];
            // A change planned on a later piece of a tuplet group is written before that piece.
            if (piece.clefChangeTo)
                body += line(6,
                    *piece.clefChangeTo == Clef::treble
                        ? QStringLiteral("<attributes><clef><sign>G</sign><line>2</line></clef></attributes>")
                        : QStringLiteral("<attributes><clef><sign>F</sign><line>4</line></clef></attributes>"));
            if (piece.ottavaChangeTo) {
                body += octaveShiftDirection(currentShift, *piece.ottavaChangeTo);
                currentShift = *piece.ottavaChangeTo;
            }
            // A piece that jumps to another staff names that staff but keeps its voice number.
            const std::optional<int> staff = piece.staffOverride ? piece.staffOverride : staffNumber;
            // The tuplet starts on the first piece of the group and stops on the last. Chord
            // members follow their main note without tuplet marks, and the position advances once
            // for the whole chord.
            body += noteElement(piece, piece.pitch, false, divisions, score.beatUnit, tuplet && k == first,
                tuplet && k + 1 == last, voiceNumber, staff);
            for (const NotatedPitch &member : piece.chordPitches)
                body += noteElement(piece, member, true, divisions, score.beatUnit, false, false, voiceNumber, staff);
            position += piece.realLength;
        }
        // Measures are closed only between groups, so a tuplet stays in one body. The comparison
        // includes equality because a group ending exactly on the bar line completes its measure.
        while (position >= boundary) {
            bodies.push_back(body);
            body.clear();
            boundary += measure;
        }
    }
    // An octave shift still open at the end has to be stopped. If the last measure has just been
    // closed, the stop is added to it, because a body of its own would create an extra measure.
    if (currentShift != 0) {
        const QString stop = octaveShiftDirection(currentShift, 0);
        if (!body.isEmpty())
            body += stop;
        else if (!bodies.empty())
            bodies.back() += stop;
        else
            body = stop;
    }
    if (!body.isEmpty())
        bodies.push_back(body);
    return bodies;
}

// Writes the staves of a part one after another inside each measure. With several staves, each
// one's number also serves as its voice number; a single staff uses voice 1 and no staff element.
QString part(const QString &id, const Part &staves, const Score &score, long long divisions, std::size_t measureCount,
    bool showTempo, std::optional<double> tempoBPM, bool isPercussion)
{
    const std::size_t n = staves.size();
    std::vector<std::vector<QString>> bodies;
    std::vector<std::optional<RegisterStaff>> registers;
    for (std::size_t j = 0; j < n; ++j) {
        const int number = static_cast<int>(j + 1);
        bodies.push_back(measureBodies(
            staves[j].pieces, score, divisions, n > 1 ? std::optional<int>(number) : std::nullopt, n > 1 ? number : 1));
        registers.push_back(staves[j].staff);
    }
    const long long measureTicks = ticks(score.measureLength(), divisions);

    QString text = line(2, QStringLiteral("<part id=\"%1\">").arg(id));
    for (std::size_t m = 0; m < measureCount; ++m) {
        text += line(4, QStringLiteral("<measure number=\"%1\">").arg(m + 1));
        if (m == 0) {
            text += attributesBlock(score, divisions, isPercussion, registers);
            if (showTempo && tempoBPM)
                text += tempoDirection(*tempoBPM, score.beatUnit);
        }
        for (std::size_t j = 0; j < n; ++j) {
            // After a staff the time cursor stands at the end of the measure, so it moves back one
            // full measure before the next staff begins.
            if (j > 0)
                text += line(6, QStringLiteral("<backup><duration>%1</duration></backup>").arg(measureTicks));
            // A staff that has run out of music gets a full-measure rest, using the same voice and
            // staff numbers as its notes.
            if (m < bodies[j].size()) {
                text += bodies[j][m];
                continue;
            }
            text += line(6, QStringLiteral("<note>"));
            text += line(8, QStringLiteral("<rest measure=\"yes\"/>"));
            text += line(8, QStringLiteral("<duration>%1</duration>").arg(measureTicks));
            text += line(8, QStringLiteral("<voice>%1</voice>").arg(j + 1));
            if (n > 1)
                text += line(8, QStringLiteral("<staff>%1</staff>").arg(j + 1));
            text += line(6, QStringLiteral("</note>"));
        }
        if (m + 1 == measureCount)
            text += line(6, QStringLiteral("<barline location=\"right\"><bar-style>light-heavy</bar-style></barline>"));
        text += line(4, QStringLiteral("</measure>"));
    }
    text += line(2, QStringLiteral("</part>"));
    return text;
}

namespace {

// Builds the whole file from the part list down to the last measure. Divisions are computed over
// all staves together, so a tick means the same in every part.
QString document(const std::vector<Part> &parts, bool byRange, const Score &score, std::optional<double> tempoBPM,
    const std::optional<QString> &title, bool isPercussion)
{
    std::vector<const std::vector<Piece> *> allPieces;
    for (const Part &p : parts)
        for (const StaffEntry &entry : p)
            allPieces.push_back(&entry.pieces);
    const long long divisions = requiredDivisions(allPieces, score.measureLength());

    // The bodies are built here only to be counted. The longest staff sets the length of every
    // part, and an empty score still gets one measure.
    std::size_t measureCount = 1;
    for (const Part &p : parts)
        for (const StaffEntry &entry : p)
            measureCount
                = std::max(measureCount, measureBodies(entry.pieces, score, divisions, std::nullopt, 1).size());

    QString text = line(0, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>"));
    text += line(0,
        QStringLiteral("<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
                       "\"http://www.musicxml.org/dtds/partwise.dtd\">"));
    text += line(0, QStringLiteral("<score-partwise version=\"3.1\">"));
    if (title) {
        text += line(2, QStringLiteral("<work>"));
        text += line(4, QStringLiteral("<work-title>%1</work-title>").arg(escaped(*title)));
        text += line(2, QStringLiteral("</work>"));
    }
    text += line(2, QStringLiteral("<part-list>"));
    const bool grouped = parts.size() >= 2;
    if (grouped) {
        text += line(4, QStringLiteral("<part-group type=\"start\" number=\"1\">"));
        text += line(6,
            QStringLiteral("<group-symbol>%1</group-symbol>")
                .arg(byRange ? QStringLiteral("brace") : QStringLiteral("bracket")));
        text += line(6, QStringLiteral("<group-barline>yes</group-barline>"));
        text += line(4, QStringLiteral("</part-group>"));
    }
    // Pooled staves share all voices, so only the first carries a name, such as "Voices 1–3" for
    // three voices, and the others stay blank. The ids must match those passed to part below.
    for (std::size_t k = 0; k < parts.size(); ++k) {
        QString name;
        if (!byRange)
            name = QStringLiteral("Voice %1").arg(k + 1);
        else if (k == 0)
            name = score.voices.size() >= 2 ? QStringLiteral("Voices 1\u2013%1").arg(score.voices.size())
                                            : QStringLiteral("Voice 1");
        text += line(4, QStringLiteral("<score-part id=\"P%1\">").arg(k + 1));
        text += line(6, QStringLiteral("<part-name>%1</part-name>").arg(name));
        text += line(4, QStringLiteral("</score-part>"));
    }
    if (grouped)
        text += line(4, QStringLiteral("<part-group type=\"stop\" number=\"1\"/>"));
    text += line(2, QStringLiteral("</part-list>"));
    // Only the first part receives the tempo mark, so it appears once in the score.
    for (std::size_t k = 0; k < parts.size(); ++k)
        text += part(
            QStringLiteral("P%1").arg(k + 1), parts[k], score, divisions, measureCount, k == 0, tempoBPM, isPercussion);
    text += line(0, QStringLiteral("</score-partwise>"));
    return text;
}

} // namespace

// Chooses the layout, pooling the staves itself when register layout is asked for.
QString serialize(const Score &score, std::optional<double> tempoBPM, const std::optional<QString> &title,
    bool isPercussion, StaffLayout staffLayout)
{
    // Percussion always writes one part per voice.
    if (staffLayout == StaffLayout::byRange && !isPercussion)
        return serializePooled(score, StaffRegisters::pooled(score), tempoBPM, title);
    return document(singleStaffParts(score, isPercussion), false, score, tempoBPM, title, isPercussion);
}

// Takes staves that are already pooled, so a caller holding them need not pool again. Percussion
// is fixed to false because serialize keeps it out of this layout.
QString serializePooled(const Score &score, const std::vector<StaffRegisters::PooledStaff> &pooled,
    std::optional<double> tempoBPM, const std::optional<QString> &title)
{
    return document(byRangeParts(pooled), true, score, tempoBPM, title, false);
}

} // namespace MusicXMLSerializer
