/*
 * Runs the extractor on one-second movies made by ffmpeg and inspects the sound files with ffprobe
 * and soxi, so those programs have to be installed. The first test covers format, length and the
 * replacement of an existing file. The second covers failures by their kind and the start of their
 * message, checks that the destination keeps its bytes, and ends with the naming rule for the
 * sound file.
 */
#include "TesselPlayback/VideoAudioExtractor.h"

#include "TesselTestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

using TesselTest::ProgramResult;
using TesselTest::runProgram;

namespace {

QString ffmpegMovie(const TesselTest::TemporaryFolder &folder, const QString &name, const QStringList &audio)
{
    // The audio arguments go between the video input and the output options, because ffmpeg
    // applies options to the next file named. An empty list gives a movie without a sound track.
    const QString path = folder.filePath(name);
    QStringList arguments{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=160x90:d=1:r=25"};
    arguments += audio;
    arguments += QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-shortest", path};
    const ProgramResult made = runProgram(QStringLiteral("ffmpeg"), arguments);
    EXPECT_TRUE(made.succeeded()) << made.describe();
    return path;
}

QString probe(const QString &path)
{
    // Only the values are printed, one per line in ffprobe's own field order; joined by spaces
    // they read like "pcm_s16le 48000 2".
    const ProgramResult result = runProgram(QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name,sample_rate,channels", "-of",
            "default=nw=1:nk=1", path});
    EXPECT_TRUE(result.succeeded()) << result.describe();
    return QString::fromUtf8(result.standardOutput).trimmed().replace(QLatin1Char('\n'), QLatin1Char(' '));
}

TEST(VideoAudioExtractor, WritesTheFirstTrackAtItsOwnRateAndWidth)
{
    TesselTest::TemporaryFolder folder;
    // In the two-track case input 0 is the picture, so 1:a at 22050 Hz becomes the first sound
    // track; a result of 48000 would mean that the second was taken.
    struct Case
    {
        const char *name;
        QStringList audio;
        const char *expected;
    } cases[] = {
        {"stereo.mov", {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=1", "-ac", "2", "-c:a", "aac"}, "pcm_s16le 48000 2"},
        {"six.mov", {"-f", "lavfi", "-i", "sine=f=440:r=44100:d=1", "-ac", "6", "-c:a", "aac"}, "pcm_s16le 44100 6"},
        {"two tracks.mkv",
            {"-f", "lavfi", "-i", "sine=f=440:r=22050:d=1", "-f", "lavfi", "-i", "sine=f=880:r=48000:d=1", "-map",
                "0:v", "-map", "1:a", "-map", "2:a", "-c:a", "pcm_s16le"},
            "pcm_s16le 22050 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString movie = ffmpegMovie(folder, QString::fromUtf8(c.name), c.audio);
        // The suffix is exchanged and the folder kept, so "six.mov" leaves a "six.wav" that is
        // used again after the loop.
        const QString wav = VideoAudioExtractor::audioURL(movie);
        EXPECT_EQ(VideoAudioExtractor::extractAudio(movie, wav), std::nullopt);
        EXPECT_EQ(probe(wav), QString::fromLatin1(c.expected));
        const ProgramResult seconds = runProgram(QStringLiteral("soxi"), {"-D", wav});
        EXPECT_NEAR(QString::fromUtf8(seconds.standardOutput).toDouble(), 1.0, 0.05);
        // The working name must be gone once the extraction has succeeded.
        EXPECT_FALSE(QFile::exists(wav + QStringLiteral(".partial")));
    }

    // Twice to the same destination: the second replaces the first.
    const QString six = folder.filePath(QStringLiteral("six.wav"));
    const QString stereo = folder.filePath(QStringLiteral("stereo.mov"));
    EXPECT_EQ(VideoAudioExtractor::extractAudio(stereo, six), std::nullopt);
    // After the loop this file held 44100 Hz and 6 channels, so 48000 and 2 can come only from the
    // second extraction.
    EXPECT_EQ(probe(six), QStringLiteral("pcm_s16le 48000 2"));
}

TEST(VideoAudioExtractor, FailuresLeaveTheDestinationAlone)
{
    TesselTest::TemporaryFolder folder;
    const QString silent = ffmpegMovie(folder, QStringLiteral("silent.mov"), {});
    // The three cases below aim at this file, whose known bytes show whether a failed extraction
    // touched it.
    const QString existing = folder.write(QStringLiteral("keep.wav"), "a recording");
    using Kind = VideoAudioExtractorError::Kind;
    struct Case
    {
        const char *name;
        QString source;
        QString destination;
        Kind kind;
        const char *message; // the start of it
    } cases[] = {
        {"no sound", silent, existing, Kind::noAudioTrack, "The video has no sound."},
        {"not a video", folder.write(QStringLiteral("text.mov"), "not a movie"), existing, Kind::readerSetupFailed,
            "Couldn't read the video \u2014 "},
        {"missing", folder.filePath(QStringLiteral("gone.mov")), existing, Kind::readerSetupFailed,
            "Couldn't read the video \u2014 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<VideoAudioExtractorError> error
            = VideoAudioExtractor::extractAudio(c.source, c.destination);
        // Leaves the test when no error came back, since the next lines dereference the optional.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_TRUE(error->message().startsWith(QString::fromUtf8(c.message))) << error->message().toStdString();
        QFile kept(existing);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("a recording"));
    }

    const QString sound
        = ffmpegMovie(folder, QStringLiteral("sound.mov"), {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac"});
    // The source has sound and can be read, so what fails is the missing parent folder, and the
    // error has to name the writer.
    const std::optional<VideoAudioExtractorError> unwritable
        = VideoAudioExtractor::extractAudio(sound, folder.filePath(QStringLiteral("no folder/x.wav")));
    ASSERT_TRUE(unwritable);
    EXPECT_EQ(unwritable->kind(), Kind::writerSetupFailed);
    EXPECT_TRUE(unwritable->message().startsWith(QStringLiteral("Couldn't write the sound file \u2014 ")));

    EXPECT_EQ(VideoAudioExtractor::audioURL(QStringLiteral("/a/b/clip.mov")), QStringLiteral("/a/b/clip.wav"));
    // The dot belongs to the folder, so .wav is appended here; in clip.tar.mov just the last
    // suffix is exchanged.
    EXPECT_EQ(VideoAudioExtractor::audioURL(QStringLiteral("/a/b.c/clip")), QStringLiteral("/a/b.c/clip.wav"));
    EXPECT_EQ(VideoAudioExtractor::audioURL(QStringLiteral("/a/clip.tar.mov")), QStringLiteral("/a/clip.tar.wav"));
}

} // namespace
