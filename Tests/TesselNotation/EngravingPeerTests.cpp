// Every fixture export goes through tessel-notate and is engraved by Debian's lilypond; semitone
// fixtures are also played back as MIDI and read with midicsv. The MusicXML export of every fixture
// is read by xmllint, the structure check and musicxml2ly, whose LilyPond is played back the same way.

#include "NotationTestSupport.h"

#include <TesselNotation/NotationDuration.h>
#include <TesselNotation/NotationModel.h>

#include <TesselMusicXMLIO/TesselMusicXMLDecode.h>

#include <LilyPondPeer.h>
#include <TesselTestSupport.h>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using NotationTest::Event;

namespace {

// One score with its settings and what the peers may say about it. The constructor lets a fixture
// leave out the last two parts, which then mean no allowed warnings and no MIDI comparison.
struct Fixture
{
    Fixture(const char *name, std::vector<Event> events, NotationExportSettings settings,
        QStringList allowedWarnings = {}, bool midiCheck = false)
        : name(name)
        , events(std::move(events))
        , settings(std::move(settings))
        , allowedWarnings(std::move(allowedWarnings))
        , midiCheck(midiCheck)
    { }

    // Also the stem of the files written for the fixture, the key in featuresOf() and, with dashes
    // turned into underscores, the test's name. It therefore has to be unique.
    const char *name;
    std::vector<Event> events;
    NotationExportSettings settings;
    /// Warning texts lilypond may print for this fixture, each with its reason in the comment.
    QStringList allowedWarnings;
    /// Also checked through lilypond's MIDI output.
    bool midiCheck = false;
};

double hz(double midi)
{
    // Equal temperament with 69 at 440 Hz, so 72 gives 440 * 2^(3/12) = 523.25. Fractions are
    // allowed: 71.5 is a quarter-tone above 71.
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

NotationExportSettings with(const std::function<void(NotationExportSettings &)> &change)
{
    // Each fixture starts from the same plain settings and states just what it changes.
    NotationExportSettings settings = NotationTest::plainSettings();
    change(settings);
    return settings;
}

// The step is both the distance between starts and the length, so the notes touch without rests or
// overlaps. The interval is in semitones: nine notes from 60 with interval 2 end at 76.
std::vector<Event> scale(double start, double step, int count, double firstMidi, double interval = 1)
{
    std::vector<Event> list;
    for (int i = 0; i < count; ++i)
        list.push_back(Event{start + i * step, step, hz(firstMidi + i * interval)});
    return list;
}

std::vector<Fixture> fixtures()
{
    std::vector<Fixture> list;
    {
        Fixture f{"melody", {}, with([](auto &s) { s.showDynamics = true; }), {}, true};
        const double pitches[] = {60, 62, 64, 65, 67, 69, 71, 72, 70, 66, 61};
        const double lengths[] = {0.5, 0.25, 0.25, 1.0, 0.75, 0.25, 0.5, 1.5, 0.5, 0.5, 2.0};
        double at = 0;
        for (int i = 0; i < 11; ++i) {
            // The level falls by 3 dB a note, from -10 to -40, so the melody passes through
            // several dynamics. Its lengths are sums of quarter seconds, which keeps the running
            // start exact in binary.
            f.events.push_back({at, lengths[i], hz(pitches[i]), -10.0 - 3 * i});
            at += lengths[i];
        }
        list.push_back(f);
    }
    {
        // At 60 beats a minute a beat lasts one second, so the three notes of the first second
        // form a triplet and the five of the next a quintuplet.
        Fixture f{"tuplets", {}, with([](auto &s) {
                      s.tempoBPM = 60;
                      s.maxDivider = 7;
                  }),
            {}, true};
        for (int i = 0; i < 3; ++i)
            f.events.push_back({i / 3.0, 1 / 3.0, hz(72 + i)});
        for (int i = 0; i < 5; ++i)
            f.events.push_back({1 + i / 5.0, 1 / 5.0, hz(67 + i)});
        f.events.push_back({2, 1, hz(60)});
        // Starts a third into its beat and fills the other two thirds, which puts a rest inside a
        // triplet.
        f.events.push_back({3 + 1 / 3.0, 2 / 3.0, hz(64)});
        list.push_back(f);
    }
    // The document writer's worked example (its golden text is checked line for line elsewhere).
    list.push_back(Fixture{"worked-example", {{0, 0.5, 261.63}, {0.5, 0.5, 329.63}, {1, 1, 392}, {4, 2, 523.25}},
        NotationTest::plainSettings(), {}, true});
    // Pitch 72 occurs twice at the same start and is expected once in the written chord, as <e''
    // c''>.
    list.push_back(Fixture{"chord-with-duplicate",
        {{0, 1, hz(72)}, {0, 1, hz(76)}, {0, 1, hz(72)}, {1, 1, hz(67)}, {1, 1, hz(71)}}, NotationTest::plainSettings(),
        {}, true});
    // The 0.05 s note leads into the note at 1.10 and becomes its grace. The 0.04 s note at 2.5
    // has nothing after it until 3.0, so its grace stands before a rest.
    list.push_back(Fixture{"graces-and-rest-grace",
        {{0, 0.5, hz(67)}, {1.0, 0.05, hz(69)}, {1.10, 0.9, hz(71)}, {2.5, 0.04, hz(96)}, {3.0, 0.5, hz(64)}},
        with([](auto &s) { s.shortEventHandling = "grace"; }), {}});
    // The last value of each event is the frequency it slides to. The first slide ends on the
    // pitch of the next note, the second aims at 62 with a rest behind it, and the third has no
    // note after it at all.
    list.push_back(Fixture{"glissandi",
        {{0, 2.5, hz(60), -20, {}, {}, hz(67)}, {2.5, 0.5, hz(67), -20, {}, {}, hz(62)},
            {4, 1, hz(65), -20, {}, {}, hz(72)}},
        with([](auto &s) { s.showGlissando = true; }), {}});
    // 450 Hz lies about 39 cents above A4. The nearest quarter-tone is at 50 cents, so it is
    // spelled aih' with a deviation of -11 cents.
    list.push_back(Fixture{"quarter-tones", {{0, 0.5, 450}, {0.5, 0.5, 454}, {1, 0.5, hz(71.5)}, {1.5, 0.5, hz(66.5)}},
        with([](auto &s) {
            s.useQuarterTones = true;
            s.showCentDeviation = true;
        }),
        {}});
    {
        std::vector<Event> low;
        // The same line as in the clef planner's test, C5 D5 E5 D2 E2 F2 C5: three low notes bring
        // the bass clef, and the last C5 gets an octave sign there.
        const double pitches[] = {72, 74, 76, 38, 40, 41, 72};
        for (int i = 0; i < 7; ++i)
            low.push_back({i * 0.5, 0.5, hz(pitches[i])});
        list.push_back(Fixture{"clef-change", low, NotationTest::plainSettings(), {}, true});
    }
    {
        std::vector<Event> high;
        // Three notes from G6 to B6 need one octave sign, C8 and B7 need two, and the C5 after
        // each group must end the sign.
        const double pitches[] = {72, 91, 93, 95, 72, 108, 107, 72};
        for (int i = 0; i < 8; ++i)
            high.push_back({i * 0.5, 0.5, hz(pitches[i])});
        list.push_back(Fixture{"octave-signs", high, NotationTest::plainSettings(), {}, true});
    }
    // Quotes and backslashes have to be escaped, and the control characters \x01 and \x7f must
    // come out as spaces. \x01 is also the character BeamPieces reads as a marker, so it must not
    // reach the beams from user text.
    list.push_back(Fixture{"dynamics-and-annotations",
        {{0, 0.5, hz(67), -3}, {0.5, 0.5, hz(69), -40}, {1, 0.5, hz(71), -40, {}, QString("sfz")},
            {1.5, 0.5, hz(72), -40, {}, QString("molto \"cresc\" \\ \x01")},
            {2, 1, hz(74), -60, QString("a \"b\" \\c \x01 d \x7f"), {}}},
        with([](auto &s) {
            s.showDynamics = true;
            s.dynamicsFallback = "ppppp";
        }),
        {}});
    list.push_back(
        Fixture{"three-four", scale(0, 0.5, 9, 60, 2), with([](auto &s) { s.beatsPerMeasure = 3; }), {}, true});
    // The tempo counts beat units, here eighths: 240 a minute makes each 0.25 s note one eighth.
    // Fourteen of them fill two bars and start a third.
    list.push_back(Fixture{"six-eight", scale(0, 0.25, 14, 62), with([](auto &s) {
                               s.beatsPerMeasure = 6;
                               s.beatUnit = 8;
                               s.tempoBPM = 240;
                           }),
        {}, true});
    {
        // The lower voices rest for several bars, so their staves stop and return.
        std::vector<Event> voices = scale(0, 0.5, 32, 72, 0.5);
        // With bars of two seconds, this voice is silent from 2 to 12 s, which is five bars. The
        // lowest one pauses from 2 to 14 s, six bars, so both exceed the two hidden bars set
        // below.
        voices.push_back({0, 2, hz(55)});
        voices.push_back({12, 2, hz(57)});
        voices.push_back({0, 1, hz(43)});
        voices.push_back({1, 1, hz(41)});
        voices.push_back({14, 2, hz(40)});
        list.push_back(Fixture{"three-voices", voices, with([](auto &s) { s.clefRepeatAfterHiddenBars = 2; }), {}});
        std::vector<Event> two = scale(0, 1, 8, 72);
        // The lower voice sounds in the first and the fourth bar only, leaving two whole bars
        // empty between.
        two.push_back({0.5, 1, hz(48)});
        two.push_back({6.5, 1, hz(50)});
        list.push_back(Fixture{"two-voices", two, NotationTest::plainSettings(), {}});
    }
    // Rests inside beats of short notes: between notes, first, last and dotted. They sound as
    // rests: lilypond's MIDI holds only the notes.
    list.push_back(Fixture{"beamed-rest",
        {{0, 0.25, hz(72)}, {0.375, 0.125, hz(74)}, {0.5, 0.125, hz(76)}, {0.75, 0.25, hz(77)}, {1.0, 1.0, hz(79)},
            {2.125, 0.125, hz(81)}, {2.25, 0.25, hz(83)}, {2.5, 0.25, hz(84)}, {2.75, 0.125, hz(86)},
            {3.0, 0.125, hz(76)}, {3.5, 0.5, hz(72)}},
        NotationTest::plainSettings(), {}, true});
    list.push_back(
        Fixture{"percussion", {{0, 0.5, 440}, {0.5, 0.25, 440}, {0.75, 0.25, 440}, {1, 1, 440}}, with([](auto &s) {
                    s.isPercussion = true;
                    s.showCentDeviation = true;
                    s.showGlissando = true;
                    s.showTuningReference = true;
                }),
            {}});
    // An empty score is a staff without music, which lilypond reports as skipped.
    list.push_back(Fixture{"empty", {}, with([](auto &s) { s.title = "Nothing at all"; }),
        {"skipping zero-duration score", "to suppress this, consider adding a spacer rest"}});
    // The title holds both characters that end or escape a LilyPond string, and the reference is
    // fractional to show that its decimals are kept.
    list.push_back(Fixture{"titled-reference", scale(0, 0.5, 4, 69), with([](auto &s) {
                               s.title = "Quote \" and backslash \\";
                               s.showTuningReference = true;
                               s.referenceHz = 442.5;
                           }),
        {}});
    {
        // By range: a line that dips from E4 to G3 inside beats (drawn on the bass staff while
        // it is free), then a bass line and a high run on the treble-up staff.
        Fixture f{"by-range-grand-staff", {}, with([](auto &s) {
                      s.staffLayout = "by range (up to 4 staves)";
                      s.showDynamics = true;
                  }),
            {}, true};
        for (int i = 0; i < 8; ++i) {
            f.events.push_back({i * 0.5, 0.25, hz(64), -10.0 - 4 * i});
            f.events.push_back({i * 0.5 + 0.25, 0.25, hz(55), -10.0 - 4 * i});
        }
        // This loop and the next both start at 4 s, so the falling bass and the high run sound
        // together, far apart in range.
        for (int i = 0; i < 4; ++i)
            f.events.push_back({4.0 + i * 0.5, 0.5, hz(48 - 2 * i)});
        for (int i = 0; i < 4; ++i)
            f.events.push_back({4.0 + i * 0.5, 0.5, hz(96 + i)});
        list.push_back(f);
    }
    {
        // Five and more voices over all four staves, with silent stretches, dynamics and a grace
        // before a rest.
        Fixture f{"by-range-many-voices", {}, with([](auto &s) {
                      s.staffLayout = "by range (up to 4 staves)";
                      s.showDynamics = true;
                      s.shortEventHandling = "grace";
                  }),
            {}};
        for (int i = 0; i < 16; ++i)
            f.events.push_back({i * 0.5, 0.5, hz(76 + i % 5), -5.0 - 2 * i});
        for (int i = 0; i < 8; ++i)
            f.events.push_back({i * 1.0, 1.0, hz(67 - i % 3), -30});
        for (int i = 0; i < 6; ++i)
            f.events.push_back({i * 0.75, 0.75, hz(60 + i % 4), -25});
        for (int i = 0; i < 4; ++i)
            f.events.push_back({i * 2.0, 2.0, hz(43 + i), -20});
        // The four lines above have all ended by 8 s, so from here their staves are silent while
        // the lowest and highest registers play.
        for (int i = 0; i < 2; ++i)
            f.events.push_back({8.0 + i * 2.0, 2.0, hz(24 + i), -15});
        for (int i = 0; i < 4; ++i)
            f.events.push_back({8.0 + i * 1.0, 1.0, hz(100 + i), -12});
        f.events.push_back({13.5, 0.04, hz(52)});
        // Overlaps all four opening lines from 0.25 s on, which makes five notes sound at once.
        f.events.push_back({0.25, 1.5, hz(62), -40});
        list.push_back(f);
    }
    return list;
}

// What each fixture is there to show, so that a change of the export cannot quietly drop it.
QStringList featuresOf(const QString &name)
{
    // Each entry is looked for as an exact substring of the export, so spaces and line breaks in
    // it count. The keys must match the fixture names.
    static const std::map<QString, QStringList> features{
        {"melody", {"\\dynamic ff", "fis'", "cis'"}},
        {"tuplets", {"\\tuplet 3/2 {", "\\tuplet 5/4 {"}},
        {"chord-with-duplicate", {"<e'' c''>", "<b' g'>"}},
        {"graces-and-rest-grace", {"\\grace { a'16 } b'", "\\grace { c''''16 } r"}},
        {"glissandi", {"\\glissando", "\\afterGrace {", "\\once \\hide NoteHead"}},
        {"quarter-tones", {"aih'", "bih'", "geh'", "\\tiny \"-11c\""}},
        {"clef-change", {"\\clef bass d,", "\\ottava #1 c''"}},
        {"octave-signs", {"\\ottava #1 g'''", "\\ottava #2 c'''''", "\\ottava #0"}},
        {"dynamics-and-annotations",
            {"\\dynamic fff", "\\dynamic sfz", "\\markup { \"molto \\\"cresc\\\" \\\\  \" }",
                "^\\markup { \"a \\\"b\\\" \\\\c   d  \" }", "\\dynamic ppppp"}},
        {"three-four", {"\\time 3/4 \\set Timing.beamExceptions = #'()"}},
        {"six-eight", {"\\time 6/8\n", "\\tempo 8 = 240"}},
        {"three-voices",
            {"\\new Staff = \"3\" \\with", "\\stopStaff", "\\startStaff", "#(define (tessel-bar-on-staff grob)"}},
        {"two-voices", {"\\new StaffGroup <<", "#(define (tessel-bar-on-staff grob)"}},
        {"beamed-rest",
            {"c''8[ b'16\\rest d''16]", "e''16[ b'16\\rest f''8]", "b'16\\rest[ a''16 b''8]",
                "c'''8[ d'''16 b'16\\rest]", "e''16[ b'8.\\rest]", "\\override Stem.stemlet-length = #0.75"}},
        {"percussion", {"\\new RhythmicStaff {"}},
        {"worked-example", {"    c'4 e'4 g'2 |\n    R1 |\n    c''1 | \\bar \"|.\""}},
        {"empty", {"title = \"Nothing at all\""}},
        {"by-range-grand-staff", {"\\new GrandStaff <<", "\\change Staff = \"3-1\"", "\\clef \"treble^15\""}},
        {"by-range-many-voices", {"\\new GrandStaff <<", "\\clef \"bass_15\"", "\\new Staff = \"2-2\""}},
        {"titled-reference", {"piece = \"a = 442.5 Hz\"", "title = \"Quote \\\" and backslash \\\\\""}},
    };
    const auto found = features.find(name);
    // A fixture without an entry gets an empty list, and the test then checks no features for it.
    return found == features.end() ? QStringList() : found->second;
}

// GoogleTest finds this function through the namespace of Fixture and shows the name in failures;
// without it the object would be printed as raw bytes.
void PrintTo(const Fixture &fixture, std::ostream *out)
{
    *out << fixture.name;
}

class Engraving : public ::testing::TestWithParam<Fixture>
{
protected:
    /// The driver's text for the fixture, written to NAME.ly in the folder.
    QString exportThroughDriver(const Fixture &fixture)
    {
        const QString request = folder.write(
            QString::fromLatin1(fixture.name) + ".json", NotationTest::requestJson(fixture.events, fixture.settings));
        const TesselTest::ProgramResult run = TesselTest::runProgram(TESSEL_NOTATE_PATH, {request});
        // A function that returns a value cannot use ASSERT, so a failed run is recorded here and
        // the caller stops on the empty text.
        EXPECT_TRUE(run.succeeded()) << run.describe();
        // The engraving step reads this file, so the export has to run before it.
        folder.write(QString::fromLatin1(fixture.name) + ".ly", run.standardOutput);
        return QString::fromUtf8(run.standardOutput);
    }

    // GoogleTest builds a new object for each test, so no two of them share a folder or its files.
    TesselTest::TemporaryFolder folder;
};

// MIDI numbers and onsets (whole notes) of every written note, chord members included.
std::multimap<long long, int> expectedNotes(const Fixture &fixture)
{
    // Rebuilds the score from the notation model rather than from exported text, so a mistake in a
    // writer shows up as a difference. Texts, dynamics and slides are left out, as only pitches
    // and starts are compared.
    std::vector<NotationModel::SourceNote> notes;
    for (const Event &e : fixture.events)
        notes.push_back({e.onset, e.duration, e.frequency, e.volume, {}, {}, {}});
    NotationModel::BuildSettings build;
    build.tempoBPM = fixture.settings.tempoBPM;
    build.beatsPerMeasure = fixture.settings.beatsPerMeasure;
    build.beatUnit = fixture.settings.beatUnit;
    build.maxDivider = fixture.settings.maxDivider;
    const Score score = NotationModel::build(notes, build);
    static const int semitoneOfStep[] = {0, 2, 4, 5, 7, 9, 11};
    // Keyed by tick. Entries with equal ticks keep the order they were added in, and the
    // comparisons go entry by entry, so the order of voices and chord members matters. A start of
    // 1/20 whole note is 76.8 ticks and is stored as 76.
    std::multimap<long long, int> expected;
    for (const NotationVoice &voice : score.voices)
        for (const NotationItem &item : voice.items) {
            if (!item.isNote())
                continue;
            // A note split into several segments counts once, at the start of the first, just as a
            // tied note sounds once in MIDI.
            const NotationNote &note = item.asNote();
            // 384 ticks per quarter is LilyPond's MIDI resolution; it truncates tuplet positions.
            const long long ticks
                = NotationDuration::floorDivision(note.segments.front().onset * Fraction(4 * 384), Fraction(1));
            std::vector<NotatedPitch> pitches{note.pitch};
            pitches.insert(pitches.end(), note.chordPitches.begin(), note.chordPitches.end());
            // Octave 4 starts at 12 * (4 + 1) = 60, so F sharp 4 is 60 + 5 + 1 = 66. Rounding the
            // alteration suits semitone fixtures only, since a quarter-tone has no MIDI number of
            // its own.
            for (const NotatedPitch &p : pitches)
                expected.emplace(
                    ticks, 12 * (p.octave + 1) + semitoneOfStep[p.step] + static_cast<int>(std::lround(p.alteration)));
        }
    return expected;
}

// The notes of lilypond's MIDI file are the spelled pitches at the quantised onsets, and its tempo
// is the export's, counted in quarters.
void expectMidiMatches(const Fixture &fixture, const QString &midiPath)
{
    const TesselTest::ProgramResult csv = TesselTest::runProgram("midicsv", {midiPath});
    ASSERT_TRUE(csv.succeeded()) << csv.describe();
    long long ticksPerQuarter = 0;
    std::optional<long long> tempo;
    std::multimap<long long, int> heard;
    for (const QByteArray &line : csv.standardOutput.split('\n')) {
        // A note line reads track, tick, kind, channel, pitch, velocity. Velocity 0 ends a note in
        // MIDI, so such lines are not counted as starts.
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() < 3)
            continue;
        // midicsv puts a space after each comma, which must go before the kind can be compared.
        const QByteArray kind = fields[2].trimmed();
        if (kind == "Header" && fields.size() >= 6)
            ticksPerQuarter = fields[5].trimmed().toLongLong();
        else if (kind == "Tempo" && !tempo)
            tempo = fields[3].trimmed().toLongLong();
        else if (kind == "Note_on_c" && fields.size() >= 6 && fields[5].trimmed().toInt() > 0)
            heard.emplace(fields[1].trimmed().toLongLong(), fields[4].trimmed().toInt());
    }
    // expectedNotes() counts in 384 ticks per quarter, so with another division the starts below
    // could not be compared.
    ASSERT_EQ(ticksPerQuarter, 384);
    ASSERT_TRUE(tempo.has_value());
    // The setting counts beat units: 240 eighths a minute are 120 quarters, or 500000 microseconds
    // each. MIDI stores whole microseconds, hence the tolerance of 1.
    const double quarterPerMinute = fixture.settings.tempoBPM * 4.0 / double(fixture.settings.beatUnit);
    EXPECT_NEAR(double(*tempo), 60000000.0 / quarterPerMinute, 1.0);
    EXPECT_EQ(heard, expectedNotes(fixture));
}

// Our own MusicXML reader gives back every pitch at its quantised start, timed by the sound tempo.
void expectOurReaderMatches(const Fixture &fixture, const QByteArray &xml)
{
    TesselError error;
    const auto decoded = TesselMusicXMLDecode::readSequenceFromBytes(xml, &error);
    ASSERT_TRUE(decoded.has_value()) << error.message().toStdString();
    // Uses the tempo rounded to a whole number, because the reader's seconds follow the tempo
    // written in the document and not the setting itself.
    const double quarterPerMinute = std::round(fixture.settings.tempoBPM) * 4.0 / double(fixture.settings.beatUnit);
    std::multimap<long long, int> read;
    // Brings seconds back to LilyPond's ticks: at 120 quarters a minute, 0.5 s is one quarter, or
    // 384. This rounds to the nearest tick while expectedNotes() rounds down, so 76.8 gives 77
    // against 76.
    for (const TesselMusicXMLDecodedNote &note : decoded->notes)
        read.emplace(std::llround(note.startSeconds * quarterPerMinute / 60.0 * 384.0), int(std::lround(note.pitch)));
    std::multimap<long long, int> expected = expectedNotes(fixture);
    EXPECT_EQ(read.size(), expected.size());
    // Tuplet starts are exact here, so they are compared within the tick lilypond truncates.
    auto r = read.begin();
    // Both maps are walked in step and the loop ends with the shorter one, so a difference in size
    // still shows which notes disagree first.
    for (auto e = expected.begin(); e != expected.end() && r != read.end(); ++e, ++r) {
        EXPECT_LE(std::abs(r->first - e->first), 1) << "start of " << e->second;
        EXPECT_EQ(r->second, e->second) << "at tick " << e->first;
    }
}

} // namespace

