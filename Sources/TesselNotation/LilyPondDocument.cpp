// The LilyPond document around the voices: version, header, paper, staff block, layout and the
// Scheme helpers that the music uses.

#include "TesselNotation/LilyPondSerializer.h"

#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>

namespace LilyPondSerializer {

namespace {

// Goes on every staff but the first or main one, so that it vanishes from systems where it is
// empty, the first system included. The procedure it names is defined in schemeBlockA, and its
// "#tessel-" prefix is what makes documentAround add that block.
const QString &removalClause()
{
    static const QString text
        = QStringLiteral(" \\with { \\RemoveEmptyStaves \\override VerticalAxisGroup.remove-first = ##t \\override "
                         "BarLine.after-line-breaking = #tessel-bar-on-staff }");
    return text;
}

const QString &finalBar()
{
    static const QString text = QStringLiteral(" \\bar \"|.\"");
    return text;
}

// The first procedure blanks a bar line whose staff symbol is missing or belongs to another
// system. The second blanks a clef when a staff symbol of the same group in that system began
// earlier than the clef's column. The names must match those written in the music, and both are
// defined together even if only one is used.
QString schemeBlockA()
{
    return QStringList{
        QStringLiteral("#(define (tessel-bar-on-staff grob)"),
        QStringLiteral("   (let ((staff (ly:grob-object grob 'staff-symbol)))"),
        QStringLiteral("     (if (not (and (ly:grob? staff) (eq? (ly:grob-system staff) (ly:grob-system grob))))"),
        QStringLiteral("         (ly:grob-set-property! grob 'stencil #f))))"),
        QStringLiteral("#(define (tessel-clef-at-return grob)"),
        QStringLiteral("   (let ((when (ly:grob-property (ly:item-get-column grob) 'when))"),
        QStringLiteral("         (group (ly:grob-parent grob Y)))"),
        QStringLiteral("     (if (any (lambda (g)"),
        QStringLiteral("                (and (grob::has-interface g 'staff-symbol-interface)"),
        QStringLiteral("                     (eq? (ly:grob-parent g Y) group)"),
        QStringLiteral("                     (ly:moment<? (ly:grob-property (ly:spanner-bound g LEFT) 'when) when)))"),
        QStringLiteral("              (ly:grob-array->list (ly:grob-object (ly:grob-system grob) 'all-elements)))"),
        QStringLiteral("         (ly:grob-set-property! grob 'stencil #f))))"),
    }
        .join(u'\n');
}

/// Beams reach over the rests they hold, which then carry a short stem from the beam, as a note
/// between them would: a default for every score of the file.
QString beamedRestLayout()
{
    return QStringLiteral("\\layout { \\context { \\Voice \\override Stem.stemlet-length = #0.75 } }");
}

/// The voice text as one element, every line behind the indent.
QString indented(const QString &voiceText, const QString &indent)
{
    // A voice without text gets no final bar line, only the indent.
    if (voiceText.isEmpty())
        return indent;
    // The replacement reaches only the lines after a line break, so the first line takes its
    // indent in front. The final bar is added beforehand and lands on the last line.
    return indent + QString(voiceText + finalBar()).replace(u'\n', u'\n' + indent);
}

QString quotedTitle(const QString &title)
{
    return u'"' + escaped(title) + u'"';
}

/// One staff per voice: every single-staff and percussion export, and by-range scores without voices.
QStringList staffPerVoice(const Score &score, std::optional<double> tempoBPM, bool isPercussion)
{
    const QString context = isPercussion ? QStringLiteral("RhythmicStaff") : QStringLiteral("Staff");
    QStringList lines;
    // With no voice or one there is no choice to make between staves: the staff is written without
    // group, name or removal clause. A score without voices still gets a staff with its time
    // signature.
    if (score.voices.size() < 2) {
        lines << QStringLiteral("  \\new ") + context + QStringLiteral(" {");
        lines << QStringLiteral("    ") + timeSignature(score);
        if (tempoBPM)
            lines << QStringLiteral("    ") + tempoLine(score, *tempoBPM);
        QString text;
        if (!score.voices.empty()) {
            VoiceLineOptions options;
            options.isPercussion = isPercussion;
            // The only voice takes all rest graces; a percussion staff has none.
            if (!isPercussion)
                options.restGraces = score.restGraces;
            text = lilyPondLine(score.voices.front(), score, options);
        }
        lines << indented(text, QStringLiteral("    "));
        lines << QStringLiteral("  }");
        return lines;
    }
    const std::map<int, std::vector<RestGrace>> graces = restGracesByVoice(score);
    lines << QStringLiteral("  \\new StaffGroup <<");
    for (std::size_t i = 0; i < score.voices.size(); ++i) {
        // The first staff carries no removal clause and so stays in every system.
        lines << QStringLiteral("    \\new ") + context + QStringLiteral(" = \"") + QString::number(i + 1)
                + QStringLiteral("\"") + (i > 0 ? removalClause() : QString()) + QStringLiteral(" {");
        lines << QStringLiteral("      ") + timeSignature(score);
        // The tempo is written on the first staff only, so the mark is not repeated down the
        // group.
        if (i == 0 && tempoBPM)
            lines << QStringLiteral("      ") + tempoLine(score, *tempoBPM);
        VoiceLineOptions options;
        options.isPrimaryVoice = i == 0;
        options.isPercussion = isPercussion;
        options.soleStaff = false;
        // A voice that received no grace has no entry in the map and keeps its empty list.
        if (!isPercussion)
            if (const auto found = graces.find(static_cast<int>(i)); found != graces.end())
                options.restGraces = found->second;
        lines << indented(lilyPondLine(score.voices[i], score, options), QStringLiteral("      "));
        lines << QStringLiteral("    }");
    }
    lines << QStringLiteral("  >>");
    return lines;
}

} // namespace

QString timeSignature(const Score &score)
{
    QString text = QStringLiteral("\\time %1/%2").arg(score.beatsPerMeasure).arg(score.beatUnit);
    // This has to follow the time signature, because \time itself loads the default beaming
    // exceptions of the metre. A 3/4 metre gets the reset, a 6/8 metre keeps its defaults.
    if (score.beatUnit <= 4)
        text += QStringLiteral(" \\set Timing.beamExceptions = #'()");
    return text;
}

QString tempoLine(const Score &score, double tempoBPM)
{
    // Rounding comes before formatting because "%.0f" alone may take a half to the even neighbour:
    // 120.5 becomes 121 here, not 120. The note value before the equals sign is the beat unit of
    // the metre.
    return QStringLiteral("\\tempo ") + QString::number(score.beatUnit) + QStringLiteral(" = ")
        + TCFormatNumber("%.0f", std::round(tempoBPM));
}

QString tuningReferenceText(double hz)
{
    // Two decimals are kept and idle zeros dropped: 440.004 gives "440", 442.5 gives "442.5" and
    // 441.25 stays as it is.
    const double x = std::round(hz * 100.0) / 100.0;
    QString value;
    if (x == std::floor(x)) {
        value = TCFormatNumber("%.0f", x);
    } else {
        value = TCFormatNumber("%.2f", x);
        // At most one zero can be idle here, since whole numbers took the other branch.
        if (value.endsWith(u'0'))
            value.chop(1);
    }
    return QStringLiteral("a = ") + value + QStringLiteral(" Hz");
}

QStringList serializeByRange(const Score &score, std::optional<double> tempoBPM)
{
    return pooledStaffLines(StaffRegisters::pooled(score), score, tempoBPM);
}

// The staff's own declaration and the cross-staff jumps of other voices both take the name from
// here, so the two always agree.
QString staffName(const StaffRegisters::PooledStaff &pooled)
{
    return QStringLiteral("%1-%2").arg(static_cast<int>(pooled.staff) + 1).arg(pooled.slot + 1);
}

QStringList pooledStaffLines(
    const std::vector<StaffRegisters::PooledStaff> &pooled, const Score &score, std::optional<double> tempoBPM)
{
    // One staff stands alone and is indented less; several share a grand staff. An empty list
    // gives no lines at all.
    const bool grand = pooled.size() > 1;
    const QString indent = grand ? QStringLiteral("    ") : QStringLiteral("  ");
    QStringList lines;
    if (grand)
        lines << QStringLiteral("  \\new GrandStaff <<");
    for (std::size_t k = 0; k < pooled.size(); ++k) {
        const StaffRegisters::PooledStaff &line = pooled[k];
        lines << indent + QStringLiteral("\\new Staff = \"") + staffName(line) + u'"'
                + (line.isMain ? QString() : removalClause()) + QStringLiteral(" {");
        lines << indent + QStringLiteral("  \\clef ") + registerClefName(line.staff);
        lines << indent + QStringLiteral("  ") + timeSignature(score);
        if (k == 0 && tempoBPM)
            lines << indent + QStringLiteral("  ") + tempoLine(score, *tempoBPM);
        VoiceLineOptions options;
        options.isPrimaryVoice = line.isMain;
        options.fixedClef = line.staff;
        options.staffName = staffName(line);
        // Each target is an index into the pooled list, keyed by the onset of the note that jumps.
        for (const auto &[onset, target] : line.crossTargets) {
            // A target that is no pooled staff cannot be named; the note stays at home.
            if (target < 0 || std::size_t(target) >= pooled.size())
                continue;
            options.crossStaffNames[onset] = staffName(pooled[std::size_t(target)]);
            // Staves are written in list order, so a lower index stands higher on the page: from
            // staff 1, target 0 lies above and target 2 below.
            options.crossStaffAbove[onset] = std::size_t(target) < k;
        }
        options.hiddenRests = line.hiddenRests;
        options.restGraces = line.restGraces;
        options.soleStaff = !grand;
        lines << indented(lilyPondLine(line.voice, score, options), indent + QStringLiteral("  "));
        lines << indent + u'}';
    }
    if (grand)
        lines << QStringLiteral("  >>");
    return lines;
}

QString serialize(const Score &score, std::optional<double> tempoBPM, const std::optional<QString> &title,
    bool isPercussion, StaffLayout staffLayout, std::optional<double> tuningReferenceHz)
{
    // Percussion ignores the requested layout, and so does a score without voices, since
    // staffPerVoice still writes a staff for it.
    const QStringList staffBlock = staffLayout == StaffLayout::byRange && !isPercussion && !score.voices.empty()
        ? serializeByRange(score, tempoBPM)
        : staffPerVoice(score, tempoBPM, isPercussion);
    return documentAround(staffBlock, title, tuningReferenceHz);
}

// Writes the whole document first and then looks through the finished lines to decide which
// helpers to insert behind the version line.
QString documentAround(
    const QStringList &staffBlock, const std::optional<QString> &title, std::optional<double> tuningReferenceHz)
{
    QStringList lines{QStringLiteral("\\version \"2.24.0\"")};
    QStringList fields;
    if (title)
        fields << QStringLiteral("title = ") + quotedTitle(*title);
    // A reference of zero or less is treated like a missing one. If there is no title either, the
    // header is left out.
    if (tuningReferenceHz && *tuningReferenceHz > 0)
        fields << QStringLiteral("piece = \"") + tuningReferenceText(*tuningReferenceHz) + u'"';
    if (!fields.isEmpty())
        lines << QStringLiteral("\\header { ") + fields.join(u' ') + QStringLiteral(" }");
    lines << QStringLiteral(
        "\\paper { ragged-bottom = ##t ragged-last-bottom = ##t page-breaking-system-system-spacing = "
        "#'((basic-distance . 20) (minimum-distance . 16) (padding . 20) (stretchability . 60)) "
        "system-system-spacing = #'((basic-distance . 20) (minimum-distance . 16) (padding . 8) (stretchability . "
        "60)) }");
    lines << QStringLiteral("\\score {");
    lines << staffBlock;
    // The forget style lets LilyPond print accidentals without regard to earlier notes, so a
    // natural after an altered note shows only where AccidentalMemory writes its "!".
    lines << QStringLiteral(
        "  \\layout { \\context { \\Score \\override Glissando.breakable = ##t \\override "
        "Glissando.after-line-breaking = ##t \\override Flag.stencil = #flat-flag \\override TimeSignature.style "
        "= #'numbered \\override TupletBracket.bracket-visibility = ##t \\accidentalStyle Score.forget \\override "
        "TextScript.extra-spacing-width = #'(0.6 . -0.6) \\override TextScript.outside-staff-horizontal-padding = "
        "#0.6 \\override TextScript.X-offset = #ly:self-alignment-interface::aligned-on-x-parent \\override "
        "TextScript.self-alignment-X = #CENTER \\override TextScript.parent-alignment-X = #CENTER } }");
    lines << QStringLiteral("}");
    const auto anyContains = [&lines](const QString &needle) {
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.contains(needle); });
    };
    // The definitions go in right behind the version line because the Scheme names must exist
    // before the music refers to them.
    if (anyContains(QStringLiteral("#tessel-")))
        lines.insert(1, schemeBlockA());
    // A rest inside a beam is written at a pitch ("b'16\\rest"); escaped free text never puts a
    // note value right before the backslash.
    static const QRegularExpression beamedRest(QStringLiteral("[0-9.]\\\\rest"));
    // This insertion uses the same index and so puts the layout default ahead of the Scheme block.
    // The order of the two does not matter, as neither refers to the other, but both must come
    // before the score.
    if (std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) { return line.contains(beamedRest); }))
        lines.insert(1, beamedRestLayout());
    return lines.join(u'\n');
}

} // namespace LilyPondSerializer
