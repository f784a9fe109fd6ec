// The pool pane's refresh after an edit that changes no pool node, in a pool of 10,000 objects,
// beside the tree's own check of equal inputs in the same iterations; and the Edit menu's pool
// commands for 10,000 selected ids beside computing their item table alone.
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/MainWindow/PoolMenuModel.h"
#include "TesselApp/MainWindow/Views/DocumentMenuContext.h"
#include "TesselApp/MainWindow/Views/PoolMenuCommands.h"
#include "TesselApp/MainWindow/Views/PoolPaneView.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <Pool/DocumentTreeView.h>

#include "BenchmarkTiming.h"

#include <QtWidgets/QMenu>

#include <benchmark/benchmark.h>

namespace {

constexpr int objectCount = 10'000;

// Objects are appended straight to the model's list, so the index is reset and the tree refreshed
// afterwards, once for the whole batch instead of per object.
std::unique_ptr<TesselDocument> poolOf(int count)
{
    auto document = std::make_unique<TesselDocument>();
    for (int i = 0; i < count; ++i) {
        TesselObjectPtr object = TesselObject::make<TesselObject>();
        object->setValueForKey(TCValue(QStringLiteral("object %1").arg(i)), TCKey("name"));
        document->model().objects().push_back(object);
    }
    document->resetObjectIndex();
    document->pool().treeRefresh();
    return document;
}

void BM_PoolPaneRefreshBesideTheTreesCheck(benchmark::State &state)
{
    std::unique_ptr<TesselDocument> document = poolOf(objectCount);
    // Declared after the document it refers to, so it is destroyed first.
    PoolPaneView pane(*document);
    pane.resize(300, 800);
    DocumentTreeView &tree = pane.treeView();
    // The count before the loop is the baseline, so the builds made while setting up the pane are
    // not charged to the refreshes.
    const int builds = tree.rowModelBuilds();
    double bestPane = 1e300;
    double bestCheck = 1e300;
    for (auto _ : state) {
        // An edit outside the pool: the document's ticker moves, no node changes.
        document->editTicker().advance();
        // The check reads the inputs twice, compares the two, and hands the tree back what it
        // already has, with its own callbacks.
        bestCheck = std::min(bestCheck, cpuTimed([&] {
            const DocumentTreeInputs inputs = tree.inputs();
            benchmark::DoNotOptimize(inputs.drawsLike(tree.inputs()));
            tree.setInputs(inputs, tree.callbacks());
        }));
        // The check has already run in this pass, so the pane's refresh meets a tree whose inputs
        // were just set to equal values.
        const double seconds = cpuTimed([&] { pane.refreshNow(); });
        bestPane = std::min(bestPane, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["pane_us"] = bestPane * 1e6;
    state.counters["tree_check_us"] = bestCheck * 1e6;
    state.counters["vs_tree_check"] = bestPane / bestCheck;
    // The difference from the baseline; 0 means that none of the iterations rebuilt the rows.
    state.counters["row_rebuilds"] = tree.rowModelBuilds() - builds;
}
BENCHMARK(BM_PoolPaneRefreshBesideTheTreesCheck)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(50);

void BM_EditMenuBesideItsItemTable(benchmark::State &state)
{
    std::unique_ptr<TesselDocument> document = poolOf(objectCount);
    QSet<QString> all;
    for (const TesselObjectPtr &object : document->model().objects())
        all.insert(object->uuid());
    // Selects each object made above, so the menu has to deal with 10,000 ids.
    document->pool().setSelectedTreeNodeIDs(all);
    QMenu edit;
    QAction *preferences = edit.addAction(QStringLiteral("Preferences\u2026"));
    DocumentMenuContext context;
    // The context asks for its document through a function that returns this plain pointer. The
    // owner is declared before the commands and so outlives them.
    TesselDocument *raw = document.get();
    context.document = [raw] { return raw; };
    PoolMenuCommands commands(edit, preferences, context);
    double bestMenu = 1e300;
    double bestTable = 1e300;
    for (auto _ : state) {
        // Builds the item table alone and drops it.
        bestTable = std::min(bestTable, cpuTimed([&] { benchmark::DoNotOptimize(PoolMenuModel::build(raw)); }));
        const double seconds = cpuTimed([&] { commands.rebuild(); });
        bestMenu = std::min(bestMenu, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["menu_ms"] = bestMenu * 1e3;
    state.counters["table_ms"] = bestTable * 1e3;
    // A value of 1.5 means that the best rebuild took half as long again as the best table.
    state.counters["vs_table"] = bestMenu / bestTable;
}
BENCHMARK(BM_EditMenuBesideItsItemTable)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
