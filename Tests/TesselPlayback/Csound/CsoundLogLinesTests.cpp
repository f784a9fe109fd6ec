/*
 * Checks how log text that arrives in arbitrary pieces is turned into whole lines. feed() returns
 * the lines a piece completes and keeps the unfinished rest as pending(), which flush() hands over
 * and clears; the static lines() splits and cleans a complete text in one call.
 */
#include <TesselPlayback/CsoundLogLines.h>

#include <gtest/gtest.h>

namespace {

TEST(CsoundLogLines, ReassemblesPiecesIntoCleanLines)
{
    CsoundLogLines log;
    EXPECT_TRUE(log.feed(QStringLiteral("abc")).isEmpty());
    EXPECT_EQ(log.feed(QStringLiteral("def\nghi")), QStringList{QStringLiteral("abcdef")});
    EXPECT_EQ(log.pending(), QStringLiteral("ghi"));
    EXPECT_EQ(log.flush(), QStringList{QStringLiteral("ghi")});
    EXPECT_TRUE(log.flush().isEmpty());

    EXPECT_EQ(log.feed(QStringLiteral("one\n")), QStringList{QStringLiteral("one")});
    EXPECT_TRUE(log.pending().isEmpty());

    // A tab ends a line; what follows it waits.
    EXPECT_EQ(log.feed(QStringLiteral("label\tvalue")), QStringList{QStringLiteral("label")});
    EXPECT_EQ(log.pending(), QStringLiteral("value"));
    // A note closes the pending line and stands on its own.
    EXPECT_EQ(log.feed(QStringLiteral("Tessel: a note\n")),
        (QStringList{QStringLiteral("value"), QStringLiteral("Tessel: a note")}));
    EXPECT_TRUE(log.pending().isEmpty());
}

TEST(CsoundLogLines, LinesOfText)
{
    // Tab, carriage return and newline all end a line, ends are trimmed and blank lines dropped,
    // so the two tabs after b add no empty entry. A last line without a terminator still counts.
    const struct
    {
        QString text;
        QStringList lines;
    } cases[] = {
        {QStringLiteral("\x1b[31mWARNING: x\x1b[0m\n"), {QStringLiteral("WARNING: x")}},
        {QStringLiteral("\x1b[1;31mred\x1b[m"), {QStringLiteral("red")}},
        {QStringLiteral("\n \n\t\r\n  "), {}},
        {QStringLiteral("  a  \r b\t\tc "), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CsoundLogLines::lines(c.text), c.lines) << c.text.toStdString();
}

} // namespace
