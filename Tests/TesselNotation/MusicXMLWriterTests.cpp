/*
 * Checks the MusicXML output from single elements up to complete files. Voices are first flattened
 * into lists of Piece values by piecesForSegments, piecesForVoice or byRangeParts; noteElement,
 * measureBodies and part then turn pieces into text, with lengths counted in whole ticks whose
 * size requiredDivisions picks. The tests feed hand-built input to each of these steps, while the
 * musicXML helper runs the exporter on timed events. Indentation and newlines belong to the
 * expected strings, so a change in layout shows up as a failure.
 */
#include "NotationTestSupport.h"

#include <TesselNotation/MusicXMLSerializer.h>

#include <gtest/gtest.h>

using namespace MusicXMLSerializer;

namespace {

// A segment outside a tuplet, with equal real and written length, ratio 1 and the index of its
// quarter beat.
QuantizedSegment plain(Fraction onset, Fraction length)
{
    return QuantizedSegment{
        onset, length, length, Fraction(1), 1, NotationDuration::floorDivision(onset, Fraction(1, 4))};
}

// Written as an eighth but sounding 1/8 * 2/3 = 1/12, so three of these fill a quarter.
QuantizedSegment triplet(Fraction onset)
{
    return QuantizedSegment{onset, Fraction(1, 12), Fraction(1, 8), Fraction(2, 3), 3,
        NotationDuration::floorDivision(onset, Fraction(1, 4))};
}

// Takes a list of segments, since a note may be held over several tied ones.
NotationItem note(NotatedPitch pitch, std::vector<QuantizedSegment> segments)
{
    NotationNote n;
    n.pitch = pitch;
    n.segments = std::move(segments);
    return NotationItem::note(n);
}

NotationItem rest(Fraction onset, Fraction length)
{
    return NotationItem::rest(NotationRest{{plain(onset, length)}});
}

const NotatedPitch C4{0, 0, 4, 0}, E4{2, 0, 4, 0}, G5{4, 0, 5, 0}, C7{0, 0, 7, 0}, D6{1, 0, 6, 0};

// The starting point for hand-built pieces. The printed value, the sounding length and the segment
// are separate fields that do not follow one another, so a test that changes one has to set the
// others it relies on.
Piece quarterNote(NotatedPitch pitch = C4)
{
    Piece piece;
    piece.duration = SimpleDuration{4, 0};
    piece.realLength = Fraction(1, 4);
    piece.pitch = pitch;
    piece.segment = plain(Fraction(0), Fraction(1, 4));
    return piece;
}

// Applies the change to the plain settings and exports. A failed export records the error text and
// returns an empty string, so the caller's checks still run. The check is an EXPECT because the
// fatal ASSERT form cannot be used in a function that returns a value.
QString musicXML(
    const std::vector<NotationTest::Event> &events, const std::function<void(NotationExportSettings &)> &change)
{
    NotationExportSettings settings = NotationTest::plainSettings();
    change(settings);
    TesselError error;
    const std::optional<QString> text
        = TesselMusicXMLExporter::exportWithEvents(NotationTest::events(events), settings, &error);
    EXPECT_TRUE(text.has_value()) << error.message().toStdString();
    return text.value_or(QString());
}

} // namespace

