// Building and reading frame caches, each figure beside ffmpeg doing the same work on the same
// file in the same run.

#include <TesselVideoCache/VideoFrameCacheGenerator.h>
#include <TesselVideoCache/VideoFrameCacheReader.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs ffmpeg to its end and returns whether it exited normally with code 0. The time is written
// only on success and includes starting the process, so callers must check the result before using
// it.
bool runFFmpeg(const QStringList &arguments, double *seconds = nullptr)
{
    // Repeated iterations write to the same output path, so -y lets ffmpeg overwrite it, and
    // -nostdin keeps it from waiting for input.
    QStringList all{
        QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y")};
    all += arguments;
    QProcess process;
    const Clock::time_point start = Clock::now();
    process.start(QStringLiteral("ffmpeg"), all);
    // Starting may take 10 s, but -1 lets the run itself take as long as it needs. The exit status
    // is tested before the exit code, which means nothing after a crash.
    if (!process.waitForStarted(10000) || !process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg %s failed: %s\n", qPrintable(all.join(QLatin1Char(' '))),
            process.readAllStandardError().constData());
        return false;
    }
    if (seconds)
        *seconds = secondsSince(start);
    return true;
}

// A 10 s 1920 × 1080 30 fps H.264 file, made once per run.
struct Fixture
{
    // Removes the folder with the video, caches and ffmpeg outputs when the fixture is destroyed
    // at program exit.
    QTemporaryDir folder;
    QString video;
    // Stays false when the folder or the encode fails; both benchmarks test it and skip with an
    // error.
    bool ready = false;

    Fixture()
    {
        video = folder.filePath(QStringLiteral("hd.mp4"));
        // The folder is tested first, so ffmpeg never runs without a place to write. 30 frames a
        // second for 10 s gives 300 frames.
        ready = folder.isValid()
            && runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=10"), QStringLiteral("-c:v"),
                QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), video});
    }
    QString path(const QString &name) const { return folder.filePath(name); }
};

const Fixture &fixture()
{
    // Encoded on the first call, so a run whose filter leaves out both benchmarks doesn't pay for
    // it. Later calls share the same file.
    static const Fixture instance;
    return instance;
}

// Our generator against the matching ffmpeg command, alternating in every iteration.
void BM_GenerateCache(benchmark::State &state)
{
    const Fixture &f = fixture();
    if (!f.ready) {
        state.SkipWithError("no fixture");
        return;
    }
    const auto format = static_cast<VideoFrameCacheFormat>(state.range(0));
    const QString destination = f.path(QStringLiteral("hd-%1.tesselpreview").arg(state.range(0)));
    // Both commands scale to the 320 × 180 the generator is given. The raw one writes three bytes
    // per pixel, 320 × 180 × 3 = 172,800 bytes a frame.
    const QStringList anchor = format == VideoFrameCacheFormat::jpeg
        ? QStringList{QStringLiteral("-i"), f.video, QStringLiteral("-vf"), QStringLiteral("scale=320:180"),
            QStringLiteral("-c:v"), QStringLiteral("mjpeg"), QStringLiteral("-q:v"), QStringLiteral("3"),
            QStringLiteral("-f"), QStringLiteral("image2pipe"), f.path(QStringLiteral("out.mjpeg"))}
        : QStringList{QStringLiteral("-i"), f.video, QStringLiteral("-vf"), QStringLiteral("scale=320:180"),
            QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
            f.path(QStringLiteral("out.rgb"))};
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        TesselError error;
        if (!VideoFrameCacheGenerator::generate(f.video, 320, 180, destination, format, {}, &error)) {
            state.SkipWithError(qPrintable(error.description()));
            return;
        }
        // Read before ffmpeg starts, so the reported time covers the generator alone.
        const double elapsed = secondsSince(start);
        state.SetIterationTime(elapsed);
        ours += elapsed;
        double anchorSeconds = 0;
        if (!runFFmpeg(anchor, &anchorSeconds)) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        theirs += anchorSeconds;
    }
    const double n = double(state.iterations());
    state.counters["ours_s"] = ours / n;
    state.counters["ffmpeg_s"] = theirs / n;
    // Both sums cover the same iterations, so they divide directly. Below 1 the generator was
    // faster: 2 s against 4 s gives 0.5.
    state.counters["ratio"] = ours / theirs;
    state.SetLabel(format == VideoFrameCacheFormat::jpeg ? "jpeg vs ffmpeg mjpeg -q:v 3" : "raw vs ffmpeg rgb24");
}
// The argument is the format's enum value, cast back from range(0). The count is fixed at three
// because each iteration processes the whole video twice, once per side.
BENCHMARK(BM_GenerateCache)
    ->Arg(int(VideoFrameCacheFormat::jpeg))
    ->Arg(int(VideoFrameCacheFormat::raw))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One frame of a 320 × 180 cache by index, as the video player asks for it.
void BM_FrameAt(benchmark::State &state)
{
    const Fixture &f = fixture();
    if (!f.ready) {
        state.SkipWithError("no fixture");
        return;
    }
    const auto format = static_cast<VideoFrameCacheFormat>(state.range(0));
    const QString cache = f.path(QStringLiteral("read-%1.tesselpreview").arg(state.range(0)));
    // The library may call this function several times while it settles on an iteration count. The
    // cache is therefore built once per format and reused, outside the timed loop.
    if (!QFile::exists(cache) && !VideoFrameCacheGenerator::generate(f.video, 320, 180, cache, format)) {
        state.SkipWithError("could not build the cache");
        return;
    }
    const std::optional<VideoFrameCacheReader> reader = VideoFrameCacheReader::open(cache);
    if (!reader) {
        state.SkipWithError("could not open the cache");
        return;
    }
    const std::int64_t count = reader->header().frameCount;
    std::int64_t index = 0;
    for (auto _ : state) {
        TCByteBlock frame = reader->frame(index);
        // Keeps the compiler from dropping the read as unused.
        benchmark::DoNotOptimize(frame.data());
        if (frame.isNull()) {
            state.SkipWithError("no frame");
            return;
        }
        // Steps of 7 avoid asking for neighbouring frames in turn, and the remainder keeps the
        // index below count. With 300 frames, 294 is followed by 1, and every index comes up
        // before one repeats, as 7 and 300 share no factor.
        index = (index + 7) % count;
    }
    state.SetLabel(format == VideoFrameCacheFormat::jpeg ? "jpeg 320x180 (target <= 1 ms)" : "raw slice 320x180");
}
// No fixed iteration count here: a single read is short, so the library chooses how many to run.
BENCHMARK(BM_FrameAt)
    ->Arg(int(VideoFrameCacheFormat::jpeg))
    ->Arg(int(VideoFrameCacheFormat::raw))
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
