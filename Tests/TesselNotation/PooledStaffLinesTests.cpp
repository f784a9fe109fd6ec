// The by-range staff block over hand-made pooled staves, engraved by Debian's lilypond, and the
// by-range MusicXML document of the same staves, read by xmllint, the structure check and
// musicxml2ly, whose LilyPond is played back and read with midicsv.

#include "NotationTestSupport.h"

#include <TesselNotation/LilyPondSerializer.h>
#include <TesselNotation/MusicXMLSerializer.h>

#include <LilyPondPeer.h>
#include <TesselTestSupport.h>

#include <gtest/gtest.h>

using StaffRegisters::PooledStaff;

namespace {

// An untupleted segment: sounding and written length agree and the ratio is 1. The beat index
// follows from the onset in whole notes, so 3/4 falls in beat 3.
QuantizedSegment plain(Fraction onset, Fraction length)
{
    return QuantizedSegment{
        onset, length, length, Fraction(1), 1, NotationDuration::floorDivision(onset, Fraction(1, 4))};
}

NotationItem note(NotatedPitch pitch, Fraction onset)
{
    NotationNote n;
    n.pitch = pitch;
    n.segments = {plain(onset, Fraction(1, 4))};
    return NotationItem::note(n);
}

NotationItem rest(Fraction onset)
{
    return NotationItem::rest(NotationRest{{plain(onset, Fraction(1, 4))}});
}

// Eight quarter beats of notes (or rests where the pitch is absent).
NotationVoice beats(const std::vector<std::optional<NotatedPitch>> &pitches)
{
    // Entry i starts at i/4, and a missing pitch becomes a rest rather than a gap, so the voice
    // covers its whole length. The number of entries sets that length.
    NotationVoice voice;
    for (std::size_t i = 0; i < pitches.size(); ++i) {
        const Fraction onset(static_cast<long long>(i), 4);
        voice.items.push_back(pitches[i] ? note(*pitches[i], onset) : rest(onset));
    }
    return voice;
}

// Fills in the basic fields only; crossings, hidden rests and rest graces keep their defaults
// until a caller sets them.
PooledStaff line(RegisterStaff staff, long long slot, bool isMain, NotationVoice voice)
{
    PooledStaff p;
    p.staff = staff;
    p.slot = slot;
    p.isMain = isMain;
    p.voice = std::move(voice);
    return p;
}

// The fields are step, alteration, octave and cents, with step 0 for C, so {2, 0, 4, 0} is E4.
const NotatedPitch E4{2, 0, 4, 0}, G3{4, 0, 3, 0}, C5{0, 0, 5, 0}, C3{0, 0, 3, 0}, C7{0, 0, 7, 0}, C1{0, 0, 1, 0},
    A5{5, 0, 5, 0};

} // namespace

// Builds the staves shared by the LilyPond and MusicXML tests and appends their voices to the
// score in the same order. The score should come in empty, or its voices would no longer line up
// with the pooled lines. The order of the lines also matters because crossings refer to them by
// index.
std::vector<PooledStaff> fiveLines(Score &score)
{
    std::vector<PooledStaff> pooled{
        line(RegisterStaff::trebleUp15, 0, false, beats({C7, C7, {}, {}, {}, {}, C7, C7})),
        line(RegisterStaff::treble, 0, true, beats({E4, G3, E4, E4, C5, C5, C5, C5})),
        line(RegisterStaff::treble, 1, false, beats({{}, {}, {}, {}, A5, A5, {}, {}})),
        line(RegisterStaff::bass, 0, false, beats({C3, {}, C3, C3, {}, {}, C3, C3})),
        line(RegisterStaff::bassDown15, 0, false, beats({C1, C1, C1, C1, {}, {}, {}, {}})),
    };
    // G3 of the main line is drawn on the bass staff, whose rest there is hidden; a grace before a
    // rest of the second treble voice.
    pooled[1].crossTargets = {{Fraction(1, 4), 3}};
    // The pair is a start and an end, not a start and a length: 1/4 to 1/2 covers exactly the
    // second beat, where the bass line has its rest.
    pooled[3].hiddenRests = {{Fraction(1, 4), Fraction(1, 2)}};
    pooled[2].restGraces = {RestGrace{Fraction(1, 2), A5, std::nullopt}};
    // Item 6 is the C3 at onset 3/2. Items 4 and 5 of this line are rests, so they could not be
    // used as notes here.
    pooled[3].voice.items[6].asNote().dynamicMarking = QString("mf");
    // The voices are copied after the edits above, so that the score carries the mf as well.
    for (const PooledStaff &p : pooled)
        score.voices.push_back(p.voice);
    return pooled;
}

