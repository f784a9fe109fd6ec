/*
 * Checks the line of LilyPond text that lilyPondLine writes for one voice: tokens joined with bar
 * lines, clef and octave signs, glissandi, graces, tuplets and staff jumps. Small builders make
 * notes, rests and a one-voice Score, and line passes both voice and score on, because the metre
 * comes from the score. VoiceLineOptions then alter the result, saying for instance whether the
 * voice is primary, has its staff to itself or keeps a fixed clef. The last two tests call the
 * helper steps directly, on rests, bars and segments.
 */
#include "NotationTestSupport.h"

#include <TesselNotation/LilyPondSerializer.h>

#include <gtest/gtest.h>

using namespace LilyPondSerializer;

namespace {

// Real and written length are equal and the ratio is 1, so no tuplet arises. The last value is the
// index of the quarter beat.
QuantizedSegment plain(Fraction onset, Fraction length)
{
    return QuantizedSegment{
        onset, length, length, Fraction(1), 1, NotationDuration::floorDivision(onset, Fraction(1, 4))};
}

NotationItem note(NotatedPitch pitch, Fraction onset, Fraction length)
{
    NotationNote n;
    n.pitch = pitch;
    n.segments = {plain(onset, length)};
    return NotationItem::note(n);
}

NotationItem rest(Fraction onset, Fraction length)
{
    return NotationItem::rest(NotationRest{{plain(onset, length)}});
}

// Sets only the number of beats, and leaves the beat unit and the other score fields at their
// defaults.
Score scoreOf(std::vector<NotationItem> items, long long beats = 4)
{
    Score score;
    score.beatsPerMeasure = beats;
    score.voices.push_back(NotationVoice{std::move(items)});
    return score;
}

const NotatedPitch C4{0, 0, 4, 0}, C5{0, 0, 5, 0}, D2{1, 0, 2, 0}, E2{2, 0, 2, 0}, F2{3, 0, 2, 0};

QString line(const Score &score, const VoiceLineOptions &options = {})
{
    return lilyPondLine(score.voices.front(), score, options);
}

} // namespace

TEST(LilyPondVoiceLine, BarsRestsAndLineBreaks)
{
    EXPECT_EQ(lilyPondLine(NotationVoice{}, Score{}, {}), "");
    Score quarters = scoreOf({note(C4, Fraction(0), Fraction(1, 4)), note(C4, Fraction(1, 4), Fraction(1, 4)),
        note(C4, Fraction(1, 2), Fraction(1, 4)), note(C4, Fraction(3, 4), Fraction(1, 4)),
        note(C4, Fraction(1), Fraction(1))});
    // A bar check closes each full bar, and a newline separates bars but does not follow the last.
    EXPECT_EQ(line(quarters), "c'4 c'4 c'4 c'4 |\nc'1 |");

    Score withBar = scoreOf(
        {note(C4, Fraction(0), Fraction(1)), rest(Fraction(1), Fraction(1)), note(C4, Fraction(2), Fraction(1))});
    EXPECT_EQ(line(withBar), "c'1 |\nR1 |\nc'1 |");
    // A full-bar rest becomes a spacer when the staff is shared, so it takes up time without being
    // printed.
    VoiceLineOptions shared;
    shared.soleStaff = false;
    EXPECT_EQ(line(withBar, shared), "c'1 |\ns1 |\nc'1 |");

    // R1 lasts a whole note, so it is scaled by 3/4 to fill this bar.
    Score threeFour = scoreOf({note(C4, Fraction(0), Fraction(3, 4)), rest(Fraction(3, 4), Fraction(3, 4)),
                                  note(C4, Fraction(3, 2), Fraction(3, 4))},
        3);
    EXPECT_EQ(line(threeFour), "c'2. |\nR1*3/4 |\nc'2. |");
}

