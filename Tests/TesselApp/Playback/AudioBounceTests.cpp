/*
 * Checks the path from audio-file events to a bounced sound file: planning the events, shaping and
 * mixing them, and writing the mix in each tested format. Most sources are made with sox, and
 * results are judged by soxi, ffprobe and Python scripts or read back sample by sample. Document
 * tests put events on strips, take a plan from playback() and pass it to renderBounce, while
 * others fill a plan by hand and call AudioBounce::render. The closest comparisons set a bounce
 * beside the same events played on the offline engine, shaped one after the other, or mixed by
 * sox.
 */
#include "DocumentPlaybackTestSupport.h"

#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Playback/AudioBounce.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselPlayback/AudioFilePlayer.h"
#include "TesselPlayback/OfflineBackend.h"
#include "TesselPlayback/SegmentShaper.h"
#include "TesselPlayback/TesselAudioHost.h"
#include <TesselAudioIO/TesselAudioFileReader.h>

#include "AudioPeerReads.h"
#include "TesselTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cmath>
#include <cstring>

using namespace EventCardsTesting;
using namespace PlaybackTesting;
using TesselTest::ProgramResult;
using TesselTest::runProgram;
using TesselTest::runPython;

namespace {

// The tools end their output with a newline, which would spoil an exact comparison.
QString trimmed(const ProgramResult &result)
{
    return QString::fromUtf8(result.standardOutput).trimmed();
}

/// A mix of `width` channels holding a 440 Hz sine at half scale, channel c scaled by 1 / (c + 1).
std::unique_ptr<AudioBounceMix> sineMix(int width, std::int64_t frames, double rate = 48000)
{
    auto mix = std::make_unique<AudioBounceMix>(width, frames);
    for (int c = 0; c < width; ++c)
        for (std::int64_t i = 0; i < frames; ++i)
            mix->channel(c)[i] = float(0.5 / (c + 1) * std::sin(2 * M_PI * 440 * double(i) / rate));
    return mix;
}

// Prints bare values, one per line and without keys, so several entries come back joined by
// newlines, as in "3\n24000" for channels and duration. The values follow ffprobe's own field
// order, not the order asked for.
QString ffprobe(const QString &path, const QString &entries)
{
    const ProgramResult probe = runProgram(QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "a:0", "-show_entries", entries, "-of", "default=nw=1:nk=1", path});
    EXPECT_TRUE(probe.succeeded()) << probe.describe();
    return trimmed(probe);
}

class AudioBounceTest : public PlaybackTest
{
protected:
    // Makes a source from sox's null input. The order of arguments matters: format options apply
    // to the file named after them, so they go before the output path, while effects such as synth
    // follow it.
    QString sox(const QString &name, const QStringList &format, const QStringList &effect)
    {
        const QString path = m_folder.filePath(name);
        const ProgramResult made
            = runProgram(QStringLiteral("sox"), QStringList{"-n"} + format + QStringList{path} + effect);
        EXPECT_TRUE(made.succeeded()) << made.describe();
        return path;
    }
    /// A root holding the pool's file `fileName` with one child per (start, duration), on an
    /// audio-file strip.
    QString audioStrip(const QString &id, const QString &fileName, const std::vector<std::pair<double, double>> &events)
    {
        const TesselObjectPtr root = addRoot(make(id, 0, 0));
        put(root, "audioFile", TCValue(fileName));
        int n = 0;
        for (const auto &[start, duration] : events)
            adopt(root, make(id + QString::number(++n), start, duration));
        // The objects were put into the tree by hand, so the index is reset before the strip
        // refers to the root by its id.
        doc.resetObjectIndex();
        return addPlayerStrip(PlayerKindAudioFile, id);
    }
    // Gives back the file name rather than the pool's id, because audioStrip() stores the name in
    // the root's audioFile.
    QString importAudio(const QString &path)
    {
        const QString id = doc.pool().importAudioFile(path);
        EXPECT_FALSE(id.isEmpty());
        return QFileInfo(path).fileName();
    }
    // Float is the default because it keeps the mix's samples without rounding them to integers,
    // which the close comparisons below depend on.
    AudioBounceOptions options(AudioBounceBitDepth depth = AudioBounceBitDepth::thirtyTwoFloat)
    {
        AudioBounceOptions o;
        o.sampleRate = 48000;
        o.bitDepth = depth;
        return o;
    }
    /// The plan bounced as 48 kHz float stereo with 5 ms fades, read back, beside its items shaped
    /// one after the other.
    std::pair<std::vector<std::vector<float>>, std::unique_ptr<AudioBounceMix>> bounceBesideOneByOne(
        AudioBouncePlan plan);
};

