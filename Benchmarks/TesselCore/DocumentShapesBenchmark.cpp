// Opening and saving documents of every common shape (about 100,000 events each, and a quarter of
// that, each from two seeds), XML and binary, beside python3's plistlib loads and dumps on the same
// bytes in the same run; and the heap the opened model keeps per event and per object. Beside them,
// the loads of files whose objects carry only some of their keys, as other writers make them (the
// binary file written by plistlib itself). One document is held in memory at a time.
//
// Each figure, ours and plistlib's, is the best of as many runs as take a second (three and
// two at least): the virtual machines this runs on slow memory-bound work by up to half for seconds
// at a time, and the few runs of a short read all fell in one such spell.
#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/TCHeapSettings.h>
#include <TesselCore/TCPropertyList.h>

#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include "BenchmarkMeasures.h"
#include "BenchmarkTiming.h"
#include "DocumentShapes.h"
#include "PythonAnchor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

/// Seconds of runs each figure is the best of, on both sides; three iterations share them.
constexpr double measuredSeconds = 1.0;
constexpr int iterations = 3;
/// An iteration ends after this long whatever its runs took: a save waits for an open of the XML
/// file each time, which takes far longer than some saves.
constexpr double iterationWallSeconds = 2 * measuredSeconds / iterations;

/// One iteration: `run` (which answers the seconds of its timed part, or a negative number once it
/// failed) as often as the iteration's share of the measured seconds takes; the iteration's time
/// is their mean, and `best` keeps the fewest. False once a run failed.
template <typename Run> bool measureIteration(benchmark::State &state, double &best, Run run)
{
    const auto started = std::chrono::steady_clock::now();
    double spent = 0;
    int runs = 0;
    do {
        const double seconds = run();
        if (seconds < 0)
            return false;
        spent += seconds;
        ++runs;
        best = std::min(best, seconds);
    } while (spent < measuredSeconds / iterations
        && std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() < iterationWallSeconds);
    state.SetIterationTime(spent / runs);
    return true;
}

struct ShapeVariant
{
    /// One of the two: a shape the model writes, or one whose objects carry only some keys.
    const DocumentShapeInfo *info;
    const PartialKeyShapeInfo *partial;
    DocumentShapeVariant variant;
    std::string name;
};

int sequenceCount(const ShapeVariant &shape)
{
    return shape.partial ? partialKeyShapeSequenceCount(*shape.partial, shape.variant)
                         : documentShapeSequenceCount(*shape.info, false, shape.variant);
}

struct ShapeData
{
    const ShapeVariant *shape = nullptr;
    int events = 0, objects = 0;
    /// The file's bytes, and what a save of the opened file gives (less for envelopes' frames).
    QByteArray xml, binary, savedXML, savedBinary;
    QTemporaryDir folder;
    std::map<std::string, double> plistlib;
};

QByteArray binaryOf(const TCDictionary &root)
{
    // The same bytes as writing `TCSanitizedPropertyListValue` of the root, in one pass over each text.
    TCPropertyList::WriteOptions options;
    options.textsEndAtNUL = true;
    return TCPropertyList::writeBinary(TCValue(root), options);
}

QByteArray binaryOf(const TesselDocumentModel &model)
{
    return binaryOf(model.rootDictionary());
}

