// A corpus made at test time from what the machine has: abc2midi turns the tunes packaged with it
// into MIDI files, lilypond renders scores written here to MIDI, and musicxml2ly with lilypond plays
// MusicXML scores written here. mido's reading of each MIDI file is the reference for notes: pitch,
// onset, length, velocity, channel and program.
#include <TesselMIDIIO/TesselMIDIDecode.h>
#include <TesselMusicXMLIO/TesselMusicXMLDecode.h>

#include "MidoTempoMap.h"
#include "TesselTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// Notes as mido reads them, track by track: one tempo map from every track, each note-off closing
// the oldest open note of its key, a note still open at the track's end ending there, and the
// program the note's channel last took in its own track (-1 for none). Bytes above 127 clip.
const QString midoNotes
    = QString::fromLatin1(TesselTest::midoTempoMapPython) + QStringLiteral(R"(for i, t in enumerate(f.tracks):
    tick = 0
    opened = {}
    program = {}
    for m in t:
        tick += m.time
        if m.type == 'program_change':
            program[m.channel] = m.program
        elif m.type == 'note_on' and m.velocity > 0:
            opened.setdefault((m.channel, m.note), []).append((tick, m.velocity, program.get(m.channel, -1)))
        elif m.type in ('note_on', 'note_off') and opened.get((m.channel, m.note)):
            start, velocity, p = opened[(m.channel, m.note)].pop(0)
            print(i, m.channel, m.note, velocity, p, repr(sec(start)), repr(sec(tick) - sec(start)))
    for (channel, note), starts in opened.items():
        for start, velocity, p in starts:
            print(i, channel, note, velocity, p, repr(sec(start)), repr(sec(tick) - sec(start)))
)");

/// A note as "track channel pitch velocity program" and its onset and length in seconds.
struct Note
{
    // Held as text so that the five whole numbers compare exactly and in one step, and a mismatch
    // prints them all. The two times stay outside it because they are compared with a tolerance.
    QString key;
    double onset = 0;
    double length = 0;
    // The key sorts as text, so track 10 comes before track 2. That does no harm as long as both
    // lists are sorted with this same operator: the comparison pairs notes by position and needs
    // equal order, not musical order.
    bool operator<(const Note &other) const
    {
        return std::tie(key, onset, length) < std::tie(other.key, other.onset, other.length);
    }
};

// Turns a line such as "0 0 72 80 73 0.625 0.3125" into the key "0 0 72 80 73", onset 0.625 and
// length 0.3125. The script prints times with repr, which keeps every digit needed to read back
// the same double.
QList<Note> peerNotes(const QByteArray &listing)
{
    QList<Note> notes;
    for (const QByteArray &line : listing.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // Drops the empty piece after the last newline, and any other line without exactly seven
        // fields. A note lost this way would show up as a difference in the number of notes.
        if (f.size() != 7)
            continue;
        notes.append({QString::fromLatin1(f.mid(0, 5).join(' ')), f[5].toDouble(), f[6].toDouble()});
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

// The fields must have the order and spelling that the Python script prints, down to -1 as the
// program of a note whose channel has taken none, or no key would match.
QList<Note> ourNotes(const TesselMIDIDecodedSequence &sequence)
{
    QList<Note> notes;
    for (const TesselMIDIDecodedNote &n : sequence.notes())
        notes.append({QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(n.trackIndex())
                          .arg(n.channel())
                          .arg(n.pitch())
                          .arg(n.velocity())
                          .arg(n.program()),
            n.startSeconds(), n.durationSeconds()});
    std::sort(notes.begin(), notes.end());
    return notes;
}

void expectSameNotes(const QList<Note> &ours, const QList<Note> &peer, const QString &name)
{
    SCOPED_TRACE(name.toStdString());
    // Ends the helper when the counts differ, since the loop indexes both lists with one range. It
    // ends only the helper: the calling test records the failure and goes on with the next file.
    ASSERT_EQ(ours.size(), peer.size());
    for (qsizetype i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].key, peer[i].key) << "note " << i;
        // Both sides take their times from the same MIDI file, with the same ticks and tempo
        // events, so a microsecond is enough to absorb differences in floating-point arithmetic.
        EXPECT_NEAR(ours[i].onset, peer[i].onset, 1e-6) << "note " << i << " " << peer[i].key.toStdString();
        EXPECT_NEAR(ours[i].length, peer[i].length, 1e-6) << "note " << i << " " << peer[i].key.toStdString();
    }
}

