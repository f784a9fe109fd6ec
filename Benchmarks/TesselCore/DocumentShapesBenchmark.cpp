// Opening and saving documents of every common shape (about 100,000 events each), XML and binary,
// beside python3's plistlib loads and dumps on the same bytes in the same run; and the heap the
// opened model keeps per event. One shape is held in memory at a time.
#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/TCPropertyList.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "BenchmarkMeasures.h"
#include "BenchmarkTiming.h"
#include "DocumentShapes.h"
#include "PythonAnchor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct ShapeData
{
    const DocumentShapeInfo *info = nullptr;
    int events = 0;
    QByteArray xml, binary;
    QTemporaryDir folder;
    std::map<std::string, double> plistlib;
};

QByteArray binaryOf(const TesselDocumentModel &model)
{
    // The same bytes as writing `TCSanitizedPropertyListValue` of the root, in one pass over each text.
    TCPropertyList::WriteOptions options;
    options.textsEndAtNUL = true;
    return TCPropertyList::writeBinary(TCValue(model.rootDictionary()), options);
}

/// The data of one shape, made on first use; asking for another shape frees the last one.
ShapeData &shapeData(const DocumentShapeInfo &info)
{
    static std::unique_ptr<ShapeData> current;
    if (current && current->info == &info)
        return *current;
    current.reset();
    current = std::make_unique<ShapeData>();
    current->info = &info;
    current->events = documentShapeEventCount(info, false);
    {
        const std::unique_ptr<TesselDocumentModel> made = makeShapeDocument(info, false);
        // The bytes a save of the opened document gives, so that loads and saves see the same file.
        const std::unique_ptr<TesselDocumentModel> opened = TesselDocumentModel::fromData(made->dataRepresentation());
        current->xml = opened->dataRepresentation();
        current->binary = binaryOf(*opened);
    }
    const QString xmlPath = current->folder.filePath(QStringLiteral("shape.plist"));
    const QString binaryPath = current->folder.filePath(QStringLiteral("shape.bplist"));
    for (const auto &[path, bytes] : {std::pair{xmlPath, current->xml}, std::pair{binaryPath, current->binary}}) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    std::printf("shape %s: %d events, XML %.1f MB, binary %.1f MB\n", info.name, current->events,
        current->xml.size() / 1e6, current->binary.size() / 1e6);
    current->plistlib = pythonTimings(QString::fromLatin1(plistlibBothFormsScript()), {xmlPath, binaryPath});
    return *current;
}

void report(benchmark::State &state, const ShapeData &data, const char *operation, double best, qsizetype bytes)
{
    state.counters["MB/s"] = double(bytes) / 1e6 / best;
    const auto found = data.plistlib.find(operation);
    if (found == data.plistlib.end())
        return;
    state.counters["plistlib_s"] = found->second;
    state.counters["speedup"] = found->second / best;
}

void load(benchmark::State &state, const DocumentShapeInfo &info, bool binary)
{
    ShapeData &data = shapeData(info);
    const QByteArray &bytes = binary ? data.binary : data.xml;
    std::unique_ptr<TesselDocumentModel> model;
    double best = 1e300;
    double perEvent = 0;
    for (auto _ : state) {
        model.reset(); // freeing the last document is not part of opening
        const size_t before = heapInUse();
        const double seconds = timed([&] { model = TesselDocumentModel::fromData(bytes); });
        perEvent = double(heapInUse() - before) / data.events;
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        if (!model || model->objects().size() != std::size_t(info.sequences)) {
            state.SkipWithError("the document did not open");
            return;
        }
    }
    state.counters["bytes_per_event"] = perEvent;
    report(state, data, binary ? "binaryLoad" : "xmlLoad", best, bytes.size());
}

void save(benchmark::State &state, const DocumentShapeInfo &info, bool binary)
{
    ShapeData &data = shapeData(info);
    const QByteArray &expected = binary ? data.binary : data.xml;
    double best = 1e300;
    for (auto _ : state) {
        // A freshly opened document: no object has a cached form yet.
        std::unique_ptr<TesselDocumentModel> model = TesselDocumentModel::fromData(data.xml);
        QByteArray bytes;
        const double seconds = timed([&] { bytes = binary ? binaryOf(*model) : model->dataRepresentation(); });
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        if (bytes != expected) {
            state.SkipWithError("the saved bytes differ from the opened ones");
            return;
        }
    }
    report(state, data, binary ? "binarySave" : "xmlSave", best, expected.size());
}

const bool registered = [] {
    for (const DocumentShapeInfo &info : documentShapes()) {
        const std::string prefix = std::string("DocumentShape/") + info.name + "/";
        const auto add = [&](const char *operation, void (*body)(benchmark::State &, const DocumentShapeInfo &, bool),
                             bool binary) {
            benchmark::RegisterBenchmark((prefix + operation).c_str(),
                [&info, body, binary](benchmark::State &state) { body(state, info, binary); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        };
        add("xmlLoad", load, false);
        add("xmlSave", save, false);
        add("binaryLoad", load, true);
        add("binarySave", save, true);
    }
    return true;
}();

} // namespace
