// Colouring by ordered rules where an earlier match claims its characters, and the opcode list.
#include "Code/SyntaxHighlighter.h"
#include "Code/CsoundOpcodes.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

using SyntaxHighlighter::Face;
using SyntaxHighlighter::Span;
using SyntaxHighlighter::Token;

// Names a span by its text instead of its offsets, so a table row reads like the source it
// describes. Equal texts can't be told apart: the two "1" entries of the csound header row differ
// only by their place in the list. Face defaults to Keep, so a row writes a face only where the
// rule sets bold or italic.
struct Expected
{
    QString text;
    Token token;
    Face face = Face::Keep;
};

// Indexed by the enumerator's value, so the strings must stand in the order in which Token
// declares its members, and a new member needs its string here or the lookup runs past the array.
const char *tokenName(Token token)
{
    static const char *names[] = {"comment", "string", "keyword", "builtin", "variable", "number"};
    return names[int(token)];
}

// Renders spans in list order, such as "[for keyword bold] [$HOME variable]". The text is cut out
// by start and length, so a wrong offset shows as wrong text. Face::Keep adds no word.
QString describe(const QString &text, const QList<Span> &spans)
{
    QStringList parts;
    for (const Span &span : spans) {
        // One arg() call with all three values fills the placeholders in a single pass, so a "%2"
        // within the highlighted text would stay as it is; chained calls would replace it.
        parts.append(QStringLiteral("[%1 %2%3]")
                         .arg(text.mid(span.start, span.length), QString::fromLatin1(tokenName(span.token)),
                             span.face == Face::Bold         ? QStringLiteral(" bold")
                                 : span.face == Face::Italic ? QStringLiteral(" italic")
                                                             : QString()));
    }
    return parts.join(u' ');
}

// Must print exactly the same format as the overload for spans, since the test compares only the
// two resulting strings.
QString describe(const QList<Expected> &expected)
{
    QStringList parts;
    for (const Expected &e : expected) {
        parts.append(QStringLiteral("[%1 %2%3]")
                         .arg(e.text, QString::fromLatin1(tokenName(e.token)),
                             e.face == Face::Bold         ? QStringLiteral(" bold")
                                 : e.face == Face::Italic ? QStringLiteral(" italic")
                                                          : QString()));
    }
    return parts.join(u' ');
}

