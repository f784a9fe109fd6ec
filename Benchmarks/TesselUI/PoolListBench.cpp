// The pool list on a 10,000-node forest, all expanded: rebuilding the rows after a new revision
// against one `flattened` walk of the same forest; sorting by name against a stable sort of the
// 10,000 names alone with the same comparison; repainting a 40-row viewport against drawing those
// rows' names alone; and the text measurements of an unchanged pool (none).
#include "Pool/DocumentTreeLogic.h"
#include "Pool/DocumentTreeView.h"
#include "Pool/PoolListView.h"
#include "Pool/PoolRowGeometry.h"
#include "Text/TesselFont.h"
#include "Texture/TesselAppearanceSettings.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemDelegate>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleOptionViewItem>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// QApplication keeps references to argc and argv for its whole life, so both are static rather
// than locals. The platform is set before the application is constructed, because it is read
// there, and a value already in the environment wins. Later calls return the same instance.
QApplication &application()
{
    static int argc = 1;
    static char name[] = "PoolListBench";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the kit's caches hold pixmaps until the process ends.
    static auto *app = new QApplication(argc, argv);
    return *app;
}

// Gives a negative, zero or positive result. The views, the sort and the sorting anchor all take
// this one function, so a difference in their times does not come from the comparison.
int compareNames(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

/// 100 sequences of 99 events each: 10,000 nodes, names in no order.
const QList<TesselNode> &forest()
{
    // Built on the first call and kept, so the benchmarks share one forest. The fixed seed makes
    // it the same in each run.
    static const QList<TesselNode> roots = [] {
        QList<TesselNode> made;
        quint32 seed = 12345;
        // The unsigned 32-bit product wraps, which is well defined. From 12345 the first value is
        // 87628868, so the first sequence is named "tessel28868". Each call advances the seed, so
        // adding or reordering calls changes the names and times that follow.
        const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        for (int s = 0; s < 100; ++s) {
            TesselNode sequence;
            sequence.id = QStringLiteral("S%1").arg(s);
            sequence.name = QStringLiteral("tessel%1").arg(next() % 100000);
            sequence.type = QStringLiteral("TesselObject");
            for (int e = 0; e < 99; ++e) {
                TesselNode event;
                event.id = QStringLiteral("E%1-%2").arg(s).arg(e);
                event.name = QStringLiteral("note %1").arg(next() % 100000);
                event.type = e % 7 == 0 ? QStringLiteral("Envelope") : QStringLiteral("TesselObject");
                // Starts run from 0 to 599.999 and durations from 0 to 4.999, both in steps of
                // 0.001.
                event.start = double(next() % 600000) / 1000.0;
                event.duration = double(next() % 5000) / 1000.0;
                sequence.children.append(event);
            }
            sequence.duration = 600;
            made.append(sequence);
        }
        return made;
    }();
    return roots;
}

// Only the roots have children, so their 100 ids are enough to open the whole forest.
QSet<QString> allExpanded()
{
    QSet<QString> ids;
    for (const TesselNode &root : forest())
        ids.insert(root.id);
    return ids;
}

// The roots share their data with the forest through Qt's implicit sharing, but the set of
// expanded ids is built anew on each call. Callers that call this inside their loop time that as
// well.
DocumentTreeInputs inputs(qint64 revision)
{
    DocumentTreeInputs made;
    made.roots = forest();
    made.treeRevision = revision;
    made.expandedIDs = allExpanded();
    made.compareText = &compareNames;
    return made;
}

// Walks the forest without a view, as the lower bound for rebuilding the rows.
void FlattenedAnchor(benchmark::State &state)
{
    const QList<TesselNode> &roots = forest();
    for (auto _ : state)
        benchmark::DoNotOptimize(DocumentTreeLogic::allNodes(roots));
}
BENCHMARK(FlattenedAnchor)->Unit(benchmark::kMillisecond);

void RebuildRowsAfterNewRevision(benchmark::State &state)
{
    application();
    DocumentTreeView view;
    qint64 revision = 1;
    // The first inputs go in before the count is read, so the measurements made for the initial
    // fill stay out of the counter.
    view.setInputs(inputs(revision), {});
    const int measuredBefore = view.widthCache().measurements;
    // Each pass raises the revision, starting at 2, while the nodes stay the same. The revision
    // number is therefore the only thing that differs between passes.
    for (auto _ : state)
        view.setInputs(inputs(++revision), {});
    state.counters["rows"] = double(view.rows().size());
    state.counters["measurements"] = double(view.widthCache().measurements - measuredBefore);
}
BENCHMARK(RebuildRowsAfterNewRevision)->Unit(benchmark::kMillisecond);

// Hands in equal inputs with the same revision again and again. Both counters are differences from
// the state after the first fill, so any text measured or row model built for an unchanged pool
// shows up as a number above zero.
void UnchangedPoolMeasuresNoText(benchmark::State &state)
{
    application();
    DocumentTreeView view;
    view.setInputs(inputs(1), {});
    const int measuredBefore = view.widthCache().measurements;
    const int builtBefore = view.rowModelBuilds();
    for (auto _ : state)
        view.setInputs(inputs(1), {});
    state.counters["measurements"] = double(view.widthCache().measurements - measuredBefore);
    state.counters["rowBuilds"] = double(view.rowModelBuilds() - builtBefore);
}
BENCHMARK(UnchangedPoolMeasuresNoText)->Unit(benchmark::kMicrosecond);

void SortByName(benchmark::State &state)
{
    const QList<TesselNode> &roots = forest();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            DocumentTreeLogic::sorted(roots, DocumentTreeLogic::SortKey::name, true, &compareNames));
}
BENCHMARK(SortByName)->Unit(benchmark::kMillisecond);

