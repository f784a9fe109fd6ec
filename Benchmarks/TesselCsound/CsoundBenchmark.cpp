// The Csound text tools and the ring. "ParseSparse"/"ParseDense": parseInstruments on a generated
// 800 KB orchestra (200 instruments of 200 lines) with a two-parameter macro on every 20th line or on
// every line; "CsoundSyntaxCheck" is `csound --syntax-check-only` on the sparse text as a .csd, the
// anchor. "RingRead": readFrames of 256 frames × 8 channels from a filled ring in the process;
// "RingReadHost" the same from the ring the Csound host shares, what the audio callback does per period;
// "PlainCopy" is an interleaved-to-planar copy of the same size, their anchor. "StartInProcess" makes,
// compiles and starts an instance and its ring in the process (as Play did before Csound had a host);
// "StartHost" does the same through the host (its start included), what Play costs now.

#include <TesselCsound/TesselCsoundEngine.h>
#include <TesselCsound/TesselCsoundInstance.h>
#include <TesselPlayback/CsoundOrchestraParser.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

QString orchestra(int macroEvery)
{
    QString text = QStringLiteral("sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 1\n"
                                  "#define MIX(a'b) #(($a) * 0.5 + ($b) * 0.5)#\n");
    for (int instrument = 1; instrument <= 200; ++instrument) {
        text += QStringLiteral("instr %1\n").arg(instrument);
        for (int line = 0; line < 198; ++line) {
            if (line % macroEvery == 0)
                text += QStringLiteral("k%1 = $MIX(p4' p%2)\n").arg(line).arg(5 + line % 7);
            else
                text += QStringLiteral("k%1 = p4 * %2 + 0.125\n").arg(line).arg(line);
        }
        text += QStringLiteral("endin\n");
    }
    return text;
}

void ParseSparse(benchmark::State &state)
{
    const QString text = orchestra(20);
    for (auto _ : state)
        benchmark::DoNotOptimize(CsoundOrchestraParser::parseInstruments(text));
    state.counters["kB"] = double(text.size()) / 1000;
}
BENCHMARK(ParseSparse)->Unit(benchmark::kMillisecond);

void ParseDense(benchmark::State &state)
{
    const QString text = orchestra(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(CsoundOrchestraParser::parseInstruments(text));
}
BENCHMARK(ParseDense)->Unit(benchmark::kMillisecond);

void CsoundSyntaxCheck(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sparse.csd"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("couldn't write the .csd");
        return;
    }
    file.write(("<CsoundSynthesizer>\n<CsInstruments>\n" + orchestra(20).toUtf8()
        + "</CsInstruments>\n<CsScore>\n</CsScore>\n</CsoundSynthesizer>\n"));
    file.close();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess csound;
        csound.start(QStringLiteral("csound"), {QStringLiteral("--syntax-check-only"), path});
        csound.waitForFinished(600000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(CsoundSyntaxCheck)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

/// A started engine or instance of 8 channels whose ring is read 256 frames at a time, refilled with
/// silence outside the timing.
template <typename Csound> void readRing(benchmark::State &state, const std::shared_ptr<Csound> &engine)
{
    if (!engine->compileOrchestra(QStringLiteral("sr = 48000\nksmps = 32\nnchnls = 8\n0dbfs = 1\n"))
        || !engine->start()) {
        state.SkipWithError("Csound did not start");
        return;
    }
    engine->prepareRing(2048);
    std::vector<std::vector<float>> channels(8, std::vector<float>(256));
    std::vector<float *> pointers;
    for (auto &channel : channels)
        pointers.push_back(channel.data());
    for (auto _ : state) {
        if (engine->ringWritten() - engine->ringRead() < 256) {
            state.PauseTiming();
            engine->writeSilenceFrames(engine->ringCapacity());
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(engine->readFrames(256, pointers.data(), 8, false));
        benchmark::ClobberMemory();
    }
}

void RingRead(benchmark::State &state)
{
    readRing(state, TesselCsoundInstance::create());
}
BENCHMARK(RingRead);

void RingReadHost(benchmark::State &state)
{
    readRing(state, TesselCsoundEngine::create());
}
BENCHMARK(RingReadHost);

const QString startPatch = QStringLiteral(
    "sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 1\ninstr 1\n  outs oscili(0.1, 440), oscili(0.1, 440)\nendin\n");

void StartInProcess(benchmark::State &state)
{
    for (auto _ : state) {
        auto instance = TesselCsoundInstance::create();
        if (!instance->compileOrchestra(startPatch) || !instance->start()) {
            state.SkipWithError("Csound did not start");
            return;
        }
        instance->prepareRing(2048);
        state.PauseTiming();
        instance.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(StartInProcess)->Unit(benchmark::kMillisecond);

void StartHost(benchmark::State &state)
{
    for (auto _ : state) {
        auto engine = TesselCsoundEngine::create();
        if (!engine->compileOrchestra(startPatch) || !engine->start()) {
            state.SkipWithError("Csound did not start");
            return;
        }
        engine->prepareRing(2048);
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(StartHost)->Unit(benchmark::kMillisecond);

void PlainCopy(benchmark::State &state)
{
    std::vector<float> interleaved(256 * 8, 0.25f);
    std::vector<std::vector<float>> channels(8, std::vector<float>(256));
    for (auto _ : state) {
        for (unsigned c = 0; c < 8; ++c)
            for (unsigned i = 0; i < 256; ++i)
                channels[c][i] = interleaved[i * 8 + c];
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlainCopy);

} // namespace

BENCHMARK_MAIN();
