// How long the running application's main thread is held by a first selection of every event of one
// large sequence, by a Transpose of that selection and by its undo and redo: a second connection asks
// `app.mainPing` in a loop while the edit runs and the window catches up (the strips' readiness and
// the playback preparation walk the edited events), and the slowest answer is the longest single
// block. Beside it, in the same run, the answer of an idle main thread and the same edits at 1,000
// events.
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>

#include "BenchmarkTiming.h"
#include "MainThreadWatch.h"
#include "RunningTessel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

constexpr std::chrono::milliseconds settling(400);

struct Session
{
    QTemporaryDir home;
    QString piece = home.filePath(QStringLiteral("piece.tessel"));
    std::optional<RunningTessel> tessel;
    QJsonArray ids;

    /// The piece of one sequence of `events` notes, opened, with the ids of its events in order.
    bool open(int events)
    {
        QFile file(piece);
        if (!file.open(QIODevice::WriteOnly) || file.write(stripPieceBytes(1, events, true)) <= 0)
            return false;
        file.close();
        tessel.emplace(home);
        if (!tessel->connected() || !tessel->waitForLaunch())
            return false;
        return reopen();
    }

    bool reopen()
    {
        if (!tessel->call(
                QStringLiteral("document.open"), {{QStringLiteral("path"), piece}, {QStringLiteral("discard"), true}}))
            return false;
        ids = eventIDs();
        return !ids.isEmpty();
    }

    QJsonArray eventIDs()
    {
        QJsonArray out;
        if (const std::optional<QJsonValue> listed = tessel->call(QStringLiteral("events.list")))
            for (const QJsonValue event : listed->toObject().value(QStringLiteral("events")).toArray())
                out.append(event.toObject().value(QStringLiteral("id")));
        return out;
    }

    /// The slowest main-thread answer while `edit` runs and settles, and the edit's own reply time.
    std::pair<double, double> blocked(const QString &method, const QJsonObject &params)
    {
        std::this_thread::sleep_for(settling);
        MainThreadWatch watch(tessel->socketPath());
        if (!watch.ready())
            return {-1, -1};
        bool answered = false;
        const double reply = timed([&] { answered = tessel->call(method, params).has_value(); });
        const double longest = watch.longestAfter(settling);
        return answered ? std::pair{longest, reply} : std::pair{-1.0, -1.0};
    }

    std::string failure() const
    {
        return tessel ? tessel->lastError().toStdString() : std::string("the piece could not be written");
    }

    double idleAnswer()
    {
        return bestOf(20, [&] { tessel->call(QStringLiteral("app.mainPing")); });
    }
};

/// One edit, the longest main-thread block it causes and its reply, at the fewest of the iterations;
/// `prepare` readies each iteration's freshly opened piece, `check` reads what the edit left.
struct Edit
{
    QString method;
    /// None: the ids of every event.
    std::optional<QJsonObject> params;
    std::function<bool(Session &)> prepare = [](Session &) { return true; };
    std::function<bool(Session &)> check = [](Session &) { return true; };
};

void measureBlock(benchmark::State &state, Session &session, const Edit &edit, double targetMS)
{
    if (!session.open(int(state.range(0)))) {
        state.SkipWithError(session.failure().c_str());
        return;
    }
    double longest = 1e300;
    double reply = 1e300;
    bool checked = true;
    for (auto _ : state) {
        if (!session.reopen() || !edit.prepare(session)) {
            state.SkipWithError("the piece did not open again");
            return;
        }
        const QJsonObject params = edit.params.value_or(QJsonObject{{QStringLiteral("ids"), session.ids}});
        const auto [block, answered] = session.blocked(edit.method, params);
        if (block < 0) {
            state.SkipWithError("the edit failed");
            return;
        }
        checked = checked && edit.check(session);
        longest = std::min(longest, block);
        reply = std::min(reply, answered);
        state.SetIterationTime(block);
    }
    state.counters["longest_block_ms"] = longest * 1000;
    state.counters["reply_ms"] = reply * 1000;
    state.counters["idle_ping_ms"] = session.idleAnswer() * 1000;
    state.counters["checked"] = checked ? 1 : 0;
    state.counters["target_ms"] = targetMS;
}

void BM_FirstSelectionBlock(benchmark::State &state)
{
    Session session;
    measureBlock(state, session, {QStringLiteral("selection.set"), std::nullopt}, 50);
}
BENCHMARK(BM_FirstSelectionBlock)->Arg(1000)->Arg(50000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

const QJsonObject transposeParams{{QStringLiteral("name"), QStringLiteral("Transpose")},
    {QStringLiteral("parameters"), QJsonObject{{QStringLiteral("transposeFactor"), 1.5}}}};

bool selectEveryEvent(Session &opened)
{
    return opened.tessel->call(QStringLiteral("selection.set"), {{QStringLiteral("ids"), opened.ids}}).has_value();
}

/// The first event's frequency.
double firstFrequency(Session &opened)
{
    const std::optional<QJsonValue> listed = opened.tessel->call(QStringLiteral("events.list"));
    const QJsonArray events = listed ? listed->toObject().value(QStringLiteral("events")).toArray() : QJsonArray();
    return events.isEmpty() ? -1 : events.first().toObject().value(QStringLiteral("frequency")).toDouble(-1);
}

/// "checked": the transposed events stand in their sequence in the order they had.
void BM_TransposeSelectionBlock(benchmark::State &state)
{
    Session session;
    Edit transpose{QStringLiteral("functions.run"), transposeParams};
    transpose.prepare = selectEveryEvent;
    transpose.check = [](Session &opened) { return opened.eventIDs() == opened.ids; };
    measureBlock(state, session, transpose, 50);
}
BENCHMARK(BM_TransposeSelectionBlock)
    ->Arg(1000)
    ->Arg(50000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// The undo (range(1) 0) or the redo (1) of that Transpose; "checked": the first event's frequency
/// is its own again, or transposed again.
void BM_TransposeUndoRedoBlock(benchmark::State &state)
{
    Session session;
    const bool redo = state.range(1) == 1;
    auto before = std::make_shared<double>(0);
    Edit step{redo ? QStringLiteral("document.redo") : QStringLiteral("document.undo"), QJsonObject()};
    step.prepare = [redo, before](Session &opened) {
        *before = firstFrequency(opened);
        if (!selectEveryEvent(opened) || !opened.tessel->call(QStringLiteral("functions.run"), transposeParams))
            return false;
        return !redo || opened.tessel->call(QStringLiteral("document.undo")).has_value();
    };
    step.check = [redo, before](Session &opened) {
        const double expected = redo ? *before * 1.5 : *before;
        return *before > 0 && std::abs(firstFrequency(opened) - expected) < 1e-6 * expected;
    };
    measureBlock(state, session, step, 50);
}
BENCHMARK(BM_TransposeUndoRedoBlock)
    ->Args({1000, 0})
    ->Args({50000, 0})
    ->Args({1000, 1})
    ->Args({50000, 1})
    ->ArgNames({"events", "redo"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
