// Midi2Seq on a generated MIDI file of 250,000 and of 1,000,000 notes (eight tracks, one program
// each): the time, the heap the finished sequence holds per note ("heap_per_note", which must stay
// the same from one size to the next: memory in proportion to the notes), the process's peak
// resident size, and how many progress reports the function gave.
#include <TesselMIDIIO/TesselMIDIEncode.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselPluginAPI/Functions/Function.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include "BenchmarkMeasures.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

// Stands in for a host while the function runs: it counts progress calls and keeps error texts,
// which the benchmark reads once perform() has returned.
class CountingContext : public TesselFunctionContext
{
public:
    TesselObjectPtr makeObjectOfType(const QString &type) override
    {
        // An empty type name falls back to a plain TesselObject.
        return TesselObject::objectFromXMLDictionary(
            TCDictionary{{"type", type.isEmpty() ? QStringLiteral("TesselObject") : type}});
    }
    // Both kinds of report raise the same counter, so "progress_reports" is their sum.
    void reportProgress(double, const QString &) override { ++progressReports; }
    void reportIndeterminateTask(const QString &) override { ++progressReports; }
    void endProgress() override { }
    void reportError(const QString &message) override { errors.append(message); }
    void reportNotice(const QString &) override { }

    qint64 progressReports = 0;
    QStringList errors;
};

// Writes the file on the first request for a note count and hands out the same path afterwards.
// The static folder must outlive the calls, since QTemporaryDir deletes its contents when it is
// destroyed.
QString midiFileOf(qint64 notes)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("notes-%1.mid").arg(notes));
    if (QFile::exists(path))
        return path;
    // The fixed seed gives the same notes for the same count in every run, which keeps results
    // comparable.
    BenchmarkRandom random(7);
    QList<TesselMIDIEncodedTrack> tracks(8);
    for (qsizetype t = 0; t < tracks.size(); ++t) {
        tracks[t].name = QStringLiteral("Track %1").arg(t + 1);
        tracks[t].channel = t;
        tracks[t].program = t * 9;
        double start = 0;
        // Integer division: 250,000 notes give 31,250 per track. A count that 8 does not divide
        // would yield fewer notes than asked for, while "heap_per_note" still divides by the count
        // asked for.
        for (qint64 n = 0; n < notes / tracks.size(); ++n) {
            start += 0.05 + 0.2 * random.unit();
            // With non-negative random numbers the remainders give 36 to 83 and 20 to 119, both
            // within MIDI's data range of 0 to 127.
            tracks[t].notes.append({t, 36 + qint64(random.next() % 48), 20 + qint64(random.next() % 100), start,
                0.05 + 0.5 * random.unit()});
        }
    }
    QFile file(path);
    // A failed open skips the write, and either failure returns an empty path. On success the
    // QFile destructor flushes and closes the file as the function returns, so the caller finds it
    // complete.
    if (!file.open(QIODevice::WriteOnly) || file.write(TesselMIDIEncode::dataForTracks(tracks, 120)) < 0)
        return {};
    return path;
}

void Midi2SeqOfALargeFile(benchmark::State &state)
{
    TesselPlugins::registerAll();
    const qint64 notes = state.range(0);
    const QString path = midiFileOf(notes);
    double heapPerNote = 0;
    qint64 reports = 0;
    for (auto _ : state) {
        const std::shared_ptr<MIDIFile> source = TesselObject::make<MIDIFile>();
        source->setFilePath(path);
        const auto context = std::make_shared<CountingContext>();
        const auto function = TesselFunctionRegistry::makeFunctionNamed(QStringLiteral("Midi2Seq"));
        function->setContext(context);
        function->setInputObject(source, QStringLiteral("source"));
        // Source, context and function exist before this reading, so the difference covers what
        // perform() leaves allocated, not its temporary memory.
        const std::size_t before = heapInUse();
        function->perform();
        TesselObjectPtr result = function->output();
        const std::size_t after = heapInUse();
        // SkipWithError does not end a range-based loop by itself, hence the return, which also
        // keeps the counters from being set without a result.
        if (!result) {
            state.SkipWithError(qPrintable(context->errors.join(u' ')));
            return;
        }
        // Growth of 100,000,000 bytes over 250,000 notes would give 400 per note.
        heapPerNote = double(after - before) / double(notes);
        reports = context->progressReports;
        state.PauseTiming();
        result.reset();
        state.ResumeTiming();
    }
    struct rusage usage
    { };
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["notes"] = double(notes);
    state.counters["heap_per_note"] = heapPerNote;
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["progress_reports"] = double(reports);
}
BENCHMARK(Midi2SeqOfALargeFile)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
