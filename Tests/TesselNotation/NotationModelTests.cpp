/*
 * Checks the notation model from its helpers up to whole scores. The first tests hand segment
 * lists and pitches straight to the chord, cutting, merging and cent functions; the later ones
 * pass source notes in seconds through build and inspect the voices, items and rest graces of the
 * score. Lengths on the score side are fractions of a whole note, so at the 120 BPM used here a
 * beat of 0.5 s is 1/4 and a 4/4 bar of 2 s is 1.
 */
#include "NotationTestSupport.h"

#include <TesselNotation/NotationModel.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace NotationModel;

namespace {

// A segment outside any tuplet: real and notated length agree, the ratio is 1 and the divider 1.
QuantizedSegment plain(Fraction onset, Fraction length, long long beat)
{
    return QuantizedSegment{onset, length, length, Fraction(1), 1, beat};
}

// Takes the sounding length and derives the written one by dividing by 2/3, so a real length of
// 1/6 is notated as 1/4.
QuantizedSegment triplet(Fraction onset, Fraction real, long long beat)
{
    return QuantizedSegment{onset, real, real / Fraction(2, 3), Fraction(2, 3), 3, beat};
}

// Equal temperament with note 69 at 440 Hz, twelve steps to the octave; 81 gives 880 and 60 about
// 261.63.
double hz(double midi)
{
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

SourceNote source(double onset, double duration, double frequency, double volume = -20)
{
    return SourceNote{onset, duration, frequency, volume, {}, {}, {}};
}

// Each threshold is the lowest volume that earns its mark: -5 gives ff, -15 gives f, -30 gives p,
// and -60 gives none. The default volume of source, -20, lies exactly on a threshold, so tests
// about dynamics pass their own volumes.
BuildSettings settings(ShortEventHandling handling = ShortEventHandling::keep)
{
    BuildSettings s;
    s.tempoBPM = 120;
    s.maxDivider = 4;
    s.shortEventHandling = handling;
    s.dynamicsThresholdsSpec = QStringLiteral("ff=-10 f=-20 p=-40");
    return s;
}

// Drops the rests and returns copies, so the result outlives a temporary score.
std::vector<NotationNote> notesOf(const NotationVoice &voice)
{
    std::vector<NotationNote> notes;
    for (const NotationItem &item : voice.items)
        if (item.isNote())
            notes.push_back(item.asNote());
    return notes;
}

} // namespace

TEST(NotationModel, ChordsJoinPlainNotesOfOneBandAndSegmentList)
{
    // Index 1 has the highest frequency and becomes the key of the chord. Indices 0 and 2 share
    // step and octave and differ only in cents, so they need one notehead: 2 is shown and 0 is
    // absorbed.
    const std::vector<QuantizedSegment> quarter{plain(Fraction(0), Fraction(1, 4), 0)};
    const NotatedPitch c5{0, 0, 5, 0}, e5{2, 0, 5, 0}, c5sharp{0, 0, 5, 12};
    const auto chords
        = chordMembers({quarter, quarter, quarter}, {c5, e5, c5sharp}, {523.25, 659.26, 526}, {true, true, true});
    ASSERT_EQ(chords.size(), 1u);
    EXPECT_EQ(chords.begin()->first, 1u);
    EXPECT_EQ(chords.begin()->second.shown, (std::vector<std::size_t>{2}));
    EXPECT_EQ(chords.begin()->second.absorbed, (std::vector<std::size_t>{0}));

    // Same span, different segment lists: no chord.
    const std::vector<QuantizedSegment> split{
        triplet(Fraction(0), Fraction(1, 6), 0), triplet(Fraction(1, 6), Fraction(1, 12), 0)};
    EXPECT_TRUE(chordMembers({quarter, split}, {c5, e5}, {523, 659}, {true, true}).empty());
    // B3 and D4 lie in different bands.
    EXPECT_TRUE(
        chordMembers({quarter, quarter}, {NotatedPitch{6, 0, 3, 0}, NotatedPitch{1, 0, 4, 0}}, {247, 294}, {true, true})
            .empty());
    // A note that is not plain takes part in no chord.
    EXPECT_TRUE(chordMembers({quarter, quarter}, {c5, e5}, {523, 659}, {true, false}).empty());
}

TEST(NotationModel, SegmentListsAreCutFlattenedAndMerged)
{
    const std::vector<QuantizedSegment> list{
        plain(Fraction(0), Fraction(1, 4), 0), plain(Fraction(1, 4), Fraction(1, 4), 1)};
    // A segment that begins at the cut is dropped whole, and a cut at the very start leaves
    // nothing.
    EXPECT_EQ(segmentsEndingAt(list, Fraction(1, 4)), (std::vector<QuantizedSegment>{list[0]}));
    EXPECT_TRUE(segmentsEndingAt(list, Fraction(0)).empty());
    // The triplet runs from 7/24 to 3/8, so a cut at 1/3 leaves a real length of 1/24. The notated
    // length must shrink with it: 1/24 divided by 2/3 is 1/16.
    const std::vector<QuantizedSegment> cutTriplet
        = segmentsEndingAt({triplet(Fraction(1, 3) - Fraction(1, 24), Fraction(1, 12), 1)}, Fraction(1, 3));
    EXPECT_EQ(cutTriplet.front().realLength, Fraction(1, 24));
    EXPECT_EQ(cutTriplet.front().notatedLength, Fraction(1, 16));
    EXPECT_EQ(segmentsStartingAt(list, Fraction(-1)), list);
    EXPECT_TRUE(segmentsStartingAt(list, Fraction(1, 2)).empty());
    // A cut inside a segment moves its onset and shortens it, but the beat index stays that of the
    // original segment.
    EXPECT_EQ(segmentsStartingAt(list, Fraction(1, 8)).front(), plain(Fraction(1, 8), Fraction(1, 8), 0));

    // The first triplet segment fills the whole beat of 1/4 and so can be written as a plain rest;
    // the second covers only 1/6 of a whole note and has to stay in its tuplet.
    const std::vector<QuantizedSegment> flat = flattenFullBeatRestSegments(
        {triplet(Fraction(0), Fraction(1, 4), 0), triplet(Fraction(1, 4), Fraction(1, 6), 1)}, 4);
    EXPECT_EQ(flat[0], plain(Fraction(0), Fraction(1, 4), 0));
    EXPECT_EQ(flat[1], triplet(Fraction(1, 4), Fraction(1, 6), 1));

    const std::vector<QuantizedSegment> beats{plain(Fraction(2, 4), Fraction(1, 4), 2),
        plain(Fraction(3, 4), Fraction(1, 4), 3), plain(Fraction(1), Fraction(1, 4), 4)};
    // Beats 2 and 3 join into one half that keeps the index of beat 2. Beat 4 touches them but
    // starts the next bar, and merging stops at the bar line.
    EXPECT_EQ(mergeContiguousPlainSegments(beats, 4),
        (std::vector<QuantizedSegment>{plain(Fraction(1, 2), Fraction(1, 2), 2), beats[2]}));
}

TEST(NotationModel, CentTextsRoundHalvesAwayFromZero)
{
    const auto text = [](double cents) { return centsAnnotation(NotatedPitch{0, 0, 4, cents}, true); };
    // The text is dropped when the rounded value is 0, not just when the deviation is exactly 0.
    EXPECT_EQ(text(0.4), std::nullopt);
    EXPECT_EQ(text(-0.5), "-1c");
    EXPECT_EQ(text(13.5), "+14c");
    EXPECT_EQ(text(-7), "-7c");
    EXPECT_EQ(centsAnnotation(NotatedPitch{0, 0, 4, 30}, false), std::nullopt);
}

TEST(NotationModel, BuildSortsSpellsAndPadsToWholeBars)
{
    const Score empty = build({}, settings());
    EXPECT_TRUE(empty.voices.empty());
    EXPECT_EQ(empty.clefRepeatAfterHiddenBars, 8);
    EXPECT_EQ(empty.minimumHiddenBars, 3);

    // 1.5 beats in 4/4: the voice ends with a rest up to the bar line.
    const Score single = build({source(0, 0.75, 440)}, settings());
    // 0.75 s is 3/8 of a whole note, so the closing rest has to run from 3/8 to 1.
    ASSERT_EQ(single.voices.size(), 1u);
    const auto &items = single.voices[0].items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items.back().isRest());
    EXPECT_EQ(items.back().segments().back().end(), Fraction(1));

