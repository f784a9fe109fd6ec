/*
 * Checks the reading of video headers against ffprobe and against literal values, on small movies
 * made for the tests. A path goes to TesselVideoDecode::readHeader and, through VideoTest::probe,
 * to ffprobe, whose JSON is reduced to the same five figures. Comparing with both catches a
 * mistake that our reader and the probe code might share. Files that must be refused are paired
 * with an error code and a message, which borrows ffprobe's own reason where the file cannot be
 * opened at all. The files lie in a TemporaryFolder owned by the test, so paths are valid only
 * inside it.
 */
#include "VideoTestSupport.h"

#include <TesselVideoIO/TesselVideoDecode.h>
#include <TesselVideoIO/TesselVideoIOError.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>

#include <gtest/gtest.h>

#include <cmath>

using TesselTest::TemporaryFolder;

namespace {

// Reads the fractions ffprobe writes for rates: "30000/1001" gives 29.97. A zero denominator, as
// in "0/0" for an unknown rate, and text that is not a fraction give 0, which the caller takes as
// no rate.
double rational(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2 || parts[1].toDouble() == 0)
        return 0;
    return parts[0].toDouble() / parts[1].toDouble();
}

// What ffprobe says the file shows: the first video stream's size with its sample aspect ratio
// and display-matrix rotation applied, its declared rate, the file's duration and any audio.
struct ProbedHeader
{
    double duration = 0;
    double frameRate = 0;
    long long width = 0;
    long long height = 0;
    bool hasAudio = false;
};

// Walks all the streams even after the video one is found, since the audio stream may come later.
// Whatever ffprobe leaves out stays at 0 or false.
ProbedHeader probedHeader(const QString &path)
{
    const QJsonObject json = VideoTest::probe(path);
    ProbedHeader probed;
    probed.duration = json[QStringLiteral("format")][QStringLiteral("duration")].toString().toDouble();
    bool videoSeen = false;
    for (const QJsonValue &value : json[QStringLiteral("streams")].toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream[QStringLiteral("codec_type")].toString();
        if (type == QLatin1String("audio"))
            probed.hasAudio = true;
        // Cover art is listed as a video stream too, marked attached_pic; counting it would give
        // an audio file a picture size.
        if (type != QLatin1String("video") || videoSeen
            || stream[QStringLiteral("disposition")][QStringLiteral("attached_pic")].toInt() != 0)
            continue;
        videoSeen = true;
        // Kept as a double so that the fraction is dropped once, after the aspect ratio has been
        // applied.
        double width = stream[QStringLiteral("width")].toDouble();
        const double height = stream[QStringLiteral("height")].toDouble();
        // An absent ratio splits into one empty part and "0:1" has a zero in it; both leave the
        // width as coded.
        const QStringList aspect = stream[QStringLiteral("sample_aspect_ratio")].toString().split(QLatin1Char(':'));
        if (aspect.size() == 2 && aspect[0].toDouble() > 0 && aspect[1].toDouble() > 0)
            width = width * aspect[0].toDouble() / aspect[1].toDouble();
        double rotation = 0;
        // The present value is the fallback, so side data without a rotation does not reset one
        // already found.
        for (const QJsonValue &side : stream[QStringLiteral("side_data_list")].toArray())
            rotation = side.toObject()[QStringLiteral("rotation")].toDouble(rotation);
        // The sign is dropped first: -90, 90 and 270 all leave 90 and count as sideways, while 0
        // and 180 leave 0.
        const bool sideways = std::fmod(std::fabs(rotation), 180.0) == 90.0;
        // The swap comes after the aspect ratio, which belongs to the coded width. The casts cut
        // the fraction off: 995.56 becomes 995.
        probed.width = static_cast<long long>(sideways ? height : width);
        probed.height = static_cast<long long>(sideways ? width : height);
        // The average rate comes first; "0/0" there becomes 0 and leads to the second field.
        double rate = rational(stream[QStringLiteral("avg_frame_rate")].toString());
        if (rate <= 0)
            rate = rational(stream[QStringLiteral("r_frame_rate")].toString());
        probed.frameRate = rate;
    }
    return probed;
}

} // namespace