/// plistlib's binary form of an XML file, in its own object order and sharing: the file as the
/// scripts that write such documents leave it.
QByteArray plistlibBinaryOf(const QByteArray &xml, const QTemporaryDir &folder)
{
    const QString in = folder.filePath(QStringLiteral("written.plist"));
    const QString out = folder.filePath(QStringLiteral("written.bplist"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
        return {};
    file.close();
    pythonTimings(QStringLiteral("import plistlib, sys\n"
                                 "value = plistlib.load(open(sys.argv[1], 'rb'))\n"
                                 "open(sys.argv[2], 'wb').write(plistlib.dumps(value, fmt=plistlib.FMT_BINARY))\n"),
        {in, out});
    QFile written(out);
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

/// The data of one shape, made on first use; asking for another shape frees the last one.
ShapeData &shapeData(const ShapeVariant &shape)
{
    static std::unique_ptr<ShapeData> current;
    if (current && current->shape == &shape)
        return *current;
    current.reset();
    current = std::make_unique<ShapeData>();
    current->shape = &shape;
    if (shape.partial) {
        // Written by another writer: there is no save of ours to compare with.
        current->events = partialKeyShapeEventCount(*shape.partial, shape.variant);
        current->objects = partialKeyShapeObjectCount(*shape.partial, shape.variant);
        const TCDictionary root = partialKeyShapeRoot(*shape.partial, shape.variant);
        current->xml = TCPropertyList::writeXML(TCValue(root));
        current->binary = plistlibBinaryOf(current->xml, current->folder);
    } else {
        const DocumentShapeInfo &info = *shape.info;
        current->events = documentShapeEventCount(info, false, shape.variant);
        current->objects = documentShapeObjectCount(info, false, shape.variant);
        const std::unique_ptr<TesselDocumentModel> made = makeShapeDocument(info, false, shape.variant);
        // The bytes a save of the opened document gives, so that loads and saves see the same file.
        const std::unique_ptr<TesselDocumentModel> opened = TesselDocumentModel::fromData(made->dataRepresentation());
        current->savedXML = opened->dataRepresentation();
        current->savedBinary = binaryOf(*opened);
        const TCDictionary root = shapeFileRoot(*opened, info, shape.variant);
        current->xml = TCPropertyList::writeXML(TCSanitizedPropertyListValue(TCValue(root)));
        current->binary = binaryOf(root);
    }
    const QString xmlPath = current->folder.filePath(QStringLiteral("shape.plist"));
    const QString binaryPath = current->folder.filePath(QStringLiteral("shape.bplist"));
    const QString savedPath = current->folder.filePath(QStringLiteral("saved.plist"));
    QStringList paths{xmlPath, binaryPath};
    for (const auto &[path, bytes] : {std::pair{xmlPath, current->xml}, std::pair{binaryPath, current->binary},
             std::pair{savedPath, current->savedXML}}) {
        if (bytes.isEmpty())
            continue;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        if (path == savedPath)
            paths << savedPath;
    }
    std::printf("shape %s: %d events, %d objects, XML %.1f MB, binary %.1f MB\n", shape.name.c_str(),
        current->events, current->objects, current->xml.size() / 1e6, current->binary.size() / 1e6);
    current->plistlib
        = pythonTimings(plistlibBothFormsScript(measuredSeconds), paths);
    return *current;
}

/// Every shape at full size and a quarter of it, from two seeds each.
const std::vector<ShapeVariant> &shapeVariants()
{
    static const std::vector<ShapeVariant> variants = [] {
        std::vector<ShapeVariant> list;
        for (const DocumentShapeInfo &info : documentShapes()) {
            for (const int divisor : {1, 4}) {
                for (const std::uint64_t seed : {DocumentShapesDetail::defaultSeed, DocumentShapesDetail::secondSeed}) {
                    list.push_back({&info, nullptr, {divisor, seed},
                        std::string(info.name) + (divisor == 1 ? "/full" : "/quarter")
                            + (seed == DocumentShapesDetail::defaultSeed ? "/seedA" : "/seedB")});
                }
            }
        }
        for (const PartialKeyShapeInfo &partial : partialKeyShapes()) {
            for (const int divisor : {1, 4}) {
                // A shape of one sequence has no quarter.
                if (divisor > partial.sequences)
                    continue;
                list.push_back({nullptr, &partial, {divisor, DocumentShapesDetail::defaultSeed},
                    std::string(partial.name) + (divisor == 1 ? "/full" : "/quarter")});
            }
        }
        return list;
    }();
    return variants;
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

void load(benchmark::State &state, const ShapeVariant &shape, bool binary)
{
    ShapeData &data = shapeData(shape);
    const QByteArray &bytes = binary ? data.binary : data.xml;
    std::unique_ptr<TesselDocumentModel> model;
    double best = 1e300;
    double held = 0;
    const std::size_t sequences = std::size_t(sequenceCount(shape));
    for (auto _ : state) {
        const bool measured = measureIteration(state, best, [&] {
            model.reset(); // freeing the last document is not part of opening
            const size_t before = heapInUse();
            const double seconds = timed([&] { model = TesselDocumentModel::fromData(bytes); });
            held = double(heapInUse() - before);
            if (!model || model->objects().size() != sequences) {
                state.SkipWithError("the document did not open");
                return -1.0;
            }
            return seconds;
        });
        if (!measured)
            return;
    }
    if (data.events > 0)
        state.counters["bytes_per_event"] = held / data.events;
    state.counters["bytes_per_object"] = held / data.objects;
    report(state, data, binary ? "binaryLoad" : "xmlLoad", best, bytes.size());
}

void save(benchmark::State &state, const ShapeVariant &shape, bool binary)
{
    ShapeData &data = shapeData(shape);
    const QByteArray &expected = binary ? data.savedBinary : data.savedXML;
    double best = 1e300;
    for (auto _ : state) {
        const bool measured = measureIteration(state, best, [&] {
            // A freshly opened document: no object has a cached form yet.
            std::unique_ptr<TesselDocumentModel> model = TesselDocumentModel::fromData(data.xml);
            QByteArray bytes;
            const double seconds = timed([&] { bytes = binary ? binaryOf(*model) : model->dataRepresentation(); });
            if (bytes != expected) {
                state.SkipWithError("the saved bytes differ from the opened ones");
                return -1.0;
            }
            return seconds;
        });
        if (!measured)
            return;
    }
    report(state, data, binary ? "binarySave" : "xmlSave", best, expected.size());
}

const bool registered = [] {
    // As the application's heap behaves: documents are opened and saved where earlier ones were freed.
    TCKeepFreedHeapForReuse();
    for (const ShapeVariant &shape : shapeVariants()) {
        const std::string prefix = "DocumentShape/" + shape.name + "/";
        const auto add = [&](const char *operation, void (*body)(benchmark::State &, const ShapeVariant &, bool),
                             bool binary) {
            benchmark::RegisterBenchmark((prefix + operation).c_str(),
                [&shape, body, binary](benchmark::State &state) { body(state, shape, binary); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(iterations);
        };
        add("xmlLoad", load, false);
        if (!shape.partial)
            add("xmlSave", save, false);
        add("binaryLoad", load, true);
        if (!shape.partial)
            add("binarySave", save, true);
    }
    return true;
}();

} // namespace
