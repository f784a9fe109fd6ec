// The document plays through the fixture's JACK server: the audio it renders is captured by a JACK
// client, the MIDI reaches jack_midi_dump, the OSC a stamping relay in front of oscdump, and the
// shell player runs bash.
#include "../TesselApp/Playback/DocumentPlaybackTestSupport.h"

#include "JackCapture.h"
#include "JackHostStart.h"
#include "JackMidiDump.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselPlayback/RtAudioBackend.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace EventCardsTesting;
using namespace PlaybackTesting;

namespace {

constexpr int rate = 48000;
constexpr qint64 period = 256;
constexpr qint64 ksmps = 32;

QString uniqueName(const char *what)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(what)).arg(QCoreApplication::applicationPid());
}

/// A stereo float file of `seconds` with one full-scale-ish sample at `clickFrame` on the left.
bool writeClickFile(const QString &path, double seconds, qint64 clickFrame)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    std::vector<float> frames(static_cast<std::size_t>(seconds * rate) * 2, 0.0f);
    frames[static_cast<std::size_t>(clickFrame) * 2] = 0.9f;
    const sf_count_t count = static_cast<sf_count_t>(frames.size() / 2);
    const bool written = sf_writef_float(file, frames.data(), count) == count;
    sf_close(file);
    return written;
}

/// Frames where the signal rises past 0.3 after at least 0.1 s of quiet.
std::vector<qint64> onsets(const std::vector<float> &samples, std::size_t frames)
{
    std::vector<qint64> at;
    qint64 last = -rate;
    for (std::size_t i = 0; i < frames; ++i)
        if (std::fabs(samples[i]) > 0.3f) {
            if (static_cast<qint64>(i) - last > rate / 10)
                at.push_back(static_cast<qint64>(i));
            last = static_cast<qint64>(i);
        }
    return at;
}

/// The playback clock beside the wall clock through a run. On a loaded machine the dummy server's
/// cycles come late, so the playback clock falls behind the wall clock without a period skipped; what
/// the wall clock measures then strays by that much.
class ClockTrace
{
public:
    void note(double playbackTime) { m_samples.push_back({std::chrono::steady_clock::now(), playbackTime}); }
    /// The most, in milliseconds, by which the playback clock's advance over any half second of the
    /// run differs from the wall clock's.
    double stray() const
    {
        double most = 0;
        std::size_t j = 0;
        for (std::size_t i = 0; i < m_samples.size(); ++i) {
            while (j < m_samples.size() && m_samples[j].first - m_samples[i].first < std::chrono::milliseconds(500))
                ++j;
            if (j == m_samples.size())
                break;
            const double wall
                = std::chrono::duration<double, std::milli>(m_samples[j].first - m_samples[i].first).count();
            most = std::max(most, std::fabs((m_samples[j].second - m_samples[i].second) * 1000 - wall));
        }
        return most;
    }

private:
    std::vector<std::pair<std::chrono::steady_clock::time_point, double>> m_samples;
};

/// A capture client on both outputs of the host, recording from its first cycle after `start`.
struct HostCapture
{
    explicit HostCapture(const QString &streamName, TesselAudioHost &host)
        : host(host)
        , capture(uniqueName("tessel-document-capture"), 2, rate * 8)
    {
        connected = capture.isOpen() && capture.connect(streamName + QStringLiteral(":outport 0"), 0)
            && capture.connect(streamName + QStringLiteral(":outport 1"), 1);
    }
    void start()
    {
        driftBefore = drift();
        capture.startRecording();
    }
    /// Stops recording; the frames the server skipped meanwhile (under a period: none).
    qint64 stop()
    {
        capture.stopRecording();
        return drift() - driftBefore;
    }
    std::vector<qint64> onsetsIn(int channel) const { return onsets(capture.channel(channel), capture.frames()); }

    TesselAudioHost &host;
    JackCapture capture;
    bool connected = false;

private:
    /// Each period the server skips moves its frame time ahead of the engine's count.
    qint64 drift() const { return static_cast<qint64>(capture.frameTime()) - host.engineFrame(); }
    qint64 driftBefore = 0;
};

