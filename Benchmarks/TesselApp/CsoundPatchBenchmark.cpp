// The document's Csound patch where it runs often or reads much: the KLV configuration asked for
// every drawn event, measured beside its anchor (copying one cached dictionary the same number of
// times), and the reload of a 1,000-row p-field matrix file beside parsing its JSON alone.
#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/CsoundSideFileJSON.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Runs two pairs of benchmarks, each pair setting the app's own call against a simpler anchor over
// the same amount of data, so that the two times can be divided. The configuration pair repeats
// its call 10,000 times per iteration, and the matrix pair builds its input from the same
// MatrixFile fixture. Documents, files and patches are made before the timed loops, so the
// iterations pay for the calls alone.
constexpr int configurationCalls = 10000;
constexpr int matrixRows = 1000;

void BM_KLVConfigurationUnchangedLook(benchmark::State &state)
{
    TesselDocument document;
    const DocumentPool &pool = document.pool();
    const QString klv = QStringLiteral("KLV");
    for (auto _ : state)
        for (int i = 0; i < configurationCalls; ++i)
            benchmark::DoNotOptimize(pool.childViewConfiguration(klv));
}
BENCHMARK(BM_KLVConfigurationUnchangedLook)->Unit(benchmark::kMillisecond);

void BM_KLVConfigurationAnchorCopies(benchmark::State &state)
{
    // The dictionary is made once, outside the loop, so the anchor counts deep copies and not the
    // building of the look.
    const TCDictionary cached = KLVLook::unchanged().configurationChanges();
    for (auto _ : state)
        for (int i = 0; i < configurationCalls; ++i)
            benchmark::DoNotOptimize(std::optional<TCDictionary>(cached.deepCopy()));
}
BENCHMARK(BM_KLVConfigurationAnchorCopies)->Unit(benchmark::kMillisecond);

struct MatrixFile
{
    QTemporaryDir folder;
    // The path initialiser calls into the folder, so the folder must stay declared above it:
    // members are initialised in declaration order.
    QString path = folder.filePath(QStringLiteral("p-fields.tesselpfields"));
    QByteArray bytes;

    MatrixFile()
    {
        QList<CsoundInstrumentMapping> rows;
        // Row i gets instrument number 100 + i, so the numbers run from 100 to 1099 without a
        // duplicate.
        for (int i = 0; i < matrixRows; ++i)
            rows.append({CsoundInstrumentMapping::newID(), CsoundInstrumentID::number(100 + i),
                {QStringLiteral("freq"), QStringLiteral("amp"), QStringLiteral("pan"), QStringLiteral("attack")}});
        CsoundMatrixFile::write(rows, path);
        // The file is read back so that the anchor parses the very bytes that the reload finds on
        // disk.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        bytes = file.readAll();
    }
};

void BM_MatrixReload1000Rows(benchmark::State &state)
{
    MatrixFile file;
    CsoundPatchSettings settings;
    settings.matrixFile = CsoundFileReference(file.path, std::nullopt);
    CsoundDocumentPatch patch;
    // Restoring the settings hands the patch its file reference, which the reloads in the loop
    // depend on.
    patch.restore(settings);
    for (auto _ : state) {
        patch.reloadFromDisk();
        benchmark::DoNotOptimize(patch.instruments().size());
    }
}
BENCHMARK(BM_MatrixReload1000Rows)->Unit(benchmark::kMillisecond);

void BM_MatrixAnchorParseJSON(benchmark::State &state)
{
    MatrixFile file;
    for (auto _ : state)
        benchmark::DoNotOptimize(CsoundSideFileJSON::read(file.bytes));
}
BENCHMARK(BM_MatrixAnchorParseJSON)->Unit(benchmark::kMillisecond);

} // namespace
