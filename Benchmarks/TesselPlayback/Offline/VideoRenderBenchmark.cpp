// Rendering 10 s of 1080p30 H.264 from two overlapping 1080p clips (the second cropped to its
// lower-left quarter and laid over the middle of the first) beside ffmpeg's overlay filter doing
// the same with libx264 on the same inputs in the same run. Beside the wall times, the processor
// time of all threads of each: on a loaded machine it, not the wall time, tells the two apart.
// Three rounds, the two taking turns to go first; the figures are the medians, each ratio the
// median of the rounds' own ratios (a round's two runs meet much the same load). Beside them,
// whether the two movies' decoded frames are the same, frame for frame.
#include "TesselPlayback/VideoRenderer.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

namespace {

bool runFFmpeg(const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments);
    const bool ran
        = process.waitForFinished(1800000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output)
        *output = process.readAllStandardOutput();
    return ran;
}

// The digests of a movie's decoded frames, without their times (the two movies count time apart).
QByteArrayList frameDigests(const QString &movie)
{
    QByteArray listing;
    QByteArrayList digests;
    if (runFFmpeg({"-i", movie, "-f", "framemd5", "-"}, &listing))
        for (const QByteArray &line : listing.split('\n'))
            if (!line.startsWith('#') && !line.trimmed().isEmpty())
                digests.append(line.mid(line.lastIndexOf(',') + 1).trimmed());
    return digests;
}

double processorSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Spent
{
    double wall = 0, processor = 0;
};

// `who`: this process (the render's threads) or its finished children (ffmpeg).
template <typename Body> Spent spent(int who, Body body)
{
    const double processor = processorSeconds(who);
    const auto started = std::chrono::steady_clock::now();
    body();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
        processorSeconds(who) - processor};
}

void BM_RenderBesideFFmpegOverlay(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString a = folder.filePath(QStringLiteral("a.mp4")), b = folder.filePath(QStringLiteral("b.mp4"));
    if (!runFFmpeg({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:d=10:r=30", "-c:v", "libx264", "-preset", "ultrafast",
            "-pix_fmt", "yuv420p", a})
        || !runFFmpeg({"-f", "lavfi", "-i", "mandelbrot=s=1920x1080:r=30", "-t", "10", "-c:v", "libx264", "-preset",
            "ultrafast", "-pix_fmt", "yuv420p", b})) {
        state.SkipWithError("ffmpeg could not make the clips");
        return;
    }
    VideoRenderClip under;
    under.filePath = a;
    under.duration = 10;
    VideoRenderClip over = under;
    over.filePath = b;
    over.zOrder = 1;
    over.sizeX = over.sizeY = 50;
    over.targetX = over.targetY = 25;
    VideoRenderOptions options;
    const QString movie = folder.filePath(QStringLiteral("render.mov"));
    const QString anchor = folder.filePath(QStringLiteral("anchor.mov"));
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::vector<double> renderWall, renderCpu, ffmpegWall, ffmpegCpu, wallRatio, cpuRatio;
    double load[1] = {0};
    getloadavg(load, 1);
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            Spent render, ffmpeg;
            const auto ours = [&] {
                render = spent(RUSAGE_SELF, [&] { VideoRenderer::render({under, over}, 10, options, movie, {}); });
            };
            const auto theirs = [&] {
                ffmpeg = spent(RUSAGE_CHILDREN, [&] {
                    runFFmpeg({"-i", a, "-i", b, "-filter_complex", "[1]crop=960:540:0:540[s];[0][s]overlay=480:270",
                        "-t", "10", "-c:v", "libx264", "-pix_fmt", "yuv420p", anchor});
                });
            };
            if (round % 2) {
                theirs();
                ours();
            } else {
                ours();
                theirs();
            }
            renderWall.push_back(render.wall);
            renderCpu.push_back(render.processor);
            ffmpegWall.push_back(ffmpeg.wall);
            ffmpegCpu.push_back(ffmpeg.processor);
            wallRatio.push_back(render.wall / ffmpeg.wall);
            cpuRatio.push_back(render.processor / ffmpeg.processor);
        }
        state.SetIterationTime(median(renderWall));
    }
    state.counters["render_s"] = median(renderWall);
    state.counters["ffmpeg_overlay_s"] = median(ffmpegWall);
    state.counters["ratio"] = median(wallRatio);
    state.counters["render_cpu_s"] = median(renderCpu);
    state.counters["ffmpeg_overlay_cpu_s"] = median(ffmpegCpu);
    state.counters["cpu_ratio"] = median(cpuRatio);
    state.counters["load_average"] = load[0];
    const QByteArrayList ours = frameDigests(movie);
    state.counters["frames_as_ffmpeg"] = !ours.isEmpty() && ours == frameDigests(anchor);
}
BENCHMARK(BM_RenderBesideFFmpegOverlay)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
