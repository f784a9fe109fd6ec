/*
 * Pins the LilyPond document as a whole: version, header and paper lines, the staff frame with
 * metre and tempo, and the Scheme and layout blocks that depend on the music. The text comes by
 * two routes: exportText starts from timed events and settings, while serialize takes a Score
 * directly, so titles, layouts and tuning can be tried on an empty one. Many checks address the
 * output by line index, so a new line near the top shifts them.
 */
#include "NotationTestSupport.h"

#include <TesselNotation/LilyPondSerializer.h>

#include <gtest/gtest.h>

#include <cmath>

using NotationTest::Event;
using namespace LilyPondSerializer;

namespace {

// Equal temperament with MIDI note 69 at 440 Hz, where twelve steps double the frequency: 72 gives
// 440 * 2^(3/12), about 523.25.
double hz(double midi)
{
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// Adjacent literals join with nothing between them, so this is one line of output, and a space
// lost at a seam changes the expected text.
const char *const kPaper
    = "\\paper { ragged-bottom = ##t ragged-last-bottom = ##t page-breaking-system-system-spacing = #'((basic-distance "
      ". 20) (minimum-distance . 16) (padding . 20) (stretchability . 60)) system-system-spacing = #'((basic-distance "
      ". 20) (minimum-distance . 16) (padding . 8) (stretchability . 60)) }";
const char *const kLayout
    = "  \\layout { \\context { \\Score \\override Glissando.breakable = ##t \\override Glissando.after-line-breaking "
      "= "
      "##t \\override Flag.stencil = #flat-flag \\override TimeSignature.style = #'numbered \\override "
      "TupletBracket.bracket-visibility = ##t \\accidentalStyle Score.forget \\override TextScript.extra-spacing-width "
      "= #'(0.6 . -0.6) \\override TextScript.outside-staff-horizontal-padding = #0.6 \\override TextScript.X-offset = "
      "#ly:self-alignment-interface::aligned-on-x-parent \\override TextScript.self-alignment-X = #CENTER \\override "
      "TextScript.parent-alignment-X = #CENTER } }";

} // namespace

TEST(LilyPondDocument, TheWorkedExampleComesOutLineForLine)
{
    // An Event holds start and length in seconds, then frequency. At 120 quarters a minute a
    // quarter lasts 0.5 and a 4/4 bar 2, so the silence from 2 to 4 is exactly the second bar and
    // becomes R1.
    const QString text = NotationTest::exportText(
        {Event(0, 0.5, 261.63), Event(0.5, 0.5, 329.63), Event(1, 1, 392), Event(4, 2, 523.25)},
        NotationTest::plainSettings());
    const QStringList expected{"\\version \"2.24.0\"", kPaper, "\\score {", "  \\new Staff {",
        "    \\time 4/4 \\set Timing.beamExceptions = #'()", "    \\tempo 4 = 120", "    c'4 e'4 g'2 |", "    R1 |",
        "    c''1 | \\bar \"|.\"", "  }", kLayout, "}"};
    EXPECT_EQ(text.toStdString(), expected.join('\n').toStdString());
}

TEST(LilyPondDocument, EmptyScoresHeadersAndMetre)
{
    Score empty;
    const QStringList lines
        = serialize(empty, 120.0, std::nullopt, false, StaffLayout::singleStaff, std::nullopt).split('\n');
    // Indices 0 to 2 hold the version, paper and score lines. With no voices the music line is
    // bare indentation, without a closing bar line.
    EXPECT_EQ(lines.mid(3, 5),
        (QStringList{"  \\new Staff {", "    \\time 4/4 \\set Timing.beamExceptions = #'()", "    \\tempo 4 = 120",
            "    ", "  }"}));
    // The rhythmic staff wins over the by-range layout. Without it, an empty score laid out by
    // range still gets one plain staff.
    EXPECT_EQ(serialize(empty, 120.0, std::nullopt, true, StaffLayout::byRange, std::nullopt).split('\n')[3],
        "  \\new RhythmicStaff {");
    EXPECT_EQ(serialize(empty, 120.0, std::nullopt, false, StaffLayout::byRange, std::nullopt).split('\n')[3],
        "  \\new Staff {");

    // The header takes index 1 and pushes the paper line down. The tempo 72.5 is rounded up to 73.
    const QString titled = serialize(empty, 72.5, QString("a\"b\\c"), false, StaffLayout::singleStaff, 442.5);
    EXPECT_EQ(titled.split('\n')[1], "\\header { title = \"a\\\"b\\\\c\" piece = \"a = 442.5 Hz\" }");
    EXPECT_TRUE(titled.contains("\\tempo 4 = 73"));
    // A tuning reference of zero or below adds nothing to the header. A title that is present but
    // null still produces one, unlike std::nullopt.
    EXPECT_FALSE(serialize(empty, 120.0, std::nullopt, false, StaffLayout::singleStaff, 0.0).contains("\\header"));
    EXPECT_EQ(serialize(empty, 120.0, QString(), false, StaffLayout::singleStaff, -1.0).split('\n')[1],
        "\\header { title = \"\" }");
    EXPECT_FALSE(serialize(empty, 120.0, std::nullopt, false, StaffLayout::singleStaff, std::nullopt).endsWith('\n'));

    EXPECT_EQ(tuningReferenceText(440), "a = 440 Hz");
    EXPECT_EQ(tuningReferenceText(442.5), "a = 442.5 Hz");
    // At most two decimals are kept, and trailing zeros are dropped.
    EXPECT_EQ(tuningReferenceText(441.256), "a = 441.26 Hz");
    EXPECT_EQ(tuningReferenceText(441.25), "a = 441.25 Hz");
    Score eighths;
    eighths.beatsPerMeasure = 6;
    eighths.beatUnit = 8;
    EXPECT_EQ(timeSignature(eighths), "\\time 6/8");
    eighths.beatUnit = 2;
    // The beam exceptions are cleared for beat units 4 and 2, but not for 8.
    EXPECT_EQ(timeSignature(eighths), "\\time 6/2 \\set Timing.beamExceptions = #'()");
}

TEST(LilyPondDocument, SchemeBlocksOnlyWhenTheMusicUsesThem)
{
    NotationExportSettings settings = NotationTest::plainSettings();
    const QString melody = NotationTest::exportText({Event(0, 0.5, 440), Event(0.5, 1.5, 494)}, settings);
    EXPECT_FALSE(melody.contains("tessel-bar-on-staff grob"));
    EXPECT_FALSE(melody.contains("\\rest"));
    EXPECT_FALSE(melody.contains("stemlet"));

    // A beamed rest in one staff: the stemlet default only.
    const QString stemlets = "\\layout { \\context { \\Voice \\override Stem.stemlet-length = #0.75 } }";
    // At this tempo 0.125 is a sixteenth, so the gap after the eighth is a sixteenth rest inside
    // the first beat, and the beam runs across it.
    const QString beamed = NotationTest::exportText(
        {Event(0, 0.25, hz(72)), Event(0.375, 0.125, hz(74)), Event(0.5, 1.5, hz(76))}, settings);
    EXPECT_TRUE(beamed.contains("c''8[ b'16\\rest d''16]"));
    EXPECT_EQ(beamed.split('\n')[1], stemlets);
    EXPECT_FALSE(beamed.contains("(define (tessel-bar-on-staff"));

    // Two voices and a beamed rest: version line, the stemlet default, block A, the rest.
    const QString both = NotationTest::exportText(
        {Event(0, 0.25, hz(72)), Event(0.375, 0.125, hz(74)), Event(0.5, 1.5, hz(76)), Event(0, 2, hz(48))}, settings);
    const QStringList lines = both.split('\n');
    EXPECT_EQ(lines[1], stemlets);
    EXPECT_EQ(lines[2], "#(define (tessel-bar-on-staff grob)");
    EXPECT_TRUE(both.contains("    \\new Staff = \"2\" \\with { \\RemoveEmptyStaves"));
    EXPECT_TRUE(both.contains("    \\new Staff = \"1\" {"));
}
