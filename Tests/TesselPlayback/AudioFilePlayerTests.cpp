/*
 * Checks audio-file reading and playback by comparing samples rather than listening. sox and
 * ffmpeg make short files in a temporary folder, the player schedules events on a host whose
 * backend renders on request, and the captured output is compared with frames read straight from
 * the same file. Most playback tests share one fixture and follow one order: start the host, begin
 * the player, seek, schedule, wait for the worker to shape audio, then render. Sample positions
 * therefore follow from event times at 48000 frames a second, and a wrong start, length or gain
 * shows as a mismatch at a known index.
 */
#include "PlaybackTestSupport.h"

#include "TesselPlayback/AudioFilePlayer.h"

#include "TesselTestSupport.h"

#include <TesselAudioIO/TesselAudioFileReader.h>
#include <TesselPluginAPI/Playback/PlayableEvent.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace PlaybackTesting;
using TesselTest::TemporaryFolder;

namespace {

/// A file made by sox at test time.
QString soxFile(const TemporaryFolder &folder, const QString &name, const QStringList &arguments)
{
    const QString path = folder.filePath(name);
    // sox wants the output's format options before its path and the effects after it, so the list
    // is cut at eight entries. Callers must lead with exactly four option and value pairs: "-r
    // 48000 -c 1 -b 32 -e floating-point" goes before the path, "synth 6 sine 440" after it.
    const TesselTest::ProgramResult made = TesselTest::runProgram(QStringLiteral("sox"),
        QStringList{QStringLiteral("-n")} + arguments.mid(0, 8) + QStringList{path} + arguments.mid(8));
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so can't be used
    // in a function that returns one.
    EXPECT_EQ(made.exitCode, 0) << made.standardError.toStdString();
    return path;
}

// Eight entries, the number soxFile puts before the path. Adding or dropping an option here means
// changing the split there too.
QStringList floatFormat(int rate, int channels)
{
    return {QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"), QString::number(channels),
        QStringLiteral("-b"), QStringLiteral("32"), QStringLiteral("-e"), QStringLiteral("floating-point")};
}

// Events land on strip S1 unless told otherwise; the muting test relies on that when it silences
// S1 by name.
PlayableEvent event(
    const QString &id, double time, double duration, TCDictionary values, const QString &strip = QStringLiteral("S1"))
{
    return PlayableEvent::eventWithObjectID(id, strip, time, duration, values);
}

TCDictionary fileValues(const QString &path, std::initializer_list<std::pair<const char *, TCValue>> more = {})
{
    TCDictionary values;
    values.insert(TCKey("filePath"), TCValue(path));
    for (const auto &[key, value] : more)
        values.insert(TCKey(key), value);
    return values;
}

// Gives the expected samples of one channel, with start and count in file frames. The tests that
// use it make their files at 48000 Hz, the host's own rate, so file frames and output frames can
// be compared one to one without resampling.
std::vector<float> readFrames(const QString &path, qint64 start, qint64 count, int channel = 0)
{
    std::unique_ptr<TesselAudioFileReader> reader = TesselAudioFileReader::open(path);
    EXPECT_TRUE(reader);
    std::vector<std::vector<float>> planes;
    EXPECT_TRUE(reader->read(start, count, planes));
    return planes[static_cast<std::size_t>(channel)];
}

struct PlayerFixture
{
    explicit PlayerFixture(int channels = 1)
        : offline(48000, channels)
        , player(*offline.host)
    {
        EXPECT_TRUE(offline.start());
        // Fades would alter the first and last samples of an event, so they are off by default to
        // let output be compared exactly with the file. The test that wants them turns them back
        // on.
        player.setFadeEnabled(false);
        player.begin();
        offline.backend->setCapturing(true);
    }
    /// Renders in blocks, letting the worker keep up the way it does ahead of a device.
    void render(qint64 frames)
    {
        // Steps of at most 4800 frames, 0.1 s at 48000 Hz, with a wait before each: render(12000)
        // becomes 4800, 4800 and 2400. Rendering it all at once would outrun the worker and leave
        // windows late.
        for (qint64 done = 0; done < frames; done += 4800) {
            player.waitUntilShaped();
            offline.backend->render(std::min<qint64>(4800, frames - done), 256);
        }
    }
    const std::vector<float> &out(int channel = 0) const
    {
        return offline.backend->captured()[static_cast<std::size_t>(channel)];
    }
    // Declared before the player because the player is built from this host. Members are
    // constructed in declaration order and destroyed in reverse, so the player goes away while its
    // host still exists.
    OfflineHost offline;
    AudioFilePlayer player;
};

} // namespace