TEST(LilyPondVoiceLine, ClefChangesOctaveSignsAndTheirEnd)
{
    std::vector<NotationItem> items;
    // The run of three low notes brings in the bass clef at its first note. The lone c'' after it
    // does not bring the treble clef back but gets an octave sign.
    const NotatedPitch pitches[] = {C5, C5, C5, D2, E2, F2, C5};
    for (int i = 0; i < 7; ++i)
        items.push_back(note(pitches[i], Fraction(i, 4), Fraction(1, 4)));
    items.push_back(rest(Fraction(7, 4), Fraction(1, 4)));
    // The octave sign is still open after the last bar, so it is closed at the very end of the
    // line.
    EXPECT_EQ(line(scoreOf(items)), "c''4 c''4 c''4 \\clef bass d,4 |\ne,4 f,4 \\ottava #1 c''4 r4 |\n\\ottava #0");

    // A non-primary voice shows its clef at the start of bar 0, even after an opening rest.
    Score lower = scoreOf({rest(Fraction(0), Fraction(1, 4)), note(C5, Fraction(1, 4), Fraction(3, 4))});
    VoiceLineOptions secondary;
    secondary.isPrimaryVoice = false;
    secondary.soleStaff = false;
    // Treble is LilyPond's default clef, and naming the clef already in force prints nothing,
    // hence forceClef. The bass clef below is a real change and needs no force.
    EXPECT_EQ(line(lower, secondary), "\\set Staff.forceClef = ##t \\clef treble r4 c''2. |");
    Score bass = scoreOf({note(D2, Fraction(0), Fraction(1))});
    EXPECT_EQ(line(bass, secondary),
        "\\once \\override Staff.Clef.break-visibility = #end-of-line-invisible \\clef bass d,1 |");
}

TEST(LilyPondVoiceLine, GlissandiGraceNotesAndTuplets)
{
    NotationNote gliss;
    gliss.pitch = C4;
    gliss.segments = {plain(Fraction(0), Fraction(1, 4))};
    // The target alone does not decide the notation; what follows does. With a note next, the line
    // simply runs into it.
    gliss.glissandoTargetPitch = C5;
    Score next = scoreOf({NotationItem::note(gliss), note(C5, Fraction(1, 4), Fraction(3, 4))});
    EXPECT_EQ(line(next), "c'4 \\glissando c''2. |");
    // A rest gives the line no head to end on, so a grace note with an invisible stem is written
    // at the target pitch.
    Score beforeRest = scoreOf({NotationItem::note(gliss), rest(Fraction(1, 4), Fraction(3, 4))});
    EXPECT_EQ(line(beforeRest),
        "\\afterGrace { c'4 \\glissando } { \\once \\override Stem.transparent = ##t c''16 } r4 r2 |");

    NotationNote graced;
    graced.pitch = C5;
    graced.segments = {plain(Fraction(0), Fraction(1))};
    // Grace pitches and grace dynamics are parallel lists: entry 0 of one belongs to entry 0 of
    // the other.
    graced.graceNotes = {NotatedPitch{6, -1, 4, 0}};
    graced.graceDynamicMarkings = {QString("p")};
    EXPECT_EQ(line(scoreOf({NotationItem::note(graced)})), "\\grace { bes'16_\\markup { \\dynamic p } } c''1 |");

    std::vector<NotationItem> triplets;
    for (int i = 0; i < 3; ++i) {
        NotationNote n;
        n.pitch = C5;
        // Written as an eighth, sounding 1/8 * 2/3 = 1/12. Three of them fill one quarter and
        // share beat index 0, so they end up under a single bracket and the rest starts at 1/4.
        n.segments = {QuantizedSegment{Fraction(i, 12), Fraction(1, 12), Fraction(1, 8), Fraction(2, 3), 3, 0}};
        triplets.push_back(NotationItem::note(n));
    }
    triplets.push_back(rest(Fraction(1, 4), Fraction(3, 4)));
    EXPECT_EQ(line(scoreOf(triplets)), "\\tuplet 3/2 { c''8 c''8 c''8 } r4 r2 |");
}