TEST(AudioBounceWrite, FormatsAsSoxAndFFprobeReadThem)
{
    TesselTest::TemporaryFolder folder;
    struct Case
    {
        const char *name;
        int width;
        AudioBounceBitDepth depth;
        // What soxi reports, not the sample width: it gives 32-bit float a precision of 25 bits.
        const char *precision;
        const char *encoding;
        const char *codec;
    } cases[] = {
        {"16.wav", 2, AudioBounceBitDepth::sixteen, "16", "Signed Integer PCM", "pcm_s16le"},
        {"24.wav", 2, AudioBounceBitDepth::twentyFour, "24", "Signed Integer PCM", "pcm_s24le"},
        {"32.wav", 2, AudioBounceBitDepth::thirtyTwoFloat, "25", "Floating Point PCM", "pcm_f32le"},
        {"32-three.wav", 3, AudioBounceBitDepth::thirtyTwoFloat, "25", "Floating Point PCM", "pcm_f32le"},
        {"24-three.wav", 3, AudioBounceBitDepth::twentyFour, "24", "Signed Integer PCM", "pcm_s24le"},
        {"three.aiff", 3, AudioBounceBitDepth::twentyFour, "24", "Signed Integer PCM", "pcm_s24be"},
        {"16.aiff", 2, AudioBounceBitDepth::sixteen, "16", "Signed Integer PCM", "pcm_s16be"},
        // Other AIFF names ask for little-endian samples, which readers take only at 16 bits.
        {"16.aif", 2, AudioBounceBitDepth::sixteen, "16", "Signed Integer PCM", "pcm_s16le"},
        {"16.AIFC", 1, AudioBounceBitDepth::sixteen, "16", "Signed Integer PCM", "pcm_s16le"},
        {"three.aif", 3, AudioBounceBitDepth::twentyFour, "24", "Signed Integer PCM", "pcm_s24be"},
        {"32.aif", 2, AudioBounceBitDepth::thirtyTwoFloat, "25", "Floating Point PCM", "pcm_f32be"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        const auto mix = sineMix(c.width, 4800);
        AudioBounce::write(*mix, 48000, c.depth, path);
        // No partly written file may stay beside the finished one.
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".partial")));
        // The mix keeps a plane per channel while the peers return frames, so the samples are
        // reordered with the channel running fastest. The tolerance below follows the depth: a
        // 16-bit step is about 3.1e-5, so 1e-4 allows some three steps, and a 24-bit step is about
        // 1.2e-7, well within 1e-6.
        std::vector<float> interleaved;
        for (std::int64_t i = 0; i < mix->frames(); ++i)
            for (int channel = 0; channel < c.width; ++channel)
                interleaved.push_back(mix->channel(channel)[i]);
        // A reader that takes the byte order wrongly gives noise, far from the sine.
        TesselTest::expectPeersRead(
            path, c.width, interleaved, c.depth == AudioBounceBitDepth::sixteen ? 1e-4f : 1e-6f);
        // Every header is one sox reads without a word.
        const auto soxi = [&](const char *flag) {
            const ProgramResult r = runProgram(QStringLiteral("soxi"), {QString::fromLatin1(flag), path});
            EXPECT_TRUE(r.succeeded()) << r.describe();
            EXPECT_EQ(QString::fromUtf8(r.standardError).trimmed(), QString()) << flag;
            return trimmed(r);
        };
        EXPECT_EQ(soxi("-r"), QStringLiteral("48000"));
        EXPECT_EQ(soxi("-c"), QString::number(c.width));
        EXPECT_EQ(soxi("-p"), QString::fromLatin1(c.precision));
        EXPECT_EQ(soxi("-e"), QString::fromLatin1(c.encoding));
        // soxi counts samples per channel, so the number stays 4800 whatever the width.
        EXPECT_EQ(soxi("-s"), QStringLiteral("4800"));
        EXPECT_EQ(ffprobe(path, QStringLiteral("stream=codec_name")), QString::fromLatin1(c.codec));
    }
}

TEST(AudioBounceWrite, WideWavsCarryNoSpeakerRoles)
{
    TesselTest::TemporaryFolder folder;
    for (const int width : {3, 4, 6, 8}) {
        SCOPED_TRACE(width);
        const QString path = folder.filePath(QStringLiteral("w%1.wav").arg(width));
        AudioBounce::write(*sineMix(width, 480), 48000, AudioBounceBitDepth::sixteen, path);
        // ffprobe prints "unknown" when the header assigns no speakers, so this and the script
        // below check the same rule from two sides.
        EXPECT_EQ(ffprobe(path, QStringLiteral("stream=channels,channel_layout")),
            QString::number(width) + QStringLiteral("\nunknown"));
        // Walks the RIFF chunks from byte 12, past the RIFF tag, the size and the WAVE tag, and
        // skips the pad byte that follows a chunk of odd size. In the fmt chunk, bytes 0 to 1 hold
        // the format tag, where 0xfffe means the extensible form, and bytes 20 to 23 hold the
        // channel mask, where 0 assigns no speakers.
        const ProgramResult mask = runPython(QStringLiteral(R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
pos = 12
while pos + 8 <= len(data):
    tag, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
    if tag == b'fmt ':
        body = data[pos + 8:pos + 8 + size]
        print(hex(struct.unpack('<H', body[0:2])[0]), struct.unpack('<I', body[20:24])[0])
        break
    pos += 8 + size + (size & 1)
)"),
            {path});
        ASSERT_TRUE(mask.succeeded()) << mask.describe();
        EXPECT_EQ(trimmed(mask), QStringLiteral("0xfffe 0"));
    }
}

TEST(AudioBounceWrite, OverFullScaleClipsInsteadOfWrapping)
{
    TesselTest::TemporaryFolder folder;
    AudioBounceMix mix(1, 4);
    // Added twice, the event gives 1.5, -1.5, 1.5 and 0.5; the add at frame 3 raises the last
    // sample to 1.25, so all four are beyond full scale. If the start of -1 were trimmed instead
    // of ignored, it would add -0.75 to the first sample, and 0.75 would no longer clip.
    std::vector<std::vector<float>> event{{0.75f, -0.75f, 0.75f, 0.25f}};
    AudioBounce::mix(event, mix, 0);
    AudioBounce::mix(event, mix, 0);
    AudioBounce::mix(event, mix, 3); // beyond the end: only its first sample lands
    AudioBounce::mix(event, mix, -1); // a negative start adds nothing
    const QString path = folder.filePath(QStringLiteral("loud.wav"));
    AudioBounce::write(mix, 48000, AudioBounceBitDepth::sixteen, path);
    const ProgramResult read = runPython(QStringLiteral(R"(
import sys, wave, numpy
w = wave.open(sys.argv[1])
print(' '.join(str(v) for v in numpy.frombuffer(w.readframes(w.getnframes()), dtype='<i2')))
)"),
        {path});
    ASSERT_TRUE(read.succeeded()) << read.describe();
    // Positive samples stop at 32767 and negative ones at -32768, the two ends of the 16-bit
    // range; wrapping would flip their signs.
    EXPECT_EQ(trimmed(read), QStringLiteral("32767 -32768 32767 32767"));
}