// The expected order is that of the rules, not of the text: in the shell row the comment at the
// end comes first, then the variables, and only then the keyword "for" that opens the line.
// Swapping two rules therefore fails the comparison even where the same characters get the same
// colours.
TEST(SyntaxHighlighter, ColoursEachLanguageByItsOrderedRules)
{
    // Takes two UTF-16 units, a surrogate pair, so offsets counted in whole characters would shift
    // the spans after it by one.
    const QString astral = QString::fromUcs4(U"\U0001D11E");
    struct Case
    {
        const char *what;
        SyntaxLanguage language;
        QString text;
        QList<Expected> spans;
    };
    const Case cases[] = {
        {"plain text", SyntaxLanguage::Plain, QStringLiteral("if x; then echo 1; fi"), {}},
        {"empty text", SyntaxLanguage::Csound, QString(), {}},
        {"shell variables, keywords and a comment", SyntaxLanguage::Shell,
            QStringLiteral("for f in $HOME ${x} $1 $?; do echo 2.5; done # end"),
            {{QStringLiteral("# end"), Token::Comment, Face::Italic}, {QStringLiteral("$HOME"), Token::Variable},
                {QStringLiteral("${x}"), Token::Variable}, {QStringLiteral("$1"), Token::Variable},
                {QStringLiteral("$?"), Token::Variable}, {QStringLiteral("for"), Token::Keyword, Face::Bold},
                {QStringLiteral("in"), Token::Keyword, Face::Bold}, {QStringLiteral("do"), Token::Keyword, Face::Bold},
                {QStringLiteral("done"), Token::Keyword, Face::Bold}, {QStringLiteral("2.5"), Token::Number}}},
        // The comment claims from "#"; the string still starts free, so it is red over the comment.
        {"shell: a hash inside a string", SyntaxLanguage::Shell, QStringLiteral("echo \"a # b\" c"),
            {{QStringLiteral("# b\" c"), Token::Comment, Face::Italic}, {QStringLiteral("\"a # b\""), Token::String}}},
        // The apostrophe's match starts claimed and is skipped whole, so 'b' is no string.
        {"javascript: an apostrophe in a string", SyntaxLanguage::JavaScript, QStringLiteral("x = \"it's\" + 'b'"),
            {{QStringLiteral("\"it's\""), Token::String}}},
        {"javascript: keywords, builtins, numbers, a template", SyntaxLanguage::JavaScript,
            QStringLiteral("let v = Math.max(3, `t`); // done"),
            {{QStringLiteral("// done"), Token::Comment, Face::Italic}, {QStringLiteral("`t`"), Token::String},
                {QStringLiteral("let"), Token::Keyword, Face::Bold}, {QStringLiteral("Math"), Token::Builtin},
                {QStringLiteral("3"), Token::Number}}},
        {"csound header, instrument and variables", SyntaxLanguage::Csound,
            QStringLiteral("0dbfs = 1\ninstr 1\naOut oscili:a p4, giTable\ngkvar = 0.5\nendin"),
            {{QStringLiteral("instr"), Token::Keyword, Face::Bold},
                {QStringLiteral("endin"), Token::Keyword, Face::Bold}, {QStringLiteral("0dbfs"), Token::Keyword},
                {QStringLiteral("aOut"), Token::Variable}, {QStringLiteral("oscili:a"), Token::Builtin},
                {QStringLiteral("p4"), Token::Variable}, {QStringLiteral("giTable"), Token::Variable},
                {QStringLiteral("gkvar"), Token::Variable}, {QStringLiteral("1"), Token::Number},
                {QStringLiteral("1"), Token::Number}, {QStringLiteral("0.5"), Token::Number}}},
        {"csound: lone letters and a bare g", SyntaxLanguage::Csound, QStringLiteral("a p g gi x2 b7"),
            {{QStringLiteral("a"), Token::Builtin}, {QStringLiteral("p"), Token::Builtin}}},
        {"csound: a ; comment holding /* without a later */", SyntaxLanguage::Csound,
            QStringLiteral("k1 = 1 ; x /* y\nk2 = 2"),
            {{QStringLiteral("; x /* y"), Token::Comment, Face::Italic}, {QStringLiteral("k1"), Token::Variable},
                {QStringLiteral("k2"), Token::Variable}, {QStringLiteral("1"), Token::Number},
                {QStringLiteral("2"), Token::Number}}},
        {"csound: a ; comment holding /* with a later */", SyntaxLanguage::Csound,
            QStringLiteral("k1 = 1 ; x /* y\nk2 = 2 */ k3"),
            {{QStringLiteral("/* y\nk2 = 2 */"), Token::Comment, Face::Italic},
                {QStringLiteral("; x /* y"), Token::Comment, Face::Italic}, {QStringLiteral("k1"), Token::Variable},
                {QStringLiteral("k3"), Token::Variable}, {QStringLiteral("1"), Token::Number}}},
        {"a character outside the BMP inside a comment", SyntaxLanguage::Csound,
            QStringLiteral("; ") + astral + QStringLiteral(" x\nk1 = 1"),
            {{QStringLiteral("; ") + astral + QStringLiteral(" x"), Token::Comment, Face::Italic},
                {QStringLiteral("k1"), Token::Variable}, {QStringLiteral("1"), Token::Number}}},
    };
    for (const Case &c : cases) {
        const QList<Span> spans = SyntaxHighlighter::highlight(c.text, c.language);
        // Comparing strings lets a failure print both lists in full, with the row's name after
        // them.
        EXPECT_EQ(describe(c.text, spans), describe(c.spans)) << c.what;
    }
}

// The comment is two units for "; " plus two for the pair, hence length 4. The line break is unit
// 4, so "k1" starts at 5. Counting code points would give 3 and 4.
TEST(SyntaxHighlighter, SpansOfOffsetsInUtf16)
{
    const QString text = QStringLiteral("; ") + QString::fromUcs4(U"\U0001D11E") + QStringLiteral("\nk1");
    const QList<Span> spans = SyntaxHighlighter::highlight(text, SyntaxLanguage::Csound);
    // Asserted, because the lines below index the list.
    ASSERT_EQ(spans.size(), 2);
    EXPECT_EQ(spans[0], (Span{0, 4, Token::Comment, Face::Italic}));
    EXPECT_EQ(spans[1], (Span{5, 2, Token::Variable, Face::Keep}));
}

// The string covers units 5 to 11 and the comment 8 to 13. blockFormats cuts this overlap into
// runs that don't overlap: 5 to 7 string only, 8 to 11 both, 12 onwards comment only. Where both
// apply, the later span gives the colour, and its Face::Keep leaves the comment's italic standing.
TEST(SyntaxHighlighter, LaterSpanColoursOverEarlierFaceKeepingIt)
{
    const QString text = QStringLiteral("echo \"a # b\" c\nx");
    const QList<Span> spans = SyntaxHighlighter::highlight(text, SyntaxLanguage::Shell);
    QFont base;
    const QPalette palette;
    const auto blocks = SyntaxHighlighter::blockFormats(text, spans, base, palette);
    ASSERT_EQ(blocks.size(), 2);
    // "\"a " red upright; "# b\"" red italic; " c" comment italic.
    ASSERT_EQ(blocks[0].size(), 3);
    const QColor red = SyntaxHighlighter::colour(Token::String, palette);
    EXPECT_EQ(blocks[0][0].start, 5);
    EXPECT_EQ(blocks[0][0].length, 3);
    EXPECT_EQ(blocks[0][0].format.foreground().color(), red);
    // Asks for the property itself: an upright run leaves italic unset instead of setting it to
    // false.
    EXPECT_FALSE(blocks[0][0].format.hasProperty(QTextFormat::FontItalic));
    EXPECT_EQ(blocks[0][1].start, 8);
    EXPECT_EQ(blocks[0][1].length, 4);
    EXPECT_EQ(blocks[0][1].format.foreground().color(), red);
    EXPECT_TRUE(blocks[0][1].format.fontItalic());
    EXPECT_EQ(blocks[0][2].start, 12);
    EXPECT_EQ(blocks[0][2].format.foreground().color(), SyntaxHighlighter::colour(Token::Comment, palette));
    EXPECT_TRUE(blocks[0][2].format.fontItalic());
    // A line without spans still has its own empty entry, so the index of a block equals the
    // number of its line.
    EXPECT_TRUE(blocks[1].isEmpty());
}