// Our header agrees with ffprobe on the fixtures that matter, and with the sizes we expect.
TEST(VideoFileHeader, AgreesWithFFprobe)
{
    ASSERT_TRUE(TesselTest::hasProgram(QStringLiteral("ffprobe")));
    TemporaryFolder folder;
    const QString plain = VideoTest::makeTestVideo(
        folder, QStringLiteral("plain.mp4"), QStringLiteral("640x360"), QStringLiteral("25"), 2);
    ASSERT_FALSE(plain.isEmpty());
    struct Case
    {
        QString path;
        long long width, height;
        double frameRate;
        bool hasAudio;
    };
    // Each entry tries one rule: a plain file, a quarter turn that swaps the sides, an audio
    // track, pixels that are not square, a fractional rate, and a stream without a duration.
    const Case cases[] = {
        {plain, 640, 360, 25, false},
        {VideoTest::makeRotatedCopy(folder, plain, QStringLiteral("rotated.mp4"), 90), 360, 640, 25, false},
        {VideoTest::makeTestVideo(
             folder, QStringLiteral("sound.mp4"), QStringLiteral("320x240"), QStringLiteral("25"), 1, {}, true),
            320, 240, 25, true},
        // 1280 × 7/9 = 995.56: truncated, not rounded.
        {VideoTest::makeTestVideo(folder, QStringLiteral("sar.mp4"), QStringLiteral("1280x720"), QStringLiteral("25"),
             0.4, {QStringLiteral("-vf"), QStringLiteral("setsar=7/9")}),
            995, 720, 25, false},
        {VideoTest::makeTestVideo(
             folder, QStringLiteral("ntsc.mp4"), QStringLiteral("160x90"), QStringLiteral("30000/1001"), 1),
            160, 90, 30000.0 / 1001, false},
        // A raw H.264 stream declares no duration: 0.
        {VideoTest::makeTestVideo(folder, QStringLiteral("raw.h264"), QStringLiteral("160x90"), QStringLiteral("25"),
             0.4, {QStringLiteral("-f"), QStringLiteral("h264")}),
            160, 90, 25, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // An empty path means the movie could not be made, which is told apart here from a failure
        // to read it.
        ASSERT_FALSE(c.path.isEmpty());
        TesselError error;
        const std::optional<TesselVideoFileHeader> header = TesselVideoDecode::readHeader(c.path, &error);
        ASSERT_TRUE(header) << error.description().toStdString();
        const ProbedHeader probed = probedHeader(c.path);
        // ffprobe prints the duration with six decimals, so the two can differ by a rounding in
        // the last one.
        EXPECT_NEAR(header->duration(), probed.duration, 1e-6);
        EXPECT_EQ(header->duration() > 0, !c.path.endsWith(QLatin1String(".h264")));
        // The declared rate travels at single precision.
        EXPECT_EQ(header->frameRate(), double(float(probed.frameRate)));
        // 30000/1001 changes when cut to a float, so the expected value takes the same way and can
        // then be compared exactly; 25 is unchanged by it.
        EXPECT_EQ(header->frameRate(), double(float(c.frameRate)));
        EXPECT_EQ(header->width(), probed.width);
        EXPECT_EQ(header->height(), probed.height);
        EXPECT_EQ(header->width(), c.width);
        EXPECT_EQ(header->height(), c.height);
        EXPECT_EQ(header->hasAudioTrack(), probed.hasAudio);
        EXPECT_EQ(header->hasAudioTrack(), c.hasAudio);
    }
}

// What ffprobe gives as its reason for a file it cannot open: "<path>: <reason>", its last line.
QString ffprobeRefusal(const QString &path)
{
    const TesselTest::ProgramResult probed = TesselTest::runProgram(QStringLiteral("ffprobe"), {"-v", "error", path});
    // An EXPECT because ASSERT needs a function that returns void. A file ffprobe does open has no
    // reason to give.
    EXPECT_FALSE(probed.succeeded()) << path.toStdString();
    // Splitting empty text still gives one empty line, so last() below has something to return.
    const QStringList lines = QString::fromUtf8(probed.standardError).trimmed().split(u'\n');
    const QString prefix = path + QStringLiteral(": ");
    return lines.last().startsWith(prefix) ? lines.last().mid(prefix.size()) : lines.last();
}

// Separates three outcomes: a path that is not there, a file that opens but holds no video, and
// one that cannot be opened as a movie. The last two share a code and differ in the message.
TEST(VideoFileHeader, RefusesWhatHasNoVideoTrack)
{
    TemporaryFolder folder;
    const QString noVideo = QStringLiteral("no video track found");
    // A movie whose index (the moov atom, written last) was never written: the first half of one.
    const QString whole = VideoTest::makeTestVideo(
        folder, QStringLiteral("whole.mp4"), QStringLiteral("160x120"), QStringLiteral("25"), 1.0);
    QFile wholeFile(whole);
    ASSERT_TRUE(wholeFile.open(QIODevice::ReadOnly));
    const QByteArray movie = wholeFile.readAll();
    // Guards the "no index.mp4" case below, which keeps only the first half. A search that finds
    // nothing returns -1 and fails here too.
    ASSERT_GT(movie.lastIndexOf("moov"), movie.size() / 2) << "the index comes after the frames";
    // The loop sets every byte, so the uninitialized start does not show. The formula gives the
    // same bytes on each run, beginning 13, 151.
    QByteArray noise(20000, Qt::Uninitialized);
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    struct Case
    {
        QString path;
        long long code;
        /// Without a message: the file opens, and has no video stream.
        QString message;
    };
    // The folder's own path is in the list as well: it exists, so it must not be reported as
    // unreachable.
    const Case cases[] = {
        {folder.filePath(QStringLiteral("missing.mp4")), TesselVideoIOErrorNotReachable,
            QStringLiteral("file not reachable (is the volume it's on connected?) \u2014 No such file or directory")},
        {folder.filePath(QStringLiteral("gone/clip.mp4")), TesselVideoIOErrorNotReachable,
            QStringLiteral("file not reachable (is the volume it's on connected?) \u2014 No such file or directory")},
        {VideoTest::makeAudioOnly(folder, QStringLiteral("audio.m4a")), TesselVideoIOErrorNoVideoTrack, noVideo},
        {VideoTest::makeCoverArtAudio(folder, QStringLiteral("cover.m4a")), TesselVideoIOErrorNoVideoTrack, noVideo},
        {folder.write(QStringLiteral("text.mp4"), "not a movie at all\n"), TesselVideoIOErrorNoVideoTrack, {}},
        {folder.write(QStringLiteral("empty.mov"), {}), TesselVideoIOErrorNoVideoTrack, {}},
        {folder.write(QStringLiteral("noise.mov"), noise), TesselVideoIOErrorNoVideoTrack, {}},
        {folder.write(QStringLiteral("no index.mp4"), movie.left(movie.size() / 2)), TesselVideoIOErrorNoVideoTrack,
            {}},
        {folder.path(), TesselVideoIOErrorNoVideoTrack, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TesselError error;
        EXPECT_FALSE(TesselVideoDecode::readHeader(c.path, &error));
        EXPECT_EQ(error.domain(), QStringLiteral("TesselVideoIOErrorDomain"));
        EXPECT_EQ(error.code(), c.code);
        // What no demuxer opens is refused for ffprobe's reason.
        const QString expected
            = c.message.isEmpty() ? noVideo + QStringLiteral(" \u2014 ") + ffprobeRefusal(c.path) : c.message;
        EXPECT_EQ(error.message(), expected);
        EXPECT_FALSE(TesselVideoDecode::readHeader(c.path, nullptr)); // no out-parameter is fine
    }
}

// A name that looks like another FFmpeg protocol is still a local file.
TEST(VideoFileHeader, ReadsOnlyLocalFiles)
{
    TemporaryFolder folder;
    // The colon sits in the file's name, within a longer path, and the movie must open like any
    // other.
    const QString plain = VideoTest::makeTestVideo(
        folder, QStringLiteral("concat:x.mp4"), QStringLiteral("160x90"), QStringLiteral("25"), 0.2);
    ASSERT_FALSE(plain.isEmpty());
    std::optional<TesselVideoFileHeader> header = TesselVideoDecode::readHeader(plain);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width(), 160);
    TesselError error;
    // FFmpeg's own syntax for joining files, naming one that exists twice. Read as a protocol it
    // could open; taken whole as a local file name, it names nothing, hence the unreachable error.
    EXPECT_FALSE(
        TesselVideoDecode::readHeader(QStringLiteral("concat:") + plain + QStringLiteral("|") + plain, &error));
    EXPECT_EQ(error.code(), TesselVideoIOErrorNotReachable);
}
