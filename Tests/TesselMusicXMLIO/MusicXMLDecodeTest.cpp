/*
 * Feeds the MusicXML decoder fixture files and inline scores, and checks either the notes that
 * come out or the code and message of the refusal. A good read gives a part count and a list of
 * notes, with times in seconds and pitches in semitones where C4 is 60 and fractions are allowed.
 * Expected times are worked out from quarters and tempo; without a tempo mark a quarter lasts 0.5
 * s. A refusal is an empty result plus an optional TesselError: code 1 for an unreadable file, 2
 * for an unsupported kind, 3 for no parts, 4 for no notes, 5 for an unusable number.
 */
#include <TesselMusicXMLIO/TesselMusicXMLDecode.h>

#include "TesselTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace {

// The macro must be a string literal, since it is joined to "/%1" at compile time. An empty name
// gives the folder with a trailing slash, which the xmllint test below builds on.
QString fixture(const char *name)
{
    return QStringLiteral(TESSEL_MUSICXML_FIXTURES_DIR "/%1").arg(name);
}

TEST(MusicXMLDecode, EveryRefusalHasItsCodeAndMessage)
{
    struct Case
    {
        const char *file;
        long long code;
        // Compared as a prefix: for malformed.musicxml more text follows the dash, with the line
        // and column. UTF-16 literals carry the dashes and curly quotes.
        const char16_t *message;
    };
    const Case cases[] = {
        {"malformed.musicxml", 1, u"not a readable XML file \u2014 "},
        {"timewise.musicxml", 2,
            u"only score-partwise MusicXML is supported (not score-timewise, and not a compressed .mxl archive)"},
        {"noparts.musicxml", 3, u"this file has no <part> elements to import"},
        {"rests.musicxml", 4, u"this file has no notes to import"},
        {"divisions.musicxml", 5,
            u"part \u201cP7\u201d gives the divisions value \u201c0\u201d, which must be a positive number"},
    };
    for (const Case &c : cases) {
        TesselError error;
        EXPECT_FALSE(TesselMusicXMLDecode::readSequenceAtPath(fixture(c.file), &error)) << c.file;
        EXPECT_EQ(error.domain(), QStringLiteral("TesselMusicXMLIOErrorDomain"));
        EXPECT_EQ(error.code(), c.code) << c.file;
        EXPECT_TRUE(error.message().startsWith(QString::fromUtf16(c.message))) << error.message().toStdString();
        // The error pointer is optional, so the same refusal has to work with nullptr.
        EXPECT_FALSE(TesselMusicXMLDecode::readSequenceAtPath(fixture(c.file), nullptr));
    }
    TesselError error;
    TesselMusicXMLDecode::readSequenceAtPath(fixture("malformed.musicxml"), &error);
    EXPECT_TRUE(error.message().contains("(line 2, column")) << error.message().toStdString();

    // A compressed score is a zip archive, named as such with what to do instead.
    EXPECT_FALSE(TesselMusicXMLDecode::readSequenceFromBytes(
        QByteArray("PK\x03\x04\x14\x00\x00\x00META-INF/container.xml", 30), &error));
    // The bytes begin with the zip signature, PK 03 04. Their length, 30, is passed because they
    // contain zero bytes, where a C string would end. Code 2 is shared with score-timewise files,
    // so the whole message is compared to tell the cases apart.
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(error.message(),
        QString::fromUtf16(u"this is compressed MusicXML (an .mxl archive), which Tessel does not read \u2014 export "
                           u"the score as uncompressed MusicXML (.musicxml) from the program that made it, or unzip "
                           u"the .mxl and add the score file inside it"));

    // Non-finite and negative divisions are refused too.
    for (const char *value : {"-2", "1e999"}) {
        // Durations are divided by this value. 1e999 is too large for a double; together with the
        // 0 in divisions.musicxml, the zero, negative and infinite cases are covered.
        const QByteArray xml = QByteArray("<score-partwise><part id=\"A\"><measure><attributes><divisions>") + value
            + "</divisions></attributes><note><duration>1</duration></note></measure></part>"
              "</score-partwise>";
        EXPECT_FALSE(TesselMusicXMLDecode::readSequenceFromBytes(xml, &error));
        EXPECT_EQ(error.code(), 5) << value;
    }
}

