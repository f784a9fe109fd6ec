// The p-field matrix window with 1,000 instruments of 16 p-fields: one repaint of the table
// against reading every visible cell through its model, and one cell keystroke with its table
// update against one setInstruments of the same list, each pair in the same iterations.
#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/CsoundPatchHub.h"
#include "TesselApp/Csound/Views/CsoundPFieldMatrixView.h"
#include "TesselApp/Csound/Views/CsoundPFieldTableModel.h"

#include "BenchmarkTiming.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QTableView>

#include <benchmark/benchmark.h>

namespace {

// Gives 1,000 rows with 16 keys each, 16,000 cells in total. The key text carries both indices,
// such as key500_3, so no two cells start out equal.
QList<CsoundInstrumentMapping> bigMatrix()
{
    QList<CsoundInstrumentMapping> instruments;
    for (int i = 0; i < 1000; ++i) {
        QStringList keys;
        for (int k = 0; k < 16; ++k)
            keys.append(QStringLiteral("key%1_%2").arg(i).arg(k));
        instruments.append({CsoundInstrumentMapping::newID(), CsoundInstrumentID::number(i + 1), keys});
    }
    return instruments;
}

struct Window
{
    // The view's constructor takes no patch, so the patch is filled and put in the shared hub
    // before the view is made. The events are then run so that showing and layout are done before
    // timing starts.
    Window()
    {
        patch.setInstruments(bigMatrix());
        CsoundPatchHub::shared().setPatch(&patch);
        view = std::make_unique<CsoundPFieldMatrixView>();
        view->resize(1400, 900);
        view->show();
        QApplication::processEvents();
    }
    // The view goes first, then the hub lets go of its pointer, and the patch member dies last,
    // after this body. Another order would leave the view or the hub pointing at a dead patch.
    ~Window()
    {
        view.reset();
        CsoundPatchHub::shared().setPatch(nullptr);
    }
    CsoundDocumentPatch patch;
    std::unique_ptr<CsoundPFieldMatrixView> view;
};

void BM_PFieldTableRepaint(benchmark::State &state)
{
    Window window;
    QTableView *table = window.view->table();
    const QAbstractItemModel *model = table->model();
    double bestRead = 1e300;
    double bestPaint = 1e300;
    for (auto _ : state) {
        // The anchor: every visible cell's text and key flag, read through the model.
        const int first = table->rowAt(0);
        // rowAt gives -1 where no row lies, as when the rows end above the bottom edge; max then
        // falls back to the first row. With first 0 and last 24, the inclusive loop reads 25 rows.
        const int last = std::max(first, table->rowAt(table->viewport()->height() - 1));
        const double read = cpuTimed([&] {
            for (int row = first; row <= last; ++row)
                for (int column = 0; column < model->columnCount(); ++column) {
                    const QModelIndex index = model->index(row, column);
                    benchmark::DoNotOptimize(index.data());
                    benchmark::DoNotOptimize(index.data(CsoundPFieldTableModel::hasKeyRole));
                }
        });
        // repaint() paints before it returns, whereas update() would merely queue the work and
        // leave the timer with nothing to measure.
        const double paint = cpuTimed([&] { table->viewport()->repaint(); });
        bestRead = std::min(bestRead, read);
        bestPaint = std::min(bestPaint, paint);
        state.SetIterationTime(paint);
    }
    state.counters["repaint_ms"] = bestPaint * 1e3;
    state.counters["read_cells_ms"] = bestRead * 1e3;
    state.counters["ratio"] = bestPaint / bestRead;
}

void BM_PFieldCellKeystroke(benchmark::State &state)
{
    Window window;
    PFieldMatrixEditing &editing = window.view->editing();
    // The id is taken once, before the loop. The list copied below keeps the same ids, so setting
    // it again does not make this one stale.
    const QString id = window.patch.instruments().at(500).id;
    QList<CsoundInstrumentMapping> alternate = window.patch.instruments();
    double bestSet = 1e300;
    double bestKey = 1e300;
    int turn = 0;
    for (auto _ : state) {
        // The anchor: one setInstruments of the same list with one key changed.
        alternate[500].fieldMap[3] = QStringLiteral("anchor%1").arg(turn);
        // The key was changed before the timer started, so a detach of the shared list is not
        // counted here.
        const double set = cpuTimed([&] { window.patch.setInstruments(alternate); });
        // The turn number makes each text new: anchor0, typed0, anchor1, typed1. Neither the
        // anchor nor the keystroke ever writes the text that the cell already holds.
        const QString typed = QStringLiteral("typed%1").arg(turn++);
        // The keystroke's time includes the view's refresh, so it covers the edit and bringing the
        // table up to date.
        const double key = cpuTimed([&] {
            editing.setField(id, 3, typed);
            window.view->refresh();
        });
        bestSet = std::min(bestSet, set);
        bestKey = std::min(bestKey, key);
        state.SetIterationTime(key);
    }
    state.counters["keystroke_ms"] = bestKey * 1e3;
    state.counters["setInstruments_ms"] = bestSet * 1e3;
    state.counters["ratio"] = bestKey / bestSet;
}

} // namespace

// With manual time, the reported figure is what SetIterationTime received, so the anchor's work in
// the loop is left out of it.
BENCHMARK(BM_PFieldTableRepaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_PFieldCellKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);
