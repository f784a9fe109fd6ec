// The inspector column offscreen with 200 rows: the first show (views made and laid out) beside
// 200 QLabels with the same texts made and laid out; and a new row list in which one value changed
// (every row view reused, counted) beside setting 200 texts on existing labels.
#include "Inspector/ObjectInspectorView.h"

#include "WidgetBenchmarkMain.h"
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int rowCount = 200;

// The default of -1 matches no row, so all values keep their own text: row 17 reads "4.25".
// Otherwise the row at `changed` shows `turn` instead.
ObjectInspectorInputs rows(int changed = -1, int turn = 0)
{
    ObjectInspectorInputs inputs;
    inputs.title = QStringLiteral("note 17");
    inputs.inspectedObjectID = QStringLiteral("E17");
    for (int i = 0; i < rowCount; ++i) {
        InspectorRow row(QStringLiteral("parameter%1").arg(i), QString::number(i * 0.25, 'f', 2), false);
        row.removable = i % 3 == 0;
        if (i == changed)
            row.value = QString::number(turn);
        inputs.rows.append(row);
    }
    return inputs;
}

// Qt posts layout requests as events. Delivering them here puts the laying out inside the measured
// time instead of leaving it pending.
void settle(QWidget &widget)
{
    widget.show();
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

void FirstShow(benchmark::State &state)
{
    const ObjectInspectorInputs inputs = rows();
    for (auto _ : state) {
        // A new view each pass, so no row view can be reused; destroying it at the end of the pass
        // is timed as well.
        auto view = std::make_unique<ObjectInspectorView>();
        view->resize(300, 800);
        view->setInputs(inputs, {});
        settle(*view);
        benchmark::DoNotOptimize(view->rowCount());
    }
}
BENCHMARK(FirstShow)->Unit(benchmark::kMillisecond);

void FirstShowLabelsAnchor(benchmark::State &state)
{
    const ObjectInspectorInputs inputs = rows();
    for (auto _ : state) {
        auto window = std::make_unique<QWidget>();
        window->resize(300, 800);
        // The layout belongs to the window and gives it the labels as children, so deleting the
        // window frees them all.
        auto *column = new QVBoxLayout(window.get());
        for (const InspectorRow &row : inputs.rows)
            column->addWidget(new QLabel(row.key + QStringLiteral("  ") + row.value));
        settle(*window);
    }
}
BENCHMARK(FirstShowLabelsAnchor)->Unit(benchmark::kMillisecond);

void NewListOneValueChanged(benchmark::State &state)
{
    ObjectInspectorView view;
    view.resize(300, 800);
    view.setInputs(rows(), {});
    // Shows and lays out the first list before the clock starts, leaving only updates in the loop.
    settle(view);
    int turn = 0;
    qsizetype reused = 0;
    for (auto _ : state) {
        // The row changed in the previous pass gets its own text back: in pass 5 row 5 becomes "5"
        // while row 4 returns from "4" to "1.00". After 200 passes the rows are gone through again
        // with higher numbers.
        view.setInputs(rows(turn % rowCount, turn), {});
        QApplication::processEvents();
        reused = view.reusedRowCount();
        ++turn;
    }
    // `reused` holds the last pass's count, so that pass decides whether the result stands.
    if (reused != rowCount)
        state.SkipWithError("a row view was made anew");
    state.counters["reused"] = double(reused);
}
BENCHMARK(NewListOneValueChanged)->Unit(benchmark::kMicrosecond);

void SetTextsAnchor(benchmark::State &state)
{
    QWidget window;
    window.resize(300, 800);
    auto *column = new QVBoxLayout(&window);
    QList<QLabel *> labels;
    // These first texts are placeholders that the first pass overwrites. The layout hands the
    // labels to the window, which frees them.
    for (int i = 0; i < rowCount; ++i)
        labels.append(new QLabel(QString::number(i)));
    for (QLabel *label : labels)
        column->addWidget(label);
    settle(window);
    int turn = 0;
    for (auto _ : state) {
        // The same texts the row list carries, built per turn as the list is.
        const ObjectInspectorInputs inputs = rows(turn % rowCount, turn);
        for (int i = 0; i < rowCount; ++i)
            labels[i]->setText(inputs.rows.at(i).value);
        // Handles the events the new texts cause within the timed pass, as NewListOneValueChanged
        // does for its rows.
        QApplication::processEvents();
        ++turn;
    }
}
BENCHMARK(SetTextsAnchor)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