    // Same onset: the higher first, and plain notes form a chord.
    const Score chord = build({source(0, 0.5, hz(60)), source(0, 0.5, hz(64))}, settings());
    // The input lists the lower note first, yet the E (step 2) carries the chord and the C (step
    // 0) hangs from it.
    ASSERT_EQ(chord.voices.size(), 1u);
    const NotationNote root = notesOf(chord.voices[0]).front();
    EXPECT_EQ(root.pitch.step, 2);
    ASSERT_EQ(root.chordPitches.size(), 1u);
    EXPECT_EQ(root.chordPitches[0].step, 0);

    // An annotated note is not merged and goes to another voice.
    std::vector<SourceNote> annotated{source(0, 0.5, hz(60)), source(0, 0.5, hz(64))};
    annotated[0].annotation = QStringLiteral("x");
    EXPECT_EQ(build(annotated, settings()).voices.size(), 2u);
}

TEST(NotationModel, DynamicsPrintOnlyChanges)
{
    BuildSettings s = settings();
    std::vector<SourceNote> notes;
    const double volumes[] = {-15, -15, -30, -60, -30};
    // The notes follow each other without gap or overlap, one beat each, so they stay in one voice
    // and result positions match the volumes.
    for (int i = 0; i < 5; ++i)
        notes.push_back(source(i * 0.5, 0.5, 440, volumes[i]));
    notes[3].volumeDB = -60; // below every threshold, no fallback
    const auto marks = [](const Score &score) {
        std::vector<std::optional<QString>> result;
        for (const NotationNote &note : notesOf(score.voices[0]))
            result.push_back(note.dynamicMarking);
        return result;
    };
    // The second note repeats f and prints nothing. The fourth reaches no threshold and does not
    // reset the running mark, so the fifth, p again after p, stays silent too.
    EXPECT_EQ(marks(build(notes, s)),
        (std::vector<std::optional<QString>>{"f", std::nullopt, "p", std::nullopt, std::nullopt}));
    s.showDynamics = false;
    EXPECT_EQ(marks(build(notes, s)), (std::vector<std::optional<QString>>(5, std::nullopt)));
}