TEST(AudioFileReader, FramesAreExactInEachFormat)
{
    TemporaryFolder folder;
    struct Case
    {
        QString name;
        QStringList format;
    };
    // Each format list also holds eight entries, as soxFile needs. The three cases cover float
    // samples, 16-bit integers and a lossy codec.
    const std::vector<Case> cases{{QStringLiteral("a.wav"), floatFormat(48000, 2)},
        {QStringLiteral("b.aiff"),
            {QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
                QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed-integer")}},
        {QStringLiteral("c.m4a"),
            {QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
                QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed-integer")}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QString path;
        if (c.name.endsWith(u".m4a")) {
            // libsndfile has no AAC: the FFmpeg reader decodes it.
            const QString wav = soxFile(folder, QStringLiteral("src.wav"),
                c.format
                    + QStringList{
                        QStringLiteral("synth"), QStringLiteral("3"), QStringLiteral("sine"), QStringLiteral("440")});
            path = folder.filePath(c.name);
            const auto made = TesselTest::runProgram(QStringLiteral("ffmpeg"),
                {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), wav,
                    QStringLiteral("-c:a"), QStringLiteral("aac"), path});
            ASSERT_EQ(made.exitCode, 0) << made.standardError.toStdString();
        } else {
            path = soxFile(folder, c.name,
                c.format
                    + QStringList{
                        QStringLiteral("synth"), QStringLiteral("3"), QStringLiteral("sine"), QStringLiteral("440")});
        }
        std::unique_ptr<TesselAudioFileReader> reader = TesselAudioFileReader::open(path);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->channels(), 2);
        // Three seconds of sound, give or take 2048 frames: AAC codes in frames of 1024 samples,
        // so a decoded file need not be exactly 132300 frames long.
        EXPECT_NEAR(static_cast<double>(reader->frames()), 3 * reader->sampleRate(), 2048);
        std::vector<std::vector<float>> whole;
        ASSERT_TRUE(reader->read(0, reader->frames(), whole));
        std::vector<std::vector<float>> part;
        // The whole file has just been read to its end, so this read has to go back to frame
        // 10000. Matching the same stretch of the first read shows that seeking is exact, even in
        // the compressed file.
        ASSERT_TRUE(reader->read(10000, 5000, part));
        ASSERT_EQ(part[0].size(), 5000u);
        EXPECT_TRUE(std::equal(part[1].begin(), part[1].end(), whole[1].begin() + 10000));
        // A read that runs past the end succeeds and is cut short: 100 frames asked for from 10
        // before the end give 10.
        ASSERT_TRUE(reader->read(reader->frames() - 10, 100, part));
        EXPECT_EQ(part[0].size(), 10u);
    }
    TesselError error;
    EXPECT_FALSE(TesselAudioFileReader::open(folder.filePath(QStringLiteral("none.wav")), &error));
    EXPECT_TRUE(error.isSet());
}

TEST(AudioFilePlayer, EnteredPartWayFromThePlayheadSample)
{
    TemporaryFolder folder;
    const QString path = soxFile(folder, QStringLiteral("tone.wav"),
        floatFormat(48000, 1)
            + QStringList{QStringLiteral("synth"), QStringLiteral("6"), QStringLiteral("sine"), QStringLiteral("440")});
    PlayerFixture f;
    // Rendering 4800 frames before the seek makes the engine's frame count differ from the
    // playhead, so code that mixed the two up would start at the wrong sample.
    f.render(4800);
    f.offline.backend->clearCaptured();
    f.offline.host->seek(10, 0);
    // schedule returns the reason for a refusal, so nullopt means accepted. The event covers 8 to
    // 12 s and the playhead is at 10, two seconds in; with the offset of 1 s, playback enters the
    // file at 3 s, frame 144000, and has 2 s left.
    ASSERT_EQ(
        f.player.schedule(event(QStringLiteral("E"), 8, 4, fileValues(path, {{"audioFileOffset", TCValue(1.0)}}))),
        std::nullopt);
    f.render(3 * 48000);
    const std::vector<float> expected = readFrames(path, 3 * 48000, 2 * 48000);
    ASSERT_GE(f.out().size(), 3u * 48000);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), f.out().begin()));
    // The file still has a second of tone after the event's end, so silence here comes from the
    // event's duration and not from running out of file.
    for (std::size_t i = 2 * 48000; i < 3 * 48000; ++i)
        ASSERT_EQ(f.out()[i], 0.0f) << i;
    // The player's sample, the engine's frame and the clock's count must agree even though a seek
    // moved the playhead in between.
    EXPECT_EQ(f.player.debugCurrentSample(), f.offline.host->engineFrame());
    EXPECT_EQ(f.offline.host->clock().state().renderedSampleCount, f.offline.host->engineFrame());
    EXPECT_EQ(f.player.lateWindowCount(), 0);
}

