/*
 * Exports a small two-note document as a .csd or a bare score and judges the result with outside
 * programs: csound renders it, sox measures the sound, and a numpy script recomputes the
 * automation tables. The fixture builds the notes, the Csound strip and the instrument row before
 * each test, but leaves the patch source unset and the strip without automation. Tests add those
 * through setPatch and addCurve before they export. Refused or failed exports are read back from
 * the document's notices, together with a check that no file was left behind.
 */
#include "../Playback/DocumentPlaybackTestSupport.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentNotices.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/TCFiles.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>

using namespace EventCardsTesting;
using namespace PlaybackTesting;

namespace {

// The global's name ends in the automation's name, amp, which is how the curve from addCurve
// reaches the instrument. With the curve at 0 a note has amplitude 0.5 * (1 + 0) = 0.5, and at 1
// it has 1.0.
const char *patchText = "sr = 48000\nksmps = 48\nnchnls = 1\n0dbfs = 1\ngk_tessel_auto_amp init 0\n"
                        "instr 1\n  a1 oscili 0.5 * (1 + gk_tessel_auto_amp), p4\n  out a1\nendin\n";

class CsoundExportWritingTest : public PlaybackTest
{
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        const TesselObjectPtr seq = sequence(QStringLiteral("c"), 2);
        for (const TesselObjectPtr &event : seq->subObjects()) {
            put(event, "csoundInstrument", TCValue(1));
            put(event, "freq", TCValue(440));
        }
        // Moving the second note to 0.25 makes the two overlap and gives the score lines different
        // start times, 0 and 0.25.
        put(seq->subObjects()[1], "start", TCValue(0.25));
        // The strip's id is kept because addCurve hangs its layer on it and the message test mutes
        // it.
        csoundStrip = addPlayerStrip(QStringLiteral("csound"), QStringLiteral("c"));
        doc.csound().csoundPatch().setInstruments(
            {{QStringLiteral("row"), CsoundInstrumentID::number(1), {QStringLiteral("freq")}}});
    }
    void setPatch(const char *text)
    {
        doc.csound().csoundPatch().setSource(QString::fromUtf8(text));
    }
    void addCurve()
    {
        auto automation = make<Automation>(QStringLiteral("auto"));
        put(automation, "name", TCValue(QStringLiteral("amp")));
        // A ramp from 0 at time 0 to 1 at time 0.5. Only the first entry spells out std::tuple; it
        // fixes the element type that the second is converted to.
        for (const auto &[id, time, value] : {std::tuple{"q1", 0.0, 0.0}, {"q2", 0.5, 1.0}}) {
            auto point = make(QString::fromLatin1(id), time, 0);
            put(point, "volume", TCValue(value));
            adopt(automation, point);
        }
        addRoot(automation);
        // The layer refers to the automation by its id, auto, while the exported names come from
        // its name, amp.
        addLayer(csoundStrip, QStringLiteral("Volume"), QStringLiteral("auto"));
    }
    QString read(const QString &path)
    {
        QFile file(path);
        // A file that can't be opened reads as an empty string, so a missing export shows up as a
        // failed contains check.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    int run(const QStringList &arguments, const QString &directory)
    {
        QProcess process;
        process.setWorkingDirectory(directory);
        process.start(QStringLiteral("csound"), arguments);
        // This is false both when csound can't be started and when it runs past 60 seconds. The -1
        // then fails any comparison with 0, and lastOutput keeps what it held before.
        if (!process.waitForFinished(60000))
            return -1;
        lastOutput = process.readAllStandardError();
        return process.exitCode();
    }
    QString csoundStrip;
    QByteArray lastOutput;
};

TEST_F(CsoundExportWritingTest, ACsdRendersWithCsoundAndSoxHearsIt)
{
    setPatch(patchText);
    addCurve();
    const QString csd = m_folder.filePath(QStringLiteral("export.csd"));
    doc.csound().exportCsound(csd, CsoundExport::Format::csd, false);
    EXPECT_EQ(doc.notices().errorMessage(), std::nullopt);
    const QString text = read(csd);
    // Each line is instrument, start, duration and then freq as p4; the closing e ends the score.
    EXPECT_TRUE(text.contains(QStringLiteral("i 1 0 0.5 440\ni 1 0.25 0.5 440\ne\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("instr tessel_auto_amp")));

    const QString wav = m_folder.filePath(QStringLiteral("out.wav"));
    ASSERT_EQ(run({QStringLiteral("-W"), QStringLiteral("-o"), wav, csd}, m_folder.path()), 0)
        << lastOutput.toStdString();
    QProcess sox;
    sox.start(QStringLiteral("sox"), {wav, QStringLiteral("-n"), QStringLiteral("stat")});
    ASSERT_TRUE(sox.waitForFinished(30000));
    const QString stat = QString::fromUtf8(sox.readAllStandardError());
    const qsizetype at = stat.indexOf(QStringLiteral("Maximum amplitude:"));
    ASSERT_GE(at, 0) << stat.toStdString();
    // The first note sounds alone until 0.25 at an amplitude of at least 0.5, so a peak above 0.3
    // separates a working render from silence.
    EXPECT_GT(stat.mid(at + 18).trimmed().section(u'\n', 0, 0).toDouble(), 0.3) << stat.toStdString();
}

TEST_F(CsoundExportWritingTest, AScoreRendersWithTheCompanionOrchestraIncluded)
{
    setPatch(patchText);
    addCurve();
    const QString score = m_folder.filePath(QStringLiteral("export.sco"));
    doc.csound().exportCsound(score, CsoundExport::Format::score, false);
    EXPECT_EQ(doc.notices().functionNotice(),
        QStringLiteral("Export Csound: the automation instruments are in tessel_automation.orc beside the score. "
                       "#include it in the orchestra you render the score with."));
    // The orchestra is put together as the notice tells the user to: the patch followed by an
    // include of the companion file. Both names are relative, so csound has to run in this folder.
    QFile orchestra(m_folder.filePath(QStringLiteral("patch.orc")));
    ASSERT_TRUE(orchestra.open(QIODevice::WriteOnly));
    orchestra.write(QByteArray(patchText) + "#include \"tessel_automation.orc\"\n");
    orchestra.close();
    // With -n csound performs the score without writing sound, so the exit code is the whole
    // result here.
    EXPECT_EQ(
        run({QStringLiteral("-n"), QStringLiteral("patch.orc"), QStringLiteral("export.sco")}, m_folder.path()), 0)
        << lastOutput.toStdString();
}

TEST_F(CsoundExportWritingTest, ExportedTablesMatchNumpyInterpolation)
{
    // 48000 / 480 gives 100 control periods per second, the rate at which the script below expects
    // the tables to be sampled.
    setPatch("sr = 48000\nksmps = 480\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n");
    // The same points are repeated in the script's curves, under table numbers 9001 and 9002 in
    // this order, so a change must be made in both places. Curve A starts at 0.5, which tests that
    // a table begins at its first point and not at time 0.
    const struct
    {
        const char *id;
        const char *name;
        std::vector<std::pair<double, double>> points;
    } curves[] = {{"A", "amp", {{0.5, 0.1}, {1.5, 0.9}, {2.0, 0.3}}}, {"B", "bee", {{0.0, 1.0}, {1.0, 0.0}}}};
    for (const auto &c : curves) {
        auto automation = make<Automation>(QString::fromLatin1(c.id));
        put(automation, "name", TCValue(QString::fromLatin1(c.name)));
        int n = 0;
        for (const auto &[time, value] : c.points) {
            auto point = make(QString::fromLatin1(c.id) + QString::number(++n), time, 0);
            put(point, "volume", TCValue(value));
            adopt(automation, point);
        }
        addRoot(automation);
        addLayer(csoundStrip, QStringLiteral("Volume"), QString::fromLatin1(c.id));
    }
    const QString csd = m_folder.filePath(QStringLiteral("tables.csd"));
    doc.csound().exportCsound(csd, CsoundExport::Format::csd, false);
    ASSERT_EQ(doc.notices().errorMessage(), std::nullopt);

    // The script takes the values from the f lines and each table's start from the i line that
    // names it. Curve A lasts 1.5 seconds and so needs 150 + 1 = 151 values; its value 50 falls at
    // 0.5 + 0.50 = 1.0, where interpolation gives 0.5. The 1e-9 inside int() keeps a product just
    // under a whole number from losing a sample. A missing table raises an error, which also makes
    // the exit code nonzero.
    const char *script = R"py(
import sys, re, numpy
text = open(sys.argv[1]).read()
tables = {int(m.group(1)): [float(v) for v in m.group(2).split()] for m in re.finditer(r'^f (\d+) 0 -\d+ -2 (.*)$', text, re.M)}
starts = {int(m.group(3)): float(m.group(2)) for m in re.finditer(r'^i "tessel_auto_(\w+)" (\S+) \S+ (\d+) 0$', text, re.M)}
curves = {9001: ([0.5, 1.5, 2.0], [0.1, 0.9, 0.3]), 9002: ([0.0, 1.0], [1.0, 0.0])}
worst = 0.0
for number, (xp, fp) in curves.items():
    values = numpy.array(tables[number])
    times = starts[number] + numpy.arange(len(values)) / 100.0
    assert len(values) == int((xp[-1] - xp[0]) * 100 + 1e-9) + 1, (number, len(values))
    worst = max(worst, float(numpy.max(numpy.abs(values - numpy.interp(times, xp, fp)))))
print(worst)
sys.exit(0 if worst <= 1e-9 else 1)
)py";
    QProcess python;
    python.start(QStringLiteral(TESSEL_SYSTEM_PYTHON), {QStringLiteral("-c"), QString::fromUtf8(script), csd});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardOutput().toStdString()
                                    << python.readAllStandardError().toStdString();
}

// The cases share one document and build on each other, so their order matters: the strip must be
// audible again before the patch is examined, and the curve added for the third case is still
// there in the last.
TEST_F(CsoundExportWritingTest, Messages)
{
    // Nothing to export.
    updateStrip(csoundStrip, [](Strip &s) { s.muted = true; });
    const QString path = m_folder.filePath(QStringLiteral("x.csd"));
    doc.csound().exportCsound(path, CsoundExport::Format::csd, false);
    EXPECT_EQ(doc.notices().functionNotice(),
        QStringLiteral("Export Csound: no audible Csound-player strips with playable events"));
    EXPECT_FALSE(QFile::exists(path));
    updateStrip(csoundStrip, [](Strip &s) { s.muted = false; });

    // No patch for a .csd; a missing include.
    doc.csound().exportCsound(path, CsoundExport::Format::csd, false);
    EXPECT_EQ(doc.notices().errorMessage(),
        QStringLiteral("Export Csound: the document has no Csound patch, so a .csd would have no orchestra. Export the "
                       "score alone, or set up the patch with Players \u25b8 Csound Patch\u2026."));
    // Keeping the #include lines does not excuse a missing file: the export is still refused.
    setPatch("#include \"gone.inc\"\ninstr 1\nendin\n");
    doc.csound().exportCsound(path, CsoundExport::Format::csd, true);
    EXPECT_EQ(doc.notices().errorMessage(),
        QStringLiteral("Export Csound: the patch includes files that can't be found, so the .csd would be incomplete: "
                       "gone.inc. Add the folder they are in under #Include Search Paths in the Csound Patch window."));
    EXPECT_FALSE(QFile::exists(path));

    // Automation on a patch that does not compile, so its rate is unknown.
    setPatch("instr 1\n  this is not csound\nendin\n");
    addCurve();
    doc.csound().exportCsound(path, CsoundExport::Format::score, false);
    EXPECT_TRUE(doc.notices().errorMessage()->contains(QStringLiteral("the patch does not compile")));

    // A failed write is reported and leaves nothing.
    setPatch(patchText);
    // The previous case left an error behind; clearing it ensures that the message checked below
    // comes from this export.
    doc.notices().setErrorMessage(std::nullopt);
    // Only the rename step fails, with EIO; the steps before it go through, so the failure comes
    // late in the save.
    TCSetFileFailureInjection([](TCFileStep step) { return step == TCFileStep::Rename ? EIO : 0; });
    doc.csound().exportCsound(path, CsoundExport::Format::csd, false);
    // The hook is removed before the first ASSERT, which returns from the test on failure and
    // would leave it active for later file writes.
    TCSetFileFailureInjection(nullptr);
    ASSERT_TRUE(doc.notices().errorMessage());
    EXPECT_TRUE(doc.notices().errorMessage()->startsWith(QStringLiteral("Export Csound: couldn't save \u2014 ")));
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
