// The export panel's answer carried to the real csound: a .csd that keeps its #include lines is
// accepted by csound's syntax check and renders sound.

#include "../Playback/DocumentPlaybackTestSupport.h"

#include "TesselApp/Csound/CsoundExportNames.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentNotices.h"

#include "ScriptedFilePanels.h"

#include <QtCore/QFile>

using namespace EventCardsTesting;
using namespace PlaybackTesting;

namespace {

class CsoundExportChoiceTest : public PlaybackTest
{ };

TEST_F(CsoundExportChoiceTest, AKeptIncludeCsdPassesCsoundsCheckAndSounds)
{
    // Both events play instrument 1 at 330, and the freq column of the instrument row set below is
    // how that value reaches p4 in tone.inc.
    const TesselObjectPtr seq = sequence(QStringLiteral("c"), 2);
    for (const TesselObjectPtr &event : seq->subObjects()) {
        put(event, "csoundInstrument", TCValue(1));
        put(event, "freq", TCValue(330));
    }
    addPlayerStrip(QStringLiteral("csound"), QStringLiteral("c"));
    // Instrument 1 exists only in this include, so a .csd that lost the line or could not resolve
    // it would have nothing to play. The export later lands in the same folder, where the bare
    // file name can be found.
    m_folder.write(QStringLiteral("tone.inc"), "instr 1\n  a1 oscili 0.4, p4\n  out a1\nendin\n");
    CsoundDocumentPatch &patch = doc.csound().csoundPatch();
    patch.setSource(QStringLiteral("sr = 48000\nksmps = 48\nnchnls = 1\n0dbfs = 1\n#include \"tone.inc\"\n"));
    patch.setIncludeDirs({m_folder.path()});
    patch.setInstruments({{QStringLiteral("row"), CsoundInstrumentID::number(1), {QStringLiteral("freq")}}});

    // The panel's answer: the chosen name's extension picks the .csd, the box stays as it started (on).
    ScriptedPanels panels;
    const QString csd = m_folder.filePath(QStringLiteral("piece.csd"));
    panels.saveAnswers.push_back(csd);
    FilePanelService::SaveRequest request;
    FilePanelService::SaveAccessory accessory;
    // The entries keep the order of items(), because the answer's item is turned back into a
    // format by CsoundExportNames::format.
    for (const CsoundExportNames::Item &item : CsoundExportNames::items())
        accessory.items.append({item.title, item.extension});
    accessory.initialChecked = true;
    request.accessory = accessory;
    const std::optional<FilePanelService::SaveAnswer> answer = panels.chooseSaveDestinationWithAccessory(request);
    // The answer is dereferenced from here on, so an empty one has to end the test.
    ASSERT_TRUE(answer);
    const CsoundExport::Format format = CsoundExportNames::format(answer->item);
    ASSERT_EQ(format, CsoundExport::Format::csd);
    doc.csound().exportCsound(answer->path, format, CsoundExportNames::keepIncludes(format, answer->checked));
    EXPECT_EQ(doc.notices().errorMessage(), std::nullopt);
    QFile written(csd);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // The directive must survive as text; an export that pasted in the contents of tone.inc would
    // also render, but would fail here.
    EXPECT_TRUE(text.contains("#include \"tone.inc\"")) << text.toStdString();

    const TesselTest::ProgramResult check = TesselTest::runProgram(
        QStringLiteral("csound"), {QStringLiteral("--syntax-check-only"), csd}, {}, 60000, m_folder.path());
    EXPECT_EQ(check.exitCode, 0) << check.standardError.toStdString();
    const QString wav = m_folder.filePath(QStringLiteral("out.wav"));
    const TesselTest::ProgramResult render = TesselTest::runProgram(
        QStringLiteral("csound"), {QStringLiteral("-W"), QStringLiteral("-o"), wav, csd}, {}, 60000, m_folder.path());
    ASSERT_EQ(render.exitCode, 0) << render.standardError.toStdString();
    // sox writes its stat report to standard error, and -n stands for no output file.
    const TesselTest::ProgramResult stat
        = TesselTest::runProgram(QStringLiteral("sox"), {wav, QStringLiteral("-n"), QStringLiteral("stat")});
    const QString report = QString::fromUtf8(stat.standardError);
    const qsizetype at = report.indexOf(QStringLiteral("RMS     amplitude:"));
    ASSERT_GE(at, 0) << report.toStdString();
    // The label is 18 characters long, padding included, so the number starts at at + 18 and ends
    // at the line break. One sine of amplitude 0.4 has an RMS of about 0.28, so 0.1 leaves room
    // for pauses yet still rejects silence.
    EXPECT_GT(report.mid(at + 18).trimmed().section(u'\n', 0, 0).toDouble(), 0.1) << report.toStdString();
}

} // namespace