// Scores for lilypond: instruments (programs) on their own channels, dynamics (velocities), a
// tempo change, chords, ties, a pickup and two voices on one staff.
const char *const lilyPondScores[][2] = {
    {"ensemble", R"(\version "2.24.0"
\score {
  <<
    \new Staff \with { midiInstrument = "flute" } \relative c'' {
      \time 3/4 \tempo 4 = 96 \partial 4 g8\mf a | b4 c d~ | d2 r4 | \tempo 4 = 144 <e g>4\ff f e | d2.\pp }
    \new Staff \with { midiInstrument = "acoustic bass" } \relative c {
      \clef bass \partial 4 r4 | g2.\p | <<{ d'2 e4 }\\{ g,2. }>> | c,4 e g | g,2. }
    \new DrumStaff \drummode { \partial 4 hh4 | bd4 sn bd | bd4 sn sn | bd sn8 sn bd4 | bd2. }
  >>
  \midi { }
}
)"},
    {"hymn", R"(\version "2.24.0"
\score {
  \new PianoStaff <<
    \new Staff \with { midiInstrument = "church organ" } \relative c' {
      \key f \major \time 4/4 \tempo 4 = 72 <f a c>2\p <e g c> | <f a c>1\< | <d f bes>4 <c f a> <c e g>2\! | <c f a>1 }
    \new Staff \with { midiInstrument = "church organ" } \relative c {
      \clef bass \key f \major f2 c | f,1 | bes4 c c2 | f1 }
  >>
  \midi { }
}
)"},
};

// Gathers MIDI files from up to two sources, then has each one read by the decoder and by mido. A
// missing tool only makes the corpus smaller, and the reason is printed. The test is skipped when
// no source produced a file.
TEST(ScoreCorpus, MIDIFilesReadAsMidoReadsThem)
{
    TesselTest::TemporaryFolder folder;
    QStringList skipped;
    QStringList made;
    const QDir abcExamples(QStringLiteral("/usr/share/doc/abcmidi/examples"));
    if (!TesselTest::hasProgram("abc2midi")) {
        skipped.append(QStringLiteral("abc2midi is not installed (Debian package abcmidi)"));
    } else if (abcExamples.entryList({"*.abc"}, QDir::Files).isEmpty()) {
        skipped.append(QStringLiteral("abc2midi's examples are not in %1").arg(abcExamples.path()));
    } else {
        QDir(folder.path()).mkdir(QStringLiteral("abc"));
        const QString abcFolder = folder.filePath(QStringLiteral("abc"));
        for (const QString &name : abcExamples.entryList({"*.abc"}, QDir::Files)) {
            // abc2midi writes beside its input, one file per tune; a tune it cannot make is not made.
            const QString copy = QDir(abcFolder).filePath(name);
            // The examples are copied to a temporary folder first, because the output lands next
            // to the input and the packaged folder is normally not writable for the user running
            // the tests.
            ASSERT_TRUE(QFile::copy(abcExamples.filePath(name), copy));
            // The result is ignored on purpose, as a tune that can't be converted is no failure of
            // the decoder. The folder listing that follows picks up whatever was made, including
            // several files from one input.
            TesselTest::runProgram("abc2midi", {copy, "-silent"}, {}, 120000, abcFolder);
        }
        for (const QString &name : QDir(abcFolder).entryList({"*.mid"}, QDir::Files))
            made.append(QDir(abcFolder).filePath(name));
    }
    if (!TesselTest::hasProgram("lilypond")) {
        skipped.append(QStringLiteral("lilypond is not installed"));
    } else {
        for (const auto &[name, text] : lilyPondScores) {
            const QString source = folder.write(QStringLiteral("%1.ly").arg(name), text);
            // The page output is turned off, but the \midi block in each score still produces a
            // MIDI file. With "-o" and a bare name it lands in the working folder as
            // "ensemble.midi" or "hymn.midi".
            const auto rendered = TesselTest::runProgram(
                "lilypond", {"--loglevel=ERROR", "-dno-print-pages", "-o", name, source}, {}, 120000, folder.path());
            // Stricter than with abc2midi: these scores are written in this file, so one that
            // lilypond rejects fails the test instead of shrinking the corpus.
            ASSERT_TRUE(rendered.succeeded()) << rendered.describe();
            made.append(folder.filePath(QStringLiteral("%1.midi").arg(name)));
        }
    }
    for (const QString &reason : skipped)
        std::printf("not in the corpus: %s\n", qPrintable(reason));
    // Reached with an empty list only if lilypond is absent, because a render that fails has
    // already ended the test. `skipped` therefore holds at least one reason to show here.
    if (made.isEmpty())
        GTEST_SKIP() << qPrintable(skipped.join(QStringLiteral("; ")));

    qsizetype notes = 0;
    for (const QString &path : made) {
        const QString name = QFileInfo(path).fileName();
        TesselError error;
        const auto ours = TesselMIDIDecode::readSequenceAtPath(path, &error);
        // Must be an ASSERT: `ours` is dereferenced further down, and a file that the decoder
        // refuses but mido reads is a failure in itself.
        ASSERT_TRUE(ours) << name.toStdString() << ": " << error.description().toStdString();
        // "clip" is passed to the script after the path and asks for data bytes above 127 to be
        // clipped, so that a file containing them is still read and can be compared.
        const auto peer = TesselTest::runPython(midoNotes, {path, "clip"});
        ASSERT_TRUE(peer.succeeded()) << name.toStdString() << ": " << peer.describe();
        const QList<Note> expected = peerNotes(peer.standardOutput);
        expectSameNotes(ourNotes(*ours), expected, name);
        notes += expected.size();
    }
    std::printf("%lld MIDI files, %lld notes compared\n", qint64(made.size()), qint64(notes));
    // Two empty lists compare as equal, so a corpus without a single note would pass every
    // comparison. This makes such a run fail.
    EXPECT_GT(notes, 0);
}

// Notes as a player hears a MIDI file (every track merged, times in seconds by mido's own tempo
// reading): "pitch onset length", note-offs closing the oldest open note of their key.
const char *const midoHeard = R"(
import sys, mido
t = 0.0
opened = {}
for m in mido.MidiFile(sys.argv[1]):
    t += m.time
    if m.type == 'note_on' and m.velocity > 0:
        opened.setdefault((m.channel, m.note), []).append(t)
    elif m.type in ('note_on', 'note_off') and opened.get((m.channel, m.note)):
        start = opened[(m.channel, m.note)].pop(0)
        print(m.note, repr(start), repr(t - start))
)";