void StableSortNamesAnchor(benchmark::State &state)
{
    std::vector<QString> names;
    for (const TesselNode &node : DocumentTreeLogic::allNodes(forest()))
        names.push_back(node.name);
    for (auto _ : state) {
        // The sort works in place, so each pass needs a fresh unsorted copy; without it the second
        // pass would sort names already in order. The copy is timed too, but copies only the
        // strings' shared handles.
        std::vector<QString> copy = names;
        // The three-way result is turned into "less than", the strict ordering std::stable_sort
        // requires: equal names must give false.
        std::stable_sort(
            copy.begin(), copy.end(), [](const QString &a, const QString &b) { return compareNames(a, b) < 0; });
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(StableSortNamesAnchor)->Unit(benchmark::kMillisecond);

constexpr int viewportRows = 40;

/// A list showing 40 rows of the forest, laid out and shown.
std::unique_ptr<DocumentTreeView> shownView()
{
    // No widget may be constructed before the application exists, so this call comes first.
    // Callers that touch nothing else of Qt's widgets beforehand can rely on it.
    application();
    auto view = std::make_unique<DocumentTreeView>();
    view->setInputs(inputs(1), {});
    view->resize(420, viewportRows * PoolRowGeometry::rowHeight + PoolRowGeometry::headerHeight + 1);
    view->show();
    // Delivers the events pending after the show, so that callers find the view laid out before
    // they read its viewport's size or its rows' rectangles.
    QApplication::processEvents();
    return view;
}

// The argument switches the background texture off (0) or on (1), and this is done before the view
// is made. The setting belongs to the process and is not restored afterwards.
void RepaintFortyRows(benchmark::State &state)
{
    application();
    TesselAppearanceSettings::shared().setBackgroundTextureEnabled(state.range(0) != 0);
    const auto view = shownView();
    QWidget *viewport = view->listView()->viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        viewport->render(&image);
    }
    // Whole rows only: the integer division drops a row that is partly visible.
    state.counters["rowsShown"] = double(viewport->height() / PoolRowGeometry::rowHeight);
}
BENCHMARK(RepaintFortyRows)->ArgName("texture")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Calls the delegate directly for rows 0 to 39, leaving out the viewport's own painting. Set
// beside the full repaint, it shows how much of that goes to the rows themselves.
void DelegateFortyRows(benchmark::State &state)
{
    const auto view = shownView();
    PoolListView *list = view->listView();
    QImage image(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QStyleOptionViewItem option;
    option.initFrom(list);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        for (int i = 0; i < viewportRows; ++i) {
            const QModelIndex index = list->model()->index(i, 0);
            // One option serves all rows, and only its rectangle changes between them, so the
            // delegate gets the same widget state for each.
            option.rect = list->visualRect(index);
            list->itemDelegate()->paint(&painter, option, index);
        }
    }
}
BENCHMARK(DelegateFortyRows)->Unit(benchmark::kMicrosecond);

// Sets the texture itself, so the result does not depend on which benchmark ran before.
void RepaintOneRow(benchmark::State &state)
{
    application();
    TesselAppearanceSettings::shared().setBackgroundTextureEnabled(true);
    const auto view = shownView();
    QWidget *viewport = view->listView()->viewport();
    // The region starts five row heights down and is one row high. The image is not cleared
    // between passes, which keeps a full-size fill out of the time of a single row.
    const QRegion row(0, 5 * PoolRowGeometry::rowHeight, viewport->width(), PoolRowGeometry::rowHeight);
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        viewport->render(&image, QPoint(), row);
}
BENCHMARK(RepaintOneRow)->Unit(benchmark::kMicrosecond);

void NameTextsAnchor(benchmark::State &state)
{
    application();
    // The nodes are picked before the loop, so the walk over the forest is not timed.
    const QList<TesselNode> rows = DocumentTreeLogic::allNodes(forest()).mid(0, viewportRows);
    QImage image(420, viewportRows * PoolRowGeometry::rowHeight, QImage::Format_ARGB32_Premultiplied);
    const QFont font = tesselFont(TesselFontRole::value);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        // The painter lives for one pass. It has to end before the next pass fills the image
        // again.
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::white);
        for (int i = 0; i < rows.size(); ++i)
            painter.drawText(QRectF(80, i * PoolRowGeometry::rowHeight, 300, PoolRowGeometry::rowHeight),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, rows.at(i).name);
    }
}
BENCHMARK(NameTextsAnchor)->Unit(benchmark::kMicrosecond);

} // namespace
