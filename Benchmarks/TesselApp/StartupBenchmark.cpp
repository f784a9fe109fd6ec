// Start-up to the first document window with 20 plug-in libraries installed, against none. Each
// iteration starts the application offscreen in fresh folders and stops it once it logs the first
// window.
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>

namespace {

// Measures cold starts of the real executable as a child process. The benchmark passes its plug-in
// count to a helper, which prepares a throwaway home, launches the application and scans its
// standard error for the first-window message. The elapsed seconds come back as the iteration's
// manual time, so copying plug-ins and shutting down are not counted.
constexpr int pluginCount = 20;

/// Seconds until the first window, or a negative number when it never came.
double startOnce(int plugins)
{
    // Declared before the process so that it is destroyed after it: the folders outlast the child
    // that uses them.
    QTemporaryDir home;
    if (plugins > 0) {
        const QString folder = home.filePath(QStringLiteral("data/Tessel/Plugins/Functions"));
        QDir().mkpath(folder);
        for (int i = 0; i < plugins; ++i)
            QFile::copy(
                QStringLiteral(TESSEL_SAMPLE_PLUGIN_PATH), QDir(folder).filePath(QStringLiteral("sample%1.so").arg(i)));
    }
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("de.dravolt.tessel.startup.info=true"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    app.setProcessEnvironment(env);
    // waitForReadyRead() watches only the current read channel, and the awaited message is looked
    // for on standard error.
    app.setReadChannel(QProcess::StandardError);
    const auto began = std::chrono::steady_clock::now();
    app.start(QStringLiteral(TESSEL_EXECUTABLE), {});
    QByteArray log;
    double seconds = -1;
    // A wait that times out does not end the loop while the process still runs; an exit with
    // nothing left to read does.
    while (app.waitForReadyRead(20000) || app.state() == QProcess::Running) {
        // Chunks are joined because the message may arrive split across two reads.
        log += app.readAllStandardError();
        if (log.contains("Start-up: first document window shown")) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            break;
        }
        // Checked only between waits: with no output at all, the checks fall at about 20 s and 40
        // s, so it gives up at 40 s.
        if (std::chrono::steady_clock::now() - began > std::chrono::seconds(30))
            break;
    }
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    app.waitForFinished(10000);
    return seconds;
}

void BM_StartUpToTheFirstWindow(benchmark::State &state)
{
    const int plugins = int(state.range(0));
    for (auto _ : state) {
        const double seconds = startOnce(plugins);
        if (seconds < 0) {
            state.SkipWithError("the application logged no first window");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

} // namespace

// No plug-ins is the anchor.
BENCHMARK(BM_StartUpToTheFirstWindow)
    ->Arg(0)
    ->Arg(pluginCount)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