// A pickup of an eighth in 6/8 in both parts, a tempo change, a tie, a chord, a rest and two
// voices on one staff; then instruments that sound other than written: a B-flat trumpet that takes
// up an A trumpet in the middle of a measure (its key changing with it), and a part an octave and a
// fifth below its writing.
const char *const musicXMLScores[][2] = {
    {"serenade", R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1">
  <part-list><score-part id="P1"><part-name>Flute</part-name></score-part><score-part id="P2"><part-name>Cello</part-name></score-part></part-list>
  <part id="P1">
    <measure number="0" implicit="yes">
      <attributes><divisions>2</divisions><time><beats>6</beats><beat-type>8</beat-type></time></attributes>
      <direction placement="above"><direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>90</per-minute></metronome></direction-type><sound tempo="90"/></direction>
      <note><pitch><step>D</step><octave>5</octave></pitch><duration>1</duration><voice>1</voice><type>eighth</type></note>
    </measure>
    <measure number="1">
      <note><pitch><step>G</step><octave>5</octave></pitch><duration>3</duration><voice>1</voice><type>quarter</type><dot/></note>
      <note><pitch><step>F</step><alter>1</alter><octave>5</octave></pitch><duration>2</duration><voice>1</voice><type>quarter</type><tie type="start"/><notations><tied type="start"/></notations></note>
      <note><pitch><step>F</step><alter>1</alter><octave>5</octave></pitch><duration>1</duration><voice>1</voice><type>eighth</type><tie type="stop"/><notations><tied type="stop"/></notations></note>
    </measure>
    <measure number="2">
      <direction placement="above"><direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>120</per-minute></metronome></direction-type><sound tempo="120"/></direction>
      <note><pitch><step>E</step><octave>5</octave></pitch><duration>2</duration><voice>1</voice><type>quarter</type></note>
      <note><chord/><pitch><step>G</step><octave>5</octave></pitch><duration>2</duration><voice>1</voice><type>quarter</type></note>
      <note><rest/><duration>1</duration><voice>1</voice><type>eighth</type></note>
      <note><pitch><step>D</step><octave>5</octave></pitch><duration>3</duration><voice>1</voice><type>quarter</type><dot/></note>
    </measure>
  </part>
  <part id="P2">
    <measure number="0" implicit="yes">
      <attributes><divisions>2</divisions><time><beats>6</beats><beat-type>8</beat-type></time><clef><sign>F</sign><line>4</line></clef></attributes>
      <note><rest/><duration>1</duration><voice>1</voice><type>eighth</type></note>
    </measure>
    <measure number="1">
      <note><pitch><step>G</step><octave>2</octave></pitch><duration>6</duration><voice>1</voice><type>half</type><dot/></note>
      <backup><duration>6</duration></backup>
      <note><pitch><step>D</step><octave>3</octave></pitch><duration>3</duration><voice>2</voice><type>quarter</type><dot/></note>
      <note><pitch><step>B</step><octave>2</octave></pitch><duration>3</duration><voice>2</voice><type>quarter</type><dot/></note>
    </measure>
    <measure number="2">
      <note><pitch><step>C</step><octave>3</octave></pitch><duration>6</duration><voice>1</voice><type>half</type><dot/></note>
    </measure>
  </part>
</score-partwise>
)"},
    {"trumpets", R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1">
  <part-list><score-part id="P1"><part-name>Trumpet in B-flat</part-name></score-part><score-part id="P2"><part-name>Low horn</part-name></score-part></part-list>
  <part id="P1">
    <measure number="1">
      <attributes><divisions>1</divisions><key><fifths>2</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time><transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose></attributes>
      <direction placement="above"><direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>100</per-minute></metronome></direction-type><sound tempo="100"/></direction>
      <note><pitch><step>D</step><octave>5</octave></pitch><duration>1</duration><voice>1</voice><type>quarter</type></note>
      <note><pitch><step>E</step><octave>5</octave></pitch><duration>1</duration><voice>1</voice><type>quarter</type></note>
      <note><pitch><step>F</step><alter>1</alter><octave>5</octave></pitch><duration>2</duration><voice>1</voice><type>half</type></note>
    </measure>
    <measure number="2">
      <note><pitch><step>G</step><octave>5</octave></pitch><duration>2</duration><voice>1</voice><type>half</type></note>
      <attributes><key><fifths>3</fifths></key><transpose><diatonic>-2</diatonic><chromatic>-3</chromatic></transpose></attributes>
      <note><pitch><step>A</step><octave>5</octave></pitch><duration>2</duration><voice>1</voice><type>half</type></note>
    </measure>
  </part>
  <part id="P2">
    <measure number="1">
      <attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time><transpose><diatonic>-4</diatonic><chromatic>-7</chromatic><octave-change>-1</octave-change></transpose></attributes>
      <note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration><voice>1</voice><type>whole</type></note>
    </measure>
    <measure number="2">
      <note><pitch><step>G</step><octave>4</octave></pitch><duration>4</duration><voice>1</voice><type>whole</type></note>
    </measure>
  </part>
</score-partwise>
)"},
};