TEST(AudioFilePlayer, LateEventsAreShiftedNotShortened)
{
    TemporaryFolder folder;
    const QString path = soxFile(folder, QStringLiteral("tone.wav"),
        floatFormat(48000, 1)
            + QStringList{QStringLiteral("synth"), QStringLiteral("3"), QStringLiteral("sine"), QStringLiteral("300")});
    PlayerFixture f;
    f.offline.host->seek(10, 0);
    f.render(48000);
    f.offline.backend->clearCaptured();
    // The event began half a second ago, after the point playback started from.
    ASSERT_EQ(f.player.schedule(event(QStringLiteral("E"), 10.5, 1, fileValues(path))), std::nullopt);
    // The playhead is now at 11 s. Unlike an event that began before the seek point, this one
    // starts from file frame 0 and plays its full 48000 frames; the tone goes on for 3 s, so the
    // zero at index 48000 marks the event's own end.
    f.render(2 * 48000);
    const std::vector<float> expected = readFrames(path, 0, 48000);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), f.out().begin()));
    EXPECT_EQ(f.out()[48000], 0.0f);
}

TEST(AudioFilePlayer, MutingRampsOverFiveMilliseconds)
{
    TemporaryFolder folder;
    const QString path = soxFile(folder, QStringLiteral("tone.wav"),
        floatFormat(48000, 1)
            + QStringList{QStringLiteral("synth"), QStringLiteral("3"), QStringLiteral("sine"), QStringLiteral("300")});
    PlayerFixture f;
    f.offline.host->seek(0, 0);
    ASSERT_EQ(f.player.schedule(event(QStringLiteral("E"), 0, 2, fileValues(path))), std::nullopt);
    f.player.waitUntilShaped();
    // Rendered directly and not through the fixture, so that the mute below falls exactly on frame
    // 4800.
    f.offline.backend->render(4800, 256);
    f.player.setStripAudible(QStringLiteral("S1"), false);
    f.offline.backend->render(4800, 256);
    const std::vector<float> source = readFrames(path, 0, 9600);
    // Five milliseconds are 240 frames at 48000 Hz. The gain is 239/240 on the first frame after
    // the mute and reaches 0 on the 240th, which is why the loop after this one expects exact
    // zeros from 4800 + 240. Every seventh frame is enough to check the slope.
    for (int j = 0; j < 240; j += 7) {
        const std::size_t i = static_cast<std::size_t>(4800 + j);
        EXPECT_NEAR(f.out()[i], source[i] * (1.0f - static_cast<float>(j + 1) / 240.0f), 1e-5) << j;
    }
    for (std::size_t i = 4800 + 240; i < 9600; ++i)
        ASSERT_EQ(f.out()[i], 0.0f) << i;
    // An event scheduled while its strip is muted starts silent.
    ASSERT_EQ(f.player.schedule(event(QStringLiteral("F"), 0.3, 1, fileValues(path))), std::nullopt);
    f.render(4800);
    for (std::size_t i = 9600; i < 14400; ++i)
        ASSERT_EQ(f.out()[i], 0.0f) << i;
    f.player.clearScheduledEvents();
}

