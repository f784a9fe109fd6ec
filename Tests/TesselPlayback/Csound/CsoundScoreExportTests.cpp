/*
 * Checks the text that the Csound export builds: score blocks, the format of numbers in rows, and
 * whole .csd files with their includes either written in place or kept. Score checks compare the
 * full string, the .csd checks look for fragments. Includes are looked up beside the patch's path,
 * so `inner.inc` has to exist before `csd` is called.
 */
#include "TesselPlayback/CsoundExport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(CsoundScoreExport, ScoreBlocksRowsAndNumbers)
{
    using CsoundExport::ScoreRow;
    // An `e` that ends the preamble is taken out, and one is put after the last row. Rows are
    // sorted by time, so 0 comes before 1, and rows with equal times keep their given order.
    const struct
    {
        const char *preamble;
        const char *generatedScore;
        std::vector<ScoreRow> rows;
        const char *expected;
    } rows[] = {
        {"f 1 0 8 10 1\ne\n", "", {{1, q("i 1 1 1")}, {0, q("i 2 0 1")}}, "f 1 0 8 10 1\n\ni 2 0 1\ni 1 1 1\ne\n"},
        {"f 1 0 8 10 1", "", {}, "f 1 0 8 10 1\n\n\ne\n"},
        {" \n\t\n", "f 9001 0 2 -2 0 1\n", {}, "f 9001 0 2 -2 0 1\n\n\ne\n"},
        {"", "", {{1, q("i 1 1 1 ; first")}, {1, q("i 1 1 1 ; second")}}, "i 1 1 1 ; first\ni 1 1 1 ; second\ne\n"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(CsoundExport::score(q(row.preamble), {QString(), q(row.generatedScore)}, row.rows), q(row.expected))
            << row.preamble;
    // Six significant digits are kept, as with printf's %g: 1234.5678 becomes 1234.57, and 1e7
    // takes the exponent form.
    EXPECT_EQ(CsoundExport::rowNumber(1234.5678), q("1234.57"));
    EXPECT_EQ(CsoundExport::rowNumber(0.5), q("0.5"));
    EXPECT_EQ(CsoundExport::rowNumber(1e7), q("1e+07"));
    EXPECT_EQ(CsoundExport::rawValue(CsoundExport::Format::score), q("sco"));
}

TEST(CsoundScoreExport, CsdOptionsGeneratedInstrumentsAndMissingIncludes)
{
    QTemporaryDir folder;
    // No file is written at this path: only its folder matters, for finding `inner.inc`.
    const QString patch = folder.filePath(q("patch.orc"));
    QFile inner(folder.filePath(q("inner.inc")));
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.write("gi_inner = 1\n");
    inner.close();
    const QString orchestra = q("#include \"inner.inc\"\ninstr 1\nendin\n");

    const QString flat
        = CsoundExport::csd(orchestra, patch, {}, false, q("e\n"), {q("instr tessel_auto\nendin\n"), {}});
    EXPECT_TRUE(flat.startsWith(q("<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n"))) << flat.toStdString();
    EXPECT_TRUE(flat.contains(q(";;; begin inner.inc\ngi_inner = 1\n;;; end inner.inc")));
    EXPECT_TRUE(flat.contains(q("endin\n\ninstr tessel_auto\nendin\n")));

    const QString kept = CsoundExport::csd(orchestra, patch, {q(""), q("/opt/more")}, true, q("e\n"), {});
    // With includes kept, the patch's own folder comes first in the search path, ahead of the
    // caller's folders.
    EXPECT_TRUE(kept.contains(q("<CsOptions>\n--env:INCDIR+=") + folder.path() + q("\n--env:INCDIR+=/opt/more\n")))
        << kept.toStdString();
    EXPECT_TRUE(kept.contains(q("#include \"inner.inc\"")));

    const QString broken = q("#include \"gone.inc\"\n#include \"gone.inc\"\ninstr 1\nendin\n");
    // Both modes must refuse the patch, and a name included twice is listed once.
    for (const bool keep : {false, true}) {
        try {
            CsoundExport::csd(broken, patch, {}, keep, q("e\n"), {});
            ADD_FAILURE() << "no throw";
        } catch (const CsoundExport::MissingIncludes &missing) {
            EXPECT_EQ(missing.names, QStringList{q("gone.inc")});
        }
    }
}

} // namespace