TEST(MusicXMLNotes, RowsOfOneNoteElement)
{
    struct Case
    {
        const char *name;
        // A std::function rather than a plain function pointer, because one row captures the grace
        // piece built above the table.
        std::function<void(Piece &)> change;
        bool chord;
        bool tupletStart;
        bool tupletStop;
        // Without a value the staff element is left out.
        std::optional<int> staff;
        QString expected;
    };
    // Built outside the table and captured by reference, so it has to live until the loop below
    // has run.
    Piece grace = gracePieces({G5}, plain(Fraction(1, 2), Fraction(1, 4)), {QString("mf")}).front();
    const std::vector<Case> cases{
        {"plain quarter", [](Piece &) {}, false, false, false, std::nullopt,
            "      <note>\n        <pitch>\n          <step>C</step>\n          <octave>4</octave>\n        </pitch>\n"
            "        <duration>120</duration>\n        <voice>3</voice>\n        <type>quarter</type>\n      "
            "</note>\n"},
        {"hidden rest with dots",
            [](Piece &p) {
                p.isRest = true;
                p.pitch.reset();
                p.isHidden = true;
                p.duration = {8, 1};
                // At 120 divisions per quarter a whole note is 480 ticks, so 3/16 gives 90. The
                // ticks come from this field, while type and dots come from the duration above.
                p.realLength = Fraction(3, 16);
            },
            false, false, false, 2,
            "      <note print-object=\"no\">\n        <rest/>\n        <duration>90</duration>\n        "
            "<voice>3</voice>\n"
            "        <type>eighth</type>\n        <dot/>\n        <staff>2</staff>\n      </note>\n"},
        {"grace with its dynamic", [&](Piece &p) { p = grace; }, false, false, false, std::nullopt,
            "      <direction placement=\"below\"><direction-type><dynamics><mf/></dynamics></direction-type>"
            "<voice>3</voice></direction>\n      <note>\n        <grace/>\n        <pitch>\n          <step>G</step>\n"
            "          <octave>5</octave>\n        </pitch>\n        <voice>3</voice>\n        <type>16th</type>\n"
            "      </note>\n"},
        {"chord note keeps ties, drops glissando and directions",
            [](Piece &p) {
                // Ties belong to single heads, so a chord note repeats them, stop before start.
                // The glissando and the dynamic are left out here, so a chord does not print them
                // once per head.
                p.tieStart = p.tieStop = p.glissandoStart = true;
                p.dynamicMarking = "p";
                // The time modification is read from the segment: divider 3 with ratio 2/3 gives 3
                // actual against 3 * 2/3 = 2 normal notes.
                p.segment = triplet(Fraction(0));
                p.duration = {8, 0};
                p.realLength = Fraction(1, 12);
            },
            true, false, false, std::nullopt,
            "      <note>\n        <chord/>\n        <pitch>\n          <step>E</step>\n          <octave>4</octave>\n"
            "        </pitch>\n        <duration>40</duration>\n        <tie type=\"stop\"/>\n        <tie "
            "type=\"start\"/>\n"
            "        <voice>3</voice>\n        <type>eighth</type>\n        <time-modification>\n"
            "          <actual-notes>3</actual-notes>\n          <normal-notes>2</normal-notes>\n"
            "          <normal-type>eighth</normal-type>\n        </time-modification>\n"
            "        <notations><tied type=\"stop\"/><tied type=\"start\"/></notations>\n      </note>\n"},
        {"untyped base keeps its dots; ratio 1/1 ignores the divider",
            [](Piece &p) {
                // No type name exists for 256, so the type element is missing although both dots
                // are written. The duration stays at 120 because the real length is untouched.
                p.duration = {256, 2};
                p.segment.divider = 6;
            },
            false, false, false, std::nullopt,
            "      <note>\n        <pitch>\n          <step>C</step>\n          <octave>4</octave>\n        </pitch>\n"
            "        <duration>120</duration>\n        <voice>3</voice>\n        <dot/>\n        <dot/>\n      "
            "</note>\n"},
        {"texts in order, escaped; tuplet and glissando items",
            [](Piece &p) {
                // Not one of the standard dynamics, so it is written as words, where mf in the
                // grace row becomes an element of its own. The directions come in a fixed order:
                // dynamic, annotation, cents.
                p.dynamicMarking = "p espressivo";
                p.annotation = "Tom & Jerry <live>";
                p.centsAnnotation = "+14c";
                // Divider 5 with ratio 4/5 gives 5 in the time of 4, and 1/20 of 480 ticks is 24.
                p.segment = QuantizedSegment{Fraction(0), Fraction(1, 20), Fraction(1, 16), Fraction(4, 5), 5, 0};
                p.duration = {16, 0};
                p.realLength = Fraction(1, 20);
                // The stop is written before the start, so the line that arrives is ended before
                // the next one begins.
                p.glissandoStop = p.glissandoStart = true;
                p.pitch = NotatedPitch{0, 0.5, 4, 0};
            },
            false, true, true, 1,
            "      <direction placement=\"below\"><direction-type><words>p espressivo</words></direction-type>"
            "<voice>3</voice><staff>1</staff></direction>\n"
            "      <direction placement=\"above\"><direction-type><words>Tom &amp; Jerry &lt;live&gt;</words>"
            "</direction-type><voice>3</voice><staff>1</staff></direction>\n"
            "      <direction placement=\"below\"><direction-type><words>+14c</words></direction-type>"
            "<voice>3</voice><staff>1</staff></direction>\n"
            "      <note>\n        <pitch>\n          <step>C</step>\n          <alter>0.5</alter>\n"
            "          <octave>4</octave>\n        </pitch>\n        <duration>24</duration>\n        "
            "<voice>3</voice>\n"
            "        <type>16th</type>\n        <time-modification>\n          <actual-notes>5</actual-notes>\n"
            "          <normal-notes>4</normal-notes>\n          <normal-type>16th</normal-type>\n"
            "        </time-modification>\n        <staff>1</staff>\n        <notations><tuplet type=\"start\" "
            "bracket=\"yes\"/><tuplet type=\"stop\"/><glissando type=\"stop\"/><glissando "
            "type=\"start\"/></notations>\n"
            "      </note>\n"},
    };
    for (const Case &c : cases) {
        // A fresh quarter note for each row, so one row's changes cannot leak into the next.
        Piece piece = quarterNote();
        c.change(piece);
        // The pitch argument decides what is printed, not the piece's own field: chord rows pass
        // E4 while the piece still holds C4.
        const std::optional<NotatedPitch> pitch = c.chord ? std::optional<NotatedPitch>(E4) : piece.pitch;
        const QString &expected = c.expected;
        EXPECT_EQ(noteElement(piece, pitch, c.chord, 120, 4, c.tupletStart, c.tupletStop, 3, c.staff).toStdString(),
            expected.toStdString())
            << c.name;
    }
}