/// A UDP relay that stamps each datagram with the kernel's arrival time and passes it on to
/// oscdump, which shows what the messages hold.
class OSCPeers
{
public:
    OSCPeers()
        : relayPort(47000 + int(QCoreApplication::applicationPid() % 1000))
        , dumpPort(relayPort + 1000)
    {
        m_dump.setProgram(QStringLiteral("oscdump"));
        m_dump.setArguments({QStringLiteral("-L"), QString::number(dumpPort)});
        m_dump.start();
        const QString relay = QStringLiteral(R"(
import socket, struct, sys
SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
print("ready", flush=True)
while True:
    data, ancillary, flags, address = s.recvmsg(4096, 64)
    for level, kind, payload in ancillary:
        if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
            seconds, nanoseconds = struct.unpack("qq", payload[:16])
            print(seconds * 1000000000 + nanoseconds, flush=True)
    out.sendto(data, ("127.0.0.1", int(sys.argv[2])))
)");
        m_relay.start(QStringLiteral(TESSEL_SYSTEM_PYTHON),
            {QStringLiteral("-c"), relay, QString::number(relayPort), QString::number(dumpPort)});
    }
    ~OSCPeers()
    {
        for (QProcess *process : {&m_relay, &m_dump}) {
            process->terminate();
            process->waitForFinished(3000);
        }
    }
    bool ready()
    {
        return m_dump.waitForStarted(30000) && m_relay.waitForReadyRead(30000) && m_relay.readLine().startsWith("ready")
            && TesselTest::waitUntil([this] { return TesselTest::udpPortBound(dumpPort); }, 30000);
    }
    /// Arrival stamps in nanoseconds since the last call.
    std::vector<qint64> arrivals()
    {
        m_relay.waitForReadyRead(100);
        std::vector<qint64> stamps;
        for (const QByteArray &line : m_relay.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty())
                stamps.push_back(line.trimmed().toLongLong());
        return stamps;
    }
    /// oscdump's messages since the last call, without its time stamps.
    QStringList dumped()
    {
        m_dump.waitForReadyRead(100);
        QStringList messages;
        for (const QString &line : QString::fromUtf8(m_dump.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            messages.append(line.section(u' ', 1));
        return messages;
    }

    const int relayPort;
    const int dumpPort;

private:
    QProcess m_dump;
    QProcess m_relay;
};

class DocumentPlaybackOnJack : public PlaybackTest
{
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        host = std::make_unique<TesselAudioHost>(std::make_unique<RtAudioBackend>(streamName));
        TesselError error;
        ASSERT_TRUE(TesselTest::startOnJack(*host, &error)) << error.message().toStdString();
        clickPath = m_folder.filePath(QStringLiteral("click.wav"));
        // The click sits 0.1 s into its file, past any fade-in of the segment.
        ASSERT_TRUE(writeClickFile(clickPath, 0.5, rate / 10));
        addFile(QStringLiteral("F1"), QStringLiteral("click"), clickPath, 0.5);
    }
    void TearDown() override
    {
        playback().stopPlayers();
        playback().players.clear();
        if (host)
            host->stop();
        PlaybackTest::TearDown();
    }
    void addFile(const QString &id, const QString &name, const QString &path, double duration)
    {
        const TesselObjectPtr file = addRoot(make<AudioFile>(id));
        put(file, "name", TCValue(name));
        put(file, "filePath", TCValue(path));
        put(file, "duration", TCValue(duration));
    }
    /// A root `id` whose children start at the given times, each `duration` long, with `values`.
    TesselObjectPtr events(const QString &id, const std::vector<std::pair<double, double>> &timesAndDurations)
    {
        const TesselObjectPtr root = addRoot(make(id, 0, 0));
        int n = 0;
        for (const auto &[time, duration] : timesAndDurations) {
            const QString childID = id + QString::number(++n);
            put(adopt(root, make(childID, time, duration)), "name", TCValue(childID));
        }
        doc.resetObjectIndex();
        return root;
    }
    TesselObjectPtr child(const TesselObjectPtr &root, int n) { return root->subObjects()[std::size_t(n - 1)]; }
    /// Plays from 0 until the run stops by itself; false when it did not within `seconds`.
    bool playToTheEnd(int seconds, const std::function<void()> &during = {})
    {
        const qint64 stops = playback().autoStopSignal();
        playback().startPlayback(*host, 0);
        // The stream and Csound start off the main thread; the run begins once they have.
        TesselTest::waitUntil([&] { return !playback().isStarting(); }, 20000);
        if (!playback().isPlaying())
            return false;
        const bool stopped = TesselTest::waitUntil(
            [&] {
                if (during)
                    during();
                return !playback().isPlaying();
            },
            seconds * 1000);
        return stopped && playback().autoStopSignal() == stops + 1;
    }

    /// The application's one host, kept across runs as the window keeps it.
    const QString streamName = uniqueName("tessel-document");
    std::unique_ptr<TesselAudioHost> host;
    QString clickPath;
};

TEST_F(DocumentPlaybackOnJack, EveryKindReachesItsPeer)
{
    ASSERT_TRUE(TesselTest::hasProgram(QStringLiteral("jack_midi_dump")));
    ASSERT_TRUE(TesselTest::hasProgram(QStringLiteral("oscdump")));
    ASSERT_TRUE(TesselTest::hasProgram(QStringLiteral("bash")));

    // Audio files: the click at 1.0 s; a segment running past the file's end; a file that is gone.
    const QString gonePath = m_folder.filePath(QStringLiteral("gone.wav"));
    addFile(QStringLiteral("F2"), QStringLiteral("gone"), gonePath, 0.5);
    const TesselObjectPtr audio = events(QStringLiteral("a"), {{0.9, 0.3}, {1.6, 0.5}, {2.4, 0.2}});
    put(audio, "audioFile", TCValue(QStringLiteral("click")));
    put(child(audio, 2), "audioStart", TCValue(0.3));
    put(child(audio, 3), "audioFile", TCValue(QStringLiteral("gone")));
    addPlayerStrip(QStringLiteral("audioFile"), QStringLiteral("a"));

    // Csound: an impulse at 2.0 s from an instrument that has no p-field row.
    const TesselObjectPtr csound = events(QStringLiteral("c"), {{2.0, 0.2}});
    put(csound, "csoundInstrument", TCValue(1));
    doc.csound().csoundPatch().setSource(QStringLiteral(
        "sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 1\ninstr 1\n  a1 mpulse 0.9, 0\n  outs a1, a(0)\nendin\n"));
    addPlayerStrip(QStringLiteral("csound"), QStringLiteral("c"));

    // MIDI: two notes half a second apart.
    MidiDump midiDump(uniqueName("tessel-document-dump"));
    const std::optional<TesselMIDIDestination> destination = midiDump.destination();
    ASSERT_TRUE(destination) << "jack_midi_dump's port never showed among the destinations";
    const TesselObjectPtr midi = events(QStringLiteral("m"), {{0.5, 0.2}, {1.0, 0.2}});
    put(child(midi, 1), "pitch", TCValue(60));
    put(child(midi, 2), "pitch", TCValue(62));
    addPlayerStrip(QStringLiteral("midi"), QStringLiteral("m"));

    // OSC: three values half a second apart.
    OSCPeers osc;
    ASSERT_TRUE(osc.ready());
    const TesselObjectPtr oscRoot = events(QStringLiteral("o"), {{1.0, 0.1}, {1.5, 0.1}, {2.0, 0.1}});
    put(oscRoot, "oscPort", TCValue(osc.relayPort));
    put(oscRoot, "oscAddress", TCValue(QStringLiteral("/tessel/e2e")));
    put(oscRoot, "oscType", TCValue(QStringLiteral("f")));
    for (int n = 1; n <= 3; ++n)
        put(child(oscRoot, n), "volume", TCValue(n * 0.25));
    addPlayerStrip(QStringLiteral("osc"), QStringLiteral("o"));

    // Shell: one command.
    const TesselObjectPtr shell = events(QStringLiteral("s"), {{0.5, 0.1}});
    put(shell, "shellCommand", TCValue(QStringLiteral("echo played by the document")));
    put(shell, "shellKind", TCValue(QStringLiteral("bash")));
    addPlayerStrip(QStringLiteral("shell"), QStringLiteral("s"));
    doc.noteEdit();

    // A server without real-time scheduling skips a late client under load, which moves what follows
    // in JACK's time; such a run is played again. A real fault fails every run.
    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
        const bool last = attempt == 5;
        host->midiDestinationID = destination->id;
        HostCapture live(streamName, *host);
        ASSERT_TRUE(live.connected);
        playback().logs()->clearShellOutputLog();
        const std::size_t notesBefore = midiDump.events().size();
        osc.arrivals();
        osc.dumped();

        live.start();
        ClockTrace clock;
        ASSERT_TRUE(playToTheEnd(15, [&] {
            // Past the pre-roll, where the extrapolated playhead rests on the start.
            if (const double now = host->clock().interpolatedCurrentTime(); now > 0.2)
                clock.note(now);
        })) << "the run did not stop by itself";
        // What the players scheduled last still has to sound and arrive: both clicks, the three OSC
        // messages at oscdump and at the relay, both notes and their note-offs.
        QStringList dumped;
        std::vector<qint64> arrivals;
        TesselTest::waitUntil(
            [&] {
                dumped += osc.dumped();
                const std::vector<qint64> more = osc.arrivals();
                arrivals.insert(arrivals.end(), more.begin(), more.end());
                return dumped.size() >= 3 && arrivals.size() >= 3 && live.onsetsIn(0).size() >= 2
                    && midiDump.events().size() >= notesBefore + 4;
            },
            15000);
        const qint64 skipped = live.stop();
        const double stray = clock.stray();
        const bool clean = std::abs(skipped) < period;

        // The player log holds exactly the doubtful and refused events.
        EXPECT_EQ(playback().logs()->playbackLog().join(u'\n').toStdString(),
            QStringList(
                {QStringLiteral("WARNING a2 in layer1.1 at 1.60s - 0.30s past the end of \"click\" (0.50s)."),
                    QStringLiteral(
                        "WARNING c1 in layer2.1 at 2.00s - instrument 1 has no row in the P-Field Matrix, so "
                        "only p1-p3 are sent"),
                    QStringLiteral("SKIPPED a3 in layer1.1 at 2.40s - missing a readable audio file at ") + gonePath})
                .join(u'\n')
                .toStdString());

        // The shell player's log: the command, its output, its exit.
        // bash runs and ends beside the run, as late as a loaded machine starts it.
        EXPECT_TRUE(TesselTest::waitUntil([&] { return playback().logs()->shellOutputLog().size() >= 3; }, 30000));
        EXPECT_EQ(playback().logs()->shellOutputLog().join(u'\n').toStdString(),
            "[s1] $ echo played by the document\n[s1] played by the document\n[s1] exit 0");

        // oscdump shows the three messages; the relay saw them half a second apart.
        dumped += osc.dumped();
        const std::vector<qint64> late = osc.arrivals();
        arrivals.insert(arrivals.end(), late.begin(), late.end());
        ASSERT_EQ(dumped.size(), 3) << dumped.join(u'\n').toStdString();
        for (int n = 0; n < 3; ++n) {
            EXPECT_TRUE(dumped[n].startsWith(QStringLiteral("/tessel/e2e f "))) << dumped.join(u'\n').toStdString();
            EXPECT_DOUBLE_EQ(dumped[n].section(u' ', -1).toDouble(), (n + 1) * 0.25) << dumped[n].toStdString();
        }
        ASSERT_EQ(arrivals.size(), 3u);
        std::vector<double> oscGaps;
        for (std::size_t i = 1; i < arrivals.size(); ++i)
            oscGaps.push_back(double(arrivals[i] - arrivals[i - 1]) / 1e6);
        const bool oscExact
            = std::all_of(oscGaps.begin(), oscGaps.end(), [](double gap) { return std::fabs(gap - 500) <= 2; });

        // jack_midi_dump got both notes and their note-offs, the notes half a second apart.
        const std::vector<MidiDump::Event> all = midiDump.events(notesBefore + 4);
        const std::vector<MidiDump::Event> notes(all.begin() + std::ptrdiff_t(notesBefore), all.end());
        // A cycle the server skipped takes the MIDI written for it along: such a run is played again.
        if (notes.size() != 4 && !clean && !last) {
            std::printf("run %d: %lld frames skipped, %zu of the 4 MIDI events arrived\n", attempt + 1,
                static_cast<long long>(skipped), notes.size());
            continue;
        }
        ASSERT_EQ(notes.size(), 4u) << midiDump.raw().toStdString();
        const std::vector<std::pair<int, int>> expected{{0x90, 60}, {0x80, 60}, {0x90, 62}, {0x80, 62}};
        for (std::size_t i = 0; i < 4; ++i) {
            ASSERT_GE(notes[i].bytes.size(), 2u);
            EXPECT_EQ(std::make_pair(notes[i].bytes[0], notes[i].bytes[1]), expected[i]) << i;
        }
        const qint64 midiGap = notes[2].frame - notes[0].frame;

        // One capture: the audio-file click at 1.0 s, the Csound one at 2.0 s.
        const std::vector<qint64> heard = live.onsetsIn(0);
        const bool audioExact = heard.size() == 2 && std::abs(heard[1] - heard[0] - rate) <= ksmps;
        const bool midiExact = std::abs(midiGap - rate / 2) <= period;
        std::printf("run %d: %lld frames skipped, clock strayed %.1f ms; clicks %s, MIDI gap %lld frames, OSC gaps "
                    "%.2f and %.2f ms\n",
            attempt + 1, static_cast<long long>(skipped), stray, audioExact ? "exact" : "off",
            static_cast<long long>(midiGap), oscGaps[0], oscGaps[1]);
        if ((!clean || !audioExact || !midiExact || !oscExact) && !last)
            continue;
        // A run still disturbed at the end is held to the bounds widened by what it measured.
        const double wallSlack = clean ? 0 : stray;
        const qint64 frameSlack = clean ? 0 : std::abs(skipped) + period;
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_LE(std::abs(heard[1] - heard[0] - rate), ksmps + frameSlack) << heard[0] << " " << heard[1];
        EXPECT_TRUE(live.onsetsIn(1).empty()) << "all of it on the left";
        EXPECT_LE(std::abs(midiGap - rate / 2), period + qint64(wallSlack * rate / 1000) + frameSlack) << midiGap;
        // The OSC player reckons each send from the playhead of the last audio cycle, which may be up
        // to one period old when the tick schedules; 2 ms is what a run usually shows.
        for (const double gap : oscGaps)
            EXPECT_LE(std::fabs(gap - 500), 2 + 1000.0 * period / rate + wallSlack) << gap;
        break;
    }
}

