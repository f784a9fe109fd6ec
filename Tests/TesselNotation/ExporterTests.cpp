/*
 * Checks the LilyPond and MusicXML exporters through their public calls: a test builds a list of
 * events, starts from NotationTest::plainSettings(), changes the fields it is about and looks at
 * the returned text or at the error. Event times are in seconds, so at tempo 120 an event of 0.5 s
 * is one quarter note. The refusals carry code 1 for lengths that cannot be written, 2 when no
 * event is left to notate, and 3 for unusable input, size limits and overflow. Settings are local
 * to a test but often changed step by step inside it, so the order of the steps matters there.
 */
#include "NotationTestSupport.h"

#include <TesselMusicXMLIO/TesselMusicXMLDecode.h>
#include <TesselNotation/NotationPipelineError.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using NotationTest::Event;

namespace {

struct Outcome
{
    // Empty optional means the export was refused; a score without notes still has a value here.
    std::optional<QString> text;
    TesselError error;
};

// Keeps text and error together, so that a test can check both the missing text and the reason for
// it.
Outcome run(const std::vector<Event> &list, const NotationExportSettings &settings)
{
    Outcome outcome;
    outcome.text = TesselLilyPondExporter::exportWithEvents(NotationTest::events(list), settings, &outcome.error);
    return outcome;
}

const double inf = std::numeric_limits<double>::infinity();
// NaN needs its own cases beside infinity: all ordered comparisons with it are false, so a check
// written as "value <= 0" would let it through.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(NotationExporter, FiltersEventsAndTargets)
{
    const NotationExportSettings settings = NotationTest::plainSettings();
    // Kept: the onset-0 event. Dropped: zero duration, zero frequency, NaN, infinities and values past 2^31 beats.
    const QString text = NotationTest::exportText(
        {Event(0, 0.5, 440), Event(1, 0, 440), Event(1, 0.5, 0), Event(notANumber, 0.5, 440), Event(inf, 0.5, 440),
            Event(1, inf, 440), Event(1, 0.5, inf), Event(1e300, 0.5, 440), Event(1, 1e300, 440)},
        settings);
    // The kept event lasts one beat, a'4, and the rests r4 and r2 fill the other three beats of
    // the measure. An event that slipped through the filter would change this exact text.
    EXPECT_EQ(NotationTest::voiceText(text), "a'4 r4 r2 | \\bar \"|.\"");

    NotationExportSettings gliss = settings;
    gliss.showGlissando = true;
    // A target is drawn only if it is a finite frequency above 0, so 0 works as "no target". The
    // event itself stays valid in all four cases.
    for (const double target : {0.0, -5.0, inf, notANumber})
        EXPECT_FALSE(NotationTest::exportText({Event(0, 0.5, 440, -20, {}, {}, target)}, gliss).contains("glissando"))
            << target;
    EXPECT_TRUE(NotationTest::exportText({Event(0, 0.5, 440, -20, {}, {}, 550)}, gliss).contains("\\glissando"));
    // The same event with the same usable target, so only the percussion switch can remove the
    // glissando.
    gliss.isPercussion = true;
    EXPECT_FALSE(NotationTest::exportText({Event(0, 0.5, 440, -20, {}, {}, 550)}, gliss).contains("glissando"));
}

TEST(NotationExporter, RefusesTemposAndReferencesThatAreNoFinitePositiveNumber)
{
    const struct
    {
        double tempo, reference;
        const char *message;
    } cases[] = {
        {inf, 440, "tempo must be a finite number above 0 — got inf"},
        {notANumber, 440, "tempo must be a finite number above 0 — got nan"},
        {-3, 440, "tempo must be a finite number above 0 — got -3"},
        {120, 0, "reference must be a finite number above 0 — got 0"},
        {120, inf, "reference must be a finite number above 0 — got inf"},
    };
    // Only one of the two numbers is bad in each case, so the message must name the right one. It
    // is compared in full, including how "inf" and "nan" are spelled.
    for (const auto &c : cases) {
        NotationExportSettings settings = NotationTest::plainSettings();
        settings.tempoBPM = c.tempo;
        settings.referenceHz = c.reference;
        const Outcome outcome = run({Event(0, 0.5, 440)}, settings);
        EXPECT_FALSE(outcome.text);
        EXPECT_EQ(outcome.error.domain(), "TesselNotationErrorDomain");
        EXPECT_EQ(outcome.error.code(), 3);
        EXPECT_EQ(outcome.error.message(), c.message);
    }
    // A caller without a place for the error still gets no text.
    EXPECT_FALSE(TesselLilyPondExporter::exportWithEvents(
        {},
        [] {
            NotationExportSettings s = NotationTest::plainSettings();
            s.tempoBPM = 0;
            return s;
        }(),
        nullptr));
}

TEST(NotationExporter, PiecesLongerThanIsWrittenAreRefusedBeforeTheyAreBuilt)
{
    // Measures are counted up to the end of the last event and rounded up. At tempo 120 a measure
    // of four beats lasts 2 s: an end at 10000001 s gives 5000000.5, hence 5000001, and 20002 s
    // gives 10001, one past the limit. At tempo 1e6, 100 s are about 1666667 beats, hence 416667
    // measures. A late onset, a high tempo and a long duration each reach the limit on their own.
    const struct
    {
        double tempo;
        Event event;
        const char *measures;
    } cases[] = {
        {120, Event(1e7, 1, 440), "5000001"},
        {1e6, Event(0, 100, 440), "416667"},
        {120, Event(0, 20002, 440), "10001"},
    };
    for (const auto &c : cases) {
        NotationExportSettings settings = NotationTest::plainSettings();
        settings.tempoBPM = c.tempo;
        const QString message = QStringLiteral("the notation would be %1 measures long — at most 10000 are written; "
                                               "shorten the piece or lower the tempo")
                                    .arg(QLatin1StringView(c.measures));
        // Both formats must refuse with the same code and the same words.
        for (const bool musicXML : {false, true}) {
            TesselError error;
            const std::vector<TesselNotationEvent> events = NotationTest::events({c.event});
            const std::optional<QString> text = musicXML
                ? TesselMusicXMLExporter::exportWithEvents(events, settings, &error)
                : TesselLilyPondExporter::exportWithEvents(events, settings, &error);
            EXPECT_FALSE(text);
            EXPECT_EQ(error.domain(), "TesselNotationErrorDomain");
            EXPECT_EQ(error.code(), 3);
            EXPECT_EQ(error.message(), message);
        }
    }
    // Just inside the limit is written.
    EXPECT_TRUE(run({Event(0, 19998, 440)}, NotationTest::plainSettings()).text);
}

TEST(NotationExporter, MusicXMLRefusesPitchesItHasNoOctaveFor)
{
    const NotationExportSettings settings = NotationTest::plainSettings();
    // With a' at 440 Hz, octave 9 ends a little below 16744 Hz and octave 0 starts near 16.35 Hz,
    // so 20000 lies above the range and 10 below it. The valid 440 Hz event beside them does not
    // save the export.
    for (const double frequency : {20000.0, 10.0}) {
        const std::vector<TesselNotationEvent> events
            = NotationTest::events({Event(0, 0.5, 440), Event(1, 0.5, frequency)});
        TesselError error;
        EXPECT_FALSE(TesselMusicXMLExporter::exportWithEvents(events, settings, &error)) << frequency;
        EXPECT_EQ(error.domain(), "TesselNotationErrorDomain");
        EXPECT_EQ(error.code(), 3);
        EXPECT_EQ(error.message(),
            QStringLiteral("MusicXML writes octaves 0 to 9 only — the events at %1 Hz lie outside them; transpose them "
                           "or leave them out")
                .arg(frequency));
        EXPECT_TRUE(TesselLilyPondExporter::exportWithEvents(events, settings, &error)) << "LilyPond writes any octave";
    }
    // The lowest and highest octaves MusicXML holds are written, and the project's reader takes the file.
    const std::optional<QString> text = TesselMusicXMLExporter::exportWithEvents(
        NotationTest::events({Event(0, 0.5, 17.0), Event(1, 0.5, 15000.0)}), settings, nullptr);
    // Has to stop the test on failure, because the lines below dereference the optional.
    ASSERT_TRUE(text);
    TesselError error;
    const auto read = TesselMusicXMLDecode::readSequenceFromBytes(text->toUtf8(), &error);
    EXPECT_TRUE(read) << error.message().toStdString();
    EXPECT_TRUE(text->contains(QStringLiteral("<octave>0</octave>")));
    EXPECT_TRUE(text->contains(QStringLiteral("<octave>9</octave>")));
}

TEST(NotationExporter, EveryEventTooShortNamesTheThresholdAndTheHandling)
{
    NotationExportSettings settings = NotationTest::plainSettings();
    // The threshold is half of the smallest step: at tempo 120 a beat is 500 ms, a sixth of it
    // 83.3 ms, and half of that rounds to the 42 ms in the message. The 30 ms events lie below it.
    settings.maxDivider = 6;
    const std::vector<Event> tiny{Event(0, 0.03, 440), Event(1, 0.03, 440), Event(2, 0.03, 440)};
    EXPECT_TRUE(run(tiny, settings).text);
    // The handling is matched exactly: "Grace" with a capital and the empty string are not
    // "grace", and the events are still written.
    settings.shortEventHandling = "Grace";
    EXPECT_TRUE(run(tiny, settings).text);
    settings.shortEventHandling = "";
    EXPECT_TRUE(run(tiny, settings).text);

    settings.shortEventHandling = "omit";
    Outcome omitted = run(tiny, settings);
    EXPECT_FALSE(omitted.text);
    EXPECT_EQ(omitted.error.code(), 2);
    EXPECT_EQ(omitted.error.message(),
        "All 3 events are very short (under 42 ms at tempo 120 and max. subdivision 6), and Very short events leaves "
        "them out — nothing is left to notate. Raise the tempo or the max. subdivision, or set Very short events to "
        "Keep.");
    settings.shortEventHandling = "grace";
    EXPECT_TRUE(
        run(tiny, settings)
            .error.message()
            .contains("and Very short events turns them into grace notes, which need an ordinary note to sit on "
                      "— nothing is left"));

    // A single event gets its own wording, and the threshold follows the settings: 60000 / 92.5 is
    // 648.6 ms a beat, a quarter of it 162.2 ms, and half of that about 81 ms.
    settings.tempoBPM = 92.5;
    settings.maxDivider = 4;
    settings.shortEventHandling = "omit";
    const Outcome one = run({Event(0, 0.03, 440)}, settings);
    EXPECT_TRUE(one.error.message().startsWith("The only event is very short (under 81 ms at tempo 92.5 "));
    // No event left after the filter is no error: the empty score is written.
    EXPECT_TRUE(run({Event(0, 0, 440)}, settings).text);
}

TEST(NotationExporter, SwitchesReachTheScore)
{
    NotationExportSettings settings = NotationTest::plainSettings();
    settings.showDynamics = true;
    // At -90 no regular dynamic applies, so the fallback text decides: empty writes nothing, any
    // other text is written as it stands.
    settings.dynamicsFallback = "";
    EXPECT_FALSE(NotationTest::exportText({Event(0, 1, 440, -90)}, settings).contains("\\dynamic"));
    settings.dynamicsFallback = "ppppp";
    EXPECT_TRUE(NotationTest::exportText({Event(0, 1, 440, -90)}, settings).contains("\\dynamic ppppp"));

    // Percussion drops cent texts, glissandi and the tuning reference, but keeps dynamics.
    NotationExportSettings drums = NotationTest::plainSettings();
    drums.isPercussion = true;
    drums.showCentDeviation = true;
    drums.showGlissando = true;
    drums.showTuningReference = true;
    drums.showDynamics = true;
    // 450 Hz is about 39 cents above a' and the target is usable, so there is something to drop
    // for each switch.
    const QString percussion = NotationTest::exportText({Event(0, 1, 450, -12, {}, {}, 550)}, drums);
    EXPECT_TRUE(percussion.contains("\\new RhythmicStaff {"));
    EXPECT_FALSE(percussion.contains("\\tiny"));
    EXPECT_FALSE(percussion.contains("glissando"));
    EXPECT_FALSE(percussion.contains("piece ="));
    EXPECT_TRUE(percussion.contains("\\dynamic ff"));

    // Only the exact by-range text pools: one note gives the single treble register staff, no grand staff.
    NotationExportSettings range = NotationTest::plainSettings();
    range.staffLayout = "by range (up to 4 staves)";
    const QString pooled = NotationTest::exportText({Event(0, 1, 440)}, range);
    EXPECT_TRUE(pooled.contains("\n  \\new Staff = \"2-1\" {\n    \\clef treble\n")) << pooled.toStdString();
    EXPECT_FALSE(pooled.contains("GrandStaff"));
    range.staffLayout = "By range (up to 4 staves)";
    EXPECT_TRUE(NotationTest::exportText({Event(0, 1, 440)}, range).contains("  \\new Staff {"));

    // A negative clef repeat counts as 0.
    NotationExportSettings repeat = NotationTest::plainSettings();
    // The low notes fill measure 1 and measure 8, and the high note ends with measure 4, so
    // measures 5 to 7 are empty and the clef setting has bars to act on.
    const std::vector<Event> sparse{Event(0, 8, 880), Event(0, 2, 220), Event(14, 2, 220)};
    repeat.clefRepeatAfterHiddenBars = -3;
    const QString negative = NotationTest::exportText(sparse, repeat);
    repeat.clefRepeatAfterHiddenBars = 0;
    EXPECT_EQ(negative, NotationTest::exportText(sparse, repeat));
}

TEST(NotationExporter, ControlCharactersInFreeTextCannotRewriteTheMusic)
{
    NotationExportSettings settings = NotationTest::plainSettings();
    settings.showDynamics = true;
    // Character 1 must come out as a space, one for one, in the title and in both event texts,
    // while the letters around it stay.
    settings.title = QString("T") + QChar(1) + "R0" + QChar(1);
    const QString marker = QString(QChar(1)) + "R0" + QChar(1);
    const QString text = NotationTest::exportText(
        {Event(0, 0.25, 440, -20, "x" + marker, marker), Event(0.375, 0.125, 494), Event(0.5, 1.5, 523)}, settings);
    EXPECT_FALSE(text.contains(QChar(1)));
    EXPECT_TRUE(text.contains("title = \"T R0 \""));
    EXPECT_TRUE(text.contains("^\\markup { \"x R0 \" }"));
    EXPECT_TRUE(text.contains("_\\markup { \" R0 \" }"));
    // The first note ends at 0.25 s and the next starts at 0.375 s, a gap of a sixteenth. The rest
    // for it, placed at the height of b', must still be written although the free texts hold "R0"
    // between control characters.
    EXPECT_TRUE(text.contains("b'16\\rest"));
}

TEST(NotationExporter, WrittenLengthsThatNoValuesEngraveFailTheExport)
{
    // Beat unit 32 and max. subdivision 9: a one-step note is 1/256 long.
    NotationExportSettings settings = NotationTest::plainSettings();
    settings.beatUnit = 32;
    settings.maxDivider = 9;
    settings.tempoBPM = 60;
    // At tempo 60 a beat lasts 1 s, so the first event takes one of nine steps and the second the
    // other eight.
    const Outcome outcome = run({Event(0, 1.0 / 9, 440), Event(1.0 / 9, 8.0 / 9, 494)}, settings);
    EXPECT_FALSE(outcome.text);
    EXPECT_EQ(outcome.error.code(), 1);
    EXPECT_TRUE(outcome.error.message().contains("(shorter than a 128th note) — this points at a bug"))
        << outcome.error.message().toStdString();
}

TEST(NotationExporter, ExactArithmeticOverflowIsAnErrorOfTheExport)
{
    NotationExportSettings settings = NotationTest::plainSettings();
    // 2^62 still fits a signed 64-bit integer, but leaves almost no room for multiplying
    // fractions. The overflow must come back as an error with a message, not as wrong note values
    // or an escaping exception.
    settings.beatUnit = 1LL << 62;
    const Outcome outcome = run({Event(0.1, 0.3, 440), Event(0.5, 0.25, 494)}, settings);
    EXPECT_FALSE(outcome.text);
    EXPECT_EQ(outcome.error.code(), 3);
    EXPECT_TRUE(outcome.error.message().startsWith("could not notate the events — "))
        << outcome.error.message().toStdString();
}

TEST(NotationExporter, ExportsOnSeveralThreadsAgree)
{
    std::vector<Event> list;
    // Each event overlaps the next by 0.15 s, pitches repeat after 13 events, levels run from -10
    // to -49, and every fifth event has a glissando target. This sends the threads through chords
    // or voices, dynamics and glissandi alike.
    for (int i = 0; i < 200; ++i)
        list.push_back(Event(i * 0.3, 0.45, 220.0 * (1 + (i % 13) / 7.0), -10.0 - i % 40, {}, {}, i % 5 ? 0 : 330));
    NotationExportSettings settings = NotationTest::plainSettings();
    settings.showGlissando = true;
    settings.showDynamics = true;
    settings.maxDivider = 6;
    const QString expected = NotationTest::exportText(list, settings);
    // Sized before the threads start, so each one writes its own element and the vector never
    // reallocates under them.
    std::vector<QString> results(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            results[t] = TesselLilyPondExporter::exportWithEvents(NotationTest::events(list), settings, nullptr)
                             .value_or(QString());
        });
    // All threads must be joined before the results are read. A refused export left an empty
    // string, which differs from the expected score and fails the comparison.
    for (std::thread &thread : threads)
        thread.join();
    for (const QString &result : results)
        EXPECT_EQ(result, expected);
}