TEST(MusicXMLNotes, AltersTicksAndDynamicsTable)
{
    EXPECT_EQ(formatAlter(0.5), "0.5");
    EXPECT_EQ(formatAlter(-1), "-1");
    EXPECT_EQ(formatAlter(-1.5), "-1.5");
    EXPECT_EQ(formatAlter(2), "2");
    // Ticks are the length times 4 quarters times the divisions: 3/16 * 4 * 4 = 3, and 1/12 * 4 *
    // 3 = 1.
    EXPECT_EQ(ticks(Fraction(3, 16), 4), 3);
    EXPECT_EQ(ticks(Fraction(1, 12), 3), 1);
    EXPECT_EQ(ticks(Fraction(0), 7), 0);
    // This table is separate from the LilyPond writer's, which holds 19 entries, and it is case
    // sensitive.
    EXPECT_EQ(standardDynamics().size(), 25u);
    EXPECT_TRUE(standardDynamics().contains("sfzp"));
    EXPECT_FALSE(standardDynamics().contains("MF"));
    EXPECT_FALSE(standardDynamics().contains("sffz"));
    EXPECT_EQ(typeName(128), "128th");
    EXPECT_FALSE(typeName(3).has_value());
}

TEST(MusicXMLNotes, OctaveShiftsSayHowThePrintIsDisplaced)
{
    const QString stop8 = "      <direction><direction-type><octave-shift type=\"stop\" size=\"8\"/></direction-type>"
                          "</direction>\n";
    const QString stop15 = "      <direction><direction-type><octave-shift type=\"stop\" size=\"15\"/>"
                           "</direction-type></direction>\n";
    // A line above prints the notes lower than they sound: MusicXML's "down".
    EXPECT_EQ(octaveShiftDirection(0, 1),
        "      <direction placement=\"above\"><direction-type><octave-shift "
        "type=\"down\" size=\"8\"/></direction-type></direction>\n");
    // Going straight from one shift to another first stops the old one with its own size, then
    // starts the new one.
    EXPECT_EQ(octaveShiftDirection(1, -2),
        stop8
            + "      <direction placement=\"below\"><direction-type><octave-shift type=\"up\" size=\"15\"/>"
              "</direction-type></direction>\n");
    // No change from zero writes nothing at all, not even a stop.
    EXPECT_EQ(octaveShiftDirection(0, 0), "");
    EXPECT_EQ(octaveShiftDirection(2, 0), stop15);
}

