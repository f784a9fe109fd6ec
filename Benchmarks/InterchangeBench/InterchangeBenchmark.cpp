// Reading interchange files beside the peer tools that read the same bytes in the same run.
// A ~5 MB MIDI file made by csvmidi (600,000 notes) is read against `midicsv FILE > /dev/null`
// ("vs_midicsv": how many times faster our read is), and a ~10 MB generated MusicXML score against
// `xmllint --noout` ("vs_xmllint": our time over xmllint's).

#include <TesselMIDIIO/TesselMIDIDecode.h>
#include <TesselMusicXMLIO/TesselMusicXMLDecode.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <limits>

namespace {

// Eight tracks of 75,000 notes make the 600,000. The track number also serves as the MIDI channel,
// so there can be at most 16 tracks.
constexpr int midiTracks = 8;
constexpr int notesPerTrack = 75000;
// Four parts of 3,600 measures, each measure with four notes and one chord note, come to 72,000
// note elements.
constexpr int xmlParts = 4;
constexpr int xmlMeasuresPerPart = 3600;

QTemporaryDir &workFolder()
{
    // Made on first use and shared by both benchmarks. The folder and the files in it are removed
    // when the static is destroyed at program exit.
    static QTemporaryDir folder;
    return folder;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure too, so a full disk does not pass for a finished file. The
    // file closes when it goes out of scope.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Notes of varied pitch, velocity and length, overlapping within each track, with a tempo change
// every few thousand ticks so the tempo map has work to do.
QByteArray midiCsv()
{
    QByteArray csv;
    // Each note takes two lines, so the text runs to 1.2 million of them; reserving up front
    // avoids copying it again and again as it grows.
    csv.reserve(64 * 1024 * 1024);
    // The header declares format 1, the number of tracks and 480 ticks per quarter note. The count
    // is one higher than midiTracks because the tempo track is a track of its own.
    csv += "0, 0, Header, 1, " + QByteArray::number(midiTracks + 1) + ", 480\n";
    csv += "1, 0, Start_track\n";
    // One tempo every 4,800 ticks, which is ten quarter notes. Values are microseconds per quarter
    // note and cycle through seven steps from 400,000 to 550,000, or 150 down to about 109 beats
    // per minute.
    for (int i = 0; i < 200; ++i)
        csv += "1, " + QByteArray::number(i * 4800) + ", Tempo, " + QByteArray::number(400000 + (i % 7) * 25000) + "\n";
    // The last tempo falls at tick 955,200, so the track ends after it.
    csv += "1, 960000, End_track\n";
    // A fixed seed gives the same file on every run. It must not be zero, as the shifts and
    // exclusive ors below would then yield zero for ever.
    std::uint32_t noise = 2463534242u;
    for (int track = 0; track < midiTracks; ++track) {
        // Track 1 holds the tempos, so the note tracks are numbered from 2.
        const QByteArray t = QByteArray::number(track + 2);
        csv += t + ", 0, Start_track\n";
        csv += t + ", 0, Program_c, " + QByteArray::number(track) + ", " + QByteArray::number(track * 5) + "\n";
        qint64 tick = 0;
        for (int n = 0; n < notesPerTrack; ++n) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // Pitch, velocity and length draw on different bits of one random number and lie in 36
            // to 83, 20 to 119 and 10 to 59. Velocity has to stay above zero, because a note-on
            // with velocity 0 means a note-off in MIDI.
            const int pitch = 36 + int(noise % 48);
            const int velocity = 20 + int((noise >> 8) % 100);
            const int length = 10 + int((noise >> 16) % 50);
            const QByteArray channel = QByteArray::number(track);
            csv += t + ", " + QByteArray::number(tick) + ", Note_on_c, " + channel + ", " + QByteArray::number(pitch)
                + ", " + QByteArray::number(velocity) + "\n";
            csv += t + ", " + QByteArray::number(tick + length) + ", Note_off_c, " + channel + ", "
                + QByteArray::number(pitch) + ", 0\n";
            // Keeps the ticks of a track rising, as the file stores the time between events. A
            // note of length 30 at tick 0 ends at 30 and the next begins at 32.
            tick += length + 2;
        }
        csv += t + ", " + QByteArray::number(tick + 100) + ", End_track\n";
    }
    csv += "0, 0, End_of_file\n";
    return csv;
}

const QString &midiFile()
{
    // Runs once per process, on the first call. A failure is remembered as an empty path and not
    // tried again; callers test for the empty path.
    static const QString path = [] {
        const QString csvPath = workFolder().filePath(QStringLiteral("notes.csv"));
        const QString midPath = workFolder().filePath(QStringLiteral("notes.mid"));
        if (!writeFile(csvPath, midiCsv()))
            return QString();
        QProcess csvmidi;
        csvmidi.start(QStringLiteral("csvmidi"), {csvPath, midPath});
        // Waits up to ten minutes. The wait also returns false when csvmidi could not be started,
        // so a machine without the tool ends up here as well.
        if (!csvmidi.waitForFinished(600000) || csvmidi.exitCode() != 0)
            return QString();
        std::printf("MIDI file: %.2f MB\n", double(QFileInfo(midPath).size()) / 1e6);
        return midPath;
    }();
    return path;
}

QByteArray musicXmlScore()
{
    static const char *const steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    QByteArray xml;
    xml.reserve(12 * 1024 * 1024);
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n  <part-list>\n";
    for (int p = 1; p <= xmlParts; ++p)
        xml += "    <score-part id=\"P" + QByteArray::number(p) + "\"><part-name>Part " + QByteArray::number(p)
            + "</part-name></score-part>\n";
    xml += "  </part-list>\n";
    for (int p = 1; p <= xmlParts; ++p) {
        xml += "  <part id=\"P" + QByteArray::number(p) + "\">\n";
        for (int m = 1; m <= xmlMeasuresPerPart; ++m) {
            xml += "    <measure number=\"" + QByteArray::number(m) + "\">\n";
            // Only the first measure states the time signature and the divisions, which hold for
            // the rest of the part. With 4 divisions to the quarter, a duration of 4 is one
            // quarter note.
            if (m == 1)
                xml += "      <attributes><divisions>4</divisions><time><beats>4</beats><beat-type>4</beat-type>"
                       "</time></attributes>\n";
            // Measures 1, 17, 33 and so on carry a dynamic and a tempo; measure 17 gets 80 + 17 =
            // 97.
            if (m % 16 == 1)
                xml += "      <direction><direction-type><dynamics><mf/></dynamics></direction-type>"
                       "<sound tempo=\""
                    + QByteArray::number(80 + m % 60) + "\"/></direction>\n";
            for (int n = 0; n < 4; ++n) {
                // Walks through the seven steps. Part 1, measure 1 starts with (5 + 0 + 1) % 7 =
                // 6, a B, and goes on with 9 % 7 = 2, an E. Index 3 is F, which is raised to F
                // sharp below.
                const int index = (m * 5 + n * 3 + p) % 7;
                xml += "      <note><pitch><step>";
                xml += steps[index];
                xml += "</step>";
                if (index == 3)
                    xml += "<alter>1</alter>";
                xml += "<octave>" + QByteArray::number(3 + (m + n) % 3) + "</octave></pitch><duration>"
                    + QByteArray::number(4) + "</duration><voice>" + QByteArray::number(1 + n % 2)
                    + "</voice><type>quarter</type></note>\n";
                // The chord element makes this note sound with the one before it, so it takes no
                // time and the measure still holds four quarters. It carries voice 2 because the
                // note it joins, n = 1, is in voice 2.
                if (n == 1)
                    xml += "      <note><chord/><pitch><step>G</step><octave>4</octave></pitch><duration>4</duration>"
                           "<voice>2</voice><type>quarter</type></note>\n";
            }
            xml += "    </measure>\n";
        }
        xml += "  </part>\n";
    }
    xml += "</score-partwise>\n";
    return xml;
}

const QString &musicXmlFile()
{
    static const QString path = [] {
        const QString xmlPath = workFolder().filePath(QStringLiteral("score.musicxml"));
        if (!writeFile(xmlPath, musicXmlScore()))
            return QString();
        std::printf("MusicXML file: %.2f MB\n", double(QFileInfo(xmlPath).size()) / 1e6);
        return xmlPath;
    }();
    return path;
}

// Best wall time of a few runs of a peer with its output discarded, or NaN when it cannot run.
double bestPeerSeconds(const QString &program, const QStringList &arguments, int runs = 3)
{
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < runs; ++i) {
        QProcess peer;
        peer.setStandardOutputFile(QProcess::nullDevice());
        peer.setStandardErrorFile(QProcess::nullDevice());
        // The clock starts before the process does, so the peer's time includes its launch as well
        // as its reading of the file.
        const auto started = std::chrono::steady_clock::now();
        peer.start(program, arguments);
        // One failed run gives up on the peer. The NaN carries through to the peer's counters,
        // while our own time is still reported.
        if (!peer.waitForFinished(600000) || peer.exitStatus() != QProcess::NormalExit || peer.exitCode() != 0)
            return std::numeric_limits<double>::quiet_NaN();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    std::printf("%s: %.4f s\n", qPrintable(program), best);
    return best;
}

// Read takes a path and returns the number of notes, or a negative number on failure. That lets
// both formats share one loop although their readers return different types.
template <typename Read>
void measureAgainstPeer(benchmark::State &state, const QString &path, double peerSeconds, Read read,
    const char *ratioName, bool peerOverOurs)
{
    if (path.isEmpty()) {
        state.SkipWithError("the input file could not be made");
        return;
    }
    double best = std::numeric_limits<double>::infinity();
    qint64 notes = 0;
    for (auto _ : state) {
        // Wall time, like the peer's, so that the two sides of the ratio are the same kind of
        // figure.
        const auto started = std::chrono::steady_clock::now();
        notes = read(path);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        // Only a negative count is a refusal; a file read as zero notes passes and shows up in the
        // "notes" counter.
        if (notes < 0) {
            state.SkipWithError("the reader refused the file");
            return;
        }
    }
    state.counters["notes"] = double(notes);
    state.counters["bytes"] = double(QFileInfo(path).size());
    state.counters["peer_s"] = peerSeconds;
    // With a peer at 0.9 s and our read at 0.1 s this gives 9 when the peer is on top and about
    // 0.11 when we are. The flag has to match what the counter's name promises.
    state.counters[ratioName] = peerOverOurs ? peerSeconds / best : best / peerSeconds;
}

void BM_ReadMIDIFile(benchmark::State &state)
{
    const QString &path = midiFile();
    // The zero is never reported, because measureAgainstPeer returns on an empty path before it
    // uses the peer's time.
    const double peer = path.isEmpty() ? 0 : bestPeerSeconds(QStringLiteral("midicsv"), {path});
    measureAgainstPeer(
        state, path, peer,
        [](const QString &p) -> qint64 {
            TesselError error;
            const auto sequence = TesselMIDIDecode::readSequenceAtPath(p, &error);
            // Turns a null result into -1, the sign of failure the loop looks for. The error's
            // text is not used.
            return sequence ? sequence->notes().size() : -1;
        },
        "vs_midicsv", true);
}
BENCHMARK(BM_ReadMIDIFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadMusicXMLFile(benchmark::State &state)
{
    const QString &path = musicXmlFile();
    const double peer = path.isEmpty() ? 0 : bestPeerSeconds(QStringLiteral("xmllint"), {"--noout", path});
    measureAgainstPeer(
        state, path, peer,
        [](const QString &p) -> qint64 {
            TesselError error;
            const auto sequence = TesselMusicXMLDecode::readSequenceAtPath(p, &error);
            return sequence ? sequence->notes.size() : -1;
        },
        "vs_xmllint", false);
}
BENCHMARK(BM_ReadMusicXMLFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
