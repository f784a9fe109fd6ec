// Opening documents that are large in one direction only: many strips of one layer, one strip of
// many layers, one object with a long name. Each is measured at two sizes a factor of ten apart;
// the fitted complexity says whether the open grows in proportion to the document.
#include "TesselApp/Document/DocumentFileWrapper.h"
#include "TesselApp/Document/TesselDocument.h"

#include "BenchmarkTiming.h"
#include "TimelineStrips.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

enum class Shape { strips, layers, name };

/// The bytes of a saved document of that shape and size, made once per size.
const QByteArray &documentBytes(Shape shape, int size)
{
    static std::map<std::pair<Shape, int>, QByteArray> made;
    auto found = made.find({shape, size});
    if (found != made.end())
        return found->second;
    TesselDocument document;
    if (shape == Shape::name) {
        TesselObjectPtr object = TesselObject::make<TesselObject>();
        // Letters and spaces, so that nothing along the way can take the name for a number.
        QString name(size, u'a');
        for (qsizetype i = 7; i < name.size(); i += 8)
            name[i] = u' ';
        object->setValueForKey(TCValue(name), TCKey("name"));
        document.model().objects().push_back(object);
        document.resetObjectIndex();
    } else {
        TimelineStripsShape strips;
        strips.strips = shape == Shape::strips ? size : 1;
        strips.layersPerStrip = shape == Shape::layers ? size : 1;
        fillTimelineStrips(document, strips);
    }
    const std::optional<QByteArray> bytes = document.snapshot(std::nullopt);
    if (!bytes) {
        std::printf("the benchmark document could not be made\n");
        std::exit(1);
    }
    return made.emplace(std::pair{shape, size}, *bytes).first->second;
}

void openDocument(benchmark::State &state, Shape shape)
{
    const int size = int(state.range(0));
    const QByteArray &bytes = documentBytes(shape, size);
    for (auto _ : state) {
        std::unique_ptr<TesselDocument> document;
        state.SetIterationTime(cpuTimed([&] {
            document = TesselDocument::open(DocumentFileWrapper{bytes, true, false, QStringLiteral("large.tessel")});
        }));
        if (!document) {
            state.SkipWithError("the document did not open");
            return;
        }
    }
    state.SetComplexityN(size);
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}

/// The size given and ten times it, timed on the thread's clock, with the fitted complexity.
void atTwoSizes(benchmark::internal::Benchmark *benchmark, int size)
{
    benchmark->Arg(size)
        ->Arg(10 * size)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3)
        ->Complexity(benchmark::oN);
}

BENCHMARK_CAPTURE(openDocument, ManyStrips, Shape::strips)->Apply([](auto *b) { atTwoSizes(b, 1000); });
BENCHMARK_CAPTURE(openDocument, ManyLayers, Shape::layers)->Apply([](auto *b) { atTwoSizes(b, 500); });
BENCHMARK_CAPTURE(openDocument, LongName, Shape::name)->Apply([](auto *b) { atTwoSizes(b, 1 << 20); });

} // namespace