TEST(MusicXMLNotes, FreeTextLosesWhatXMLForbidsThenIsEscaped)
{
    // The literal is split after \x01 because a hex escape swallows following hex digits, and b is
    // one.
    const QString text = QString("a\x01"
                                 "b\tc\nd\re")
        + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0xD800) + "f" + QChar(0xDC00) + QString::fromUtf8("\xF0\x9D\x84\x9E")
        + "&<>\"'" + QChar(0x7F);
    // Tab, newline and carriage return survive, as does the valid surrogate pair. The control
    // character, the two noncharacters and the unpaired surrogates are dropped. The apostrophe is
    // left unescaped, and 0x7F is legal in XML 1.0.
    EXPECT_EQ(escaped(text),
        QString("ab\tc\nd\ref") + QString::fromUtf8("\xF0\x9D\x84\x9E") + "&amp;&lt;&gt;&quot;'" + QChar(0x7F));
}

TEST(MusicXMLWriter, TempoMarkNamesTheBeatUnitAndSoundCountsQuarters)
{
    // Cuts out the metronome mark up to its line end and the sound element up to its closing
    // slash, and joins them so that one comparison covers both.
    const auto sound = [](double bpm, long long unit) {
        const QString text = tempoDirection(bpm, unit);
        const qsizetype metronome = text.indexOf("<metronome>");
        return text.mid(metronome, text.indexOf("\n", metronome) - metronome) + " | "
            + text.mid(text.indexOf("<sound"), text.indexOf("/>", text.indexOf("<sound")) + 2 - text.indexOf("<sound"));
    };
    EXPECT_EQ(sound(90, 4),
        "<metronome><beat-unit>quarter</beat-unit><per-minute>90</per-minute></metronome> | <sound tempo=\"90\"/>");
    // Rounding comes before both uses, so mark and playback agree on 73.
    EXPECT_EQ(sound(72.5, 4),
        "<metronome><beat-unit>quarter</beat-unit><per-minute>73</per-minute></metronome> | <sound tempo=\"73\"/>");
    EXPECT_EQ(sound(90, 8),
        "<metronome><beat-unit>eighth</beat-unit><per-minute>90</per-minute></metronome> | <sound tempo=\"45\"/>");
    // The sound tempo is 91 * 4/8 = 45.5. The conversion to quarters comes after the rounding, so
    // its fraction is kept.
    EXPECT_EQ(sound(91, 8),
        "<metronome><beat-unit>eighth</beat-unit><per-minute>91</per-minute></metronome> | "
        "<sound tempo=\"45.5\"/>");
    EXPECT_EQ(sound(90, 2),
        "<metronome><beat-unit>half</beat-unit><per-minute>90</per-minute></metronome> | <sound tempo=\"180\"/>");
    // No type name for the unit: a quarter mark, and a plain decimal rather than an exponent.
    EXPECT_EQ(sound(1, 1024),
        "<metronome><beat-unit>quarter</beat-unit><per-minute>0.00390625</per-minute>"
        "</metronome> | <sound tempo=\"0.00390625\"/>");
}

TEST(MusicXMLWriter, DivisionsCoverEveryPieceAndTheMeasure)
{
    Piece a = quarterNote();
    // A length of 1/12 needs 3 divisions per quarter and 3/32 needs 8; their least common multiple
    // is 24. The grace note adds no requirement.
    a.realLength = Fraction(1, 12);
    Piece b = quarterNote();
    b.realLength = Fraction(3, 32);
    Piece g = gracePieces({C4}, plain(Fraction(0), Fraction(1, 4)), {}).front();
    const std::vector<Piece> mixed{a, b, g};
    EXPECT_EQ(requiredDivisions({&mixed}, Fraction(1)), 24);
    Piece q = quarterNote();
    Piece h = quarterNote();
    h.realLength = Fraction(1, 2);
    const std::vector<Piece> plainPieces{q, h};
    EXPECT_EQ(requiredDivisions({&plainPieces}, Fraction(1)), 1);
    // Even with no pieces the measure itself must be a whole number of ticks: 3/8 is one and a
    // half quarters, so two divisions are needed.
    EXPECT_EQ(requiredDivisions({}, Fraction(3, 8)), 2);
}