TEST(PooledStaffLines, NamesClefsAndGrandStaff)
{
    // The name joins the staff's position from the top and the slot, both counted from 1: bass is
    // the third register and slot 1 the second line on it.
    PooledStaff named = line(RegisterStaff::bass, 1, false, {});
    EXPECT_EQ(LilyPondSerializer::staffName(named), "3-2");
    named.staff = RegisterStaff::treble;
    named.slot = 0;
    EXPECT_EQ(LilyPondSerializer::staffName(named), "2-1");

    Score score;
    score.voices.push_back(beats({E4, E4, E4, E4}));
    // A lone line is written as a bare staff without a surrounding group, and it carries the tempo
    // itself.
    const QStringList sole
        = LilyPondSerializer::pooledStaffLines({line(RegisterStaff::treble, 0, true, score.voices[0])}, score, 120.0);
    // Stops the test before the fixed indices below could run past the end of the list.
    ASSERT_GE(sole.size(), 4);
    EXPECT_EQ(sole[0], "  \\new Staff = \"2-1\" {");
    EXPECT_EQ(sole[1], "    \\clef treble");
    EXPECT_EQ(sole[3], "    \\tempo 4 = 120");
    EXPECT_EQ(sole.back(), "  }");
}

TEST(PooledStaffLines, FourStavesWithCrossingsHiddenStretchesAndRestGracesEngrave)
{
    Score score;
    const std::vector<PooledStaff> pooled = fiveLines(score);
    const QStringList block = LilyPondSerializer::pooledStaffLines(pooled, score, 90.0);
    const QString joined = block.join(u'\n');
    EXPECT_EQ(block.front(), "  \\new GrandStaff <<");
    EXPECT_EQ(block.back(), "  >>");
    // The outer staff may vanish where it is empty, while the main staff opens without that
    // setting.
    EXPECT_TRUE(joined.contains("    \\new Staff = \"1-1\" \\with { \\RemoveEmptyStaves")) << joined.toStdString();
    EXPECT_TRUE(joined.contains("    \\new Staff = \"2-1\" {\n      \\clef treble\n")) << joined.toStdString();
    EXPECT_TRUE(joined.contains("      \\clef \"treble^15\"\n"));
    EXPECT_TRUE(joined.contains("      \\clef \"bass_15\"\n"));
    // Line index 3 in the crossing must come out as the name of bass slot 0.
    EXPECT_TRUE(joined.contains("\\change Staff = \"3-1\"")) << joined.toStdString();
    // The tempo appears once, in the staff written before the main one. The count also rules out a
    // missing tempo, for which indexOf would give -1 and let the next check pass.
    EXPECT_EQ(joined.count("\\tempo"), 1);
    EXPECT_TRUE(joined.indexOf("\\tempo") < joined.indexOf("\"2-1\""));

    const QString document = LilyPondSerializer::documentAround(block, QString("pooled"), std::nullopt);
    TesselTest::TemporaryFolder folder;
    const QString ly = folder.write("pooled.ly", document.toUtf8());
    // String checks cannot show that the pieces form a valid whole, so LilyPond has to accept the
    // complete document.
    const TesselTest::EngraveOutcome engraved = TesselTest::engraveWithLilyPond(ly, folder.filePath("pooled"));
    EXPECT_TRUE(engraved.accepted) << engraved.report << "\n--- text:\n" << document.toStdString();
}