TEST_P(Engraving, LilyPondEngravesTheExport)
{
    const Fixture &fixture = GetParam();
    const QString text = exportThroughDriver(fixture);
    // Stops here if the driver gave nothing, as the remaining checks would only repeat that
    // failure.
    ASSERT_FALSE(text.isEmpty());
    for (const QString &feature : featuresOf(QString::fromLatin1(fixture.name)))
        EXPECT_TRUE(text.contains(feature)) << "missing " << feature.toStdString() << " in\n" << text.toStdString();
    const QString ly = folder.filePath(QString::fromLatin1(fixture.name) + ".ly");
    // Engraves the export exactly as the driver wrote it; the MIDI block goes into a second file
    // further down.
    const TesselTest::EngraveOutcome engraved
        = TesselTest::engraveWithLilyPond(ly, folder.filePath(fixture.name), fixture.allowedWarnings);
    EXPECT_TRUE(engraved.accepted) << engraved.report << "\n--- text:\n" << text.toStdString();

    if (!fixture.midiCheck)
        return;
    QString withMidi = text;
    // The export has to end with the brace that closes its score block, because the next step
    // inserts text right in front of that last character.
    ASSERT_TRUE(withMidi.endsWith(u"\n}"));
    // LilyPond writes a MIDI file only for a score that holds a \midi block.
    withMidi.insert(withMidi.size() - 1, QStringLiteral("  \\midi { }\n"));
    const QString midiLy = folder.write(QString::fromLatin1(fixture.name) + "-midi.ly", withMidi.toUtf8());
    const TesselTest::EngraveOutcome played = TesselTest::engraveWithLilyPond(
        midiLy, folder.filePath(QString::fromLatin1(fixture.name) + "-midi"), fixture.allowedWarnings);
    ASSERT_TRUE(played.accepted) << played.report;
    expectMidiMatches(fixture, folder.filePath(QString::fromLatin1(fixture.name) + "-midi.midi"));
}

