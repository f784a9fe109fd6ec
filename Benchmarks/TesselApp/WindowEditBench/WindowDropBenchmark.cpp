// A drop of many sound files from the file manager onto the pool of the real document window:
// the longest turn of the event loop from the drop until every record shows in the pool
// (`drop_ms`), for 200 WAVs made with sox beside a drop of 1 (the anchor) in the same run; and
// the same 200 taken in at once in the drop's turn (`worker` 0), as drops were before their files
// were read on a worker.
#include "TesselApp/MainWindow/Views/PoolPaneView.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <Pool/DocumentTreeView.h>
#include <Pool/PoolListView.h>

#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>

#include "WindowPiece.h"

#include <benchmark/benchmark.h>

namespace {

using WindowBench::longestTurn;
using WindowBench::quiet;
using WindowBench::WindowPiece;

/// `count` WAVs of a second of stereo sound in `folder`: one from sox, the rest copies of it.
QList<QUrl> soundFiles(const QTemporaryDir &folder, int count)
{
    const QString first = folder.filePath(QStringLiteral("take 0.wav"));
    const int status = QProcess::execute(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("2"),
            first, QStringLiteral("synth"), QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440")});
    if (status != 0)
        return {};
    QList<QUrl> urls{QUrl::fromLocalFile(first)};
    for (int i = 1; i < count; ++i) {
        const QString copy = folder.filePath(QStringLiteral("take %1.wav").arg(i));
        if (!QFile::copy(first, copy))
            return {};
        urls.append(QUrl::fromLocalFile(copy));
    }
    return urls;
}

void BM_WindowDropSoundFiles(benchmark::State &state)
{
    const int count = int(state.range(0));
    const bool onWorker = state.range(1) != 0;
    QTemporaryDir folder;
    const QList<QUrl> urls = soundFiles(folder, count);
    if (urls.size() != count) {
        state.SkipWithError("sox could not make the files");
        return;
    }
    WindowPiece piece(TimelineStripsShape{1, 1, 10, 120, 2.5, false,
                          [](int, int, int e) { return TimelineEventPlace{e * 0.25, 0.2, -60.0}; }},
        5);
    if (!piece.isOpen()) {
        state.SkipWithError("the piece did not open in its window");
        return;
    }
    QWidget *viewport = piece.window->poolColumn().treeView().listView()->viewport();
    TesselObjectList &objects = piece.document().model().objects();
    double longest = 1e300;
    for (auto _ : state) {
        const std::size_t before = objects.size();
        QMimeData files;
        files.setUrls(urls);
        const QPoint below(20, viewport->height() - 4);
        const double held = longestTurn(
            [&] {
                if (!onWorker) {
                    QStringList paths;
                    for (const QUrl &url : urls)
                        paths.append(url.toLocalFile());
                    piece.document().pool().importDroppedFiles(paths);
                    return;
                }
                QDragEnterEvent enter(below, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &enter);
                QDropEvent drop(below, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &drop);
            },
            [&] { return objects.size() >= before + std::size_t(count); });
        if (objects.size() != before + std::size_t(count)) {
            state.SkipWithError("the files did not all enter the pool");
            return;
        }
        longest = std::min(longest, held);
        state.SetIterationTime(held);
        quiet();
    }
    state.counters["drop_ms"] = longest * 1000;
    state.counters["target_ms"] = 50;
}
BENCHMARK(BM_WindowDropSoundFiles)
    ->Args({1, 1})
    ->Args({200, 1})
    ->Args({200, 0})
    ->ArgNames({"files", "worker"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