TEST(AudioBounceWrite, NormaliseScalesThePeakToTheTarget)
{
    TesselTest::TemporaryFolder folder;
    auto mix = sineMix(2, 48000);
    // The target is in decibels below full scale: 10^(-0.1 / 20) is 0.98855, the peak expected
    // below, reached from a sine that peaks at 0.5.
    AudioBounce::normalize(*mix, -0.1);
    const QString path = folder.filePath(QStringLiteral("n.wav"));
    AudioBounce::write(*mix, 48000, AudioBounceBitDepth::thirtyTwoFloat, path);
    const ProgramResult stat = runProgram(QStringLiteral("sox"), {path, "-n", "stat"});
    ASSERT_TRUE(stat.succeeded()) << stat.describe();
    // sox writes the figures of stat to standard error, not to standard output.
    const QString text = QString::fromUtf8(stat.standardError);
    const qsizetype at = text.indexOf(QStringLiteral("Maximum amplitude:"));
    ASSERT_GE(at, 0) << text.toStdString();
    // The label is 18 characters long. The 20 characters after it can run into the next line of
    // the report, so only the first line is converted.
    const double peak = text.mid(at + 18, 20).trimmed().section(QLatin1Char('\n'), 0, 0).toDouble();
    EXPECT_NEAR(peak, 0.98855, 0.001);

    AudioBounceMix half(1, 2);
    half.channel(0)[0] = 0.5f;
    AudioBounce::normalize(half, -6);
    // The new sample over the old one is the gain: 10^(-6 / 20) is 0.50119, and over 0.5 that
    // gives 1.0024. A peak slightly below the target is therefore raised.
    EXPECT_NEAR(half.channel(0)[0] / 0.5, 1.0024, 1e-4);
    // A peak of zero has no finite gain, so silence must stay zero rather than turn into NaN.
    AudioBounceMix silent(1, 2);
    AudioBounce::normalize(silent, -6);
    EXPECT_EQ(silent.channel(0)[0], 0.0f);
}