TEST(MusicXMLParts, SplitIntoPartsOfAtMostFourStaves)
{
    using R = RegisterStaff;
    // splitIntoParts takes a count and a lookup from index to register, which this wraps around a
    // plain list. The groups that come back hold indices, not registers.
    const auto split = [](std::vector<R> registers) {
        return splitIntoParts(registers.size(), [&](std::size_t i) { return std::optional<R>(registers[i]); });
    };
    using Groups = std::vector<std::vector<std::size_t>>;
    // The first four staves fill one part, and the cut falls where the register changes from bass
    // to bassDown15.
    EXPECT_EQ(split({R::trebleUp15, R::treble, R::treble, R::bass, R::bassDown15}), (Groups{{0, 1, 2, 3}, {4}}));
    // A cut after four would separate equal bass staves, so it moves back to where the basses
    // begin.
    EXPECT_EQ(split({R::treble, R::treble, R::bass, R::bass, R::bass}), (Groups{{0, 1}, {2, 3, 4}}));
    // With one register throughout there is no earlier border to move back to, so the cut stays at
    // four.
    EXPECT_EQ(split({R::treble, R::treble, R::treble, R::treble, R::treble}), (Groups{{0, 1, 2, 3}, {4}}));
    // Four staves fit in one part, even when the registers are out of order.
    EXPECT_EQ(split({R::bass, R::treble, R::bass, R::bass}), (Groups{{0, 1, 2, 3}}));
    // No staves still give one group, an empty one.
    EXPECT_EQ(split({}), (Groups{{}}));
}

