// Bouncing a 10-minute stereo document of 8 events, each a 10-minute 44.1 kHz file, at 48 kHz 24-bit,
// beside `sox -m` mixing the same 8 files with `rate 48k` in the same run: wall time (the fewest of
// three runs), CPU time of all threads, and peak resident memory, each for the bounce and for sox
// (the bounce's also as its growth over what the process held before it).
#include "TesselApp/Playback/AudioBounce.h"

#include "BenchmarkTiming.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>

namespace {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(1800000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

/// A line of this process's status ("VmHWM:", "VmRSS:") in MiB.
double statusMiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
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
    double bounceSeconds = 1e300, soxSeconds = 1e300, bounceCPU = 1e300, soxCPU = 1e300, bouncePeak = 0;
    double bounceGrowth = 0, soxPeak = 0;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            resetPeak();
            const double resident = statusMiB("VmRSS:");
            const double cpuBefore = cpuSeconds(RUSAGE_SELF);
            bounceSeconds = std::min(bounceSeconds, timed([&] { AudioBounce::render(plan, bounced); }));
            bounceCPU = std::min(bounceCPU, cpuSeconds(RUSAGE_SELF) - cpuBefore);
            bouncePeak = std::max(bouncePeak, statusMiB("VmHWM:"));
            bounceGrowth = std::max(bounceGrowth, statusMiB("VmHWM:") - resident);
            const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
            // GNU time reports sox's own peak: a child's peak counted here would start from this
            // process's size at the fork.
            const QString peakFile = folder.filePath(QStringLiteral("sox-peak.txt"));
            soxSeconds = std::min(soxSeconds, timed([&] {
                run(QStringLiteral("/usr/bin/time"),
                    QStringList{"-f", "%M", "-o", peakFile, "sox", "-m"} + files
                        + QStringList{"-b", "24", mixed, "rate", "48k"});
            }));
            soxCPU = std::min(soxCPU, cpuSeconds(RUSAGE_CHILDREN) - childBefore);
            QFile peakText(peakFile);
            if (peakText.open(QIODevice::ReadOnly))
                soxPeak = std::max(soxPeak, peakText.readAll().trimmed().toDouble() / 1024);
        }
        state.SetIterationTime(bounceSeconds);
    }
    state.counters["bounce_s"] = bounceSeconds;
    state.counters["sox_mix_s"] = soxSeconds;
    state.counters["time_ratio"] = bounceSeconds / soxSeconds;
    state.counters["bounce_cpu_s"] = bounceCPU;
    state.counters["sox_cpu_s"] = soxCPU;
    state.counters["cpu_ratio"] = bounceCPU / soxCPU;
    state.counters["bounce_peak_rss_MiB"] = bouncePeak;
    state.counters["bounce_rss_growth_MiB"] = bounceGrowth;
    state.counters["sox_peak_rss_MiB"] = soxPeak;
}
BENCHMARK(BM_BounceBesideSoxMix)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
