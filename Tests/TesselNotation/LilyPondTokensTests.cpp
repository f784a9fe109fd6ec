/*
 * Checks how one note, chord, rest or spacer turns into LilyPond tokens. innerTexts returns one
 * text per segment, and when it is given a BeamPieces its texts must still go through resolve on
 * that same object, which noteTexts does for the tests. Accidentals are settled beforehand by
 * AccidentalMemory, whose answer depends on the pitches it named earlier, so the order of those
 * calls matters.
 */
#include "NotationTestSupport.h"

#include <TesselNotation/LilyPondSerializer.h>

#include <gtest/gtest.h>

using namespace LilyPondSerializer;

namespace {

// A segment outside a tuplet: real and written length are equal, the ratio is 1, and the last
// value is the index of the quarter beat that holds the onset.
QuantizedSegment plain(Fraction onset, Fraction length)
{
    return QuantizedSegment{
        onset, length, length, Fraction(1), 1, NotationDuration::floorDivision(onset, Fraction(1, 4))};
}

QStringList texts(const std::vector<SegmentText> &list)
{
    QStringList result;
    for (const SegmentText &text : list)
        result << text.innerText;
    return result;
}

QStringList noteTexts(const std::vector<QuantizedSegment> &segments, const QString &pitch, bool glissando = false,
    std::optional<QString> dynamic = {}, std::optional<QString> annotation = {}, std::optional<QString> cents = {})
{
    // One object serves the whole list, and resolving starts only once all the segments have been
    // handed to innerTexts.
    BeamPieces beams(Fraction(1, 4), Fraction(1));
    const auto list = innerTexts(
        segments, TokenKind::note(pitch), dynamic, annotation, cents, true, false, glissando, &beams, "b'");
    QStringList result;
    for (const SegmentText &text : list)
        result << beams.resolve(text.innerText);
    return result;
}

} // namespace

TEST(LilyPondTokens, PitchNamesAndTheAccidentalMemory)
{
    // The first three values are the step counted from c, the alteration in semitones and the
    // octave. Octave 3 has no mark, so 4 adds one apostrophe and 2 one comma.
    EXPECT_EQ(pitchName({0, 0, 4, 0}), "c'");
    EXPECT_EQ(pitchName({0, 0, 2, 0}), "c,");
    EXPECT_EQ(pitchName({0, 0, 6, 0}), "c'''");
    EXPECT_EQ(pitchName({6, -0.5, 5, 0}), "beh''");
    EXPECT_EQ(pitchName({2, -1, 3, 0}), "ees");
    EXPECT_EQ(pitchName({3, 1, 4, 0}), "fis'");
    EXPECT_EQ(pitchName({0, 0.5, 4, 0}), "cih'");

    AccidentalMemory memory;
    EXPECT_EQ(memory.name({3, 1, 4, 0}), "fis'");
    // The natural after a sharp is forced once with an exclamation mark; repeating it needs none.
    // Octaves are remembered separately, so f'' stays plain.
    EXPECT_EQ(memory.name({3, 0, 4, 0}), "f'!");
    EXPECT_EQ(memory.name({3, 0, 4, 0}), "f'");
    EXPECT_EQ(memory.name({3, 1, 4, 0}), "fis'");
    EXPECT_EQ(memory.name({3, 0, 5, 0}), "f''");

    AccidentalMemory chordMemory;
    chordMemory.name({2, -1, 4, 0});
    NotationNote chord;
    chord.pitch = {4, 0, 4, 0};
    chord.chordPitches = {{2, 0, 4, 0}, {0, 0, 4, 0}};
    // The main pitch comes first and the rest follow in the order given, unsorted. The e natural
    // is forced because the memory still holds the e flat.
    EXPECT_EQ(chordName(chord, chordMemory), "<g' e'! c'>");
}