TEST(MusicXMLParts, PiecesOfOneVoice)
{
    // Three tied values: first starts, middle both, last stops; texts only on the first.
    const std::vector<Piece> tied
        = piecesForSegments({plain(Fraction(0), Fraction(5, 16)), plain(Fraction(5, 16), Fraction(1, 8))}, C4,
            QString("mf"), QString("x"), QString("+3c"));
    // The 5/16 is written as a quarter and a sixteenth, and the 1/8 adds the third piece. The
    // ASSERT stops the test before the indexing below could run past the end.
    ASSERT_EQ(tied.size(), 3u);
    EXPECT_TRUE(tied[0].tieStart && !tied[0].tieStop && tied[0].dynamicMarking && tied[0].annotation);
    EXPECT_TRUE(tied[1].tieStart && tied[1].tieStop && !tied[1].dynamicMarking && !tied[1].centsAnnotation);
    EXPECT_TRUE(!tied[2].tieStart && tied[2].tieStop);
    // The same split without a pitch is a rest, and rests are not tied.
    const std::vector<Piece> rests = piecesForSegments({plain(Fraction(0), Fraction(5, 16))}, std::nullopt, {}, {}, {});
    EXPECT_TRUE(std::none_of(rests.begin(), rests.end(), [](const Piece &p) { return p.tieStart || p.tieStop; }));

    // A rest split by a rest grace in its middle, a hidden span that only touches the next rest,
    // a glissando into a note, and one before the end that gets a target grace.
    NotationVoice voice;
    voice.items.push_back(rest(Fraction(0), Fraction(1, 2)));
    NotationNote gliss;
    gliss.pitch = C7;
    gliss.segments = {plain(Fraction(1, 2), Fraction(1, 4))};
    // The target is the next note itself, so the line can end there without an added grace.
    gliss.glissandoTargetPitch = D6;
    voice.items.push_back(NotationItem::note(gliss));
    gliss.pitch = D6;
    gliss.segments = {plain(Fraction(3, 4), Fraction(1, 4))};
    // A rest follows this note, so the target has to be supplied as a grace piece that also
    // carries the cents text.
    gliss.glissandoTargetPitch = C4;
    gliss.glissandoTargetCentsAnnotation = "-5c";
    voice.items.push_back(NotationItem::note(gliss));
    voice.items.push_back(rest(Fraction(1), Fraction(1, 4)));
    const std::vector<Piece> pieces = piecesForVoice(voice, false, std::nullopt, {}, {{Fraction(3, 4), Fraction(1)}},
        {RestGrace{Fraction(1, 4), G5, QString("+2c")}});
    // The half rest cut in two around its grace makes three pieces, then come the two notes, the
    // target grace and the last rest.
    ASSERT_EQ(pieces.size(), 7u);
    EXPECT_TRUE(pieces[0].isRest && pieces[0].realLength == Fraction(1, 4) && !pieces[0].isHidden);
    EXPECT_TRUE(pieces[1].isGrace && pieces[1].pitch == G5 && pieces[1].centsAnnotation == QString("+2c"));
    // The grace takes the onset of the rest it stands before, not a time of its own.
    EXPECT_EQ(pieces[1].segment.onset, Fraction(1, 4));
    EXPECT_TRUE(pieces[2].isRest && pieces[2].segment.onset == Fraction(1, 4));
    // C7 needs an octave sign: its pitch stays as it sounds.
    EXPECT_EQ(pieces[3].pitch, C7);
    EXPECT_TRUE(pieces[3].ottavaChangeTo.has_value() && *pieces[3].ottavaChangeTo > 0);
    EXPECT_TRUE(pieces[3].glissandoStart && !pieces[3].glissandoStop);
    // A note in the middle of a chain both ends the line that reaches it and starts the next.
    EXPECT_TRUE(pieces[4].glissandoStop && pieces[4].glissandoStart);
    EXPECT_EQ(pieces[4].pitch, D6);
    EXPECT_TRUE(pieces[5].isGrace && pieces[5].glissandoStop && pieces[5].pitch == C4);
    EXPECT_EQ(pieces[5].centsAnnotation, QString("-5c"));
    // The same call without the rest grace; the hidden span 3/4 to 1 is unchanged.
    const std::vector<Piece> withRest
        = piecesForVoice(voice, false, std::nullopt, {}, {{Fraction(3, 4), Fraction(1)}}, {});
    EXPECT_FALSE(withRest.back().isHidden) << "a span touching the rest's start leaves it visible";
}

