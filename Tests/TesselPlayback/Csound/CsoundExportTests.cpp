// Score, orchestra and .csd text tools, and the include safety check, on include trees in a
// temporary folder.

#include <TesselPlayback/CsoundCSD.h>
#include <TesselPlayback/CsoundExport.h>
#include <TesselPlayback/CsoundIncludeSafety.h>
#include <TesselPlayback/CsoundOrchestraParser.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include "CsoundIncludeFolder.h"

namespace {

namespace E = CsoundExport;
using CsoundIncludeSafety::Hazard;

// Decodes UTF-8, so the escaped bytes \xe2\x80\x83 in a literal become one em space, not three
// characters.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(CsoundExport, EndStatementsAndPlaybackScores)
{
    // An end statement is a lower-case e standing as its own word; E, e2 and endin stay. A
    // carriage return and a line feed each count as a line break: "i 1\r\ne\r\n" splits into "i
    // 1", "", "e", "", "", and without the e the other four join as "i 1\n\n\n".
    const struct
    {
        const char *score;
        const char *expected;
    } ends[] = {
        {"i 1 0 1\ne\n", "i 1 0 1\n"},
        {"i 1 0 1\ne\t5\n", "i 1 0 1\n"},
        {"   e ; done\ni 2 0 1", "i 2 0 1"},
        {"E\ne2\nendin\n", "E\ne2\nendin\n"},
        {"i 1\r\ne\r\n", "i 1\n\n\n"},
        {"\xe2\x80\x83"
         "e\xe2\x80\x83\ni 3",
            "i 3"},
        {"e", ""},
    };
    for (const auto &c : ends)
        EXPECT_EQ(E::withoutEndStatements(q(c.score)), q(c.expected)) << c.score;

    // The preamble loses its end statements and then gains a line break, which is why the 4.9 case
    // ends in two. Starting at 0 with only blank lines left gives no score. The time is written
    // with the fewest digits that read back as the same double, plus .0 for whole numbers; 0.00001
    // and 2^53 = 9007199254740992 take an exponent, 0.0001 and 2^53 - 1 don't.
    const struct
    {
        const char *preamble;
        double from;
        std::optional<QString> expected;
    } scores[] = {
        {"", 0, std::nullopt},
        {" \n\t\n", 0, std::nullopt},
        {"e\n", 0, std::nullopt},
        {"", 1.5, q("a 0 0 1.5\n")},
        {" \n", 2, q("a 0 0 2.0\n")},
        {"f 1 0 8 10 1\ne\n", 4.9, q("a 0 0 4.9\nf 1 0 8 10 1\n\n")},
        {"f 1 0 8 10 1", 0, q("f 1 0 8 10 1\n")},
        {"", 0.00001, q("a 0 0 1e-05\n")},
        {"", 0.0001, q("a 0 0 0.0001\n")},
        {"", 9007199254740992.0, q("a 0 0 9.007199254740992e+15\n")},
        {"", 9007199254740991.0, q("a 0 0 9007199254740991.0\n")},
        {"", 0.1 + 0.2, q("a 0 0 0.30000000000000004\n")},
    };
    for (const auto &c : scores)
        EXPECT_EQ(E::playbackScore(q(c.preamble), c.from), c.expected) << c.preamble << " from " << c.from;
}

TEST(CsoundExport, IncludeLinesOutsideBlockComments)
{
    // Shows both callback arguments: the bare name, and the whole line with its indent and
    // trailing comment but without the line break.
    const auto bracket = [](const QString &name, const QString &line) { return u'[' + name + u'|' + line + u']'; };
    const struct
    {
        const char *text;
        const char *expected;
    } cases[] = {
        {"#include \"a.inc\"\nx", "[a.inc|#include \"a.inc\"]\nx"},
        {" \t#include\t|b c| ; tail\n", "[b c| \t#include\t|b c| ; tail]\n"},
        {"; #include \"a.inc\"\n// #include \"a.inc\"\nx #include \"a.inc\"\n",
            "; #include \"a.inc\"\n// #include \"a.inc\"\nx #include \"a.inc\"\n"},
        {"#include \"a.inc|\n#include \"\"\n", "#include \"a.inc|\n#include \"\"\n"},
        {"/* open\n#include \"a.inc\"\n", "/* open\n#include \"a.inc\"\n"},
        {"/* closed */\n#include \"a.inc\"", "/* closed */\n[a.inc|#include \"a.inc\"]"},
        {"/* */ /*\n#include \"a.inc\"\n*/\n#include \"b\"", "/* */ /*\n#include \"a.inc\"\n*/\n[b|#include \"b\"]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(E::rewriteIncludes(q(c.text), bracket), q(c.expected)) << c.text;
}

TEST(CsoundCSD, SectionsAndDocument)
{
    EXPECT_TRUE(CsoundCSD::isCSD(q("/tmp/Patch.CSD")));
    EXPECT_FALSE(CsoundCSD::isCSD(q("/tmp/patch.orc")));
    const QString csd = q("<CsoundSynthesizer>\n<csinstruments>\ninstr 1\nendin\n</CSINSTRUMENTS>\n<CsScore>\n");
    EXPECT_EQ(CsoundCSD::instruments(csd), q("\ninstr 1\nendin\n"));
    // The tags keep the spelling they have in the document, whatever their case.
    EXPECT_EQ(CsoundCSD::replacingInstruments(csd, q("X")),
        q("<CsoundSynthesizer>\n<csinstruments>X</CSINSTRUMENTS>\n<CsScore>\n"));
    // Without a closing tag after the opening one there is no section, so reading and replacing
    // both give nothing rather than run to the end.
    const QString unclosed = q("<CsInstruments>\ninstr 1\n");
    EXPECT_EQ(CsoundCSD::instruments(unclosed), std::nullopt);
    EXPECT_EQ(CsoundCSD::replacingInstruments(unclosed, q("X")), std::nullopt);
    EXPECT_EQ(CsoundCSD::instruments(q("</CsInstruments><CsInstruments>")), std::nullopt);

    EXPECT_EQ(CsoundCSD::document(q(""), q("\ninstr 1\nendin\n"), q("i 1 0 1")),
        q("<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\ninstr 1\nendin\n</CsInstruments>\n"
          "<CsScore>\ni 1 0 1\n</CsScore>\n</CsoundSynthesizer>\n"));
    // A final \r\n doesn't count as the section's closing line break, so a \n is added after it. A
    // score of just "\n" gets no second break.
    EXPECT_EQ(CsoundCSD::document(q("-d"), q("x\r\n"), q("\n")),
        q("<CsoundSynthesizer>\n<CsOptions>\n-d\n</CsOptions>\n<CsInstruments>\nx\r\n\n</CsInstruments>\n"
          "<CsScore>\n</CsScore>\n</CsoundSynthesizer>\n"));
}

using CsoundIncludeTree = CsoundIncludeFolder;

TEST_F(CsoundIncludeTree, FlatteningWritesMarkersCommentsRepeatsAndMissingNames)
{
    // The file's content doesn't matter here, as the text is passed separately. Its path gives the
    // folder where sub/a.inc is found and the first link of the include chain.
    const QString patch = write(q("patch.orc"), "");
    write(q("sub/a.inc"), "#include \"b.inc\"\ninstr 2\nendin\n");
    // A lone \xe9 byte isn't valid UTF-8, yet the result must hold the accented letter. The
    // include leads back to a.inc under another spelling, so the chain has to compare resolved
    // files, not names.
    write(q("sub/b.inc"), "; caf\xe9\n#include \"../sub/a.inc\"");
    // The patch includes this file twice and both are written out; only the include inside it is a
    // repeat. A file is refused while it is still open in the chain, not for having appeared
    // earlier.
    write(q("self.inc"), "instr 5\n#include \"self.inc\"\nendin\n");
    write(q("extra/c.inc"), "instr 4\r\n");
    const QString text = q("#include \"sub/a.inc\"\n#include |c.inc| ; extra\n#include \"gone.inc\"\n"
                           "/*\n#include \"gone2.inc\"\n*/ #include \"gone.inc\"\n#include \"self.inc\"\n"
                           "#include \"self.inc\"\n#include \"patch.orc\"");
    const E::Flattened flat = E::flattenIncludes(text, patch, {QString(), folder.filePath(q("extra"))});
    EXPECT_EQ(flat.text,
        q(";;; begin sub/a.inc\n"
          ";;; begin b.inc\n; caf\xc3\xa9\n;#include \"../sub/a.inc\"   ; (already included above)\n;;; end b.inc\n"
          "instr 2\nendin\n;;; end sub/a.inc\n"
          ";;; begin c.inc\ninstr 4\r\n\n;;; end c.inc\n"
          "#include \"gone.inc\"\n/*\n#include \"gone2.inc\"\n*/ #include \"gone.inc\"\n"
          ";;; begin self.inc\ninstr 5\n;#include \"self.inc\"   ; (already included above)\nendin\n;;; end self.inc\n"
          ";;; begin self.inc\ninstr 5\n;#include \"self.inc\"   ; (already included above)\nendin\n;;; end self.inc\n"
          ";#include \"patch.orc\"   ; (already included above)"));
    EXPECT_EQ(flat.missing, QStringList{q("gone.inc")});
    EXPECT_FALSE(flat.limitReached);

    // An inline patch has no chain to start with: the patch file itself is inlined once.
    EXPECT_EQ(E::flattenIncludes(q("#include \"patch.orc\""), QString(), {folder.path()}).text,
        q(";;; begin patch.orc\n\n;;; end patch.orc"));
}

TEST_F(CsoundIncludeTree, FlatteningStopsAtTheChainAndSizeLimits)
{
    // Forty files, each including the next, are more than one chain may hold.
    for (int level = 1; level <= 40; ++level)
        write(q("l%1.inc").arg(level), q("#include \"l%1.inc\"\n").arg(level + 1).toUtf8());
    const QString patch = write(q("patch.orc"), "");
    const QString fromFile = E::flattenIncludes(q("#include \"l1.inc\""), patch, {}).text;
    // A chain holds 32 files. patch.orc is the first, which leaves 31 to inline, and l32.inc gets
    // the same note as a real repeat.
    EXPECT_EQ(fromFile.count(q(";;; begin ")), 31);
    EXPECT_TRUE(fromFile.contains(q(";#include \"l32.inc\"   ; (already included above)")));
    // Without a patch file the chain starts empty, so l32.inc fits too.
    EXPECT_EQ(E::flattenIncludes(q("#include \"l1.inc\""), QString(), {folder.path()}).text.count(q(";;; begin ")), 32);

    // Each file includes the next one twice, so d32.inc would appear 2^31 times. The chain of 32
    // files is within its limit, which leaves only the text size to stop the growth.
    for (int level = 1; level <= 31; ++level)
        write(q("d%1.inc").arg(level),
            q("#include \"d%1.inc\"\n#include \"d%1.inc\"\n%2\n").arg(level + 1).arg(QString(4096, u'x')).toUtf8());
    write(q("d32.inc"), "instr 1\nendin\n");
    const E::Flattened doubled = E::flattenIncludes(q("#include \"d1.inc\""), QString(), {folder.path()});
    EXPECT_TRUE(doubled.limitReached);
    EXPECT_LE(doubled.text.size(), CsoundOrchestraParser::maximumTextLength + 1'000'000);
}

TEST_F(CsoundIncludeTree, HazardsOfLongNamesAndMissingFinalNewlines)
{
    // 91 letters and ".inc" make 95 characters, the longest name accepted; one more is a hazard.
    const QString name95 = QString(91, u'n') + q(".inc");
    const QString name96 = QString(92, u'n') + q(".inc");
    // Counted in user-perceived characters, not UTF-16 units: a letter with a combining accent is one.
    const QString accent = q("e\xcc\x81");
    // 48 + 1 + 42 + 4 = 95 characters, though 185 UTF-16 units. The slash splits the name into
    // folder and file, because in one piece it would pass the 255 bytes many file systems allow
    // for a name.
    const QString accented95 = accent.repeated(48) + u'/' + accent.repeated(42) + q(".inc");
    const QString accented = accent.repeated(48) + u'/' + accent.repeated(43) + q(".inc");
    write(name95, "instr 1\nendin\n");
    write(name96, "instr 2\nendin\n");
    write(accented95, "instr 3\nendin\n");
    write(accented, "instr 3\nendin\n");
    write(q("open.inc"), "instr 4\nendin");
    // An empty file has no final newline either, but isn't a hazard.
    write(q("empty.inc"), "");
    write(q("sub/nested.inc"), "#include \"../open.inc\"\n#include \"" + name96.toUtf8() + "\"\n");
    const QString patch = write(q("patch.orc"), "");

    // Hazards come in the order the includes are met. open.inc is included twice but reported
    // once, and missing files or includes in block comments give none.
    const struct
    {
        QString text;
        // Empty for an inline patch, which the hazard then calls "the patch" in place of a file
        // name.
        QString fileLocation;
        std::vector<Hazard> expected;
    } cases[] = {
        {q("instr 1\nendin\n"), patch, {}},
        {q("#include \"%1\"\n#include \"empty.inc\"\n#include \"missing.inc\"\n").arg(name95), patch, {}},
        {q("#include \"%1\"\n").arg(name96), patch, {Hazard::longName(name96, q("patch.orc"))}},
        {q("#include \"%1\"\n").arg(name96), QString(), {Hazard::longName(name96, q("the patch"))}},
        {q("#include \"%1\"\n").arg(accented95), patch, {}},
        {q("#include \"%1\"\n").arg(accented), patch, {Hazard::longName(accented, q("patch.orc"))}},
        {q("#include \"open.inc\"\n#include \"open.inc\"\n/*\n#include \"%1\"\n*/").arg(name96), patch,
            {Hazard::noFinalNewline(q("open.inc"))}},
        {q("#include \"sub/nested.inc\"\n"), patch,
            {Hazard::noFinalNewline(q("open.inc")), Hazard::longName(name96, q("nested.inc"))}},
    };
    for (const auto &c : cases) {
        const QString location = c.fileLocation;
        const QStringList folders{folder.path()};
        EXPECT_EQ(CsoundIncludeSafety::hazards(c.text, location, folders), c.expected) << c.text.toStdString();
        const CsoundIncludeSafety::Prepared prepared = CsoundIncludeSafety::prepare(c.text, location, folders);
        // Without a hazard the source stays exactly as given; with one it is the flattened text.
        EXPECT_EQ(prepared.source,
            c.expected.empty() ? c.text : CsoundExport::flattenIncludes(c.text, location, folders).text);
        EXPECT_EQ(prepared.note().has_value(), !c.expected.empty());
    }

    const CsoundIncludeSafety::Prepared both
        = CsoundIncludeSafety::prepare(q("#include \"sub/nested.inc\"\n"), patch, {folder.path()});
    EXPECT_FALSE(both.source.contains(q("\n#include")));
    EXPECT_EQ(both.note(),
        q("Tessel: the patch was compiled with its included files written in place, because open.inc does not end "
          "with a line break, which Csound cannot handle in an included file; the #include in nested.inc names a "
          "file 96 characters long, which Csound cannot handle. Line numbers in Csound's messages count from the "
          "top of that combined text. Your files are unchanged."));
}

} // namespace
