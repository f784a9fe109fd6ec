/*
 * Turns one flat note piece, and the directions that belong in front of it, into indented lines of
 * MusicXML. noteElement does the main work: it puts dynamics and text directions ahead of the
 * note, then appends the child elements in the order the MusicXML schema requires, so its steps
 * cannot be rearranged freely. Free text passes through escaped before it is wrapped in markup,
 * and whole-note lengths become integer ticks through ticks. No state is carried from call to
 * call, so callers pass in whatever depends on neighbouring notes, such as tuplet starts and the
 * previous octave shift.
 */
#include "TesselNotation/MusicXMLLines.h"
#include "TesselNotation/MusicXMLSerializer.h"
#include "TesselNotation/NotationPipelineError.h"
#include "TesselNotation/Quantizer.h"

#include <TesselCore/TCNumberFormatting.h>

#include <array>
#include <cmath>

namespace MusicXMLSerializer {

std::optional<QString> typeName(long long base)
{
    switch (base) {
    case 1:
        return QStringLiteral("whole");
    case 2:
        return QStringLiteral("half");
    case 4:
        return QStringLiteral("quarter");
    case 8:
        return QStringLiteral("eighth");
    case 16:
        return QStringLiteral("16th");
    case 32:
        return QStringLiteral("32nd");
    case 64:
        return QStringLiteral("64th");
    case 128:
        return QStringLiteral("128th");
    default:
        return std::nullopt;
    }
}

const std::set<QString> &standardDynamics()
{
    static const std::set<QString> marks{"p", "pp", "ppp", "pppp", "ppppp", "pppppp", "f", "ff", "fff", "ffff", "fffff",
        "ffffff", "mp", "mf", "sf", "sfp", "sfpp", "fp", "rf", "rfz", "sfz", "sfzp", "fz", "n", "pf"};
    return marks;
}

QString escaped(const QString &text)
{
    // A character XML 1.0 forbids makes the whole document unreadable, so it goes.
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // A character outside the basic plane takes two UTF-16 units. Both are copied here and the
        // index skips the second, so the test below sees only unpaired surrogates.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            clean += c;
            clean += text[++i];
            continue;
        }
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D))
            continue;
        clean += c;
    }
    // The ampersand goes first, because the later replacements insert ampersands of their own. In
    // another order "<" would become "&lt;" and then "&amp;lt;".
    clean.replace(u'&', QStringLiteral("&amp;"));
    clean.replace(u'<', QStringLiteral("&lt;"));
    clean.replace(u'>', QStringLiteral("&gt;"));
    clean.replace(u'"', QStringLiteral("&quot;"));
    return clean;
}

long long ticks(const Fraction &length, long long divisions)
{
    // A quarter is the unit that divisions counts. A length of 3/8 is 3/2 quarters, so with 4
    // divisions the result is 3 * (4 / 2) = 6 ticks. The inner division is an integer one, which
    // is why divisions must be a multiple of the denominator.
    const Fraction quarters = length * Fraction(4);
    // The product of two 64-bit values fits in 128 bits, so the range check sees the true result
    // before it is narrowed.
    const __int128 result = __int128(quarters.numerator()) * (divisions / quarters.denominator());
    if (result > std::numeric_limits<long long>::max() || result < std::numeric_limits<long long>::min())
        throw NotationPipelineError::overflow();
    return static_cast<long long>(result);
}

QString formatAlter(double alteration)
{
    // Whole alterations print without a decimal part, as "1" or "-1". The bound keeps the cast
    // within the range of long long; fractional, huge and non-finite values go to the general
    // formatter.
    if (alteration == std::trunc(alteration) && std::abs(alteration) < 1e15)
        return QString::number(static_cast<long long>(alteration));
    return TCFormatDouble(alteration);
}

QString direction(const QString &content, const QString &placement, int voice, std::optional<int> staff)
{
    QString staffElement;
    if (staff)
        staffElement = QStringLiteral("<staff>%1</staff>").arg(*staff);
    // The content is inserted as markup, so callers must escape free text first. One arg call with
    // all four strings replaces the markers in a single pass, so a "%3" inside the content stays
    // text; chained calls would fill it in.
    return MusicXMLLines::line(6,
        QStringLiteral("<direction placement=\"%1\"><direction-type>%2</direction-type><voice>%3</voice>%4</direction>")
            .arg(placement, content, QString::number(voice), staffElement));
}

QString dynamicsDirection(const QString &marking, int voice, std::optional<int> staff)
{
    // The marking becomes an element name here, so only members of the set may take this branch.
    // "mf" gives an mf element inside dynamics, while "dolce" is escaped and written as words.
    const QString content = standardDynamics().contains(marking)
        ? QStringLiteral("<dynamics><%1/></dynamics>").arg(marking)
        : QStringLiteral("<words>%1</words>").arg(escaped(marking));
    return direction(content, QStringLiteral("below"), voice, staff);
}

QString octaveShiftDirection(int from, int to)
{
    const auto size = [](int v) { return std::abs(v) == 2 ? 15 : 8; };
    QString text;
    // The old line is closed before a new one opens. Going from 1 to -2 writes a stop of size 8,
    // then a start of size 15 below the staff; 0 to 0 writes nothing.
    if (from != 0)
        text += MusicXMLLines::line(6,
            QStringLiteral(
                "<direction><direction-type><octave-shift type=\"stop\" size=\"%1\"/></direction-type></direction>")
                .arg(size(from)));
    if (to != 0)
        // The print is shifted against the sounding pitch: a line above prints the notes lower.
        text += MusicXMLLines::line(6,
            QStringLiteral("<direction placement=\"%1\"><direction-type><octave-shift type=\"%2\" "
                           "size=\"%3\"/></direction-type></direction>")
                .arg(to > 0 ? QStringLiteral("above") : QStringLiteral("below"),
                    to > 0 ? QStringLiteral("down") : QStringLiteral("up"), QString::number(size(to))));
    return text;
}

