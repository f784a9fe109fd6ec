/*
 * Renders short movies from clips and examines them from outside: ffprobe reads streams and
 * durations, ffmpeg and numpy read pixels. The fixture generates the sources in a temporary
 * folder, fills in options and clips, and reads the results back. The tests go from codecs, frame
 * counts and the soundtrack through placement, frame order and pixel equality to failures, which
 * must leave an older movie as it was. The encoder override is static state of the renderer, so
 * the tests that set it also clear it.
 */
#include "TesselPlayback/VideoRenderer.h"

#include "TesselTestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using TesselTest::ProgramResult;
using TesselTest::runProgram;
using TesselTest::runPython;

namespace {

QString trimmed(const ProgramResult &result)
{
    return QString::fromUtf8(result.standardOutput).trimmed();
}

class VideoRendererTest : public ::testing::Test
{
protected:
    /// A clip made by ffmpeg from a lavfi source.
    QString lavfi(const QString &name, const QString &source,
        const QStringList &more = {"-c:v", "libx264", "-pix_fmt", "yuv420p"})
    {
        const QString path = folder.filePath(name);
        // The suffix of the name chooses the container and "more" the encoding. A sound source has
        // to pass its own "more", because the default asks for a video codec.
        const ProgramResult made = runProgram(QStringLiteral("ffmpeg"),
            QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", source} + more + QStringList{path});
        EXPECT_TRUE(made.succeeded()) << made.describe();
        return path;
    }
    VideoRenderOptions small(VideoRenderFormat format = VideoRenderFormat::h264)
    {
        // pixel() relies on this width of 320 when it cuts raw bytes into rows, so the two have to
        // change together.
        VideoRenderOptions options;
        options.width = 320;
        options.height = 180;
        options.frameRate = 30;
        options.format = format;
        return options;
    }
    static VideoRenderClip clip(const QString &path, double time, double duration, int zOrder = 0)
    {
        // Fields not set here keep the defaults of VideoRenderClip; the tests change them where a
        // case needs it.
        VideoRenderClip c;
        c.filePath = path;
        c.time = time;
        c.duration = duration;
        c.zOrder = zOrder;
        return c;
    }
    QString probe(const QString &path, const QString &stream, const QString &entries, bool countFrames = false)
    {
        // The keys stay in the output, so an answer reads like "codec_name=aac channels=2" once
        // the lines are joined.
        QStringList arguments{
            "-v", "error", "-select_streams", stream, "-show_entries", entries, "-of", "default=nw=1"};
        // nb_read_frames is filled in only when ffprobe reads through the whole stream to count,
        // so the option is added on request.
        if (countFrames)
            arguments.prepend(QStringLiteral("-count_frames"));
        const ProgramResult result = runProgram(QStringLiteral("ffprobe"), arguments + QStringList{path});
        EXPECT_TRUE(result.succeeded()) << result.describe();
        return trimmed(result).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    /// The RGB pixel at (x, y) from the top of the movie's frame at `seconds`.
    std::array<int, 3> pixel(const QString &movie, double seconds, int x, int y)
    {
        const QString frame = folder.filePath(QStringLiteral("frame.rgb"));
        // -ss stands before -i, so ffmpeg seeks in the movie and writes the one frame found there
        // as packed RGB, three bytes a pixel.
        const ProgramResult cut = runProgram(QStringLiteral("ffmpeg"),
            {"-v", "error", "-y", "-ss", QString::number(seconds), "-i", movie, "-frames:v", "1", "-f", "rawvideo",
                "-pix_fmt", "rgb24", frame});
        EXPECT_TRUE(cut.succeeded()) << cut.describe();
        // The number of rows follows from the file's size; a[y, x] takes the row first, counted
        // from the top.
        const ProgramResult read = runPython(QStringLiteral(R"(
import sys, numpy
w, x, y = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
a = numpy.fromfile(sys.argv[1], dtype=numpy.uint8).reshape(-1, w, 3)
print(*a[y, x])
)"),
            {frame, QStringLiteral("320"), QString::number(x), QString::number(y)});
        EXPECT_TRUE(read.succeeded()) << read.describe();
        const QStringList parts = trimmed(read).split(QLatin1Char(' '));
        // The colours wanted by the callers have a component of at least 128, so -1 fails the
        // comparison in spite of its tolerance.
        if (parts.size() != 3)
            return {-1, -1, -1};
        return {parts[0].toInt(), parts[1].toInt(), parts[2].toInt()};
    }
    static void expectColour(std::array<int, 3> got, std::array<int, 3> want, const char *where)
    {
        // The tolerance of 12 covers the rounding of the YUV conversion and the losses of H.264.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], want[i], 12) << where << " component " << i;
    }

    TesselTest::TemporaryFolder folder;
};

TEST_F(VideoRendererTest, CodecsAtFullHD)
{
    const QString source = lavfi(QStringLiteral("hd.mp4"), QStringLiteral("testsrc2=s=1920x1080:d=0.2:r=30"));
    struct Case
    {
        VideoRenderFormat format;
        const char *expected;
    } cases[] = {
        {VideoRenderFormat::h264, "codec_name=h264 width=1920 height=1080"},
        {VideoRenderFormat::hevc, "codec_name=hevc codec_tag_string=hvc1 width=1920 height=1080"},
        {VideoRenderFormat::proRes422, "codec_name=prores profile=Standard width=1920 height=1080"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(VideoRenderFormats::rawValue(c.format).toStdString());
        // Width and height stay at their defaults, so the expected 1920 x 1080 checks those too.
        VideoRenderOptions options;
        options.format = c.format;
        const QString movie = folder.filePath(VideoRenderFormats::rawValue(c.format) + QStringLiteral(".mov"));
        const VideoRenderer::Result result = VideoRenderer::render({clip(source, 0, 0.2)}, 0.1, options, movie, {});
        ASSERT_FALSE(result.error) << result.error->message().toStdString();
        EXPECT_FALSE(result.hasAudio);
        // The tag and the profile are asked for just where the expected text names them, since an
        // extra field would make the lists differ.
        QString entries = QStringLiteral("stream=codec_name,width,height");
        if (c.format == VideoRenderFormat::hevc)
            entries += QStringLiteral(",codec_tag_string");
        if (c.format == VideoRenderFormat::proRes422)
            entries += QStringLiteral(",profile");
        // ffprobe prints the fields in its own order, so both sides are split and sorted before
        // they are compared.
        QStringList got = probe(movie, QStringLiteral("v:0"), entries).split(QLatin1Char(' '));
        QStringList want = QString::fromLatin1(c.expected).split(QLatin1Char(' '));
        got.sort();
        want.sort();
        EXPECT_EQ(got, want);
        EXPECT_EQ(probe(movie, QStringLiteral("a"), QStringLiteral("stream=codec_name")), QString())
            << "no soundtrack, no audio track";
    }
    EXPECT_EQ(VideoRenderFormats::fromRawValue(QStringLiteral("proRes422")), VideoRenderFormat::proRes422);
    // A name that matches no format gives nullopt, not a default format.
    EXPECT_EQ(VideoRenderFormats::fromRawValue(QStringLiteral("H264")), std::nullopt);
}

TEST_F(VideoRendererTest, FrameCountsDurationsAndTheSoundtrack)
{
    const QString source = lavfi(QStringLiteral("src.mp4"), QStringLiteral("testsrc2=s=320x180:d=2:r=30"));
    const QString tone = lavfi(QStringLiteral("tone.wav"), QStringLiteral("sine=f=440:r=48000:d=3"), {"-ac", "1"});
    // The frame count is the duration times 30, rounded up and at least 1: 1.01 * 30 = 30.3 makes
    // 31 frames that last 31 / 30 = 1.033333 s, and a duration of 0 still makes one frame of 1 /
    // 30 s.
    struct Case
    {
        double duration;
        bool sound;
        const char *frames;
        const char *videoDuration;
    } cases[] = {
        {1, false, "nb_read_frames=30", "duration=1.000000"},
        {1.01, true, "nb_read_frames=31", "duration=1.033333"},
        {0, false, "nb_read_frames=1", "duration=0.033333"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.duration);
        const QString movie = folder.filePath(QStringLiteral("m.mov"));
        std::vector<double> progress;
        int finished = 0;
        // The source clip lasts 2 s, longer than the movies made here, so the requested duration
        // decides the length of the picture.
        const VideoRenderer::Result result = VideoRenderer::render(
            {clip(source, 0, 2)}, c.duration, small(), movie, c.sound ? std::optional<QString>(tone) : std::nullopt,
            [&](double f) { progress.push_back(f); }, [&] { ++finished; });
        ASSERT_FALSE(result.error) << result.error->message().toStdString();
        EXPECT_EQ(result.hasAudio, c.sound);
        const QString frames = probe(movie, QStringLiteral("v:0"), QStringLiteral("stream=nb_read_frames"), true);
        EXPECT_EQ(frames, QString::fromLatin1(c.frames));
        EXPECT_EQ(probe(movie, QStringLiteral("v:0"), QStringLiteral("stream=duration")),
            QString::fromLatin1(c.videoDuration));
        EXPECT_EQ(finished, 1);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 1.0);
        // Progress advances in equal steps: n reports start at 1 / n and end at exactly 1.
        EXPECT_EQ(progress.front(), 1.0 / double(progress.size()));
        if (c.sound) {
            // The tone was made in mono at 48000 Hz, so stereo at 44100 shows that the sound was
            // converted and not copied.
            EXPECT_EQ(probe(movie, QStringLiteral("a:0"), QStringLiteral("stream=codec_name,channels,sample_rate")),
                QStringLiteral("codec_name=aac sample_rate=44100 channels=2"));
            // This asks for the duration of the container, not of a stream; section takes the
            // number after the equals sign.
            const double total = probe(movie, QString(), QStringLiteral("format=duration")).section('=', 1).toDouble();
            EXPECT_NEAR(total, 3.0, 0.05) << "the longer soundtrack sets the movie's length";
        }
    }
}

TEST_F(VideoRendererTest, ClipsLandWhereTheGeometryPutsThem)
{
    const QString red = lavfi(QStringLiteral("red.mp4"), QStringLiteral("color=c=red:s=320x180:d=2:r=30"));
    const QString blue = lavfi(QStringLiteral("blue.mp4"), QStringLiteral("color=c=blue:s=320x180:d=2:r=30"));
    // Red fills the left half; blue, on the later strip, the middle half and covers red there.
    VideoRenderClip left = clip(red, 0, 2, 0);
    left.sizeX = 50;
    left.sizeY = 100;
    left.sourceX = 0;
    VideoRenderClip middle = clip(blue, 0, 1, 1);
    // The 160 x 90 cut goes into a box of the same size that lies a quarter in from the edges: 320
    // * 0.25 = 80 and 180 * 0.25 = 45.
    middle.sizeX = 50;
    middle.sizeY = 50;
    middle.targetX = 25;
    middle.targetY = 25;
    // Green from 1 s to 2 s on top of everything, fading in.
    const QString green = lavfi(QStringLiteral("green.mp4"), QStringLiteral("color=c=0x00FF00:s=320x180:d=2:r=30"));
    VideoRenderClip fade = clip(green, 1, 1, 2);
    // The opacity runs from 0 at 1 s to 100 at 2 s, so it is 50 at 1.5 s.
    fade.opacityEnvelope = std::vector<double>{0, 100};
    VideoRenderClip hidden = clip(green, 0, 2, 3);
    // A width of 0 gives an empty rectangle, so this clip must not be drawn. It is topmost for the
    // whole movie, and any trace of it would turn the samples below green.
    hidden.sizeX = 0;
    VideoRenderOptions options = small();
    // White tells the requested background from a picture that was merely left black.
    options.backgroundRed = 1;
    options.backgroundGreen = 1;
    options.backgroundBlue = 1;
    const QString movie = folder.filePath(QStringLiteral("stack.mov"));
    // Given out of order: the stacking follows zOrder.
    const VideoRenderer::Result result = VideoRenderer::render({hidden, fade, middle, left}, 2, options, movie, {});
    ASSERT_FALSE(result.error) << result.error->message().toStdString();

    // targetRect puts the left clip at x 0…160 (its 160 × 180 cut fitted into 160 × 180) and the
    // blue one at x 80…240, y (from the top) 45…135.
    expectColour(pixel(movie, 0.5, 40, 20), {255, 0, 0}, "red, left top");
    // x 120 lies in red's 0…160 as well as blue's 80…240, so this sample decides the stacking
    // order.
    expectColour(pixel(movie, 0.5, 120, 90), {0, 0, 255}, "blue over red");
    expectColour(pixel(movie, 0.5, 200, 90), {0, 0, 255}, "blue over the background");
    expectColour(pixel(movie, 0.5, 200, 20), {255, 255, 255}, "background above blue");
    expectColour(pixel(movie, 0.5, 300, 170), {255, 255, 255}, "background right");
    // Blue ends at 1 s: not drawn in that frame, where green starts at opacity 0.
    expectColour(pixel(movie, 1.0, 200, 90), {255, 255, 255}, "blue gone at its end");
    // At 1.5 s the green fade is half-way: half green over red, half over the white background.
    expectColour(pixel(movie, 1.5, 40, 90), {128, 128, 0}, "half green over red");
    // Half of (0, 255, 0) and half of (255, 255, 255) add up to (128, 255, 128).
    expectColour(pixel(movie, 1.5, 300, 90), {128, 255, 128}, "half green over white");
}

TEST_F(VideoRendererTest, EveryFrameShowsEachClipsOwnSourceFrame)
{
    // Grey levels that count the source frames, so a frame taken out of order, twice or from
    // another clip's decoder shows as a wrong count.
    const auto counting = [&](const QString &name, int step) {
        // Source frame N is the grey 4 * N, so neighbouring frames differ by 4 and small rounding
        // errors do no harm. The highest frame used is 44 + 9 = 53 with grey 212, still below 255.
        // A quantiser of 0 and full chroma resolution keep the levels apart.
        return lavfi(name,
            QStringLiteral("nullsrc=s=320x180:r=30:d=3,format=rgb24,geq=r='%1*N':g='%1*N':b='%1*N'").arg(step),
            {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv444p"});
    };
    const QString a = counting(QStringLiteral("a.mp4"), 4), b = counting(QStringLiteral("b.mp4"), 4);
    VideoRenderClip under = clip(a, 0, 1.5, 0);
    VideoRenderClip over = clip(b, 0, 1.5, 1);
    // 0.3 s at 30 frames a second makes this clip start at its source frame 9.
    over.sourceOffset = 0.3;
    over.sizeX = over.sizeY = 50;
    over.targetX = over.targetY = 25;
    // The same file again, overlapping the first use: read by a decoder of its own.
    VideoRenderClip again = clip(a, 0.5, 1, 2);
    // A quarter of each side makes a picture of 80 x 45 in the corner, apart from the middle clip,
    // so each sample point below sees one clip on top.
    again.sizeX = again.sizeY = 25;
    const QString movie = folder.filePath(QStringLiteral("counting.mov"));
    const VideoRenderer::Result result = VideoRenderer::render({again, over, under}, 1.5, small(), movie, {});
    ASSERT_FALSE(result.error) << result.error->message().toStdString();
    const QString raw = folder.filePath(QStringLiteral("counting.rgb"));
    // The whole movie is decoded in one run, so the n-th picture in the raw file is the n-th frame
    // of the movie.
    const ProgramResult decoded = runProgram(
        QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", movie, "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
    ASSERT_TRUE(decoded.succeeded()) << decoded.describe();
    // Per frame: the under clip at the top right, the middle clip, and the corner clip (rows from
    // the top, so the bottom left), each as the nearest count.
    const ProgramResult read = runPython(QStringLiteral(R"(
import sys, numpy
a = numpy.fromfile(sys.argv[1], dtype=numpy.uint8).reshape(-1, 180, 320, 3).astype(float)
for f in a:
    print(*[int(round(f[y:y + 8, x:x + 8].mean() / 4)) for x, y in ((300, 4), (156, 86), (20, 160))])
)"),
        {raw});
    // Each number printed is the mean of an 8 x 8 block divided by 4, which turns the grey back
    // into a source frame number.
    ASSERT_TRUE(read.succeeded()) << read.describe();
    const QStringList lines = trimmed(read).split(QLatin1Char('\n'));
    // 1.5 s at 30 frames a second are 45 frames, one line each.
    ASSERT_EQ(lines.size(), 45);
    for (int i = 0; i < 45; ++i) {
        // Frame 20 has to read "20 29 5". Before frame 15, at 0.5 s, the corner clip has not begun
        // and its sample shows the under clip, hence the plain i.
        const QString want = QStringLiteral("%1 %2 %3").arg(i).arg(i + 9).arg(i >= 15 ? i - 15 : i);
        EXPECT_EQ(lines[i].toStdString(), want.toStdString()) << "frame " << i;
    }
}

TEST_F(VideoRendererTest, OpaqueUnscaledClipsKeepTheirPixelsAsFFmpegOverlaysThem)
{
    // BT.709 limited-range 4:2:0 sources, the movie's own form: its pictures are the sources' own
    // pixels, as ffmpeg's crop and overlay make them. A lossless encoder lets the decoded frames
    // be compared byte for byte. A clip below HD without tags (BT.601 by convention) is converted
    // through RGB, and with it the rest of its frames: there the frames only come close.
    const QStringList tagged{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries",
        "bt709", "-color_trc", "bt709", "-color_range", "tv"};
    // Sources a and b have the size of the movie made below, so a cut from them lands without
    // scaling.
    const QString a = lavfi(QStringLiteral("a.mp4"), QStringLiteral("testsrc2=s=640x360:d=1:r=30"), tagged);
    const QString b
        = lavfi(QStringLiteral("b.mp4"), QStringLiteral("mandelbrot=s=640x360:r=30,trim=duration=1"), tagged);
    const QString grey = lavfi(QStringLiteral("grey.mp4"), QStringLiteral("color=c=gray:s=320x180:d=1:r=30"));
    VideoRenderClip under = clip(a, 0, 1);
    VideoRenderClip quarter = clip(b, 0, 1, 1);
    // Source and target positions count from the bottom, while ffmpeg counts from the top. The 320
    // x 180 cut at the bottom left is therefore crop y 360 - 180 = 180, and its place is overlay y
    // 360 - 90 - 180 = 90.
    quarter.sizeX = quarter.sizeY = 50;
    quarter.targetX = quarter.targetY = 25;
    VideoRenderClip half = clip(b, 0, 1);
    half.sizeX = 50;
    half.sizeY = 100;
    half.sourceX = 0;
    // Over the quarter's top right corner, which is over the half's right edge.
    VideoRenderClip corner = clip(a, 0, 1, 2);
    // The box starts at x 320 and touches the top edge, since 360 - 180 - 180 = 0.
    corner.sizeX = corner.sizeY = 50;
    corner.targetX = corner.targetY = 50;
    VideoRenderClip converted = clip(grey, 0, 1, 1);
    // The 320 x 180 picture is fitted to 640 x 360 and then halved by the zoom, so it ends up at
    // its own size and the colour conversion is what sets it apart.
    converted.zoom = 50;
    converted.targetX = converted.targetY = 25;
    // The crops and offsets are all even, so the half-size chroma planes of 4:2:0 line up with the
    // luma and can be copied whole. Lists of several clips are out of stacking order on purpose of
    // zOrder, which decides what lies on top.
    struct Case
    {
        const char *name;
        std::vector<VideoRenderClip> clips;
        QString anchor; // ffmpeg's filter graph over a, b, [2], a white canvas, and grey
        bool exact;
    } cases[] = {
        {"a quarter over the middle", {quarter, under}, QStringLiteral("[1]crop=320:180:0:180[s];[0][s]overlay=160:90"),
            true},
        {"the left half on the backdrop", {half}, QStringLiteral("[1]crop=320:360:0:0[s];[2][s]overlay=0:0"), true},
        {"three overlapping on the backdrop", {corner, half, quarter},
            QStringLiteral("[1]split[h][q];[h]crop=320:360:0:0[hs];[2][hs]overlay=0:0[x];[q]crop=320:180:0:180[qs];"
                           "[x][qs]overlay=160:90[y];[0]crop=320:180:0:180[cs];[y][cs]overlay=320:0"),
            true},
        {"a converted clip over the middle", {converted, under}, QStringLiteral("[0][3]overlay=160:90"), false},
    };
    // The final "-" sends the raw 4:2:0 pictures to standard output, so the movie and ffmpeg's own
    // version come back in the same form.
    const auto frames = [&](const QStringList &arguments) {
        const ProgramResult run = runProgram(QStringLiteral("ffmpeg"),
            QStringList{"-v", "error"} + arguments + QStringList{"-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
        EXPECT_TRUE(run.succeeded()) << run.describe();
        return run.standardOutput;
    };
    // Clearing the override in a destructor also covers the early return of a failed ASSERT;
    // otherwise later tests would go on encoding with ffv1.
    struct EncoderOverride
    {
        EncoderOverride() { VideoRenderer::setEncoderNameOverride(QStringLiteral("ffv1")); }
        ~EncoderOverride() { VideoRenderer::setEncoderNameOverride(std::nullopt); }
    } lossless;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoRenderOptions options = small();
        options.width = 640;
        options.height = 360;
        options.backgroundRed = options.backgroundGreen = options.backgroundBlue = 1;
        const QString movie = folder.filePath(QStringLiteral("planes.mov"));
        const VideoRenderer::Result result = VideoRenderer::render(c.clips, 1, options, movie, {});
        ASSERT_FALSE(result.error) << result.error->message().toStdString();
        const QByteArray got = frames({"-i", movie});
        // The order of the inputs gives the numbers in the graphs: [0] is a, [1] is b, [2] the
        // white canvas and [3] grey. The canvas has no end of its own, so -t 1 limits the result
        // to one second.
        const QByteArray want = frames({"-i", a, "-i", b, "-f", "lavfi", "-i", "color=c=white:s=640x360:r=30", "-i",
            grey, "-filter_complex", c.anchor + QStringLiteral(",format=yuv420p"), "-t", "1"});
        // A 4:2:0 frame takes one and a half bytes a pixel, so 30 frames are 30 * 640 * 360 * 3 /
        // 2 = 10368000 bytes. Equal sizes are also what lets the loop below index both arrays with
        // one counter.
        ASSERT_EQ(got.size(), 30 * 640 * 360 * 3 / 2);
        ASSERT_EQ(got.size(), want.size());
        if (c.exact) {
            EXPECT_TRUE(got == want) << "the pictures differ from ffmpeg's";
            continue;
        }
        double squares = 0;
        for (qsizetype i = 0; i < got.size(); ++i) {
            const double d = double(std::uint8_t(got[i])) - double(std::uint8_t(want[i]));
            squares += d * d;
        }
        // This is the peak signal-to-noise ratio. More than 30 dB means a mean squared error below
        // 255 * 255 / 1000, about 65; the floor of 1e-9 avoids a division by zero for equal
        // pictures.
        EXPECT_GT(10 * std::log10(255.0 * 255.0 / std::max(squares / double(got.size()), 1e-9)), 30.0);
        EXPECT_FALSE(got == want) << "converted through RGB, not copied";
    }
}

TEST_F(VideoRendererTest, NothingIsLeftBehindByFailures)
{
    const QString source = lavfi(QStringLiteral("src.mp4"), QStringLiteral("testsrc2=s=320x180:d=1:r=30"));
    const QString movie = folder.write(QStringLiteral("old.mov"), "an older movie");
    const auto untouched = [&](const char *why) {
        QFile file(movie);
        // A failing ASSERT inside a lambda leaves just the lambda, so the test goes on with its
        // next case.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << why;
        EXPECT_EQ(file.readAll(), QByteArray("an older movie")) << why;
        EXPECT_FALSE(QFile::exists(movie + QStringLiteral(".partial"))) << why;
    };
    using Kind = VideoRendererError::Kind;

    VideoRenderer::Result result = VideoRenderer::render({}, 1, small(), movie, {});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message(),
        QStringLiteral(
            "Nothing to render \u2014 no video events found (check a strip is assigned to the Video player)."));
    untouched("no clips");

    result = VideoRenderer::render({clip(source, 0, 1)}, 1, small(), movie, {}, {}, {}, [] { return true; });
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message(), QStringLiteral("Rendering cancelled."));
    untouched("cancelled before the first frame");

    // The progress callback counts frames and the cancel callback reads that count, so the render
    // is broken off after 5 of 30 frames, when output has already begun.
    int frames = 0;
    result = VideoRenderer::render(
        {clip(source, 0, 1)}, 1, small(), movie, {}, [&](double) { ++frames; }, {}, [&] { return frames >= 5; });
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind(), Kind::cancelled);
    untouched("cancelled at frame 5");

    struct Missing
    {
        VideoRenderFormat format;
        const char *text;
    } missing[] = {
        {VideoRenderFormat::h264, "the H.264 encoder libx264 is not in this FFmpeg"},
        {VideoRenderFormat::hevc, "the HEVC encoder libx265 is not in this FFmpeg"},
        {VideoRenderFormat::proRes422, "the ProRes 422 encoder prores_ks is not in this FFmpeg"},
    };
    for (const Missing &m : missing) {
        // With the suffix the encoder cannot be found, as in an FFmpeg built without it. libx264
        // becomes libx264-absent, and the expected text is given the same suffix.
        VideoRenderer::setEncoderNameOverride(VideoRenderer::encoderName(m.format) + QStringLiteral("-absent"));
        result = VideoRenderer::render({clip(source, 0, 1)}, 1, small(m.format), movie, {});
        // Cleared before the ASSERT, which could leave the test with the override still set.
        VideoRenderer::setEncoderNameOverride(std::nullopt);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->kind(), Kind::writerSetupFailed);
        EXPECT_EQ(result.error->message(),
            QStringLiteral("Couldn't set up the video writer \u2014 ")
                + QString::fromUtf8(m.text).replace(QStringLiteral(" is not"), QStringLiteral("-absent is not")));
        untouched("missing encoder");
    }

    // Each row breaks one rule: an odd width, a width of 0, a height of 1, a rate of 0 and a rate
    // of NaN. NaN compares false with every number, so a plain check for a rate <= 0 would let it
    // pass.
    struct Size
    {
        int width, height;
        double rate;
    } sizes[] = {{321, 180, 30}, {0, 180, 30}, {320, 1, 30}, {320, 180, 0}, {320, 180, std::nan("")}};
    for (const Size &s : sizes) {
        VideoRenderOptions options = small();
        options.width = s.width;
        options.height = s.height;
        options.frameRate = s.rate;
        result = VideoRenderer::render({clip(source, 0, 1)}, 1, options, movie, {});
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->message(),
            QStringLiteral("Couldn't set up the video writer \u2014 the size must be even "
                           "and at least 2 \u00d7 2 pixels, and the frame rate above 0"));
        untouched("bad size");
    }

    // A video that cannot be read only drops its clip: the movie is still made.
    result = VideoRenderer::render(
        {clip(folder.filePath(QStringLiteral("gone.mp4")), 0, 1), clip(source, 0, 0.5)}, 0.2, small(), movie, {});
    EXPECT_FALSE(result.error);
    // The older text has 14 bytes, so a size above 1000 shows that a real movie has taken its
    // place.
    EXPECT_GT(QFileInfo(movie).size(), 1000);
}

TEST(VideoRenderClip, OpacityRule)
{
    VideoRenderClip clip;
    clip.time = 10;
    clip.duration = 2;
    clip.opacity = 150;
    EXPECT_EQ(clip.opacityAt(11), 150) << "the plain opacity is not clamped here";
    clip.opacityEnvelope = std::vector<double>{40};
    EXPECT_EQ(clip.opacityAt(11), 150) << "an envelope of one value is ignored";
    clip.opacityEnvelope = std::vector<double>{0, 200};
    // Half a second into two is a quarter of the way, and 0.25 * 200 = 50. At 11.5 the value would
    // be 150 and comes back as 100, so envelope values are clamped although the plain opacity is
    // not.
    EXPECT_EQ(clip.opacityAt(10.5), 50);
    EXPECT_EQ(clip.opacityAt(11.5), 100);
    clip.duration = 0;
    // A duration of 0 leaves no progress to divide by, and the answer still has to be a number,
    // here 0.
    EXPECT_EQ(clip.opacityAt(11.5), 0);
}

} // namespace