TEST(AudioBounceWrite, LargeMixesLiveInAScratchFileThatLeavesNothing)
{
    TesselTest::TemporaryFolder folder;
    {
        // The mixes live in an inner scope, so both are destroyed before the folder is searched
        // for leftovers.
        AudioBounceMix small(2, 1000, folder.path());
        EXPECT_FALSE(small.isMapped());
        // Samples are floats of 4 bytes, so this is one sample more than the limit has room for.
        AudioBounceMix large(1, std::int64_t(AudioBounceMix::inMemoryLimitBytes / 4) + 1, folder.path());
        EXPECT_TRUE(large.isMapped());
        // The last sample is the one to try: it reads as zero before anything is written, and
        // writing it shows that the mapping reaches the end. The peak search must then cover the
        // whole length to find it.
        EXPECT_EQ(large.channel(0)[large.frames() - 1], 0.0f);
        large.channel(0)[large.frames() - 1] = 1;
        EXPECT_EQ(AudioBounce::peak(large), 1.0f);
    }
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(AudioBounceTest, PlanRenderAndEdgeCases)
{
    EXPECT_THROW(playback().audioBouncePlan(options()), AudioBounceError);
    // EXPECT_THROW above already fails the test when nothing is thrown, so this second call only
    // looks at the message.
    try {
        playback().audioBouncePlan(options());
    } catch (const AudioBounceError &error) {
        EXPECT_EQ(error.message(),
            QStringLiteral("Nothing to bounce \u2014 no audio-file events found (check a strip is assigned to the "
                           "AudioFile player)."));
    }

    // An event without a file still counts for the length: silence to its end.
    audioStrip(QStringLiteral("none"), QStringLiteral("absent.wav"), {{0, 0.5}});
    doc.viewState().setOutputSetup(OutputSetup(3, true));
    AudioBouncePlan plan = playback().audioBouncePlan(options());
    EXPECT_TRUE(plan.items.empty());
    EXPECT_EQ(plan.width, 3);
    EXPECT_EQ(plan.totalDuration, 0.5);
    ASSERT_TRUE(plan.fadeMilliseconds);
    const QString silent = m_folder.filePath(QStringLiteral("silent.wav"));
    std::vector<double> reports;
    const AudioBounceReport report
        = DocumentPlayback::renderBounce(plan, silent, [&](double f) { reports.push_back(f); });
    EXPECT_EQ(report.notice(QStringLiteral("silent.wav")), QStringLiteral("Bounced to silent.wav."));
    // Items fill the first 0.9 of the progress. With no items, only the two closing steps are
    // reported.
    EXPECT_EQ(reports, (std::vector<double>{0.95, 1}));
    // Half a second at 48 kHz is 24000 frames, and the width follows the document's output setup
    // of three channels.
    EXPECT_EQ(ffprobe(silent, QStringLiteral("stream=channels,duration_ts")), QStringLiteral("3\n24000"));

    // A width no output format has.
    plan.width = 65;
    try {
        DocumentPlayback::renderBounce(plan, silent);
        ADD_FAILURE() << "a 65-channel bounce was written";
    } catch (const AudioBounceError &error) {
        EXPECT_EQ(error.reason(), QStringLiteral("no 65-channel format at 48000 Hz"));
    }

    // Offsets: negative reads from the start, beyond the end adds nothing; a long event stops at
    // the file's end; events at 0 s and 1 s start at samples 0 and 48000 and sum where they meet.
    const QString dc
        = importAudio(sox(QStringLiteral("dc.wav"), {"-r", "48000", "-c", "1", "-b", "32", "-e", "floating-point"},
            {"synth", "1.5", "sine", "0", "vol", "0.25", "dcshift", "0.25"}));
    // The strip of the absent file goes first, so that only the events added below are planned.
    // Mono output puts the whole sum in one channel, and without fades the samples at an event's
    // edges keep their full value.
    doc.strips().setStrips({});
    doc.viewState().setOutputSetup(OutputSetup(1, false));
    doc.settings().setAudioFileFadesEnabled(false);
    audioStrip(QStringLiteral("dc"), dc, {{0, 1.2}, {1, 3}});
    plan = playback().audioBouncePlan(options());
    ASSERT_EQ(plan.items.size(), 2u);
    // An empty value means no fades; it held a length while the document's fades were on.
    EXPECT_FALSE(plan.fadeMilliseconds);
    // The offsets are changed in the plan, not in the document, so the two renders differ in
    // nothing but the second item's offset.
    plan.items[1].values.insert(TCKey("audioFileOffset"), TCValue(-4.0));
    AudioBouncePlan beyond = plan;
    beyond.items[1].values.insert(TCKey("audioFileOffset"), TCValue(9.0));
    reports.clear();
    const QString summed = m_folder.filePath(QStringLiteral("summed.wav"));
    DocumentPlayback::renderBounce(plan, summed, [&](double f) { reports.push_back(f); });
    // Two items share the 0.9 equally, 0.45 for each, before the two closing steps.
    EXPECT_EQ(reports, (std::vector<double>{0.45, 0.9, 0.95, 1}));
    const QString alone = m_folder.filePath(QStringLiteral("alone.wav"));
    DocumentPlayback::renderBounce(beyond, alone);
    // Reads one frame of the first channel. A failed read gives -1, which is far from each value
    // expected below.
    const auto at = [](const QString &path, qint64 frame) {
        std::vector<std::vector<float>> planes;
        auto reader = TesselAudioFileReader::open(path);
        EXPECT_TRUE(reader);
        EXPECT_TRUE(reader && reader->read(frame, 1, planes));
        return planes.empty() || planes[0].empty() ? -1.0f : planes[0][0];
    };
    // The first event covers frames 0 to 57599 (1.2 s). The second starts at 48000 and has 72000
    // frames of file to play, though it asks for 3 s, so its last sounding frame is 119999. Both
    // cover 48000 to 57599, where 0.25 + 0.25 gives 0.5. The bounce itself lasts 4 s, so frame
    // 120000 still exists and is silent.
    EXPECT_NEAR(at(summed, 0), 0.25, 1e-6);
    EXPECT_NEAR(at(summed, 47999), 0.25, 1e-6);
    EXPECT_NEAR(at(summed, 48000), 0.5, 1e-6) << "overlap sums";
    EXPECT_NEAR(at(summed, 57599), 0.5, 1e-6);
    EXPECT_NEAR(at(summed, 57600), 0.25, 1e-6) << "the first event ends at 1.2 s";
    EXPECT_NEAR(at(summed, 48000 + 71999), 0.25, 1e-6) << "the second reads its whole file";
    EXPECT_NEAR(at(summed, 48000 + 72000), 0, 1e-6) << "and stops at the file's end";
    EXPECT_NEAR(at(alone, 48000), 0.25, 1e-6) << "an offset beyond the file adds nothing";
}

TEST_F(AudioBounceTest, UnreadableFilesAreReportedNotHidden)
{
    const QString good
        = importAudio(sox(QStringLiteral("good.wav"), {"-r", "48000", "-c", "1"}, {"synth", "0.5", "sine", "440"}));
    const QString bad
        = importAudio(sox(QStringLiteral("bad.wav"), {"-r", "48000", "-c", "1"}, {"synth", "0.5", "sine", "440"}));
    doc.viewState().setOutputSetup(OutputSetup(2, false));
    audioStrip(QStringLiteral("g"), good, {{0, 0.5}});
    audioStrip(QStringLiteral("b"), bad, {{0, 0.5}, {1, 0.5}});
    // Deleted after the import, so the events still name a file that the strips know but that
    // can't be opened when the bounce runs.
    ASSERT_TRUE(QFile::remove(m_folder.filePath(QStringLiteral("bad.wav"))));

    const QString out = m_folder.filePath(QStringLiteral("out.wav"));
    const AudioBouncePlan plan = playback().audioBouncePlan(options());
    const AudioBounceReport report = DocumentPlayback::renderBounce(plan, out);
    // Events are counted one by one, two of three here, but a file that fails for several events
    // is named once.
    EXPECT_EQ(report.notice(QStringLiteral("out.wav")),
        QStringLiteral("Bounced to out.wav \u2014 2 of 3 audio-file events skipped (can't read: bad.wav)."));
    EXPECT_TRUE(QFile::exists(out));

    // The same plan is rendered again with its last readable file gone, so files are found missing
    // at rendering and not at planning. The earlier output is removed first, otherwise the checks
    // at the end couldn't tell it from a file left by the failed bounce.
    ASSERT_TRUE(QFile::remove(m_folder.filePath(QStringLiteral("good.wav"))));
    ASSERT_TRUE(QFile::remove(out));
    try {
        DocumentPlayback::renderBounce(plan, out);
        ADD_FAILURE() << "a bounce of nothing readable succeeded";
    } catch (const AudioBounceError &error) {
        EXPECT_EQ(error.message(),
            QStringLiteral(
                "Couldn't write the bounced file \u2014 none of the audio files could be read: good.wav, bad.wav"));
    }
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_FALSE(QFile::exists(out + QStringLiteral(".partial")));
}

TEST_F(AudioBounceTest, BackgroundBounceShowsProgressAndReports)
{
    const QString tone
        = importAudio(sox(QStringLiteral("tone.wav"), {"-r", "44100", "-c", "2"}, {"synth", "1", "sine", "330"}));
    audioStrip(QStringLiteral("t"), tone, {{0, 1}});
    const QString out = m_folder.filePath(QStringLiteral("bg.aiff"));
    // The progress entry is there only while the bounce runs, so it's noted from the change
    // signal; looking after the end would miss it.
    bool seen = false;
    const auto watch = QObject::connect(&DocumentLoadProgress::shared(), &DocumentLoadProgress::changed, [&] {
        for (const DocumentLoadProgress::Entry &entry : DocumentLoadProgress::shared().entries())
            if (entry.fileName == u"bg.aiff" && entry.message == u"Bouncing\u2026")
                seen = true;
    });
    // The outer optional tells whether the callback has run, the inner one whether it brought an
    // error. A success is therefore a set value that holds an empty one.
    std::optional<std::optional<AudioBounceError>> result;
    AudioBounceReport report;
    AudioBounceOptions o = options(AudioBounceBitDepth::sixteen);
    o.format = AudioBounceFormat::aiff;
    playback().bounceAudioFileEventsInBackground(
        o, out, [&](const std::optional<AudioBounceError> &error, const AudioBounceReport &r) {
            result = error;
            report = r;
        });
    ASSERT_TRUE(TesselTest::waitUntil([&] { return result.has_value(); }, 30000));
    // The slot refers to a local variable and its sender is shared, so the connection mustn't
    // outlive this test.
    QObject::disconnect(watch);
    EXPECT_FALSE(result->has_value());
    EXPECT_TRUE(seen);
    EXPECT_EQ(report.itemCount, 1);
    // The entry may go a little after the callback, so it's given up to two seconds to disappear.
    TesselTest::waitUntil([] { return DocumentLoadProgress::shared().entries().isEmpty(); }, 2000);
    EXPECT_TRUE(DocumentLoadProgress::shared().entries().isEmpty());
    EXPECT_EQ(
        ffprobe(out, QStringLiteral("stream=codec_name,sample_rate,channels")), QStringLiteral("pcm_s16be\n48000\n2"));

    // Without audio-file events: the error message, no entry, no file.
    doc.strips().setStrips({});
    bool called = false;
    playback().bounceAudioFileEventsInBackground(o, m_folder.filePath(QStringLiteral("none.wav")),
        [&](const std::optional<AudioBounceError> &, const AudioBounceReport &) { called = true; });
    // Nothing is waited for here: when the call returns, the error already stands in the
    // document's notices and the callback hasn't been called.
    EXPECT_FALSE(called);
    EXPECT_TRUE(doc.notices().errorMessage().value_or(QString()).startsWith(QStringLiteral("Nothing to bounce")));
    EXPECT_FALSE(QFile::exists(m_folder.filePath(QStringLiteral("none.wav"))));
}

TEST_F(AudioBounceTest, BounceNullsAgainstTheOfflineEngine)
{
    // The sources cover both paths: a mono file at 44.1 kHz that must be resampled and spread over
    // two channels, with events overlapping from 1.25 s to 1.7 s, and a stereo file already at the
    // output rate.
    const QString a = importAudio(
        sox(QStringLiteral("a.wav"), {"-r", "44100", "-c", "1"}, {"synth", "2", "sine", "220:880", "vol", "0.4"}));
    const QString b = importAudio(
        sox(QStringLiteral("b.wav"), {"-r", "48000", "-c", "2"}, {"synth", "1.5", "pinknoise", "vol", "0.3"}));
    doc.viewState().setOutputSetup(OutputSetup(2, false));
    audioStrip(QStringLiteral("a"), a, {{0, 1.7}, {1.25, 0.6}});
    audioStrip(QStringLiteral("b"), b, {{0.5, 1.5}});
    const AudioBouncePlan plan = playback().audioBouncePlan(options());
    const QString bounced = m_folder.filePath(QStringLiteral("bounced.wav"));
    DocumentPlayback::renderBounce(plan, bounced);

    // The same events through the audio-file player on the offline engine.
    auto made = std::make_unique<OfflineBackend>(48000, 2);
    // The host takes ownership of the backend, so this plain pointer is kept for rendering and
    // capture and is valid only as long as the host lives.
    OfflineBackend *backend = made.get();
    TesselAudioHost host(std::move(made));
    ASSERT_TRUE(host.start());
    AudioFilePlayer player(host);
    // The player takes its fades from the plan, since a different fade would show up as a
    // difference at the edges of each event. The 5 only fills the argument when fades are off.
    player.setFadeEnabled(bool(plan.fadeMilliseconds));
    player.setFadeMilliseconds(plan.fadeMilliseconds.value_or(5));
    player.begin();
    backend->setCapturing(true);
    // An empty result from schedule means that the event was accepted.
    for (const PlayableEvent &event : playback().cachedPlayableEvents)
        ASSERT_EQ(player.schedule(event), std::nullopt);
    // Rounded up as for the bounce, since the files are compared for equal length. The last event
    // ends at 0.5 + 1.5 = 2 s, which gives 96000 frames in twenty steps of 4800.
    const qint64 frames = qint64(std::ceil(48000 * plan.totalDuration));
    for (qint64 done = 0; done < frames; done += 4800) {
        // The offline engine renders as fast as it can, so each step first waits for the shaping
        // in progress; otherwise a segment that isn't ready would be missing from the capture.
        player.waitUntilShaped();
        backend->render(std::min<qint64>(4800, frames - done), 256);
    }
    player.stop();
    AudioBounceMix played(2, frames);
    // The captured planes are added to a silent mix, so that the same writer makes both files.
    AudioBounce::mix(backend->captured(), played, 0);
    const QString live = m_folder.filePath(QStringLiteral("live.wav"));
    AudioBounce::write(played, 48000, AudioBounceBitDepth::thirtyTwoFloat, live);

    // Both files are decoded by sox to raw floats. The script wants equal lengths, a peak above
    // 0.1 so that two silent files can't pass, and a largest difference below -90 dB, about 3.2e-5
    // of full scale. The floor of 1e-12 keeps the logarithm finite when the files are identical.
    const ProgramResult null = runPython(QStringLiteral(R"(
import sys, wave, numpy, subprocess
def read(p):
    raw = subprocess.run(['sox', p, '-t', 'f32', '-'], capture_output=True, check=True).stdout
    return numpy.frombuffer(raw, dtype='<f4')
a, b = read(sys.argv[1]), read(sys.argv[2])
print(len(a) == len(b), numpy.abs(a).max() > 0.1, 20 * numpy.log10(max(numpy.abs(a - b).max(), 1e-12)) < -90)
)"),
        {bounced, live});
    ASSERT_TRUE(null.succeeded()) << null.describe();
    EXPECT_EQ(trimmed(null), QStringLiteral("True True True"));
}

/// The plan's items one after the other, each shaped whole and added in its turn.
std::unique_ptr<AudioBounceMix> shapedOneByOne(const AudioBouncePlan &plan)
{
    const double rate = plan.options.sampleRate;
    auto expected = std::make_unique<AudioBounceMix>(plan.width, std::int64_t(std::ceil(rate * plan.totalDuration)));
    for (const AudioBouncePlan::Item &item : plan.items) {
        const std::unique_ptr<TesselAudioFileReader> file = TesselAudioFileReader::open(item.path);
        EXPECT_TRUE(file) << item.path.toStdString();
        if (!file)
            continue;
        const TCValue *offset = item.values.find(u"audioFileOffset");
        // Offset and length are seconds, converted here to frames of the file's own rate, and a
        // missing offset counts as zero. At 44.1 kHz an offset of 0.3 s is frame 13230 and 2 s are
        // 88200 frames. Only the place in the mix is counted at the output rate: 0.5 s at 48 kHz
        // is frame 24000.
        const std::int64_t start = std::llround((offset ? offset->realValue() : 0) * file->sampleRate());
        AudioBlock segment;
        segment.sampleRate = file->sampleRate();
        EXPECT_TRUE(file->read(start, std::llround(item.duration * file->sampleRate()), segment.planes));
        const std::optional<SegmentShaper::Output> shaped
            = SegmentShaper::shape(segment, item.values, item.duration, 0, plan.fadeMilliseconds, rate, plan.width);
        EXPECT_TRUE(shaped);
        if (shaped)
            AudioBounce::mix(shaped->play.planes, *expected, std::llround(rate * item.time));
    }
    return expected;
}

// When the file can't be opened the planes stay empty, and the callers' check for two planes ends
// the test before a sample is indexed.
std::vector<std::vector<float>> readBack(const QString &path)
{
    std::vector<std::vector<float>> planes;
    const std::unique_ptr<TesselAudioFileReader> written = TesselAudioFileReader::open(path);
    EXPECT_TRUE(written && written->read(0, written->frames(), planes));
    return planes;
}

std::pair<std::vector<std::vector<float>>, std::unique_ptr<AudioBounceMix>> AudioBounceTest::bounceBesideOneByOne(
    AudioBouncePlan plan)
{
    // Width, fades and options are set here whatever the caller left in them, so callers fill in
    // only the items and the total duration. Both results come from this one plan.
    plan.width = 2;
    plan.fadeMilliseconds = 5;
    plan.options = options();
    const QString bounced = m_folder.filePath(QStringLiteral("bounced.wav"));
    AudioBounce::render(plan, bounced);
    // The bounce is a float file, so reading it back brings no rounding of its own into the
    // comparison.
    return {readBack(bounced), shapedOneByOne(plan)};
}

TEST_F(AudioBounceTest, ItemsStartingTogetherMixAsEachShapedAlone)
{
    // Items of one rate that start together with as many frames are mixed before their conversion;
    // the mix is what each shaped alone adds up to, but for the rounding of the sums. Beside them,
    // items of the same start that cannot join: a pan envelope, another length, another rate.
    const QString a
        = sox(QStringLiteral("a.wav"), {"-r", "44100", "-c", "1"}, {"synth", "3", "sine", "220:880", "vol", "0.4"});
    const QString b
        = sox(QStringLiteral("b.wav"), {"-r", "44100", "-c", "2"}, {"synth", "3", "pinknoise", "vol", "0.3"});
    const QString c
        = sox(QStringLiteral("c.wav"), {"-r", "44100", "-c", "2"}, {"synth", "3", "square", "110", "vol", "0.2"});
    const QString d
        = sox(QStringLiteral("d.wav"), {"-r", "32000", "-c", "2"}, {"synth", "3", "sine", "330", "vol", "0.2"});
    const auto value = [](double number) { return TCValue(number); };
    // The first three items and the last share 44.1 kHz, the start and the 2 s length, while their
    // channel count, offset, volume, pan or spread differ. The fourth has the pan envelope, the
    // fifth lasts 1.5 s and the sixth is at 32 kHz.
    const struct
    {
        QString path;
        double duration, offset;
        std::vector<std::pair<const char *, TCValue>> values;
    } items[] = {{a, 2, 0, {{"volume", value(-3)}, {"pan", value(1.3)}}}, {b, 2, 0, {{"volume", value(2)}}},
        {c, 2, 0.3, {}}, {a, 2, 0.5, {{"panEnvelope", TCValue(TCArray{value(1), value(2)})}}}, {b, 1.5, 0, {}},
        {d, 2, 0, {{"pan", value(1.8)}}}, {c, 2, 0.7, {{"spread", value(0.5)}}}};
    AudioBouncePlan plan;
    for (const auto &item : items) {
        AudioBouncePlan::Item made;
        made.path = item.path;
        made.time = 0.5;
        made.duration = item.duration;
        made.values.insert(TCKey("filePath"), TCValue(item.path));
        made.values.insert(TCKey("audioFileOffset"), TCValue(item.offset));
        for (const auto &[key, v] : item.values)
            made.values.insert(TCKey(QString::fromLatin1(key)), v);
        plan.items.push_back(made);
    }
    // The items end at 2.5 s at the latest, so half a second of silence after them is compared
    // too.
    plan.totalDuration = 3;
    const auto [planes, expected] = bounceBesideOneByOne(plan);
    ASSERT_EQ(planes.size(), 2u);
    ASSERT_EQ(std::int64_t(planes[0].size()), expected->frames());
    float most = 0, loudest = 0;
    for (int channel = 0; channel < 2; ++channel)
        for (std::int64_t i = 0; i < expected->frames(); ++i) {
            most = std::max(
                most, std::fabs(planes[std::size_t(channel)][std::size_t(i)] - expected->channel(channel)[i]));
            loudest = std::max(loudest, std::fabs(expected->channel(channel)[i]));
        }
    // Two silent results would agree as well, so the expected mix must hold real sound.
    EXPECT_GT(loudest, 0.5f);
    EXPECT_LE(most, 1e-6f);
}

TEST_F(AudioBounceTest, OverlappingItemsAddUpInTheirOrderBitForBit)
{
    // Three files of three rates, six items that overlap one another, one of them twice over a file
    // another item reads too; the bounce shapes them side by side.
    const QString a
        = sox(QStringLiteral("a.wav"), {"-r", "44100", "-c", "1"}, {"synth", "3", "sine", "220:880", "vol", "0.4"});
    const QString b
        = sox(QStringLiteral("b.wav"), {"-r", "48000", "-c", "2"}, {"synth", "2.5", "pinknoise", "vol", "0.3"});
    const QString c
        = sox(QStringLiteral("c.wav"), {"-r", "22050", "-c", "2"}, {"synth", "4", "square", "110", "vol", "0.2"});
    AudioBouncePlan plan;
    // No two items start together, so none are joined before conversion and the result can be
    // exact. The fifth starts at 3.0 s and the sixth at 1.75 s, so the order of the list isn't the
    // order in time.
    const struct
    {
        QString path;
        double time, duration, offset, volume;
    } items[] = {{a, 0.25, 2.5, 0, 0.7}, {b, 0, 2.4, 0, 1}, {c, 0.5, 3.5, 0.2, 0.9}, {a, 1.0, 1.5, 0.75, 1},
        {b, 3.0, 1.0, 1.2, 0.5}, {c, 1.75, 2.0, 0, 1}};
    for (const auto &item : items) {
        AudioBouncePlan::Item made;
        made.path = item.path;
        made.time = item.time;
        made.duration = item.duration;
        made.values.insert(TCKey("filePath"), TCValue(item.path));
        made.values.insert(TCKey("audioFileOffset"), TCValue(item.offset));
        made.values.insert(TCKey("volume"), TCValue(item.volume));
        plan.items.push_back(made);
    }
    plan.totalDuration = 4.5;
    const auto [planes, expected] = bounceBesideOneByOne(plan);
    ASSERT_EQ(planes.size(), 2u);
    ASSERT_EQ(std::int64_t(planes[0].size()), expected->frames());
    // Adding floats in another order can change the last bits, so zero differences show that the
    // items were added in the plan's order, whichever was shaped first. The bytes are compared
    // because == would take 0.0 and -0.0 as equal.
    std::int64_t differing = 0;
    for (int channel = 0; channel < 2; ++channel)
        for (std::int64_t i = 0; i < expected->frames(); ++i)
            differing
                += std::memcmp(&planes[std::size_t(channel)][std::size_t(i)], expected->channel(channel) + i, 4) != 0;
    EXPECT_EQ(differing, 0);
}

} // namespace