TEST(MusicXMLDecode, HandWrittenFixturesAreWellFormed)
{
    if (!TesselTest::hasProgram("xmllint"))
        GTEST_SKIP() << "xmllint is not installed";
    const QStringList names = QDir(fixture("")).entryList({"*.musicxml"}, QDir::Files);
    // A wrong folder would leave the loop with nothing to do and the test passing.
    ASSERT_GE(names.size(), 6);
    for (const QString &name : names) {
        const auto result = TesselTest::runProgram("xmllint", {"--noout", "--nonet", fixture("") + name});
        // Shows that the other fixtures are read or refused for what they hold and not for broken
        // XML. --nonet keeps xmllint off the network.
        EXPECT_EQ(result.succeeded(), name != QLatin1String("malformed.musicxml")) << name.toStdString();
    }
}

TEST(MusicXMLDecode, SpecialAndHugeFilesAreRefused)
{
    TesselTest::TemporaryFolder folder;
    const QString fifo = folder.filePath("pipe.musicxml");
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends. The
    // decoder has to turn both down by file type, or this test could hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TesselError error;
    for (const QString &path : {fifo, QStringLiteral("/dev/zero")}) {
        EXPECT_FALSE(TesselMusicXMLDecode::readSequenceAtPath(path, &error));
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.message(), QString::fromUtf16(u"not a readable XML file \u2014 not a regular file"));
    }
    const QString huge = folder.filePath("huge.musicxml");
    {
        // The inner block closes the file before the decoder opens it. resize sets the length, one
        // byte past the limit, without the test writing any data.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(TXMaximumFileBytes + 1));
    }
    EXPECT_FALSE(TesselMusicXMLDecode::readSequenceAtPath(huge, &error));
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.message(),
        QString::fromUtf16(u"not a readable XML file \u2014 larger than 256 MiB \u2014 too large to read"));
}

TEST(MusicXMLDecode, ScoreWithChordsTiesVoicesTemposAndDynamics)
{
    TesselError error;
    auto sequence = TesselMusicXMLDecode::readSequenceAtPath(fixture("score.musicxml"), &error);
    ASSERT_TRUE(sequence) << error.message().toStdString();
    // Three parts are counted, though the notes expected below come from just two of them, indexes
    // 0 and 1.
    EXPECT_EQ(sequence->partCount, 3);
    // One row per note, in the order the decoder returns them. A null name or dynamic stands for
    // nullopt, which is not the same as an empty string.
    struct Expected
    {
        qint64 part;
        const char *name;
        qint64 voice;
        double pitch, start, duration;
        const char *dynamic;
    };
    // Tempo 60 from the sound element at quarter 0, 90 (a dotted beat unit is ignored) at quarter 3.
    const Expected expected[] = {
        {0, "Flute", 1, 60, 0, 1, "mf"},
        {0, "Flute", 1, 63.5, 0, 1, "mf"},
        {0, "Flute", 1, 67, 1, 3 + 0.5 * 60 / 90 - 1, nullptr}, // tied across the 5/8 bar line
        {0, "Flute", 1, 72, 3 + 60.0 / 90, 60.0 / 90, nullptr}, // the rest used up the "p"
        {0, "Flute", 2, 57, 0, 2.5, nullptr},
        {1, nullptr, 1, 69, 0, 1, nullptr},
    };
    // The tied 67 runs from quarter 1 to 3.5: two quarters at 60 BPM take 2 s and the last half at
    // 90 BPM 0.333 s, together 2.333 s. The 72 starts at quarter 4, which is 3.667 s. The sizes
    // must agree before the loop, or it could index past the table.
    ASSERT_EQ(sequence->notes.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < sequence->notes.size(); ++i) {
        const TesselMusicXMLDecodedNote &n = sequence->notes[i];
        const Expected &e = expected[i];
        EXPECT_EQ(n.partIndex, e.part) << i;
        EXPECT_EQ(n.partName, e.name ? std::optional<QString>(e.name) : std::nullopt) << i;
        EXPECT_EQ(n.voice, e.voice) << i;
        EXPECT_DOUBLE_EQ(n.pitch, e.pitch) << i;
        EXPECT_NEAR(n.startSeconds, e.start, 1e-12) << i;
        EXPECT_NEAR(n.durationSeconds, e.duration, 1e-12) << i;
        EXPECT_EQ(n.dynamicMarking, e.dynamic ? std::optional<QString>(e.dynamic) : std::nullopt) << i;
    }
}