TEST(LilyPondTokens, NoteValuesTiesAndMarks)
{
    // A tied continuation never shows the forced natural.
    EXPECT_EQ(noteTexts({plain(Fraction(0), Fraction(3, 4))}, "f'!"), QStringList{"f'!2."});
    EXPECT_EQ(noteTexts({plain(Fraction(0), Fraction(1, 2)), plain(Fraction(1, 2), Fraction(1, 4))}, "f'!"),
        (QStringList{"f'!2~", "f'4"}));
    // Off the beat and across it: a dotted eighth tied to a sixteenth.
    EXPECT_EQ(noteTexts({plain(Fraction(1, 16), Fraction(1, 4))}, "c'"), QStringList{"c'8.~ c'16"});
    // mf is a standard dynamic and uses \dynamic; other wording becomes quoted text with its
    // quotes escaped.
    EXPECT_EQ(noteTexts({plain(Fraction(0), Fraction(3, 8))}, "fis'", false, QString("mf")),
        QStringList{"fis'4._\\markup { \\dynamic mf }"});
    EXPECT_EQ(noteTexts({plain(Fraction(0), Fraction(1, 4))}, "c'", false, QString("molto \"p\"")),
        QStringList{"c'4_\\markup { \"molto \\\"p\\\"\" }"});
    // The cents mark is written before the annotation, although it is passed after it.
    EXPECT_EQ(noteTexts({plain(Fraction(0), Fraction(1, 4))}, "c'", false, {}, QString("a\\b"), QString("+14c")),
        QStringList{"c'4 ^\\tweak padding #0.2 ^\\markup { \\tiny \"+14c\" } ^\\markup { \"a\\\\b\" }"});
    // Grace notes are sixteenths; the standard dynamics are 19.
    EXPECT_EQ(standardDynamics().size(), 19u);
}

TEST(LilyPondTokens, CutGlissandiHideTheLaterHeads)
{
    // The commands are \once, so the prefix has to be repeated before each tied head that is to
    // vanish.
    const QString hidden = "\\once \\hide NoteHead \\once \\hide Accidental \\once \\hide Dots \\once \\override "
                           "NoteHead.no-ledgers = ##t \\once \\override NoteColumn.glissando-skip = ##t ";
    EXPECT_EQ(noteTexts({plain(Fraction(0), Fraction(1, 4))}, "c'", true), QStringList{"c'4"});
    EXPECT_EQ(noteTexts({plain(Fraction(0), Fraction(1)), plain(Fraction(1), Fraction(1, 4))}, "c'", true),
        (QStringList{"c'1~ \\glissando", hidden + "c'4"}));
    // The second segment crosses mid-bar and splits into two quarters, both of which need the
    // prefix.
    EXPECT_EQ(noteTexts({plain(Fraction(0), Fraction(1, 4)), plain(Fraction(1, 4), Fraction(1, 2))}, "c'", true),
        (QStringList{"c'4~ \\glissando", hidden + "c'4~ " + hidden + "c'4"}));
}

TEST(LilyPondTokens, RestsSpacersAndFreeText)
{
    BeamPieces beams(Fraction(1, 4), Fraction(1));
    // No beam surrounds this rest, so the pitch b' goes unused and a plain r results.
    const auto rest = innerTexts(
        {plain(Fraction(1, 16), Fraction(3, 16))}, TokenKind::rest(), {}, {}, {}, false, false, false, &beams, "b'");
    EXPECT_EQ(beams.resolve(rest.front().innerText), "r8.");
    EXPECT_EQ(texts(innerTexts({plain(Fraction(0), Fraction(3, 16))}, TokenKind::rest(), {}, {}, {}, false, false,
                  false, nullptr, "b'")),
        QStringList{"r8."});
    EXPECT_EQ(texts(innerTexts({plain(Fraction(0), Fraction(1, 2))}, TokenKind::spacer(), QString("f"), {}, {}, false,
                  false, false, nullptr, "b'")),
        QStringList{"s2_\\markup { \\dynamic f }"});
    // Control characters are blanks before escaping, so they can never collide with the placeholders.
    EXPECT_EQ(escaped(QString("a\"b\\c") + QChar(1) + QChar(0x7f) + "\n"), "a\\\"b\\\\c   ");
}