TEST(LilyPondVoiceLine, RegisterStaffArgumentsFixClefsJumpStavesAndHideRests)
{
    // A fixed register writes no clef or octave sign of its own.
    std::vector<NotationItem> items;
    // With a free clef, low notes like these switch to bass, as in the clef test above.
    const NotatedPitch pitches[] = {C5, D2, E2, F2};
    for (int i = 0; i < 4; ++i)
        items.push_back(note(pitches[i], Fraction(i, 4), Fraction(1, 4)));
    VoiceLineOptions fixed;
    fixed.fixedClef = RegisterStaff::treble;
    fixed.soleStaff = false;
    EXPECT_EQ(line(scoreOf(items), fixed), "c''4 d,4 e,4 f,4 |");

    // A note drawn on another staff jumps there and back; two jumps that meet reduce to one.
    std::vector<NotationItem> jumping{note(C5, Fraction(0), Fraction(1, 4)), note(C4, Fraction(1, 4), Fraction(1, 4)),
        note(C4, Fraction(1, 2), Fraction(1, 2))};
    VoiceLineOptions cross;
    cross.fixedClef = RegisterStaff::treble;
    cross.staffName = "2-1";
    // Keyed by onset. The two notes on 3-1 would give a jump out and back twice; the return after
    // 1/4 meets the jump out before 1/2, and both disappear.
    cross.crossStaffNames = {{Fraction(1, 4), "3-1"}, {Fraction(1, 2), "3-1"}};
    cross.crossStaffAbove = {{Fraction(1, 4), false}, {Fraction(1, 2), false}};
    cross.soleStaff = false;
    EXPECT_EQ(line(scoreOf(jumping), cross), "c''4 \\change Staff = \"3-1\" c'4 c'2 \\change Staff = \"2-1\" |");

    // Rests under another staff's notes are invisible; rest graces sit on visible rests.
    Score resting = scoreOf({note(C5, Fraction(0), Fraction(1, 4)), rest(Fraction(1, 4), Fraction(3, 4))});
    VoiceLineOptions hidden;
    hidden.isPrimaryVoice = false;
    hidden.fixedClef = RegisterStaff::treble;
    hidden.soleStaff = false;
    // The pair is start and end, not start and length. The rest from 1/4 is cut at 1/2, giving the
    // spacer s4, then the grace, then the visible r2.
    hidden.hiddenRests = {{Fraction(1, 4), Fraction(1, 2)}};
    hidden.restGraces = {RestGrace{Fraction(1, 2), NotatedPitch{3, 1, 5, 0}, QString("+5c")}};
    EXPECT_EQ(line(resting, hidden).toStdString(),
        "c''4 s4 \\grace { fis''16 ^\\tweak padding #0.2 ^\\markup { \\tiny \"+5c\" } } r2 |");

    // A non-primary staff hidden for long stretches stops and restarts, restating its clef.
    NotationRest bars;
    for (int bar = 1; bar <= 4; ++bar)
        bars.segments.push_back(QuantizedSegment{Fraction(bar), Fraction(1), Fraction(1), Fraction(1), 1, 4LL * bar});
    Score sparse
        = scoreOf({note(C5, Fraction(0), Fraction(1)), NotationItem::rest(bars), note(C5, Fraction(5), Fraction(1))});
    VoiceLineOptions stretch;
    stretch.isPrimaryVoice = false;
    stretch.soleStaff = false;
    // Bars 1 to 4 are silent, more than the two allowed here, so the staff stops and the clef is
    // repeated in bar 5. The transparency overrides are not \once, so they must be switched back
    // at the restart.
    sparse.clefRepeatAfterHiddenBars = 2;
    const QString text = line(sparse, stretch);
    EXPECT_TRUE(text.contains("\\stopStaff \\override Staff.Clef.transparent = ##t \\override "
                              "Staff.TimeSignature.transparent = ##t s1 |"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\\startStaff \\override Staff.Clef.transparent = ##f \\override "
                              "Staff.TimeSignature.transparent = ##f \\once \\override Staff.Clef.break-visibility = "
                              "#end-of-line-invisible \\set Staff.forceClef = ##t \\clef treble c''1 |"))
        << text.toStdString();
}