TEST(MusicXMLParts, ByRangePartsDrawCrossStaffNotesWithinOnePart)
{
    using StaffRegisters::PooledStaff;
    const auto line = [](RegisterStaff staff, long long slot, std::vector<NotationItem> items) {
        PooledStaff p;
        p.staff = staff;
        p.slot = slot;
        p.voice.items = std::move(items);
        return p;
    };
    std::vector<PooledStaff> pooled{
        line(RegisterStaff::treble, 0,
            {note(E4, {plain(Fraction(0), Fraction(1, 4))}), note(C4, {plain(Fraction(1, 4), Fraction(1, 4))}),
                rest(Fraction(1, 2), Fraction(1, 2))}),
        line(RegisterStaff::bass, 0, {rest(Fraction(0), Fraction(1))}),
    };
    // Maps an onset to an index among the pooled staves. Index 1 is the bass staff. The entry at
    // 1/2 falls on a rest, so nothing sounds on the bass staff from there.
    pooled[0].crossTargets = {{Fraction(1, 4), 1}, {Fraction(1, 2), 1}, {Fraction(0), 7}};
    const std::vector<Part> parts = byRangeParts(pooled);
    ASSERT_EQ(parts.size(), 1u);
    ASSERT_EQ(parts[0].size(), 2u);
    EXPECT_EQ(parts[0][0].staff, RegisterStaff::treble);
    const std::vector<Piece> &home = parts[0][0].pieces;
    EXPECT_FALSE(home[0].staffOverride.has_value()) << "a target that is no pooled staff is ignored";
    // Staff numbers count from 1 within the part, so pooled index 1 becomes staff 2.
    EXPECT_EQ(home[1].staffOverride, 2);
    // By-range staves have a fixed clef, so their pieces carry neither clef changes nor octave
    // signs.
    EXPECT_FALSE(home[0].clefChangeTo || home[0].ottavaChangeTo);
    // The bass rest is hidden only where the crossing note sounds.
    const std::vector<Piece> &bass = parts[0][1].pieces;
    // Collects onset and visibility together, so one comparison covers both where the bass rest
    // was cut and which part of it is hidden.
    std::vector<std::pair<Fraction, bool>> hidden;
    for (const Piece &p : bass)
        hidden.emplace_back(p.segment.onset, p.isHidden);
    EXPECT_EQ(hidden,
        (std::vector<std::pair<Fraction, bool>>{
            {Fraction(0), false}, {Fraction(1, 4), true}, {Fraction(1, 2), false}}));

    // Five lines make two parts; a crossing into the other part stays at home.
    std::vector<PooledStaff> five;
    for (RegisterStaff staff : {RegisterStaff::trebleUp15, RegisterStaff::treble, RegisterStaff::treble,
             RegisterStaff::bass, RegisterStaff::bassDown15})
        five.push_back(line(staff, 0, {note(C4, {plain(Fraction(0), Fraction(1))})}));
    // Index 4 lands alone in the second part. A staff number means something only inside its own
    // part, so the note cannot be drawn there.
    five[0].crossTargets = {{Fraction(0), 4}};
    const std::vector<Part> split = byRangeParts(five);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_FALSE(split[0][0].pieces[0].staffOverride.has_value());
    // Since the note stays at home, nothing on the other part's staff may be hidden for its sake.
    EXPECT_TRUE(
        std::none_of(split[1][0].pieces.begin(), split[1][0].pieces.end(), [](const Piece &p) { return p.isHidden; }));
}

TEST(MusicXMLWriter, DocumentsOfTheExporter)
{
    // From 1 to 2 all three notes sound together, so three voices are needed, and each gets its
    // own part.
    const std::vector<NotationTest::Event> threeVoices{{0, 2, 880}, {0.5, 2, 440}, {1, 2, 110}};
    const QString three = musicXML(threeVoices, [](auto &) {});
    EXPECT_TRUE(three.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<!DOCTYPE "
                                 "score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
                                 "\"http://www.musicxml.org/dtds/partwise.dtd\">\n<score-partwise version=\"3.1\">\n"
                                 "  <part-list>\n    <part-group type=\"start\" number=\"1\">\n"
                                 "      <group-symbol>bracket</group-symbol>\n"))
        << three.toStdString();
    EXPECT_TRUE(three.contains("<part-name>Voice 3</part-name>"));
    // With one staff per part no staff numbers are written.
    EXPECT_FALSE(three.contains("<staff>"));
    // The tempo appears once in the document, whereas the closing bar line appears in each of the
    // three parts.
    EXPECT_EQ(three.count("<sound tempo=\"120\"/>"), 1);
    EXPECT_EQ(three.count("<barline location=\"right\"><bar-style>light-heavy</bar-style></barline>"), 3);
    EXPECT_TRUE(three.endsWith("</score-partwise>\n"));

    // Titles: none, empty, escaped.
    EXPECT_FALSE(musicXML({{0, 1, 440}}, [](auto &) {}).contains("<work>"));
    EXPECT_TRUE(musicXML({{0, 1, 440}}, [](auto &s) { s.title = ""; }).contains("<work-title></work-title>"));
    EXPECT_TRUE(musicXML({{0, 1, 440}}, [](auto &s) {
        s.title = "A & <B>\x01";
    }).contains("<work-title>A &amp; &lt;B&gt;</work-title>"));

    // Percussion with the by-range layout: single staff, percussion clef, one line, no clef rows.
    const QString drums = musicXML({{0, 1, 440}}, [](auto &s) {
        s.isPercussion = true;
        s.staffLayout = "by range (up to 4 staves)";
    });
    EXPECT_TRUE(drums.contains("<clef><sign>percussion</sign></clef>\n        <staff-details><staff-lines>1"
                               "</staff-lines></staff-details>\n      </attributes>"));
    EXPECT_FALSE(drums.contains("<sign>G</sign>"));

    // No voices: header, empty part list, closing line.
    EXPECT_TRUE(musicXML({}, [](auto &) {})
                    .endsWith("<score-partwise version=\"3.1\">\n  <part-list>\n"
                              "  </part-list>\n</score-partwise>\n"));
}