TEST(AudioFilePlayer, ChannelsBeyondTheOutputAreMetered)
{
    TemporaryFolder folder;
    // Six sines, one to a channel, scaled by remix to peaks of 0.1 to 0.6, so that a peak tells
    // which channel it came from.
    const QString path = soxFile(folder, QStringLiteral("six.wav"),
        floatFormat(48000, 6)
            + QStringList{QStringLiteral("synth"), QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("100"),
                QStringLiteral("sine"), QStringLiteral("200"), QStringLiteral("sine"), QStringLiteral("300"),
                QStringLiteral("sine"), QStringLiteral("400"), QStringLiteral("sine"), QStringLiteral("500"),
                QStringLiteral("sine"), QStringLiteral("600"), QStringLiteral("remix"), QStringLiteral("1v0.1"),
                QStringLiteral("2v0.2"), QStringLiteral("3v0.3"), QStringLiteral("4v0.4"), QStringLiteral("5v0.5"),
                QStringLiteral("6v0.6")});
    PlayerFixture f(2);
    f.offline.host->seek(0, 0);
    ASSERT_EQ(f.player.schedule(event(QStringLiteral("E"), 0, 1, fileValues(path))), std::nullopt);
    f.render(24000);
    const std::vector<float> peaks = f.player.takeExtraChannelPeaks();
    ASSERT_EQ(peaks.size(), 4u);
    // The output has two channels, so the four peaks belong to file channels 3 to 6: entry 0 is
    // 0.3 and entry 3 is 0.6.
    for (std::size_t e = 0; e < 4; ++e)
        EXPECT_NEAR(peaks[e], 0.1f * static_cast<float>(e + 3), 0.01f) << e;
    // Taking the peaks also clears them; with nothing rendered since, a second call has none to
    // give.
    EXPECT_TRUE(f.player.takeExtraChannelPeaks().empty());
    const std::vector<float> first = readFrames(path, 0, 24000, 0);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), f.out(0).begin()));
}

