// Load and save of a document-shaped property list (100,000 event dictionaries of 14 keys, about
// 90 MB as XML), in both forms, beside python3's plistlib on the same files in the same run; and
// the heap the loaded value tree keeps per event.
#include <TesselCore/TCPropertyList.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "BenchmarkMeasures.h"
#include "BenchmarkTiming.h"
#include "PythonAnchor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

namespace {

// Divides the heap growth in both load benchmarks and is the array size they check, so the
// generated document and these figures must share it.
constexpr int eventCount = 100000;

/// The stream every run of this program draws from.
struct Sequence : BenchmarkRandom
{
    // The seed is fixed, so each run draws the same numbers as long as the draws keep their order;
    // adding, removing or moving a draw changes all the values after it.
    Sequence()
        : BenchmarkRandom(0x853c49e6748fea9bull)
    { }
};

QString identifier(Sequence &random)
{
    // Two draws supply all the digits. The zero fill keeps short values at full width: a second
    // group of 0x2F is written as 002F.
    const std::uint64_t a = random.next();
    const std::uint64_t b = random.next();
    return QStringLiteral("%1-%2-4%3-A%4-%5")
        .arg(a >> 21, 8, 16, QLatin1Char('0'))
        .arg((a >> 5) & 0xFFFF, 4, 16, QLatin1Char('0'))
        .arg(b >> 42, 3, 16, QLatin1Char('0'))
        .arg((b >> 30) & 0xFFF, 3, 16, QLatin1Char('0'))
        .arg(b & 0xFFFFFFFFFFFull, 12, 16, QLatin1Char('0'))
        .toUpper();
}

/// One event as the object model writes it.
TCValue makeEvent(int index, Sequence &random)
{
    const double start = index * 0.25 + random.unit();
    // Ranges over 36 to 83: a draw with remainder 0 gives 36, one with remainder 47 gives 83.
    const int pitch = 36 + int(random.next() % 48);
    TCDictionary event;
    // Matches the 14 inserts below; change both together.
    event.reserve(14);
    event.insert("id", identifier(random));
    event.insert("type", "TesselObject");
    event.insert("name", QStringLiteral("Event %1").arg(index));
    event.insert("date", TCDate{730902896.0 + random.unit() * 1e6});
    event.insert("start", start);
    event.insert("duration", 0.05 + random.unit() * 4);
    // The remainder is cast to int before the subtraction, because an unsigned result would wrap
    // instead of going negative. Remainder 3 gives -15; the range is -18 to 5.
    event.insert("volume", int(random.next() % 24) - 18);
    event.insert("compatible", true);
    event.insert("subObjects", TCArray{});
    event.insert("offsetKeys", TCArray{"start", "volume", "pitch", "frequency"});
    // Equal temperament around 440 Hz at pitch 69: pitch 81 is 12 steps up, so 880 Hz before the
    // random fraction of a step is added.
    event.insert("frequency", 440.0 * std::pow(2.0, (pitch - 69 + random.unit()) / 12.0));
    event.insert("pitch", pitch);
    event.insert("pitchF", pitch + random.unit());
    event.insert("csoundInstrument", QStringLiteral("Instrument %1").arg(random.next() % 8));
    return TCValue(std::move(event));
}

// One document in the forms the benchmarks need: the saves write from the value, the loads read
// the byte arrays from memory, and plistlib gets the same bytes through the two paths. The paths
// lie inside the temporary folder, so they are good only while it exists.
struct Document
{
    TCValue value;
    QByteArray xml;
    QByteArray binary;
    QTemporaryDir folder;
    QString xmlPath, binaryPath;
};

Document &document()
{
    // Built on the first call and shared by all four benchmarks, which fetch it before their timed
    // spans, so generating it is not counted in any result.
    static Document *made = [] {
        auto *d = new Document;
        Sequence random;
        TCArray events;
        events.reserve(eventCount);
        for (int i = 0; i < eventCount; ++i)
            events.append(makeEvent(i, random));
        d->value = TCValue(std::move(events));
        d->xml = TCPropertyList::writeXML(d->value);
        d->binary = TCPropertyList::writeBinary(d->value);
        d->xmlPath = d->folder.filePath(QStringLiteral("document.plist"));
        d->binaryPath = d->folder.filePath(QStringLiteral("document.bplist"));
        // The pairs copy the byte arrays, but Qt shares their data implicitly, so the document's
        // bytes are not duplicated here.
        for (const auto &[path, bytes] : {std::pair{d->xmlPath, d->xml}, std::pair{d->binaryPath, d->binary}}) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
        }
        std::printf("document: %d events, XML %.1f MB, binary %.1f MB\n", eventCount, d->xml.size() / 1e6,
            d->binary.size() / 1e6);
        return d;
    }();
    return *made;
}

