// Bouncing a 10-minute stereo document of 8 events, each a 10-minute 44.1 kHz file, at 48 kHz,
// beside `sox -m` mixing the same 8 files with `rate 48k` in the same run; the process's peak
// resident memory after the bounce.
#include "TesselApp/Playback/AudioBounce.h"

#include "BenchmarkTiming.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(1800000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void BM_BounceBesideSoxMix(benchmark::State &state)
{
    QTemporaryDir folder;
    QStringList files;
    AudioBouncePlan plan;
    for (int i = 0; i < 8; ++i) {
        const QString path = folder.filePath(QStringLiteral("f%1.wav").arg(i));
        if (!run(QStringLiteral("sox"),
                {"-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", "600", "sine",
                    QString::number(200 + 50 * i), "vol", "0.1"})) {
            state.SkipWithError("sox could not make the files");
            return;
        }
        files.append(path);
        AudioBouncePlan::Item item;
        item.path = path;
        item.duration = 600;
        item.values.insert(TCKey("filePath"), TCValue(path));
        plan.items.push_back(item);
    }
    plan.totalDuration = 600;
    plan.width = 2;
    plan.fadeMilliseconds = 5;
    plan.options.sampleRate = 48000;
    plan.options.bitDepth = AudioBounceBitDepth::twentyFour;
    const QString bounced = folder.filePath(QStringLiteral("bounce.wav"));
    const QString mixed = folder.filePath(QStringLiteral("sox.wav"));
    double bounceSeconds = 0, soxSeconds = 0;
    for (auto _ : state) {
        bounceSeconds = timed([&] { AudioBounce::render(plan, bounced); });
        soxSeconds = timed([&] {
            run(QStringLiteral("sox"), QStringList{"-m"} + files + QStringList{"-b", "24", mixed, "rate", "48k"});
        });
        state.SetIterationTime(bounceSeconds);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["bounce_s"] = bounceSeconds;
    state.counters["sox_mix_s"] = soxSeconds;
    state.counters["ratio"] = bounceSeconds / soxSeconds;
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_BounceBesideSoxMix)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