TEST(AudioFilePlayer, EveryRefusalGivesItsReason)
{
    TemporaryFolder folder;
    const QString path = soxFile(folder, QStringLiteral("take.wav"),
        floatFormat(48000, 1)
            + QStringList{QStringLiteral("synth"), QStringLiteral("6"), QStringLiteral("sine"), QStringLiteral("440")});
    OfflineHost offline(48000, 2);
    ASSERT_TRUE(offline.start());
    AudioFilePlayer player(*offline.host);
    // The file exists and can be read, but begin() has not been called yet, and the refusal says
    // so only as "couldn't open".
    EXPECT_EQ(
        player.schedule(event(QStringLiteral("A"), 0, 1, fileValues(path))), QStringLiteral("couldn't open ") + path);
    player.begin();
    offline.host->seek(5, 0);
    const QString inf = QStringLiteral("its time, duration or file offset is out of range");
    TCArray empty;
    struct Case
    {
        PlayableEvent e;
        QString reason;
    };
    // The playhead is at 5 s and the file lasts 6 s, which decides several of these. D ends at 3
    // s, so it is over. B lacks both a path and a duration, and one message names both. E and F
    // differ only in audioFileName, which replaces the file's own name in the text when given.
    const std::vector<Case> cases{
        {event(QStringLiteral("B"), 0, 0, TCDictionary()),
            QStringLiteral("missing \"filePath\", a duration greater than 0")},
        {event(QStringLiteral("C"), 6, 1, fileValues(folder.filePath(QStringLiteral("gone.wav")))),
            QStringLiteral("missing a readable audio file at ") + folder.filePath(QStringLiteral("gone.wav"))},
        {event(QStringLiteral("D"), 1, 2, fileValues(path)), QStringLiteral("already over (now 5.00s)")},
        {event(QStringLiteral("E"), 6, 1, fileValues(path, {{"audioFileOffset", TCValue(10.0)}})),
            QStringLiteral("entirely past the end of \"take.wav\" (6.00s).")},
        {event(QStringLiteral("F"), 6, 1,
             fileValues(
                 path, {{"audioFileOffset", TCValue(10.0)}, {"audioFileName", TCValue(QStringLiteral("Take"))}})),
            QStringLiteral("entirely past the end of \"Take\" (6.00s).")},
        {event(QStringLiteral("G"), std::numeric_limits<double>::infinity(), 1, fileValues(path)), inf},
        {event(QStringLiteral("H"), 6, 1, fileValues(path, {{"audioFileOffset", TCValue(1e300)}})), inf},
        {event(QStringLiteral("I"), 6, 1, fileValues(path, {{"panEnvelope", TCValue(empty)}})),
            QStringLiteral("couldn't pan its segment to the output format")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(player.schedule(c.e), c.reason) << c.e.objectID().toStdString();
    // A negative offset counts as none.
    EXPECT_EQ(player.schedule(event(QStringLiteral("J"), 6, 1, fileValues(path, {{"audioFileOffset", TCValue(-2.0)}}))),
        std::nullopt);
    // canPlay turns down a zero duration without a reason, while the same event lasting 1 s
    // passes.
    EXPECT_FALSE(player.canPlay(event(QStringLiteral("K"), 6, 0, fileValues(path))));
    EXPECT_TRUE(player.canPlay(event(QStringLiteral("L"), 6, 1, fileValues(path))));
    player.clearScheduledEvents();
    player.stop();
    EXPECT_FALSE(player.isPlaying());
}

TEST(AudioFilePlayer, WindowsFromTheWorkerPlayWhatOneWholeShapeGives)
{
    TemporaryFolder folder;
    // Noise does not repeat as a sine does, so a window placed wrongly by even one frame can't
    // match by chance. The 44100 Hz rate makes the player resample as well.
    const QString path = soxFile(folder, QStringLiteral("long.wav"),
        QStringList{QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
            QStringLiteral("-b"), QStringLiteral("32"), QStringLiteral("-e"), QStringLiteral("floating-point")}
            + QStringList{QStringLiteral("synth"), QStringLiteral("9"), QStringLiteral("pinknoise")});
    TCArray pans;
    for (const double p : {1.0, 2.0, 1.2})
        pans.append(TCValue(p));
    const TCDictionary values = fileValues(path, {{"panEnvelope", TCValue(pans)}});
    PlayerFixture f(2);
    f.player.setFadeEnabled(true);
    f.offline.host->seek(0, 0);
    ASSERT_EQ(f.player.schedule(event(QStringLiteral("E"), 0, 8, values)), std::nullopt);
    f.render(9 * 48000);
    EXPECT_EQ(f.player.lateWindowCount(), 0);

    // The reference: the event's 8 s are read and shaped in a single call, with the same values,
    // output rate and channel count as the playback above.
    AudioBlock segment;
    segment.sampleRate = 44100;
    std::unique_ptr<TesselAudioFileReader> reader = TesselAudioFileReader::open(path);
    ASSERT_TRUE(reader->read(0, 8 * 44100, segment.planes));
    const std::optional<SegmentShaper::Output> whole = SegmentShaper::shape(segment, values, 8, 0, 5.0, 48000, 2);
    ASSERT_TRUE(whole);
    for (int c = 0; c < 2; ++c) {
        const std::vector<float> &expected = whole->play.planes[static_cast<std::size_t>(c)];
        // The size comes first because std::equal reads as many output samples as the expected
        // range holds. Equality is exact, so resampling, panning and fades must carry over each
        // window boundary without a trace.
        ASSERT_GE(f.out(c).size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), f.out(c).begin())) << c;
    }
}