/// plistlib's best of two runs for each operation, in seconds (measured once per process).
const std::map<std::string, double> &plistlibSeconds()
{
    static const std::map<std::string, double> seconds = [] {
        // Fetching the document first makes sure the files are written before Python is given
        // their paths.
        Document &d = document();
        return pythonTimings(QString::fromLatin1(plistlibBothFormsScript()), {d.xmlPath, d.binaryPath});
    }();
    return seconds;
}

/// Ours beside plistlib: seconds per iteration, plistlib's seconds and the speed-up.
void reportAgainstPlistlib(benchmark::State &state, const char *operation, double seconds, qsizetype bytes)
{
    // The first call runs the Python timings. Callers get here after their own loop has ended, so
    // that run doesn't overlap their measurements.
    const auto &python = plistlibSeconds();
    const auto found = python.find(operation);
    state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6 / seconds);
    // An operation without a Python timing still reports its MB/s and just lacks the two
    // comparison counters. With 2 s for plistlib and 0.25 s here, the speed-up is 8.
    if (found != python.end()) {
        state.counters["plistlib_s"] = found->second;
        state.counters["speedup"] = found->second / seconds;
    }
}

/// Runs `body` (which answers the seconds it measured) once per iteration; answers the best.
template <typename Body> double bestSeconds(benchmark::State &state, Body body)
{
    // Larger than any real timing, so the first iteration replaces it. Timings of 0.5, 0.4 and 0.6
    // s answer 0.4, while the benchmark library is still given each one.
    double best = 1e300;
    for (auto _ : state) {
        const double elapsed = body();
        state.SetIterationTime(elapsed);
        best = std::min(best, elapsed);
    }
    return best;
}

void BM_PropertyListXMLLoad(benchmark::State &state)
{
    Document &d = document();
    size_t bytesPerEvent = 0;
    // Lives outside the lambda so that the loaded tree is still allocated when the heap is read
    // the second time.
    TCValue value;
    const double seconds = bestSeconds(state, [&] {
        value = TCValue(); // freeing the last result is not part of loading
        // Taken after the old tree is freed; otherwise the difference would be the new tree less
        // the old one, not the new tree alone.
        const size_t before = heapInUse();
        const auto started = std::chrono::steady_clock::now();
        value = TCPropertyList::readXML(d.xml);
        // The clock stops before the heap reading and the size check, so neither counts as
        // loading.
        const auto finished = std::chrono::steady_clock::now();
        bytesPerEvent = (heapInUse() - before) / eventCount;
        if (value.array().size() != eventCount)
            state.SkipWithError("the document did not load");
        return std::chrono::duration<double>(finished - started).count();
    });
    state.counters["heap_bytes_per_event"] = double(bytesPerEvent);
    reportAgainstPlistlib(state, "xmlLoad", seconds, d.xml.size());
}

void BM_PropertyListXMLSave(benchmark::State &state)
{
    Document &d = document();
    const double seconds = bestSeconds(state, [&] {
        QByteArray bytes;
        // The result is assigned to a variable declared outside the timed lambda, so freeing it
        // falls after the clock has stopped.
        const double elapsed = timed([&] { bytes = TCPropertyList::writeXML(d.value); });
        benchmark::DoNotOptimize(bytes);
        return elapsed;
    });
    reportAgainstPlistlib(state, "xmlSave", seconds, d.xml.size());
}

void BM_PropertyListBinaryLoad(benchmark::State &state)
{
    Document &d = document();
    size_t bytesPerEvent = 0;
    TCValue value;
    const double seconds = bestSeconds(state, [&] {
        // Same order as in the XML load: free the old tree, read the heap, then start the clock.
        value = TCValue();
        const size_t before = heapInUse();
        const auto started = std::chrono::steady_clock::now();
        value = TCPropertyList::readBinary(d.binary);
        const auto finished = std::chrono::steady_clock::now();
        // Integer division drops the remainder: growth of 150,000,050 bytes reports 1500 per
        // event.
        bytesPerEvent = (heapInUse() - before) / eventCount;
        if (value.array().size() != eventCount)
            state.SkipWithError("the document did not load");
        return std::chrono::duration<double>(finished - started).count();
    });
    state.counters["heap_bytes_per_event"] = double(bytesPerEvent);
    // The rate is based on the binary size, so its MB/s is not directly comparable with the XML
    // figure for the same events; the seconds are.
    reportAgainstPlistlib(state, "binaryLoad", seconds, d.binary.size());
}

void BM_PropertyListBinarySave(benchmark::State &state)
{
    Document &d = document();
    const double seconds = bestSeconds(state, [&] {
        QByteArray bytes;
        const double elapsed = timed([&] { bytes = TCPropertyList::writeBinary(d.value); });
        benchmark::DoNotOptimize(bytes);
        return elapsed;
    });
    reportAgainstPlistlib(state, "binarySave", seconds, d.binary.size());
}

} // namespace

// Manual time makes the library report just the spans passed to SetIterationTime, leaving out the
// freeing, heap readings and checks around them.
BENCHMARK(BM_PropertyListXMLLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PropertyListXMLSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PropertyListBinaryLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PropertyListBinarySave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