TEST(MusicXMLWriter, MissingMeasuresRestAndAClosingShiftStops)
{
    Score score;
    Piece whole = quarterNote(NotatedPitch{0, 0, 8, 0});
    whole.duration = {1, 0};
    whole.realLength = Fraction(1);
    whole.segment = plain(Fraction(0), Fraction(1));
    // A hand-built piece gets no octave sign by itself; the 2 asks for two octaves up, which is
    // size 15.
    whole.ottavaChangeTo = 2;
    const std::vector<QString> bodies = measureBodies({whole}, score, 1, std::nullopt, 1);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_TRUE(bodies[0].startsWith("      <direction placement=\"above\"><direction-type><octave-shift "
                                     "type=\"down\" size=\"15\"/>"));
    // A shift still open after the last note is stopped inside that measure's body, so it does not
    // run on past the music.
    EXPECT_TRUE(bodies[0].endsWith("</note>\n" + octaveShiftDirection(2, 0)));
    // The pieces fill one measure but two are asked for, so the second becomes a measure rest. It
    // lasts 4 ticks at one division per quarter and also carries the final bar line.
    const QString text = part("P1", {StaffEntry{std::nullopt, {whole}}}, score, 1, 2, false, 60.0, false);
    EXPECT_TRUE(text.contains("    <measure number=\"2\">\n      <note>\n        <rest measure=\"yes\"/>\n"
                              "        <duration>4</duration>\n        <voice>1</voice>\n      </note>\n"
                              "      <barline location=\"right\"><bar-style>light-heavy</bar-style></barline>\n"
                              "    </measure>\n  </part>\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("<metronome>"));
}

TEST(MusicXMLWriter, ByRangeAttributesNameEveryStaff)
{
    Score score;
    Piece piece = quarterNote();
    // Clefs are numbered from 1 in staff order. The registers two octaves away keep the ordinary G
    // or F clef and add an octave change of 2 or -2.
    EXPECT_EQ(attributesBlock(score, 2, false,
                  {RegisterStaff::trebleUp15, RegisterStaff::treble, RegisterStaff::bass, RegisterStaff::bassDown15}),
        "      <attributes>\n        <divisions>2</divisions>\n        <key><fifths>0</fifths></key>\n"
        "        <time><beats>4</beats><beat-type>4</beat-type></time>\n        <staves>4</staves>\n"
        "        <clef number=\"1\"><sign>G</sign><line>2</line><clef-octave-change>2</clef-octave-change></clef>\n"
        "        <clef number=\"2\"><sign>G</sign><line>2</line></clef>\n"
        "        <clef number=\"3\"><sign>F</sign><line>4</line></clef>\n"
        "        <clef number=\"4\"><sign>F</sign><line>4</line><clef-octave-change>-2</clef-octave-change></clef>\n"
        "      </attributes>\n");
    // Two staff entries: a backup before the second, voice and staff numbers on its rests.
    const QString text = part("P1", {StaffEntry{RegisterStaff::treble, {piece}}, StaffEntry{RegisterStaff::bass, {}}},
        score, 1, 1, true, 60.0, false);
    // The backup is the whole measure, 4 ticks here, which returns to the bar's start before the
    // second staff is written. That staff has no pieces, so it gets a measure rest numbered for
    // voice 2 and staff 2.
    EXPECT_TRUE(text.contains("      <backup><duration>4</duration></backup>\n      <note>\n        <rest "
                              "measure=\"yes\"/>\n        <duration>4</duration>\n        <voice>2</voice>\n"
                              "        <staff>2</staff>\n      </note>\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("<voice>1</voice>\n        <type>quarter</type>\n        <staff>1</staff>"));
}