TEST(SyntaxLanguage, DetectsFromTheKeyAndReadsRawValuesExactly)
{
    // Case and spaces vary on purpose. "shell script" gives Shell although it also contains
    // "script", and the ending ".sh" alone is not enough.
    const struct
    {
        const char *key;
        SyntaxLanguage language;
    } cases[] = {
        {"Score Preamble", SyntaxLanguage::Csound},
        {"customScriptSource", SyntaxLanguage::JavaScript},
        {"shell script", SyntaxLanguage::Shell},
        {"render.sh", SyntaxLanguage::Plain},
        {"Orchestra", SyntaxLanguage::Csound},
        {"notes.txt", SyntaxLanguage::Plain},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SyntaxLanguages::detect(QString::fromUtf8(c.key)), c.language) << c.key;
    // Joined in the order of allCases(), so the comparison below fixes the order of the languages
    // as well as their labels.
    QStringList labels;
    for (SyntaxLanguage language : SyntaxLanguages::allCases()) {
        labels.append(SyntaxLanguages::label(language));
        EXPECT_EQ(SyntaxLanguages::fromRawValue(SyntaxLanguages::rawValue(language)), language);
    }
    EXPECT_EQ(labels.join(u','), QStringLiteral("Plain,Shell,Csound,JavaScript"));
    // "Shell" is a label and not a raw value, so the lookup yields nothing; raw values must match
    // to the letter.
    EXPECT_FALSE(SyntaxLanguages::fromRawValue(QStringLiteral("Shell")));
}

// The count 1209 also stands in the limit of the test below, so adding or removing an opcode means
// changing it in each place.
TEST(CsoundOpcodes, StoredListIsDistinctAndInByteOrder)
{
    const QStringList &ordered = CsoundOpcodes::orderedNames();
    // Asserted, since first() and last() need a list that isn't empty.
    ASSERT_EQ(ordered.size(), 1209);
    EXPECT_EQ(ordered.first(), QStringLiteral("ATSadd"));
    EXPECT_EQ(ordered.last(), QStringLiteral("zkwm"));
    EXPECT_EQ(CsoundOpcodes::names().size(), 1209);
    // Strictly less between neighbours proves order and distinctness at once, as two equal names
    // would fail too. Bytes put capitals before small letters, which is why "ATSadd" leads the
    // list.
    for (qsizetype i = 1; i < ordered.size(); ++i)
        EXPECT_LT(ordered[i - 1].toUtf8(), ordered[i].toUtf8()) << ordered[i].toStdString();
    EXPECT_TRUE(CsoundOpcodes::names().contains(QStringLiteral("S")));
    EXPECT_FALSE(CsoundOpcodes::names().contains(QStringLiteral("OSCIL")));
}

// The installed Csound lists its opcodes; a name of ours missing there is likely mistyped.
TEST(CsoundOpcodes, NearlyAllAreKnownToTheInstalledCsound)
{
    // Needs a csound program that can be started by name; if it can't, the wait below returns
    // false and the test fails instead of being skipped.
    QProcess csound;
    // readAll() reads standard output only, so merging also catches a list written to standard
    // error.
    csound.setProcessChannelMode(QProcess::MergedChannels);
    // Gives the program an immediate end of input, so it can't sit waiting for the terminal.
    csound.setStandardInputFile(QProcess::nullDevice());
    csound.start(QStringLiteral("csound"), {QStringLiteral("-z")});
    ASSERT_TRUE(csound.waitForFinished(30000));
    // The layout of the output doesn't matter: it is split at runs of white space and every word
    // is kept, in columns or not.
    QSet<QString> installed;
    for (const QString &word :
        QString::fromUtf8(csound.readAll()).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        installed.insert(word);
    QStringList missing;
    for (const QString &name : CsoundOpcodes::orderedNames()) {
        if (!installed.contains(name))
            missing.append(name);
    }
    // Printed on success as well, because the message of the check below appears only when it
    // fails.
    std::printf("not in the installed csound: %s\n", qPrintable(missing.join(u' ')));
    // Integer division makes the limit 12: twelve missing names pass, thirteen fail.
    EXPECT_LE(missing.size(), 1209 / 100) << missing.join(u' ').toStdString();
}

} // namespace