QString noteElement(const Piece &piece, const std::optional<NotatedPitch> &pitch, bool isChordNote, long long divisions,
    long long beatUnit, bool tupletStart, bool tupletStop, int voice, std::optional<int> staff)
{
    static constexpr std::array<char, 7> letters{'C', 'D', 'E', 'F', 'G', 'A', 'B'};
    QString text;
    // The notes of a chord share one onset, so the directions are written once, ahead of its main
    // note.
    if (!isChordNote) {
        if (piece.dynamicMarking)
            text += dynamicsDirection(*piece.dynamicMarking, voice, staff);
        if (piece.annotation)
            text += direction(QStringLiteral("<words>%1</words>").arg(escaped(*piece.annotation)),
                QStringLiteral("above"), voice, staff);
        if (piece.centsAnnotation)
            text += direction(QStringLiteral("<words>%1</words>").arg(escaped(*piece.centsAnnotation)),
                QStringLiteral("below"), voice, staff);
    }
    using MusicXMLLines::line;
    text += line(6, piece.isHidden ? QStringLiteral("<note print-object=\"no\">") : QStringLiteral("<note>"));
    if (piece.isGrace)
        text += line(8, QStringLiteral("<grace/>"));
    if (isChordNote)
        text += line(8, QStringLiteral("<chord/>"));
    if (piece.isRest)
        text += line(8, QStringLiteral("<rest/>"));
    else if (pitch) {
        text += line(8, QStringLiteral("<pitch>"));
        // Step 0 is C and 6 is B; the clamp keeps any other value inside the letter table.
        text += line(
            10, QStringLiteral("<step>%1</step>").arg(QChar::fromLatin1(letters[std::clamp(pitch->step, 0, 6)])));
        if (pitch->alteration != 0)
            text += line(10, QStringLiteral("<alter>%1</alter>").arg(formatAlter(pitch->alteration)));
        text += line(10, QStringLiteral("<octave>%1</octave>").arg(pitch->octave));
        text += line(8, QStringLiteral("</pitch>"));
    }
    // MusicXML gives grace notes no duration. For other notes realLength already includes the
    // tuplet ratio, so the ticks are the time really taken, while type and dots below describe the
    // printed value.
    if (!piece.isGrace)
        text += line(8, QStringLiteral("<duration>%1</duration>").arg(ticks(piece.realLength, divisions)));
    // The tie elements concern the sound; the tied elements gathered under notations draw the
    // curve. Both come from the same flags and must stay in agreement.
    if (piece.tieStop)
        text += line(8, QStringLiteral("<tie type=\"stop\"/>"));
    if (piece.tieStart)
        text += line(8, QStringLiteral("<tie type=\"start\"/>"));
    text += line(8, QStringLiteral("<voice>%1</voice>").arg(voice));
    if (const auto type = typeName(piece.duration.base))
        text += line(8, QStringLiteral("<type>%1</type>").arg(*type));
    for (int dot = 0; dot < piece.duration.dots; ++dot)
        text += line(8, QStringLiteral("<dot/>"));
    const bool tuplet = piece.segment.tupletRatio != Fraction(1);
    if (tuplet) {
        // The lower bound of 1 keeps a zero or negative divider out of the power-of-two search. If
        // normal is 2 and the beat unit is 4, the normal type is typeName(8), an eighth.
        const long long actual = std::max<long long>(1, piece.segment.divider);
        const long long normal = Quantizer::largestPowerOfTwoAtMost(actual);
        text += line(8, QStringLiteral("<time-modification>"));
        text += line(10, QStringLiteral("<actual-notes>%1</actual-notes>").arg(actual));
        text += line(10, QStringLiteral("<normal-notes>%1</normal-notes>").arg(normal));
        if (const auto type = typeName(beatUnit * normal))
            text += line(10, QStringLiteral("<normal-type>%1</normal-type>").arg(*type));
        text += line(8, QStringLiteral("</time-modification>"));
    }
    if (staff)
        text += line(8, QStringLiteral("<staff>%1</staff>").arg(*staff));
    // The items are collected first so that a note without any gets no empty notations element.
    QString items;
    if (piece.tieStop)
        items += QStringLiteral("<tied type=\"stop\"/>");
    if (piece.tieStart)
        items += QStringLiteral("<tied type=\"start\"/>");
    if (tupletStart)
        items += QStringLiteral("<tuplet type=\"start\" bracket=\"yes\"/>");
    if (tupletStop)
        items += QStringLiteral("<tuplet type=\"stop\"/>");
    // Only the main note of a chord carries the glissando, so a chord gets one line and not one
    // per pitch.
    if (piece.glissandoStop && !isChordNote)
        items += QStringLiteral("<glissando type=\"stop\"/>");
    if (piece.glissandoStart && !isChordNote)
        items += QStringLiteral("<glissando type=\"start\"/>");
    if (!items.isEmpty())
        text += line(8, QStringLiteral("<notations>%1</notations>").arg(items));
    text += line(6, QStringLiteral("</note>"));
    return text;
}

} // namespace MusicXMLSerializer