TEST(MusicXMLDecode, DefaultsTimeSignaturesAndEntities)
{
    // Wraps the given measures in a minimal score of one part. It sets no tempo, so the times
    // below are quarters times 0.5 s.
    auto read = [](const QByteArray &measures) {
        return TesselMusicXMLDecode::readSequenceFromBytes(
            "<score-partwise><part id=\"P\">" + measures + "</part></score-partwise>", nullptr);
    };
    // No pitch details: step C, octave part 60; default 4/4 with one division; a first measure shorter
    // than its time signature is a pickup, as long as what it holds.
    auto plain = read("<measure><note><pitch/><duration>1</duration></note></measure>"
                      "<measure><note><pitch><step>Q</step><octave>5</octave></pitch><duration>1</duration></note>"
                      "</measure>");
    ASSERT_TRUE(plain);
    EXPECT_DOUBLE_EQ(plain->notes[0].pitch, 60);
    EXPECT_DOUBLE_EQ(plain->notes[0].durationSeconds, 0.5);
    EXPECT_DOUBLE_EQ(plain->notes[1].pitch, 72); // an unknown step counts 0
    // Filled up to its 4/4, the first measure would push this note to 2 s. As a pickup it ends
    // after its single quarter, at 0.5 s.
    EXPECT_DOUBLE_EQ(plain->notes[1].startSeconds, 0.5);

    // A time without beat type takes beats as quarters; forward moves on; a time applies to its own measure.
    auto timed = read("<measure><attributes><time><beats>2</beats></time></attributes>"
                      "<forward><duration>1</duration></forward><note><duration>1</duration></note></measure>"
                      "<measure><attributes><time><beats>3</beats><beat-type>0</beat-type></time></attributes>"
                      "<note><duration>1</duration></note></measure>"
                      "<measure><note><duration>1</duration></note></measure>");
    ASSERT_TRUE(timed);
    // The forward puts the first note at quarter 1, 0.5 s. The first measure ends at quarter 2, so
    // the next one starts at 1.0 s.
    EXPECT_DOUBLE_EQ(timed->notes[0].startSeconds, 0.5);
    EXPECT_DOUBLE_EQ(timed->notes[1].startSeconds, 1.0);
    EXPECT_DOUBLE_EQ(timed->notes[2].startSeconds, 2.0);
    // A note without a pitch element gets 69, unlike the empty <pitch/> above, which gives 60.
    EXPECT_DOUBLE_EQ(timed->notes[0].pitch, 69);

    // Ties join only on the exact pitch; a stop with nothing open is an ordinary note.
    auto ties = read("<measure><note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration>"
                     "<tie type=\"start\"/></note><note><pitch><step>C</step><alter>0.5</alter><octave>4</octave>"
                     "</pitch><duration>1</duration><tie type=\"stop\"/></note></measure>");
    ASSERT_TRUE(ties);
    // 60 and 60.5 are different pitches, so the stop finds no open tie of its own. Joining them
    // would have left one note of two quarters.
    EXPECT_EQ(ties->notes.size(), 2);

    // An entity the reader cannot resolve is dropped; no DTD is fetched.
    auto entity = TesselMusicXMLDecode::readSequenceFromBytes(
        "<!DOCTYPE score-partwise SYSTEM \"http://127.0.0.1:9/none.dtd\"><score-partwise><part id=\"P\"><measure>"
        "<note><pitch><step>D&unknown;</step><octave>4</octave></pitch><duration>1</duration></note>"
        "</measure></part></score-partwise>",
        nullptr);
    ASSERT_TRUE(entity);
    // With the entity dropped the step reads D: 12 * (4 + 1) + 2 = 62. Had its text stayed in, the
    // step would be unknown and count 0, giving 60.
    EXPECT_DOUBLE_EQ(entity->notes[0].pitch, 62);

    QList<TXTempoMark> marks{{0, 120}, {4, 60}};
    // Each mark holds from its quarter until the next one. Four quarters at 120 take 2 s; the two
    // after them at 60 take 2 s more.
    EXPECT_DOUBLE_EQ(TXSecondsForQuarter(marks, 4), 2);
    EXPECT_DOUBLE_EQ(TXSecondsForQuarter(marks, 6), 4);
}

} // namespace