namespace {

/// The process's peak resident memory since the last reset, in bytes.
std::int64_t peakResidentBytes()
{
    // Linux gives the peak as a line such as "VmHWM: 1234 kB". The six characters of the label are
    // cut off and the first word is taken as kibibytes, here 1263616 bytes. Without the file or
    // the line the result is -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Writing 5 to clear_refs sets the kernel's peak back to the memory resident now, so a later
// reading covers only what ran since.
bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace

TEST_F(AudioBounceTest, ABounceIsAsLongAsItsPieceAndMixesAsSoxDoes)
{
    // A source of a length that no round number of seconds meets, bounced at its own rate and at another.
    const QString odd = importAudio(sox(QStringLiteral("odd.wav"), {"-r", "44100", "-c", "2", "-b", "16"},
        {"synth", "121569s", "sine", "330", "vol", "0.3"}));
    doc.viewState().setOutputSetup(OutputSetup(2, false));
    doc.settings().setAudioFileFadesEnabled(false);
    audioStrip(QStringLiteral("o"), odd, {{0, 121569.0 / 44100}});
    const auto soxi = [&](const QString &path) {
        const ProgramResult r = runProgram(QStringLiteral("soxi"), {"-s", path});
        EXPECT_TRUE(r.succeeded()) << r.describe();
        return trimmed(r);
    };
    // 121569 is 147 × 827, and going from 44.1 to 48 kHz multiplies by 160 / 147, so exactly 827 ×
    // 160 = 132320 frames are due. The duration in seconds has no exact binary form, and a product
    // a hair above the whole number mustn't add a frame.
    for (const auto &[rate, frames] : {std::pair{44100.0, "121569"}, {48000.0, "132320"}}) {
        AudioBounceOptions o = options();
        o.sampleRate = rate;
        const QString out = m_folder.filePath(QStringLiteral("odd-%1.wav").arg(rate));
        DocumentPlayback::renderBounce(playback().audioBouncePlan(o), out);
        EXPECT_EQ(soxi(out), QString::fromLatin1(frames)) << rate;
    }

    // Three files together, resampled, against sox mixing them unscaled and resampling the mix.
    const QStringList files{
        sox(QStringLiteral("m1.wav"), {"-r", "44100", "-c", "2"}, {"synth", "2", "sine", "220", "vol", "0.2"}),
        sox(QStringLiteral("m2.wav"), {"-r", "44100", "-c", "2"}, {"synth", "2", "sine", "440", "vol", "0.2"}),
        sox(QStringLiteral("m3.wav"), {"-r", "44100", "-c", "2"}, {"synth", "2", "sine", "660", "vol", "0.2"})};
    AudioBouncePlan plan;
    for (const QString &file : files) {
        AudioBouncePlan::Item item;
        item.path = file;
        item.duration = 2;
        item.values.insert(TCKey("filePath"), TCValue(file));
        plan.items.push_back(item);
    }
    plan.totalDuration = 2;
    plan.width = 2;
    plan.options = options();
    const QString bounced = m_folder.filePath(QStringLiteral("mix.wav"));
    AudioBounce::render(plan, bounced);
    const QString mixed = m_folder.filePath(QStringLiteral("sox.wav"));
    // When mixing, sox scales its inputs down by their number unless each has a volume of its own,
    // so "-v 1" stands before each file to get the plain sum.
    QStringList arguments{"-m"};
    for (const QString &file : files)
        arguments << "-v"
                  << "1" << file;
    // Written as float, since the rounding of 16-bit samples would be larger than the difference
    // allowed below. The rate effect comes after the output name and so works on the finished mix.
    arguments << "-b"
              << "32"
              << "-e"
              << "floating-point" << mixed << "rate"
              << "48k";
    const ProgramResult made = runProgram(QStringLiteral("sox"), arguments);
    ASSERT_TRUE(made.succeeded()) << made.describe();
    // Each tone peaks at 0.2, so a peak above that shows that more than one of them is in the
    // bounce.
    const ProgramResult compared = runPython(QStringLiteral(R"(
import sys, numpy, subprocess
def read(p):
    raw = subprocess.run(['sox', p, '-t', 'f32', '-'], capture_output=True, check=True).stdout
    return numpy.frombuffer(raw, dtype='<f4')
a, b = read(sys.argv[1]), read(sys.argv[2])
d = numpy.abs(a - b)
# The two resamplers ring apart only where the tones start and stop, within 5 ms.
print(len(a) == len(b), float(numpy.abs(a).max()) > 0.2, float(d[240:-240].max()) <= 1.5e-6)
)"),
        {bounced, mixed});
    ASSERT_TRUE(compared.succeeded()) << compared.describe();
    EXPECT_EQ(trimmed(compared).toStdString(), "True True True");
}

TEST_F(AudioBounceTest, ALongBounceStreamsInBoundedMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's quarantine and shadow memory are most of the peak it measures";
#endif
    // Twenty minutes of eight strips at 48 kHz: held whole, the mix alone would take 440 MiB.
    const QString longFile = sox(QStringLiteral("long.wav"), {"-r", "8000", "-c", "1", "-b", "16"},
        {"synth", "1200", "sine", "300", "vol", "0.1"});
    AudioBouncePlan plan;
    for (int strip = 0; strip < 8; ++strip) {
        AudioBouncePlan::Item item;
        item.path = longFile;
        // Each strip starts 0.25 s after the one before and is shortened by as much, so all eight
        // end at 1200 s. They overlap for nearly the whole piece, and no two start together.
        item.time = 0.25 * strip;
        item.duration = 1200 - 0.25 * strip;
        item.values.insert(TCKey("filePath"), TCValue(longFile));
        plan.items.push_back(item);
    }
    plan.totalDuration = 1200;
    plan.width = 2;
    plan.fadeMilliseconds = 5;
    plan.options = options(AudioBounceBitDepth::sixteen);
    // Normalising is the harder case: the gain depends on the peak of the whole mix, so no sample
    // can be scaled before the last one has been mixed.
    for (const bool normalise : {false, true}) {
        SCOPED_TRACE(normalise);
        plan.options.normalizeEnabled = normalise;
        const QString out = m_folder.filePath(QStringLiteral("long-%1.wav").arg(normalise));
        // Reset right before the render, so the growth measured below leaves out the memory used
        // in making the plan or by the previous round.
        ASSERT_TRUE(resetPeakResident());
        const std::int64_t before = peakResidentBytes();
        ASSERT_GT(before, 0);
        // No progress callback is given; the last argument puts the scratch file in the test's own
        // folder, where the check at the end looks for it.
        AudioBounce::render(plan, out, {}, m_folder.path());
        const std::int64_t grown = peakResidentBytes() - before;
        // 1200 s are 57600000 frames, and two float channels take 8 bytes a frame, so a mix held
        // in memory would pass this 64 MiB limit about seven times over.
        EXPECT_LT(grown, std::int64_t(64) << 20) << grown / 1048576.0 << " MiB";
        const ProgramResult r = runProgram(QStringLiteral("soxi"), {"-s", out});
        EXPECT_EQ(trimmed(r), QStringLiteral("57600000"));
        // Each output is some 230 MB, so it's deleted before the next round.
        QFile::remove(out);
    }
    // The scratch file of the normalised mix leaves nothing behind.
    EXPECT_EQ(QDir(m_folder.path()).entryList({QStringLiteral("*.mix")}, QDir::Files).size(), 0);
}
