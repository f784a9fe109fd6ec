/*
 * Checks the reading of orchestra text without running Csound: which instruments it defines, how
 * many p-fields they use, and which sample rate and control period its header sets. Comments are
 * stripped, macro definitions taken out and macros expanded before instruments are looked for.
 * Includes are resolved from files in a temporary folder. Growth by macros or includes is capped,
 * and a cut-short text is reported through limitReached or, for the header rate, by giving no
 * rate.
 */
#include <TesselPlayback/CsoundHeaderRate.h>
#include <TesselPlayback/CsoundOrchestraParser.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include "CsoundIncludeFolder.h"

namespace {

namespace P = CsoundOrchestraParser;
using ID = CsoundInstrumentID;

// The field count is the highest p-number used less the three standard ones: p7 gives 7 - 3 = 4,
// and p1 to p3 alone give 0.
P::ParsedInstrument numbered(qint64 n, qint64 fields)
{
    return {ID::number(n), fields};
}
P::ParsedInstrument named(const char *name, qint64 fields)
{
    return {ID::name(QString::fromLatin1(name)), fields};
}

TEST(CsoundOrchestraParser, FindsInstrumentsAndTheirFields)
{
    // Comments are cut without regard to quotes: the semicolon in "a;p9" hides p9, while a p6 in
    // quotes with no comment sign before it counts and gives 3. When instr 5 is defined twice the
    // first wins, so its p6 gives 3 and the later p9 adds nothing. An instr line before the endin
    // of the previous one opens no new instrument; its p6 counts for instrument 1.
    const struct
    {
        const char *orchestra;
        // Numbers come first in ascending order, then names, whatever their order in the text.
        std::vector<P::ParsedInstrument> expected;
    } cases[] = {
        {"instr 1, 2, +Lead\na1 = p7\nendin\n", {numbered(1, 4), numbered(2, 4), named("Lead", 4)}},
        {"INSTR 3\nx = p5\nENDIN\ninstrument 9\n", {numbered(3, 2)}},
        {"instr 5\np6\nendin\ninstr 5\np9\nendin\n", {numbered(5, 3)}},
        {"instr 10, lead, 2, Bass\nendin\n", {numbered(2, 0), numbered(10, 0), named("Bass", 0), named("lead", 0)}},
        {"instr 1\np1 p2 p3\nendin\n", {numbered(1, 0)}},
        {"instr 1\np5\ninstr 2\np6\nendin\n", {numbered(1, 3)}},
        {"instr 1\n; p9\n/* p8 */ \"p6\"\nendin\n", {numbered(1, 3)}},
        {"instr 1\nprints \"a;p9\"\nendin\n", {numbered(1, 0)}},
        {"instr 1\nP4 ip5 p4x p1234 p(6)\nendin\n", {numbered(1, 0)}},
        {"#define AMP #p5#\ninstr 1\na1 oscili $AMP, 440\nendin\n", {numbered(1, 2)}},
        {"#define OSC(amp'freq) #oscili $amp, $freq#\ninstr 1\na1 $OSC(0.3' p5)\nendin\n", {numbered(1, 2)}},
        {"instr $N\nendin\n#define N #4#\n", {numbered(4, 0)}},
        {"not Csound at all", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(P::parseInstruments(QString::fromLatin1(c.orchestra)), c.expected) << c.orchestra;
}

TEST(CsoundOrchestraParser, ExpandsMacros)
{
    QString text = QStringLiteral("#define AMP #0.5#\na1 oscili $AMP, p4\n");
    // Extraction also removes the definitions from text, so it has to run before expand. Here only
    // the newline after the definition is left in front of a1.
    auto definitions = P::extractMacroDefinitions(text);
    EXPECT_EQ(P::expand(text, definitions), QStringLiteral("\na1 oscili 0.5, p4\n"));

    text = QStringLiteral("#define OSC(amp'freq) #oscili $amp, $freq#$OSC(0.3' p5) $OSC.");
    definitions = P::extractMacroDefinitions(text);
    // Arguments are trimmed, so " p5" becomes p5. A use without arguments leaves both parameters
    // empty, and the dot after it stays in the output.
    EXPECT_EQ(P::expand(text, definitions), QStringLiteral("oscili 0.3, p5 oscili , ."));

    // A macro that uses itself stops after the expansion cap.
    text = QStringLiteral("#define X #x$X#$X");
    definitions = P::extractMacroDefinitions(text);
    // Starts as true to show that expand resets it: running into the expansion cap is not reported
    // as a limit, and the last $X is simply left in the text.
    bool limit = true;
    const QString expanded = P::expand(text, definitions, &limit);
    EXPECT_FALSE(limit);
    EXPECT_EQ(expanded, QString(P::maximumExpansions, u'x') + QStringLiteral("$X"));
}

TEST(CsoundOrchestraParser, MacroGrowthStopsAtTheSizeCap)
{
    // 10,000 uses of a 4096-character body, well under the expansion cap, make 40 Mi characters.
    QString text = QStringLiteral("#define L0 #%1#\n").arg(QString(4096, u'a'));
    text += QStringLiteral("#define L1 #%1#\n").arg(QStringLiteral("$L0 ").repeated(100));
    text += QStringLiteral("#define L2 #%1#\n").arg(QStringLiteral("$L1 ").repeated(100));
    text += QStringLiteral("instr 1\n$L2\nendin\n");
    bool limit = false;
    QString plain = P::stripComments(text);
    const auto definitions = P::extractMacroDefinitions(plain);
    const QString expanded = P::expand(plain, definitions, &limit);
    EXPECT_TRUE(limit);
    EXPECT_LE(expanded.size(), P::maximumTextLength);
    // The text is cut near the cap instead of being thrown away.
    EXPECT_GT(expanded.size(), P::maximumTextLength / 2);
    EXPECT_TRUE(P::parseInstruments(text, QString(), {}).limitReached);
}

using CsoundIncludes = CsoundIncludeFolder;

TEST_F(CsoundIncludes, ResolvesNestedLatinOneCyclesAndMissingNames)
{
    // The patch file can stay empty because its text is passed in separately; its path tells where
    // relative includes start.
    const QString patch = write(QStringLiteral("patch.orc"), "");
    // a.inc and b.inc include each other, and b.inc spells the path as ../sub/a.inc. The cycle has
    // to be noticed in spite of that spelling, which is why instr 2 is later counted once.
    write(QStringLiteral("sub/a.inc"), "#include \"b.inc\"\ninstr 2\nendin\n");
    // Found in the including file's folder before the patch's.
    write(QStringLiteral("sub/b.inc"), "instr 3 ; caf\xe9\nendin\n#include \"../sub/a.inc\"\n");
    // A decoy: instrument 99 would turn up in the result if the patch's folder were searched
    // before that of the including file.
    write(QStringLiteral("b.inc"), "instr 99\nendin\n");
    write(QStringLiteral("extra/c.inc"), "instr name\xe9\nendin\ninstr 4\nendin\n");
    const QString text = QStringLiteral("#include \"sub/a.inc\"\n#include |c.inc|\n#include \"gone.inc\"\n"
                                        "#include \"gone.inc\"\ninstr 1\nendin\n");
    const P::IncludingResult result
        = P::parseInstruments(text, patch, {QString(), folder.filePath(QStringLiteral("extra"))});
    EXPECT_EQ(result.instruments,
        (std::vector<P::ParsedInstrument>{numbered(1, 0), numbered(2, 0), numbered(3, 0), numbered(4, 0)}));
    // A name that is missing twice is listed once.
    EXPECT_EQ(result.missingIncludes, QStringList{QStringLiteral("gone.inc")});
    EXPECT_FALSE(result.limitReached);
    const P::ResolvedSource resolved = P::resolveIncludes(text, patch, {folder.filePath(QStringLiteral("extra"))});
    EXPECT_FALSE(resolved.source.contains(QStringLiteral("#include")));
    EXPECT_EQ(resolved.source.count(QStringLiteral("instr 2")), 1);
}

TEST_F(CsoundIncludes, DeepNestingStopsAtTheChainLimit)
{
    for (int level = 1; level <= 40; ++level)
        write(QStringLiteral("l%1.inc").arg(level),
            QStringLiteral("instr %1\nendin\n#include \"l%2.inc\"\n").arg(level).arg(level + 1).toUtf8());
    const QString patch = write(QStringLiteral("patch.orc"), "");
    // A chain holds 32 sources. A patch with a path of its own is the first of them, so l1 to l31
    // are read; text without a path leaves room for l32 as well.
    const auto fromFile = P::parseInstruments(QStringLiteral("#include \"l1.inc\""), patch, {});
    EXPECT_EQ(fromFile.instruments.size(), 31u);
    const auto inlinePatch = P::parseInstruments(QStringLiteral("#include \"l1.inc\""), QString(), {folder.path()});
    EXPECT_EQ(inlinePatch.instruments.size(), 32u);
}

TEST_F(CsoundIncludes, DoublingIncludesStopAtTheLimits)
{
    // Every level includes the next twice: 2^31 inlined copies without a cap.
    for (int level = 1; level <= 31; ++level)
        write(QStringLiteral("l%1.inc").arg(level),
            QStringLiteral("; level %1\n#include \"l%2.inc\"\n#include \"l%2.inc\"\n%3\n")
                .arg(level)
                .arg(level + 1)
                .arg(QString(4096, u'x'))
                .toUtf8());
    // This leaf sits exactly at the 32nd link, so the chain limit alone would not stop the
    // doubling.
    write(QStringLiteral("l32.inc"), "instr 1\nendin\n");
    const auto result = P::parseInstruments(QStringLiteral("#include \"l1.inc\""), QString(), {folder.path()});
    EXPECT_TRUE(result.limitReached);
    const P::ResolvedSource resolved
        = P::resolveIncludes(QStringLiteral("#include \"l1.inc\""), QString(), {folder.path()});
    EXPECT_TRUE(resolved.limitReached);
    EXPECT_LE(resolved.source.size(), P::maximumTextLength);
    // The rate is withheld although sr and ksmps stand before the include, because the resolved
    // text was cut short.
    EXPECT_EQ(CsoundHeaderRate::read(
                  QStringLiteral("sr = 48000\nksmps = 32\n#include \"l1.inc\""), QString(), {folder.path()}),
        std::nullopt);

    // A big but bounded file is read whole.
    write(QStringLiteral("big.inc"), QByteArray(P::maximumTextLength / 2, 'y') + "\ninstr 7\nendin\n");
    const auto big = P::parseInstruments(QStringLiteral("#include \"big.inc\""), QString(), {folder.path()});
    EXPECT_FALSE(big.limitReached);
    EXPECT_EQ(big.instruments, std::vector<P::ParsedInstrument>{numbered(7, 0)});
}

TEST(CsoundHeaderRate, ReadsPlainAssignmentsBeforeTheFirstInstrument)
{
    // When only kr is given, ksmps is sr / kr and must be whole: 44100 / 4410 = 10, but 44100 /
    // 4000 = 11.025 gives nothing. A given ksmps wins over kr. The first assignment of a name
    // decides, so ksmps = 0 is not mended by a later 32.
    const struct
    {
        const char *header;
        std::optional<CsoundHeaderRate> rate;
    } cases[] = {
        {"sr = 48000\nksmps = 32\n", CsoundHeaderRate{48000, 32}},
        {"sr = 44100\nkr = 4410\n", CsoundHeaderRate{44100, 10}},
        {"sr = 44100\nkr = 4000\n", std::nullopt},
        {"sr = 44100\nksmps = 64\nkr = 100\n", CsoundHeaderRate{44100, 64}},
        {"ksmps = 32\ninstr 1\nsr = 48000\nendin\n", std::nullopt},
        {"SR = 48000\nksmps = 32\n", std::nullopt},
        {"   sr=48000\n\tksmps=16\n", CsoundHeaderRate{48000, 16}},
        {"sr = 48000\nksmps = 0\nksmps = 32\n", std::nullopt},
        {"sr = -1\nsr = 48000\nksmps = 32\n", std::nullopt},
        {"sr = 2*22050\nksmps = 32\n", std::nullopt},
        {"sr = 48000\nksmps = 32.5\n", std::nullopt},
        {"sr = 48000\n", std::nullopt},
        {"sr = 48000\nksmps = 1e30\n", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CsoundHeaderRate::readResolved(QString::fromLatin1(c.header)), c.rate) << c.header;
    // read() resolves includes first and gives no rate when one is missing, whatever the visible
    // header says.
    EXPECT_EQ(CsoundHeaderRate::read(QStringLiteral("sr = 48000\nksmps = 32\n#include \"nowhere.inc\""), QString(), {}),
        std::nullopt);
}

} // namespace
