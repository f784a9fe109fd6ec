// The function sheet and menus on the main thread: the Functions menu over 200 saved graphs and 50
// scripts (first and later openings, beside reading the 200 graph files), the coll preview of a
// 16 MiB file per input change (beside reading and decoding its bytes), and one keystroke in a
// SetParameter sheet over 50,000 events (beside one availableParameterKeys over them).
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/CustomScriptLibrary.h"
#include "TesselApp/Functions/FunctionGraphLibrary.h"
#include "TesselApp/Functions/FunctionMenus.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Functions/FunctionSheetModel.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCPropertyList.h>
#include <TesselPluginAPI/Graphs/TesselFunctionGraph.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "BenchmarkTiming.h"

#include <benchmark/benchmark.h>

namespace {

/// Saved graphs as files of one folder, listed once in name order (as a library publishes its entries).
class FolderGraphLibrary final : public FunctionGraphLibrary
{
public:
    // The folder is scanned only here, so files added later don't appear. Identifier and name are
    // both the file name without its last suffix: G007.tesselgraph is listed as G007, although the
    // name stored inside it is "Graph 7".
    explicit FolderGraphLibrary(QString folder)
        : m_folder(std::move(folder))
    {
        for (const QFileInfo &file :
            QDir(m_folder).entryInfoList({QStringLiteral("*.tesselgraph")}, QDir::Files, QDir::Name))
            m_entries.append({file.completeBaseName(), file.completeBaseName(), file.lastModified()});
    }
    // Hands out the stored list without touching the disk, so listing adds next to nothing to the
    // measured times.
    QList<SavedFunctionGraph> entries() const override { return m_entries; }
    std::optional<QString> directoryURL() const override { return m_folder; }

private:
    QString m_folder;
    QList<SavedFunctionGraph> m_entries;
};

// Supplies 50 scripts from memory, S0 to S49, so that the menu has script entries without any
// script files being read.
class ListedScripts final : public CustomScriptLibrary
{
public:
    QList<CustomScript> entries() const override
    {
        QList<CustomScript> scripts;
        for (int i = 0; i < 50; ++i)
            scripts.append({QStringLiteral("S%1").arg(i), QStringLiteral("Script %1").arg(i), QStringLiteral("x"),
                {}, {}});
        return scripts;
    }
};

// Writes small but complete graphs: an input node feeds the source of one Transpose, whose result
// goes to the output node.
void writeGraphs(const QString &folder, int count)
{
    for (int i = 0; i < count; ++i) {
        TesselFunctionGraph graph(
            {TesselFunctionGraphNode::inputNodeWithId(QStringLiteral("in"), QStringLiteral("Input")),
                TesselFunctionGraphNode::nodeWithId(QStringLiteral("t"), QStringLiteral("Transpose"),
                    TCDictionary{{"transposeFactor", TCValue(1.5)}}),
                TesselFunctionGraphNode::outputNodeWithId(QStringLiteral("out"))},
            {TesselFunctionGraphEdge::edgeFromNodeId(QStringLiteral("in"), QStringLiteral("t"), QStringLiteral("source")),
                TesselFunctionGraphEdge::edgeFromNodeId(
                    QStringLiteral("t"), QStringLiteral("out"), TesselFunctionGraphOutputPurpose)});
        graph.setName(QStringLiteral("Graph %1").arg(i));
        const TCDictionary file{{"name", TCValue(graph.name())}, {"graph", TCValue(graph.xmlDictionary())},
            {"layout", TCValue(TCDictionary())}};
        // The number is padded to three digits, as in G007, so that name order is also number
        // order. Without the padding G10 would sort before G2.
        QFile out(QDir(folder).filePath(QStringLiteral("G%1.tesselgraph").arg(i, 3, 10, QChar(u'0'))));
        out.open(QIODevice::WriteOnly);
        out.write(TCPropertyList::writeXML(TCValue(file)));
    }
}

void BM_FunctionsMenuWithSavedGraphs(benchmark::State &state)
{
    // Fills the function registry, which is shared by the whole process; the call at the end of
    // the benchmark empties it again for the next one.
    TesselPlugins::registerAll();
    QTemporaryDir folder;
    writeGraphs(folder.path(), 200);
    CustomScriptLibrary::setShared(std::make_shared<ListedScripts>());
    auto document = std::make_unique<TesselDocument>();
    double bestLoads = 1e300, bestFirst = 1e300, bestLater = 1e300;
    qsizetype items = 0;
    for (auto _ : state) {
        // A new library object in each iteration makes the first menu below meet a library it has
        // not been asked about before. Its folder scan happens here, outside the timed parts.
        auto library = std::make_shared<FolderGraphLibrary>(folder.path());
        bestLoads = std::min(bestLoads, timed([&] {
            for (const SavedFunctionGraph &entry : library->entries())
                benchmark::DoNotOptimize(library->load(QDir(folder.path()).filePath(entry.id + ".tesselgraph")));
        }));
        // The menu call below is not given a library, so the new one has to be installed as the
        // shared one first.
        FunctionGraphLibrary::setShared(library);
        MenuEntries menu;
        const double first = timed([&] { menu = FunctionMenus::functionsMenu(document.get(), {}); });
        // The same call with nothing changed in between; any difference from the first time is
        // what the first opening left ready.
        const double later = timed([&] { menu = FunctionMenus::functionsMenu(document.get(), {}); });
        items = menu.size();
        bestFirst = std::min(bestFirst, first);
        bestLater = std::min(bestLater, later);
        // The first opening is the benchmark's own time. Later openings and the plain loads appear
        // only as counters.
        state.SetIterationTime(first);
    }
    state.counters["loads_ms"] = bestLoads * 1000;
    state.counters["first_ms"] = bestFirst * 1000;
    state.counters["later_ms"] = bestLater * 1000;
    state.counters["first_vs_loads"] = bestFirst / bestLoads;
    state.counters["later_vs_loads"] = bestLater / bestLoads;
    state.counters["entries"] = double(items);
    // The shared libraries outlive this function unless they are taken out, and the graph library
    // refers to a temporary folder that is removed on return.
    FunctionGraphLibrary::setShared(nullptr);
    CustomScriptLibrary::setShared(nullptr);
    TesselFunctionRegistry::unregisterAll();
}
BENCHMARK(BM_FunctionsMenuWithSavedGraphs)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_CollPreviewOfA16MiBFile(benchmark::State &state)
{
    TesselPlugins::registerAll();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("big.coll"));
    {
        // Rows are added until the text reaches 64 bytes below 16 MiB, that is 16,777,152 bytes.
        // Row 301 reads "301, 441 0.5 0.25 12;", since 301 % 300 = 1 and 301 % 17 = 12. The
        // enclosing block frees the text before anything is measured.
        QByteArray bytes;
        for (int i = 0; bytes.size() < 16 * 1024 * 1024 - 64; ++i)
            bytes += QByteArray::number(i) + ", " + QByteArray::number(440 + i % 300) + " 0.5 0.25 " +
                QByteArray::number(i % 17) + ";\n";
        // The last row usually runs past the mark, so the text is cut back to the exact size,
        // which can leave that row incomplete.
        bytes.truncate(16 * 1024 * 1024 - 64);
        for (const QString &name : {path, folder.filePath(QStringLiteral("copy.coll"))}) {
            QFile out(name);
            out.open(QIODevice::WriteOnly);
            out.write(bytes);
        }
    }
    auto document = std::make_unique<TesselDocument>();
    // The fixed identifier is what the sheet's input choice is given later. Both objects carry the
    // same name and differ only in identifier and path.
    const auto makeFile = [&](const QString &id, const QString &filePath) {
        auto file = TesselObject::make<TextFile>();
        file->adoptIdentity(id);
        file->setValueForKey(TCValue(filePath), "filePath");
        file->setValueForKey(TCValue(QStringLiteral("big.coll")), "name");
        document->model().objects().push_back(file);
    };
    makeFile(QStringLiteral("C1"), path);
    makeFile(QStringLiteral("C2"), folder.filePath(QStringLiteral("copy.coll")));
    // The files were put straight into the model's list, so the index is dropped to let the next
    // lookup by identifier find them.
    document->resetObjectIndex();
    FunctionSheetModel sheet(*document, FunctionSheetModel::forFunction(QStringLiteral("Coll2Seq"), false));
    sheet.open(nullptr);
    double bestRead = 1e300, bestChange = 1e300;
    bool toggle = true; // the sheet opened on C1: every change below moves to the other file
    for (auto _ : state) {
        // The anchor reads and decodes but doesn't parse. It can stay with one path, because both
        // files hold the same bytes.
        bestRead = std::min(bestRead, timed([&] {
            QFile in(path);
            in.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(QString::fromUtf8(in.readAll()));
        }));
        // Two objects on two copies: every change of the input reads a file again.
        toggle = !toggle;
        // The first iteration chooses C2 and the second C1, so the eight iterations visit each
        // file four times.
        const double change = timed([&] { sheet.setInputChoice(QStringLiteral("source"), toggle ? "C1" : "C2"); });
        bestChange = std::min(bestChange, change);
        state.SetIterationTime(change);
    }
    state.counters["read_decode_ms"] = bestRead * 1000;
    state.counters["input_change_ms"] = bestChange * 1000;
    // How many times longer an input change takes than reading and decoding the text; what lies
    // above 1 is the sheet's own share.
    state.counters["vs_read_decode"] = bestChange / bestRead;
    state.counters["columns"] = double(sheet.collPreview().size());
    TesselFunctionRegistry::unregisterAll();
}
BENCHMARK(BM_CollPreviewOfA16MiBFile)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_SetParameterKeystrokeOver50000Events(benchmark::State &state)
{
    TesselPlugins::registerAll();
    auto document = std::make_unique<TesselDocument>();
    TesselObjectPtr sequence = TesselObject::make();
    // A fixed identifier lets the key query in the loop name the sequence directly.
    sequence->adoptIdentity(QStringLiteral("SEQ"));
    sequence->setValueForKey(TCValue(QStringLiteral("Many")), "name");
    for (int i = 0; i < 50000; ++i) {
        TesselObjectPtr event = TesselObject::make();
        event->setValueForKey(TCValue(i * 0.1), "start");
        event->setValueForKey(TCValue(0.2), "duration");
        event->setValueForKey(TCValue(220.0 + i % 400), "frequency");
        // Odd events get brightness and even ones tone, so no single event shows all the keys of
        // the sequence.
        event->setValueForKey(TCValue(i % 7), i % 2 ? "brightness" : "tone");
        sequence->addSubObject(event, false);
    }
    document->model().objects().push_back(sequence);
    document->resetObjectIndex();
    FunctionSheetModel sheet(*document, FunctionSheetModel::forFunction(QStringLiteral("SetParameter"), false));
    sheet.open(nullptr);
    // Asks for the rows once before the loop, so that work done only on the first request stays
    // out of the keystroke times.
    benchmark::DoNotOptimize(sheet.parameterRows());
    double bestKeys = 1e300, bestKeystroke = 1e300;
    // Counts up so that each keystroke sets a text not used before: "1", "2" and so on to "20".
    // Setting the same text twice could let a comparison with the old value skip the work.
    int typed = 0;
    for (auto _ : state) {
        // The key query is timed just before the keystroke in each iteration, so that both run
        // under like conditions and their ratio holds on a busy machine.
        bestKeys = std::min(bestKeys, timed([&] {
            benchmark::DoNotOptimize(document->functions().availableParameterKeys({"SEQ"}, true, false));
        }));
        // The time covers the edit and the three questions asked after it, so work that the edit
        // merely puts off until the rows or the run state are read is counted too.
        const double keystroke = timed([&] {
            sheet.setText(QStringLiteral("value"), QString::number(++typed));
            benchmark::DoNotOptimize(sheet.inputRows());
            benchmark::DoNotOptimize(sheet.parameterRows());
            benchmark::DoNotOptimize(sheet.canRun());
        });
        bestKeystroke = std::min(bestKeystroke, keystroke);
        state.SetIterationTime(keystroke);
    }
    state.counters["available_keys_ms"] = bestKeys * 1000;
    state.counters["keystroke_ms"] = bestKeystroke * 1000;
    // A ratio well below 1 shows that a keystroke doesn't go through all the events for their keys
    // again.
    state.counters["vs_available_keys"] = bestKeystroke / bestKeys;
    TesselFunctionRegistry::unregisterAll();
}
// The time reported is the one given to SetIterationTime, so the key query in the same iteration
// doesn't enter it.
BENCHMARK(BM_SetParameterKeystrokeOver50000Events)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