namespace {

TEST(MusicXMLDecode, NumbersTheNoteArithmeticCannotUseRefuseTheFile)
{
    // Puts the measure under test behind an ordinary one with a playable note, so a refusal cannot
    // come from the file having no notes. The second measure is numbered 7, which shows that
    // messages quote the number attribute and not the position in the part.
    const auto score = [](const QByteArray &measure) {
        return "<score-partwise><part-list><score-part id=\"P1\"><part-name>Flute</part-name></score-part>"
               "</part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
               "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration></note></measure>"
               "<measure number=\"7\">"
            + measure + "</measure></part></score-partwise>";
    };
    const QByteArray note = "<note><pitch><step>D</step><octave>4</octave></pitch><duration>1</duration></note>";
    struct Case
    {
        const char *what;
        QByteArray measure;
        // Compared as a prefix, so a row may stop before a number it does not pin down, as the one
        // with tempo 1e-300 does.
        const char16_t *message;
    };
    // The rows cover two kinds of failure. Some values are unusable alone: 1e400 exceeds the
    // largest double, about 1.8e308, and octave -1 is outside 0 to 9. Others fail through what
    // they lead to: two forwards of 1e308 are finite, but their sum is not; 1e12 quarters at 0.5 s
    // end at 5e+11 s, past the limit of 1e+09 s; an octave change of -1000 with a chromatic of -2
    // makes -12002 semitones.
    const Case cases[] = {
        {"a duration past the doubles, with a matching backup",
            "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1e400</duration></note>"
            "<backup><duration>1e400</duration></backup>"
                + note,
            u"part \u201cP1\u201d, measure 7: <duration> \u201c1e400\u201d is not a finite number"},
        {"a backup past the doubles", "<backup><duration>-1e400</duration></backup>" + note,
            u"part \u201cP1\u201d, measure 7: <duration> \u201c-1e400\u201d is not a finite number"},
        {"a forward past the doubles", "<forward><duration>1e999</duration></forward>" + note,
            u"part \u201cP1\u201d, measure 7: <duration> \u201c1e999\u201d is not a finite number"},
        {"two huge forwards",
            "<forward><duration>1e308</duration></forward><forward><duration>1e308</duration>"
            "</forward>"
                + note,
            u"part \u201cP1\u201d, measure 7: <duration> \u201c1e308\u201d moves the position beyond any finite "
            u"time"},
        {"a huge octave",
            "<note><pitch><step>C</step><octave>99999999999</octave></pitch><duration>1</duration></note>",
            u"part \u201cP1\u201d, measure 7: <octave> \u201c99999999999\u201d is not an octave from 0 to 9"},
        {"a negative octave", "<note><pitch><step>C</step><octave>-1</octave></pitch><duration>1</duration></note>",
            u"part \u201cP1\u201d, measure 7: <octave> \u201c-1\u201d is not an octave from 0 to 9"},
        {"an absurd alteration",
            "<note><pitch><step>C</step><alter>1e300</alter><octave>4</octave></pitch><duration>1</duration></note>",
            u"part \u201cP1\u201d, measure 7: <alter> \u201c1e300\u201d is not an alteration from -127 to 127 "
            u"semitones"},
        {"a tempo past the doubles", "<direction><sound tempo=\"1e999\"/></direction>" + note,
            u"part \u201cP1\u201d, measure 7: <sound tempo> \u201c1e999\u201d is not a finite number"},
        {"a tempo so slow the note lands past any document", "<direction><sound tempo=\"1e-300\"/></direction>" + note,
            u"part \u201cP1\u201d, measure 7: <duration> \u201c1\u201d gives a note at "},
        {"a huge but finite duration",
            "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1e308</duration>"
            "</note>",
            u"part \u201cP1\u201d, measure 7: <duration> \u201c1e308\u201d gives a note at inf s, beyond the 1e+09 "
            u"s a document can hold"},
        {"a long but finite duration",
            "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1e12</duration>"
            "</note>",
            u"part \u201cP1\u201d, measure 7: <duration> \u201c1e12\u201d gives a note at 5e+11 s, beyond the 1e+09 "
            u"s a document can hold"},
        {"beats past the doubles",
            "<attributes><time><beats>1e400</beats><beat-type>4</beat-type></time></attributes>" + note,
            u"part \u201cP1\u201d, measure 7: <beats> \u201c1e400\u201d gives a measure that is not of finite "
            u"length"},
        {"an offset past the doubles", "<direction><offset>1e400</offset><sound tempo=\"90\"/></direction>" + note,
            u"part \u201cP1\u201d, measure 7: <offset> \u201c1e400\u201d is not a finite number"},
        {"a transposition past the doubles",
            "<attributes><transpose><chromatic>1e400</chromatic></transpose></attributes>" + note,
            u"part \u201cP1\u201d, measure 7: <chromatic> \u201c1e400\u201d is not a finite number"},
        {"a transposition of a thousand octaves",
            "<attributes><transpose><chromatic>-2</chromatic><octave-change>-1000</octave-change></transpose>"
            "</attributes>"
                + note,
            u"part \u201cP1\u201d, measure 7: <chromatic> \u201c-2\u201d with its octave change is not a "
            u"transposition from -127 to 127 semitones"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TesselError error;
        const auto decoded = TesselMusicXMLDecode::readSequenceFromBytes(score(c.measure), &error);
        // The streamed part runs just when the assertion fails, that is, when there is a result to
        // look into. It then shows the note that was let through.
        ASSERT_FALSE(decoded) << decoded->notes.last().startSeconds << " " << decoded->notes.last().durationSeconds;
        EXPECT_EQ(error.code(), 5);
        EXPECT_TRUE(error.message().startsWith(QString::fromUtf16(c.message))) << error.message().toStdString();
    }
    // The ordinary values around them still read.
    TesselError error;
    // These values sit at or near the edges of what is accepted: octaves 9 and 0, an alteration of
    // -2, and a backup exactly as long as the note before it, which returns to the start of the
    // measure.
    const auto decoded = TesselMusicXMLDecode::readSequenceFromBytes(
        score("<note><pitch><step>B</step><alter>-2</alter><octave>9</octave></pitch><duration>3</duration></note>"
              "<backup><duration>3</duration></backup>"
              "<note><pitch><step>C</step><octave>0</octave></pitch><duration>2</duration></note>"),
        &error);
    ASSERT_TRUE(decoded) << error.message().toStdString();
    ASSERT_EQ(decoded->notes.size(), 3);
    // This comes to 129. Pitches above the MIDI limit of 127 are kept as they are.
    EXPECT_DOUBLE_EQ(decoded->notes[1].pitch, 12 * 9 + 12 + 11 - 2);
    EXPECT_DOUBLE_EQ(decoded->notes[2].pitch, 12);
    // The short first measure is a pickup of one quarter.
    EXPECT_DOUBLE_EQ(decoded->notes[2].startSeconds, 0.5);
}

// A transposition numbered for one staff sounds only there; one without a number, on every staff.
// Unpitched notes are not transposed.
TEST(MusicXMLDecode, ATransposeForOneStaffLeavesTheOthersAsWritten)
{
    TesselError error;
    // Staff 2 first sounds an octave lower, so its C4 gives 60 - 12 = 48 while the C5 of staff 1
    // stays at 72. The later transpose of -2 has no number and replaces the setting of staff 2
    // instead of adding to it: 72 - 2 = 70 and 60 - 2 = 58, not 46.
    const auto decoded = TesselMusicXMLDecode::readSequenceFromBytes(
        "<score-partwise><part-list><score-part id=\"P1\"><part-name>Piano</part-name></score-part></part-list>"
        "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions><staves>2</staves>"
        "<transpose number=\"2\"><chromatic>0</chromatic><octave-change>-1</octave-change></transpose></attributes>"
        "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><staff>1</staff></note>"
        "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration><staff>2</staff></note>"
        "<attributes><transpose><chromatic>-2</chromatic></transpose></attributes>"
        "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><staff>1</staff></note>"
        "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration><staff>2</staff></note>"
        "<note><unpitched><display-step>E</display-step><display-octave>4</display-octave></unpitched>"
        "<duration>1</duration></note></measure></part></score-partwise>",
        &error);
    ASSERT_TRUE(decoded) << error.message().toStdString();
    QList<double> pitches;
    for (const TesselMusicXMLDecodedNote &note : decoded->notes)
        pitches.append(note.pitch);
    // The last value belongs to the unpitched note. Its display step and octave, E4, do not count,
    // and neither does the -2 then in force: it gets the same 69 as a note without a pitch.
    EXPECT_EQ(pitches, (QList<double>{72, 48, 70, 58, 69}));
}

} // namespace
