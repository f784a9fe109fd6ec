/*
 * Checks which problems a patch's header gives, in what order, and how they and Csound's compile
 * errors are worded. Expected problems are built with the same factory functions whose text the
 * message test pins down, so the header checks compare values, not strings. Compile errors pass
 * through three steps: firstError cuts the error out of Csound's output, readableError makes a
 * sentence of it, and doesNotCompile puts that into the full message. The last test runs these
 * steps in turn on output captured in fixture files.
 */
#include "CsoundBrokenPatches.h"

#include <TesselPlayback/CsoundHeaderProblem.h>

#include <gtest/gtest.h>

namespace {

using Problem = CsoundHeaderProblem;

const QString install = QStringLiteral(" Install Csound 6.18 (Debian package libcsound64-6.0), or get it from "
                                       "https://github.com/csound/csound/releases/tag/6.18.1.");

TEST(CsoundHeaderProblem, Messages)
{
    // Numbers are worded for reading: 1 channel but 4 channels, 48000 without decimals but 44100.5
    // with them, and 6181 as 6.18.1. A version of 0 means that no Csound was found. Without a
    // detail, doesNotCompile leaves out the middle paragraph.
    const struct
    {
        Problem problem;
        QString message;
    } cases[] = {
        {Problem::channelMismatch(2, 1),
            QStringLiteral("The patch sets nchnls = 2, but the output setup has 1 channel.")},
        {Problem::channelMismatch(1, 4),
            QStringLiteral("The patch sets nchnls = 1, but the output setup has 4 channels.")},
        {Problem::sampleRateMismatch(48000, 44100),
            QStringLiteral("The patch sets sr = 48000, but the audio device runs at 44100 Hz.")},
        {Problem::sampleRateMismatch(44100.5, 48000),
            QStringLiteral("The patch sets sr = 44100.5, but the audio device runs at 48000 Hz.")},
        {Problem::notInstalled(6181),
            QStringLiteral("This computer has Csound 6.18.1, but Tessel plays with Csound 6 or 7.") + install},
        {Problem::notInstalled(0), QStringLiteral("Csound isn't installed on this computer.") + install},
        {Problem::doesNotCompile(std::nullopt),
            QStringLiteral("Csound reports an error in the patch.\n\nThe Csound Log has Csound's full output.")},
        {Problem::defaultZeroDBFS(),
            QStringLiteral("The patch sets no 0dbfs, so Csound would use its default, 32768. Set 0dbfs in the "
                           "patch's header to the value its instruments are written for.")},
        {Problem::defaultZeroDBFS(QStringLiteral("32768")),
            QStringLiteral("The patch sets 0dbfs = 32768, which leaves Csound at its default, 32768. Set 0dbfs in "
                           "the patch's header to the value its instruments are written for.")},
        {Problem::nonPositiveZeroDBFS(QStringLiteral("-1")),
            QStringLiteral("The patch sets 0dbfs = -1, but 0dbfs must be positive. Set 0dbfs in the patch's "
                           "header to the value its instruments are written for.")},
        {Problem::noInstruments(),
            QStringLiteral("The patch has no instrument (no instr … endin), so there is nothing for Csound to play.")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.problem.message(), c.message);
        EXPECT_TRUE(c.problem.stopsPlayback());
    }
}

TEST(CsoundHeaderProblem, HeaderChecksInOrder)
{
    // Half a hertz of difference still counts as the same sample rate.
    EXPECT_TRUE(Problem::headerProblems(48000.5, 48000, 2, 2, 1).empty());
    // A device rate of 0 skips the rate comparison, and a level just under 32768 isn't taken for
    // the default.
    EXPECT_TRUE(Problem::headerProblems(48000, 0, 2, 2, 32767.9).empty());
    // With everything wrong at once, the order is sample rate, channels, then level.
    EXPECT_EQ(Problem::headerProblems(48000, 44100, 1, 2, 32768),
        (std::vector<Problem>{
            Problem::sampleRateMismatch(48000, 44100), Problem::channelMismatch(1, 2), Problem::defaultZeroDBFS()}));
    // What the header assigns names the level: Csound keeps its default for a negative one.
    const struct
    {
        double level;
        // The text the header assigns, not its value. "-1" reads as a number and is reported as
        // not positive, while the expression "-2*1" isn't worked out and counts as leaving the
        // default. With no text, a level of 0 is itself written as "0".
        std::optional<QString> assigned;
        std::vector<Problem> problems;
    } levels[] = {
        {32768, QStringLiteral("-1"), {Problem::nonPositiveZeroDBFS(QStringLiteral("-1"))}},
        {32768, QStringLiteral("-2*1"), {Problem::defaultZeroDBFS(QStringLiteral("-2*1"))}},
        {32768, std::nullopt, {Problem::defaultZeroDBFS()}},
        {0, QStringLiteral("0"), {Problem::nonPositiveZeroDBFS(QStringLiteral("0"))}},
        {0, std::nullopt, {Problem::nonPositiveZeroDBFS(QStringLiteral("0"))}},
        {1, QStringLiteral("1"), {}},
    };
    for (const auto &c : levels)
        EXPECT_EQ(Problem::headerProblems(48000, 48000, 2, 2, c.level, c.assigned), c.problems)
            << c.level << c.assigned.value_or(QStringLiteral("none")).toStdString();
}

TEST(CsoundHeaderProblem, ReadableErrors)
{
    // The parts found decide the sentence: token, file and line in the first case, a file without
    // a line in the second, a line without a file in the third. Text with none of these and no
    // "error:" comes back unchanged, even its lower-case first letter.
    const struct
    {
        QString detail;
        QString readable;
    } cases[] = {
        {QStringLiteral("error: syntax error, unexpected T_IDENT, expecting T_OPCODE (token \"foo\") from file "
                        "test.orc (1), line 12:\n>>> foo <<<"),
            QStringLiteral("Line 12 of test.orc: unexpected \"foo\"\n\nfoo")},
        {QStringLiteral("error: something is wrong from file x.inc (2)"),
            QStringLiteral("In x.inc: something is wrong from file x.inc (2)")},
        {QStringLiteral("syntax error, odd thing, line 3, column 4"), QStringLiteral("Line 3: odd thing")},
        {QStringLiteral("error:  odd thing"), QStringLiteral("Odd thing")},
        {QStringLiteral("nothing to see"), QStringLiteral("nothing to see")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Problem::readableError(c.detail), c.readable) << c.detail.toStdString();

    // The pieces are joined before they are split into lines, since one line can arrive in two
    // parts: "error: bad" and " thing".
    EXPECT_EQ(Problem::firstError({QStringLiteral("a\nb\nerror: bad"), QStringLiteral(" thing\nc\nd\ne\nf\n")}),
        QStringLiteral("error: bad thing\nc\nd\ne"));
    EXPECT_EQ(Problem::firstError({QStringLiteral("fine\n")}), std::nullopt);
}

TEST(CsoundHeaderProblem, MessagesCapturedFromCsoundReadAsOneSentence)
{
    for (const CsoundBrokenPatch &patch : CsoundBrokenPatch::all()) {
        SCOPED_TRACE(patch.fixture);
        const QString captured = patch.capturedMessages();
        // An unreadable fixture gives an empty string, so the test stops here instead of failing
        // later on a missing error.
        ASSERT_FALSE(captured.isEmpty());
        const std::optional<QString> detail = Problem::firstError({captured});
        ASSERT_TRUE(detail);
        // The error line and the three after it; what follows is left out.
        EXPECT_TRUE(detail->startsWith(QStringLiteral("error: syntax error, unexpected T_IDENT")));
        EXPECT_EQ(detail->count(u'\n'), 3);
        EXPECT_EQ(Problem::readableError(*detail), patch.readable);
        EXPECT_EQ(Problem::doesNotCompile(detail).message(),
            QStringLiteral("Csound reports an error in the patch.\n\n") + patch.readable
                + QStringLiteral("\n\nThe Csound Log has Csound's full output."));
    }
}

} // namespace