TEST(LilyPondVoiceLine, HelpersMergeRestsRepeatClefsAndDropRedundantJumps)
{
    // Two adjacent quarter rests become one item with one segment of 1/2; the note ends the run.
    const std::vector<NotationItem> merged
        = mergedRests({rest(Fraction(0), Fraction(1, 4)), rest(Fraction(1, 4), Fraction(1, 4)),
                          note(C4, Fraction(1, 2), Fraction(1, 2))},
            4);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].segments().size(), 1u);
    EXPECT_EQ(merged[0].segments()[0].realLength, Fraction(1, 2));

    // With no earlier visible bar the clef is repeated whatever the threshold. Otherwise the
    // hidden bars between count: from 2 to 5 there are two, below 3, and from 1 to 5 three, which
    // is enough.
    EXPECT_TRUE(shouldRepeatClef(0, {}, 8));
    EXPECT_TRUE(shouldRepeatClef(5, {}, 8));
    EXPECT_FALSE(shouldRepeatClef(5, {2}, 3));
    EXPECT_TRUE(shouldRepeatClef(5, {1}, 3));

    // A jump overtaken by another before any music is dropped, and so is a first jump to the staff
    // the voice is already on. Without a known starting staff the first jump has to stay.
    EXPECT_EQ(withoutRedundantStaffChanges("a \\change Staff = \"1\" \\change Staff = \"2\" b", QString("1")),
        "a \\change Staff = \"2\" b");
    EXPECT_EQ(withoutRedundantStaffChanges("\\change Staff = \"1\" b \\change Staff = \"2\" c", QString("1")),
        "b \\change Staff = \"2\" c");
    EXPECT_EQ(withoutRedundantStaffChanges("\\change Staff = \"1\" b", std::nullopt), "\\change Staff = \"1\" b");
}

TEST(LilyPondBars, BarsVisibleBarsRestGracesAndSplits)
{
    const Fraction bar(1);
    // The end is exclusive: a note that stops on the bar line does not count towards the next bar.
    EXPECT_EQ(barsSpanned(plain(Fraction(0), Fraction(1)), bar), (std::vector<long long>{0}));
    EXPECT_EQ(barsSpanned(plain(Fraction(3, 4), Fraction(1, 2)), bar), (std::vector<long long>{0, 1}));
    // Bars 1 to 3 form a gap of three, which reaches the threshold and is left out. Bar 5 is a gap
    // of one and stays visible.
    EXPECT_EQ(visibleBars({0, 4}, 6, 3), (std::set<long long>{0, 4, 5}));

    Score two;
    two.voices
        = {NotationVoice{{note(C5, Fraction(0), Fraction(1))}}, NotationVoice{{note(C5, Fraction(2), Fraction(1))}}};
    two.restGraces = {RestGrace{Fraction(1, 2), C4, {}}, RestGrace{Fraction(3, 2), C5, {}}};
    // The result is keyed by voice index.
    const auto byVoice = restGracesByVoice(two);
    // The first falls inside voice 0's note, so voice 1 takes it; the second ties and goes to voice 0.
    ASSERT_EQ(byVoice.size(), 2u);
    EXPECT_EQ(byVoice.at(1).front().onset, Fraction(1, 2));
    EXPECT_EQ(byVoice.at(0).front().onset, Fraction(3, 2));

    const std::vector<QuantizedSegment> whole{plain(Fraction(0), Fraction(1, 4))};
    // Edges that coincide with the segment's own ends cut nothing, and neither does a point
    // outside it. A point strictly inside yields two segments.
    EXPECT_EQ(segmentsSplitAt(whole, {{Fraction(0), Fraction(1, 4)}}), whole);
    EXPECT_EQ(segmentsSplitAt(whole, {{Fraction(1, 3), Fraction(1, 3)}}), whole);
    EXPECT_EQ(segmentsSplitAt(whole, {{Fraction(1, 8), Fraction(1, 8)}}).size(), 2u);
    const std::vector<QuantizedSegment> tripletPiece{
        QuantizedSegment{Fraction(0), Fraction(1, 6), Fraction(1, 4), Fraction(2, 3), 3, 0}};
    // A cut at 1/36 would leave a written length of 1/36 / (2/3) = 1/24, which no note value can
    // express, so the segment stays whole. At 1/12 the written part is 1/8, and the cut is made.
    EXPECT_EQ(segmentsSplitAt(tripletPiece, {{Fraction(1, 36), Fraction(1, 36)}}), tripletPiece);
    EXPECT_EQ(segmentsSplitAt(tripletPiece, {{Fraction(1, 12), Fraction(1, 12)}}).size(), 2u);
}