// Sends each score down two paths. One goes through musicxml2ly, lilypond and mido to a list of
// heard notes, the other straight through the decoder. Only pitch, onset and length are compared;
// channel, velocity and program are left out.
TEST(ScoreCorpus, MusicXMLScoresReadAsLilyPondPlaysThem)
{
    // Both programs are needed for the reference, so the absence of either skips the whole test,
    // unlike the MIDI test, which carries on with what it has.
    if (!TesselTest::hasProgram("musicxml2ly") || !TesselTest::hasProgram("lilypond"))
        GTEST_SKIP() << "musicxml2ly or lilypond is not installed";
    TesselTest::TemporaryFolder folder;
    for (const auto &[name, text] : musicXMLScores) {
        SCOPED_TRACE(name);
        const QString score = folder.write(QStringLiteral("%1.musicxml").arg(name), text);
        const QString ly = folder.filePath(QStringLiteral("%1.ly").arg(name));
        const auto converted = TesselTest::runProgram("musicxml2ly", {"-o", ly, score}, {}, 120000, folder.path());
        ASSERT_TRUE(converted.succeeded()) << converted.describe();
        // The printed score, played as written: its staves together and each note its full length.
        QFile file(ly);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString source = QString::fromUtf8(file.readAll());
        file.close();
        // The replacement would silently do nothing if the converter wrote its layout block
        // differently. lilypond would then make no MIDI file, and the failure would appear later,
        // as a file that Python can't open.
        ASSERT_TRUE(source.contains(QStringLiteral("\\layout {}")));
        // An added \midi block makes lilypond write a MIDI file for the score. The layout block
        // stays beside it, and the tempo comes from the score itself because the new block sets
        // none.
        source.replace(QStringLiteral("\\layout {}"), QStringLiteral("\\layout {} \\midi {}"));
        // Writes over the converter's output, since the name resolves to the same path as `ly`.
        // The file was closed after reading, so lilypond gets the changed text.
        folder.write(QStringLiteral("%1.ly").arg(name), source.toUtf8());
        const auto rendered = TesselTest::runProgram(
            "lilypond", {"--loglevel=ERROR", "-dno-print-pages", "-o", name, ly}, {}, 120000, folder.path());
        ASSERT_TRUE(rendered.succeeded()) << rendered.describe();
        const auto peer = TesselTest::runPython(midoHeard, {folder.filePath(QStringLiteral("%1.midi").arg(name))});
        ASSERT_TRUE(peer.succeeded()) << peer.describe();

        // Each tuple is pitch, onset and length. The peer's lines carry three fields, so the empty
        // piece after the last newline is left out by the size test.
        QList<std::tuple<long, double, double>> expected, actual;
        for (const QByteArray &line : peer.standardOutput.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 3)
                expected.append({f[0].toLong(), f[1].toDouble(), f[2].toDouble()});
        }
        TesselError error;
        const auto ours = TesselMusicXMLDecode::readSequenceAtPath(score, &error);
        ASSERT_TRUE(ours) << error.description().toStdString();
        // Pitches are compared as sounding, rounded to whole semitones. In "trumpets" the written
        // D5, 74, sounds two lower as 72; after the change of instrument A5, 81, sounds three
        // lower as 78; the low horn's C5, 72, drops by 7 and 12 to 53.
        for (const TesselMusicXMLDecodedNote &note : ours->notes)
            actual.append({std::lround(note.pitch), note.startSeconds, note.durationSeconds});
        // Orders by onset, then pitch, so the chord E5 and G5 in "serenade" comes out as 76, 79 on
        // both sides. Pitch decides only between onsets that are exactly equal, so notes that
        // start together need the same double within their list.
        const auto byOnset = [](const auto &a, const auto &b) {
            return std::tuple(std::get<1>(a), std::get<0>(a)) < std::tuple(std::get<1>(b), std::get<0>(b));
        };
        std::sort(expected.begin(), expected.end(), byOnset);
        std::sort(actual.begin(), actual.end(), byOnset);
        // Also checks how ties are treated. The tied F sharp in "serenade" must be one note in
        // both lists, a quarter plus an eighth long, which is 1.0 s at 90 quarters a minute; two
        // separate notes would make the counts differ.
        ASSERT_EQ(actual.size(), expected.size());
        ASSERT_FALSE(expected.isEmpty());
        // The peer's tempo holds whole microseconds per quarter: 90 BPM drifts a microsecond a beat.
        for (qsizetype i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(std::get<0>(actual[i]), std::get<0>(expected[i])) << "note " << i;
            // In "serenade" the pickup eighth at 90 quarters a minute lasts 60 / 90 / 2 = 0.3333
            // s, so the G5 after it starts there and its three eighths last 1.0 s. The tolerance
            // of 0.1 ms is far below the length of any note in these scores.
            EXPECT_NEAR(std::get<1>(actual[i]), std::get<1>(expected[i]), 1e-4) << "note " << i;
            EXPECT_NEAR(std::get<2>(actual[i]), std::get<2>(expected[i]), 1e-4) << "note " << i;
        }
    }
}

} // namespace