TEST(PooledStaffLines, MusicXMLOfPooledStavesIsReadByThePeers)
{
    Score score;
    const std::vector<PooledStaff> pooled = fiveLines(score);
    const QString text = MusicXMLSerializer::serializePooled(score, pooled, 90.0, QString("pooled"));
    EXPECT_TRUE(text.contains("<group-symbol>brace</group-symbol>"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("<part-name>Voices 1\u20135</part-name>")));
    EXPECT_TRUE(text.contains("<part-name></part-name>"));
    EXPECT_TRUE(text.contains("<staves>4</staves>"));
    // The crossing G3 keeps voice 2 and is drawn on staff 4; the bass rest under it is hidden.
    EXPECT_TRUE(text.contains("<step>G</step>\n          <octave>3</octave>\n        </pitch>\n"
                              "        <duration>1</duration>\n        <voice>2</voice>\n        <type>quarter</type>\n"
                              "        <staff>4</staff>"))
        << text.toStdString();
    // The hidden rest is still written with its duration, so voice 4 keeps its timing. Voice
    // numbers are the line index plus one.
    EXPECT_TRUE(text.contains("<note print-object=\"no\">\n        <rest/>\n        <duration>1</duration>\n"
                              "        <voice>4</voice>"));

    TesselTest::TemporaryFolder folder;
    const QString xml = folder.write("pooled.musicxml", text.toUtf8());
    // Checks that the XML is well formed, without printing it or fetching anything from the
    // network.
    const TesselTest::ProgramResult lint = TesselTest::runProgram("xmllint", {"--noout", "--nonet", xml});
    EXPECT_TRUE(lint.succeeded()) << lint.describe();
    const TesselTest::ProgramResult structure = TesselTest::runProgram("/usr/bin/python3", {CHECK_MUSICXML_PATH, xml});
    EXPECT_TRUE(structure.succeeded()) << structure.describe() << "\n--- text:\n" << text.toStdString();
    // The --midi option adds the MIDI block that makes the later LilyPond run produce back.midi.
    // Each step reads the output of the one before, hence the ASSERT checks.
    const TesselTest::ProgramResult back = TesselTest::runProgram(
        "musicxml2ly", {"--midi", "--no-beaming", "-o", folder.filePath("back.ly"), xml}, {}, 120000, folder.path());
    ASSERT_TRUE(back.succeeded()) << back.describe();
    const TesselTest::EngraveOutcome played
        = TesselTest::engraveWithLilyPond(folder.filePath("back.ly"), folder.filePath("back"));
    ASSERT_TRUE(played.accepted) << played.report;
    const TesselTest::ProgramResult csv = TesselTest::runProgram("midicsv", {folder.filePath("back.midi")});
    ASSERT_TRUE(csv.succeeded()) << csv.describe();

    // Pairs of tick and MIDI note number; a multiset keeps repeated notes countable.
    std::multiset<std::pair<long long, int>> heard;
    for (const QByteArray &row : csv.standardOutput.split('\n')) {
        const QList<QByteArray> fields = row.split(',');
        // A midicsv note row holds track, tick, type, channel, note and velocity. Velocity 0 means
        // a note-off and is skipped, and the size is tested first because other rows are shorter.
        if (fields.size() >= 6 && fields[2].trimmed() == "Note_on_c" && fields[5].trimmed().toInt() > 0)
            heard.emplace(fields[1].trimmed().toLongLong(), fields[4].trimmed().toInt());
    }
    // Semitones above C for steps C to B. Alterations can be left out because the pitches in
    // fiveLines are all natural.
    static const int semitoneOfStep[] = {0, 2, 4, 5, 7, 9, 11};
    std::multiset<std::pair<long long, int>> expected;
    for (const PooledStaff &p : pooled)
        for (const NotationItem &item : p.voice.items)
            if (item.isNote()) {
                const NotatedPitch &pitch = item.asNote().pitch;
                // Onsets are in whole notes and a quarter has 384 ticks: the G3 at 1/4 is expected
                // at tick 384 with number 12 * 4 + 7 = 55.
                expected.emplace(
                    NotationDuration::floorDivision(item.segments().front().onset * Fraction(4 * 384), Fraction(1)),
                    12 * (pitch.octave + 1) + semitoneOfStep[pitch.step]);
            }
    // The rest grace sounds too, just before the beat it stands on; only its pitch is compared.
    std::multiset<int> graceFree;
    // 81 is A5, the pitch of the grace. Leaving it out only off the beat keeps the two A5 quarters
    // in the comparison, and any other displaced note still counts.
    for (const auto &[tick, number] : heard)
        if (tick % 384 == 0 || number != 81)
            graceFree.insert(number);
    std::multiset<int> expectedNumbers;
    for (const auto &[tick, number] : expected)
        expectedNumbers.insert(number);
    // Compares how often each pitch sounds, regardless of time, so a lost or extra note shows up
    // here.
    EXPECT_EQ(graceFree, expectedNumbers);
    std::multiset<std::pair<long long, int>> onBeat;
    for (const auto &entry : heard)
        if (entry.first % 384 == 0)
            onBeat.insert(entry);
    // Adds the timing: every expected note must start on its own tick. std::includes needs sorted
    // ranges, which the multisets provide.
    EXPECT_TRUE(std::includes(onBeat.begin(), onBeat.end(), expected.begin(), expected.end()));
}