TEST_F(DocumentPlaybackOnJack, ShellValuesArePrintedAndNeverRun)
{
    ASSERT_TRUE(TesselTest::hasProgram(QStringLiteral("bash")));
    const QString marker = m_folder.filePath(QStringLiteral("X"));
    const QStringList hostile = {QStringLiteral("$(touch ") + marker + u')', u'`' + QStringLiteral("touch ") + marker + u'`',
        QStringLiteral("'; touch ") + marker + QStringLiteral("; '")};
    // Each value under each way of writing it into a command; the value is what each prints.
    const QStringList commands
        = {QStringLiteral("echo \"$VAL\""), QStringLiteral("echo $VAL"), QStringLiteral("echo '$VAL'")};
    std::vector<std::pair<double, double>> times;
    for (int n = 0; n < hostile.size() * commands.size(); ++n)
        times.push_back({0.2 + n * 0.05, 0.05});
    const TesselObjectPtr shell = events(QStringLiteral("s"), times);
    put(shell, "shellValueSource", TCValue(QStringLiteral("word")));
    put(shell, "shellKind", TCValue(QStringLiteral("bash")));
    QStringList expected;
    for (int v = 0; v < hostile.size(); ++v)
        for (int c = 0; c < commands.size(); ++c) {
            const int n = v * int(commands.size()) + c + 1;
            put(child(shell, n), "word", TCValue(hostile[v]));
            put(child(shell, n), "shellCommand", TCValue(commands[c]));
            expected.append(QStringLiteral("[s%1] ").arg(n) + hostile[v]);
        }
    addPlayerStrip(QStringLiteral("shell"), QStringLiteral("s"));
    doc.noteEdit();

    ASSERT_TRUE(playToTheEnd(15));
    const auto exits = [&] {
        return playback().logs()->shellOutputLog().filter(QRegularExpression(QStringLiteral("^\\[s\\d+\\] exit "))).size();
    };
    ASSERT_TRUE(TesselTest::waitUntil([&] { return exits() == expected.size(); }, 10000))
        << playback().logs()->shellOutputLog().join(u'\n').toStdString();
    QStringList printed;
    for (const QString &line : playback().logs()->shellOutputLog())
        if (!line.contains(QStringLiteral("] $ ")) && !line.contains(QStringLiteral("] exit ")))
            printed.append(line);
    printed.sort();
    expected.sort();
    EXPECT_EQ(printed.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    EXPECT_EQ(playback().logs()->shellOutputLog().filter(QStringLiteral("] exit 0")).size(), expected.size());
    EXPECT_FALSE(QFileInfo::exists(marker)) << "a value ran as a command";
}

TEST_F(DocumentPlaybackOnJack, ARoutingChangeDuringARunMovesWhatFollows)
{
    const TesselObjectPtr audio = events(QStringLiteral("a"), {{0.4, 0.3}, {1.9, 0.3}});
    put(audio, "audioFile", TCValue(QStringLiteral("click")));
    addPlayerStrip(QStringLiteral("audioFile"), QStringLiteral("a"));
    doc.noteEdit();

    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
        playback().setOutputSetup(OutputSetup::standard());
        HostCapture live(streamName, *host);
        ASSERT_TRUE(live.connected);
        live.start();
        bool swapped = false;
        // Once the first click has sounded, the two outputs change places.
        ASSERT_TRUE(playToTheEnd(10, [&] {
            if (!swapped && host->currentTime() > 1.0) {
                playback().setOutputSetup(OutputSetup(2, true, QList<qint64>{2, 1}));
                swapped = true;
            }
        }));
        EXPECT_TRUE(swapped);
        // The second click, scheduled last, still has to sound.
        TesselTest::waitUntil([&] { return !live.onsetsIn(0).empty() && !live.onsetsIn(1).empty(); }, 15000);
        const qint64 skipped = live.stop();
        const bool clean = std::abs(skipped) < period;
        const std::vector<qint64> left = live.onsetsIn(0);
        const std::vector<qint64> right = live.onsetsIn(1);
        const bool exact = left.size() == 1 && right.size() == 1 && right[0] - left[0] == rate * 3 / 2;
        if ((!clean || !exact) && attempt < 5)
            continue;
        ASSERT_EQ(left.size(), 1u) << "the first click, before the change";
        ASSERT_EQ(right.size(), 1u) << "the second click, after it";
        if (clean) {
            EXPECT_EQ(right[0] - left[0], rate * 3 / 2);
        } else {
            // Still disturbed: the engine's frames apart, plus whole skipped periods, no more than skipped.
            EXPECT_GE(right[0] - left[0], rate * 3 / 2);
            EXPECT_LE(right[0] - left[0], rate * 3 / 2 + std::abs(skipped) + period);
        }
        EXPECT_EQ(doc.viewState().outputSetup().routing, (QList<qint64>{2, 1}));
        break;
    }
}

} // namespace