TEST_P(Engraving, MusicXMLPeersReadTheExport)
{
    const Fixture &fixture = GetParam();
    TesselError error;
    // Calls the exporter directly, since tessel-notate writes LilyPond text only.
    const std::optional<QString> text
        = TesselMusicXMLExporter::exportWithEvents(NotationTest::events(fixture.events), fixture.settings, &error);
    ASSERT_TRUE(text.has_value()) << error.message().toStdString();
    const QString name = QString::fromLatin1(fixture.name);
    const QString xml = folder.write(name + ".musicxml", text->toUtf8());

    // Checks that the document is well formed without printing it, and keeps xmllint from fetching
    // anything over the network.
    const TesselTest::ProgramResult lint = TesselTest::runProgram("xmllint", {"--noout", "--nonet", xml});
    EXPECT_TRUE(lint.succeeded()) << lint.describe();
    // Goes beyond well-formed XML: the script looks at the structure of the document, and its
    // report is shown next to the full text on failure.
    const TesselTest::ProgramResult structure = TesselTest::runProgram("/usr/bin/python3", {CHECK_MUSICXML_PATH, xml});
    EXPECT_TRUE(structure.succeeded()) << structure.describe() << "\n--- text:\n" << text->toStdString();
    if (fixture.events.empty())
        return; // A document without parts is nothing for musicxml2ly to convert.
    if (fixture.midiCheck)
        expectOurReaderMatches(fixture, text->toUtf8());

    // Leaves beaming to LilyPond; the comparison that follows concerns pitches, starts and tempo.
    QStringList arguments{"--no-beaming", "-o", folder.filePath(name + "-back.ly"), xml};
    // Asks for a MIDI block in the converted file, without which the playback below would leave
    // nothing to read.
    if (fixture.midiCheck)
        arguments.prepend("--midi");
    const TesselTest::ProgramResult back = TesselTest::runProgram("musicxml2ly", arguments, {}, 120000, folder.path());
    ASSERT_TRUE(back.succeeded()) << back.describe();
    // For the other fixtures it is enough that musicxml2ly converts the document.
    if (!fixture.midiCheck)
        return;
    const TesselTest::EngraveOutcome played = TesselTest::engraveWithLilyPond(
        folder.filePath(name + "-back.ly"), folder.filePath(name + "-back"), fixture.allowedWarnings);
    ASSERT_TRUE(played.accepted) << played.report << "\n--- text:\n" << text->toStdString();
    // Held against the same expected notes as the direct LilyPond export, so both formats have to
    // agree with the model.
    expectMidiMatches(fixture, folder.filePath(name + "-back.midi"));
}

// Runs both tests once for each fixture, so an entry added to fixtures() is covered without
// further code.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, Engraving, ::testing::ValuesIn(fixtures()), [](const ::testing::TestParamInfo<Fixture> &info) {
        // GoogleTest accepts only letters, digits and underscores here, so "six-eight" becomes
        // six_eight.
        return QString::fromLatin1(info.param.name).replace(u'-', u'_').toStdString();
    });