TEST(NotationModel, ShortEventsBecomeGracesRestGracesOrNothing)
{
    // 120 BPM, max. subdivision 4: threshold 0.0625 s, grid step 0.125 s.
    const SourceNote main = source(1.10, 0.9, hz(71));
    // The 0.05 s event is shorter than the threshold and lies two semitones below the main note
    // that follows it, so it becomes a grace of that note instead of an item of its own.
    const Score grace = build({source(1.00, 0.05, hz(69)), main}, settings(ShortEventHandling::graceNote));
    ASSERT_EQ(grace.voices.size(), 1u);
    NotationNote note = notesOf(grace.voices[0]).front();
    ASSERT_EQ(note.graceNotes.size(), 1u);
    EXPECT_EQ(note.graceNotes[0].step, 5);
    EXPECT_TRUE(grace.restGraces.empty());

    // A grace just before its note moves the note earlier; its end stays.
    const Score moved = build({source(1.06, 0.04, hz(69)), main}, settings(ShortEventHandling::graceNote));
    // The main note starts at 1.10 s, nearest to the grid point 1.125 s, but its grace starts at
    // 1.06 s, nearest to 1.0 s. The note therefore begins at 1/2, while its end at 2.0 s remains
    // 1.
    note = notesOf(moved.voices[0]).front();
    EXPECT_EQ(note.segments.front().onset, Fraction(1, 2));
    EXPECT_EQ(note.segments.back().end(), Fraction(1));

    // Two octaves away: a rest grace.
    const Score far = build({source(1.00, 0.05, hz(95)), main}, settings(ShortEventHandling::graceNote));
    // Note 95 is 24 semitones above 71. The event is kept in the score's own list at its onset,
    // 1.0 s or 1/2, and not in the graces of the note.
    ASSERT_EQ(far.restGraces.size(), 1u);
    EXPECT_EQ(far.restGraces[0].onset, Fraction(1, 2));
    EXPECT_TRUE(notesOf(far.voices[0]).front().graceNotes.empty());

    const Score omitted = build({source(1.00, 0.05, hz(69)), main}, settings(ShortEventHandling::omit));
    EXPECT_EQ(notesOf(omitted.voices[0]).size(), 1u);
    EXPECT_TRUE(omitted.restGraces.empty());
    // When the only event is omitted, the result has no voice at all, as with empty input.
    EXPECT_TRUE(build({source(1.00, 0.05, hz(69))}, settings(ShortEventHandling::omit)).voices.empty());
}

TEST(NotationModel, GraceMarkingsStayQuietWhenTheNoteSaysTheSame)
{
    std::vector<SourceNote> notes{source(1.00, 0.05, hz(69), -15), source(1.10, 0.9, hz(71), -15)};
    const Score score = build(notes, settings(ShortEventHandling::graceNote));
    const NotationNote note = notesOf(score.voices[0]).front();
    // The list keeps one slot per grace, empty when nothing is printed, so markings and graces can
    // be matched by index.
    EXPECT_EQ(note.graceDynamicMarkings, (std::vector<std::optional<QString>>{std::nullopt}));
    EXPECT_EQ(note.dynamicMarking, "f");
    // At -5 the grace reaches ff, which differs from the f of its note, so both marks are printed.
    notes[0].volumeDB = -5;
    const NotationNote louder = notesOf(build(notes, settings(ShortEventHandling::graceNote)).voices[0]).front();
    EXPECT_EQ(louder.graceDynamicMarkings, (std::vector<std::optional<QString>>{QString("ff")}));
    EXPECT_EQ(louder.dynamicMarking, "f");
}
