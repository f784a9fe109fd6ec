// How long the running application's main thread is held while the socket's `document.open` and
// `document.save` read and write a large piece: a second connection asks `app.mainPing` in a loop
// meanwhile, and the slowest answer is the longest single block. The open is made from an untitled
// document, so that closing the piece before it (the strips pane's work) is not counted. Beside it, in the same run, the
// answer of an idle main thread and python3's plistlib loading the same file (the anchor), and the
// replies' own times (which wait for the work).
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include "BenchmarkTiming.h"
#include "MainThreadWatch.h"
#include "PythonAnchor.h"
#include "RunningTessel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace {

constexpr std::chrono::milliseconds settling(400);

/// The slowest main-thread answer while one call runs and settles, and the call's own reply time;
/// both negative when the call failed.
std::pair<double, double> held(RunningTessel &tessel, const QString &method, const QJsonObject &params)
{
    std::this_thread::sleep_for(settling);
    MainThreadWatch watch(tessel.socketPath());
    if (!watch.ready())
        return {-1, -1};
    bool answered = false;
    const double reply = timed([&] { answered = tessel.call(method, params).has_value(); });
    const double longest = watch.longestAfter(settling);
    return answered ? std::pair{longest, reply} : std::pair{-1.0, -1.0};
}

/// A piece of `range(0)` strips of `range(1)` events each, opened and saved over the socket three
/// times each; the fewest of each figure.
void BM_SocketOpenAndSaveHold(benchmark::State &state)
{
    QTemporaryDir home;
    const QString piece = home.filePath(QStringLiteral("piece.tessel"));
    const QString copy = home.filePath(QStringLiteral("copy.tessel"));
    {
        QFile file(piece);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(stripPieceBytes(int(state.range(0)), int(state.range(1)))) <= 0) {
            state.SkipWithError("the piece could not be written");
            return;
        }
    }
    RunningTessel tessel(home);
    if (!tessel.connected() || !tessel.waitForLaunch()) {
        state.SkipWithError("the application did not start");
        return;
    }
    const QJsonObject openParams{{QStringLiteral("path"), piece}, {QStringLiteral("discard"), true}};
    if (!tessel.call(QStringLiteral("document.open"), openParams)) {
        state.SkipWithError(tessel.lastError().toStdString().c_str());
        return;
    }
    double openHold = 1e300, openReply = 1e300, saveHold = 1e300, saveReply = 1e300;
    for (auto _ : state) {
        if (!tessel.call(QStringLiteral("document.new"), {{QStringLiteral("discard"), true}})) {
            state.SkipWithError(tessel.lastError().toStdString().c_str());
            return;
        }
        const auto [opened, openAnswered] = held(tessel, QStringLiteral("document.open"), openParams);
        const auto [saved, saveAnswered]
            = held(tessel, QStringLiteral("document.save"), {{QStringLiteral("path"), copy}});
        if (opened < 0 || saved < 0) {
            state.SkipWithError(tessel.lastError().toStdString().c_str());
            return;
        }
        openHold = std::min(openHold, opened);
        openReply = std::min(openReply, openAnswered);
        saveHold = std::min(saveHold, saved);
        saveReply = std::min(saveReply, saveAnswered);
        state.SetIterationTime(opened + saved);
    }
    const std::map<std::string, double> python = pythonTimings(QString::fromLatin1(plistlibLoadsDumpsScript()), {piece});
    state.counters["open_hold_ms"] = openHold * 1000;
    state.counters["open_reply_ms"] = openReply * 1000;
    state.counters["save_hold_ms"] = saveHold * 1000;
    state.counters["save_reply_ms"] = saveReply * 1000;
    state.counters["idle_ping_ms"] = bestOf(20, [&] { tessel.call(QStringLiteral("app.mainPing")); }) * 1000;
    state.counters["plistlib_load_ms"] = python.count("loads") ? python.at("loads") * 1000 : -1;
    state.counters["file_MB"] = double(QFileInfo(piece).size()) / 1e6;
    state.counters["target_ms"] = 50;
}
BENCHMARK(BM_SocketOpenAndSaveHold)
    ->Args({1, 1000})
    ->Args({64, 1000})
    ->Args({400, 100})
    ->ArgNames({"strips", "events"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
