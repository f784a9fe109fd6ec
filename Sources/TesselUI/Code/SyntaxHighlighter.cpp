/*
 * Turns a text into coloured spans and the spans into format ranges for each block. highlight()
 * runs the language's regular expressions over the whole text in list order, and a match whose
 * first character is already claimed is dropped, so the order of the rules is their priority.
 * blockFormats() then paints the spans onto single offsets, cuts these into runs of equal style
 * and splits them at line feeds. Nothing is kept between calls except the rule lists, which are
 * built on first use.
 */
#include "Code/SyntaxHighlighter.h"

#include "Code/CsoundOpcodes.h"
#include "Controls/TesselKitColours.h"

#include <QtCore/QBitArray>
#include <QtCore/QRegularExpression>

namespace SyntaxHighlighter {

namespace {

struct Rule
{
    QRegularExpression pattern;
    Token token = Token::Comment;
    Face face = Face::Keep;
    bool words = false; // the Csound word rule: the colour comes from the word
};

// The Unicode option makes \b and \w count accented and other letters as parts of words, so the
// "if" in "éif" is not taken for a keyword.
Rule rule(const char16_t *pattern, Token token, Face face = Face::Keep, bool words = false)
{
    return Rule{QRegularExpression(QString::fromUtf16(pattern), QRegularExpression::UseUnicodePropertiesOption), token,
        face, words};
}

// Strings come before variables: in "$HOME" with its quotes the string claims the text first and
// the variable inside gets no colour of its own. Single quotes know no backslash escapes, as in
// the shell itself.
const QList<Rule> &shellRules()
{
    static const QList<Rule> rules{
        rule(uR"(#[^\n]*)", Token::Comment, Face::Italic),
        rule(uR"("(?:\\.|[^"\\])*")", Token::String),
        rule(uR"('[^']*')", Token::String),
        rule(uR"(\$\{[^}]*\}|\$[A-Za-z_][A-Za-z0-9_]*|\$[0-9@*#?$!-])", Token::Variable),
        rule(
            uR"(\b(if|then|elif|else|fi|for|while|until|do|done|case|esac|function|select|in|return|break|continue|exit|local|export|readonly|declare|shift|trap|unset|source)\b)",
            Token::Keyword, Face::Bold),
        rule(uR"(\b[0-9]+(\.[0-9]+)?\b)", Token::Number),
    };
    return rules;
}

// The word rule must stay behind both keyword rules. "kr" and "if" also read as a type letter and
// a name, so isCsoundVariable() would accept them if the keywords had not claimed them first.
const QList<Rule> &csoundRules()
{
    static const QList<Rule> rules{
        rule(uR"(/\*[\s\S]*?\*/)", Token::Comment, Face::Italic),
        rule(uR"(;[^\n]*)", Token::Comment, Face::Italic),
        rule(uR"(//[^\n]*)", Token::Comment, Face::Italic),
        rule(uR"("[^"\n]*")", Token::String),
        rule(
            uR"(\b(instr|endin|opcode|endop|if|then|elseif|else|endif|goto|igoto|kgoto|tigoto|cggoto|cigoto|ckgoto|cngoto|until|enduntil|while|do|od)\b)",
            Token::Keyword, Face::Bold),
        rule(uR"((?<![\w.])0dbfs\b|\b(sr|kr|ksmps|nchnls|nchnls_i|A4)\b)", Token::Keyword),
        rule(uR"(\b[A-Za-z_][A-Za-z0-9_]*(?::[aikS])?\b)", Token::Builtin, Face::Keep, true),
        rule(uR"((?<![\w.])(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?\b)", Token::Number),
    };
    return rules;
}

// A template literal is one string up to its closing backtick, so expressions inside it are not
// coloured separately. Quoted strings may run over line ends here.
const QList<Rule> &javaScriptRules()
{
    static const QList<Rule> rules{
        rule(uR"(/\*[\s\S]*?\*/)", Token::Comment, Face::Italic),
        rule(uR"(//[^\n]*)", Token::Comment, Face::Italic),
        rule(uR"("(?:\\.|[^"\\])*")", Token::String),
        rule(uR"('(?:\\.|[^'\\])*')", Token::String),
        rule(uR"(`(?:\\.|[^`\\])*`)", Token::String),
        rule(
            uR"(\b(function|return|var|let|const|if|else|for|while|do|switch|case|default|break|continue|new|delete|typeof|instanceof|in|of|try|catch|finally|throw|this|null|undefined|true|false)\b)",
            Token::Keyword, Face::Bold),
        rule(uR"(\b(console|Math|JSON|Array|Object|String|Number|Boolean|parseInt|parseFloat)\b)", Token::Builtin),
        rule(uR"(\b[0-9]+(\.[0-9]+)?\b)", Token::Number),
    };
    return rules;
}

// Returns references to static lists, which stay valid for the run. Plain gets the empty list, on
// which highlight() stops early.
const QList<Rule> &rulesFor(SyntaxLanguage language)
{
    static const QList<Rule> none;
    switch (language) {
    case SyntaxLanguage::Shell:
        return shellRules();
    case SyntaxLanguage::Csound:
        return csoundRules();
    case SyntaxLanguage::JavaScript:
        return javaScriptRules();
    case SyntaxLanguage::Plain:
        break;
    }
    return none;
}

/// Whole characters: a p-field ("p" and digits), or an optional "g", a type letter and a name.
bool isCsoundVariable(QStringView word)
{
    // Converted so that a character made of two UTF-16 units counts as one. "p4" passes here,
    // while "p" alone fails the length test and the type letter test below.
    QList<uint> characters = word.toUcs4();
    if (characters.size() >= 2 && characters[0] == 'p'
        && std::all_of(characters.begin() + 1, characters.end(), [](uint c) { return c >= '0' && c <= '9'; }))
        return true;
    // A leading "g" is always read as the prefix: "gkAmp" has type "k" and a name, but "gk" has
    // nothing after the type and is refused.
    qsizetype at = 0;
    if (!characters.isEmpty() && characters[0] == 'g')
        at = 1;
    if (at >= characters.size())
        return false;
    const uint type = characters[at];
    const bool typeLetter = type == 'i' || type == 'k' || type == 'a' || type == 'S' || type == 'f' || type == 'w';
    return typeLetter && at + 1 < characters.size();
}

std::optional<Token> wordToken(QStringView matched)
{
    QStringView word = matched;
    // Takes the part before the colon, so "oscil:k" is looked up as "oscil".
    for (QStringView piece : matched.tokenize(u':', Qt::SkipEmptyParts)) {
        word = piece;
        break;
    }
    // Opcodes are tried first, because the variable test is loose: a listed name such as "init"
    // would pass it as type "i" with the name "nit".
    if (CsoundOpcodes::names().contains(word.toString()))
        return Token::Builtin;
    if (isCsoundVariable(word))
        return Token::Variable;
    return std::nullopt;
}

} // namespace

// The spans come in rule order, not in text order, and blockFormats() relies on that order where
// they overlap.
QList<Span> highlight(const QString &text, SyntaxLanguage language)
{
    QList<Span> spans;
    const QList<Rule> &rules = rulesFor(language);
    if (rules.isEmpty() || text.isEmpty())
        return spans;
    QBitArray claimed(text.size());
    for (const Rule &each : rules) {
        if (!each.pattern.isValid())
            continue;
        QRegularExpressionMatchIterator matches = each.pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const qsizetype start = match.capturedStart();
            const qsizetype length = match.capturedLength();
            // The length test has to come before testBit(): an empty match at the end would start
            // at text.size(), one past the last bit. Only the first character is tested, so a
            // later match that begins before a claimed stretch is kept and overlaps it.
            if (start < 0 || length <= 0 || claimed.testBit(start))
                continue;
            Token token = each.token;
            if (each.words) {
                const std::optional<Token> found = wordToken(match.capturedView());
                // A word that is neither opcode nor variable gets no span and claims nothing.
                if (!found)
                    continue;
                token = *found;
            }
            spans.append(Span{start, length, token, each.face});
            claimed.fill(true, start, start + length);
        }
    }
    return spans;
}

QColor colour(Token token, const QPalette &palette)
{
    switch (token) {
    case Token::Comment:
        return TesselKitColours::secondary(palette);
    case Token::String:
        return QColor::fromRgb(255, 69, 58);
    case Token::Keyword:
        return QColor::fromRgb(191, 90, 242);
    case Token::Builtin:
        return QColor::fromRgb(10, 132, 255);
    case Token::Variable:
        return QColor::fromRgb(64, 200, 224);
    case Token::Number:
        return QColor::fromRgb(255, 159, 10);
    }
    // Reached only by a value outside the enumeration's cases.
    return labelColour(palette);
}

QColor labelColour(const QPalette &palette)
{
    return TesselKitColours::primary(palette);
}

QList<QList<QTextLayout::FormatRange>> blockFormats(
    const QString &text, const QList<Span> &spans, const QFont &baseFont, const QPalette &palette)
{
    // Per offset: the last span's colour and the last face set; then runs of equal style per block.
    constexpr qint8 unset = -1;
    QList<qint8> tokens(text.size(), unset);
    QList<qint8> faces(text.size(), qint8(Face::Keep));
    for (const Span &span : spans) {
        const qsizetype end = std::min(text.size(), span.start + span.length);
        // Spans are clipped to the text, so one made for a longer text cannot write outside the
        // lists.
        for (qsizetype i = std::max<qsizetype>(0, span.start); i < end; ++i) {
            tokens[i] = qint8(span.token);
            // Keep means no opinion: a later span replaces the colour but leaves an earlier italic
            // or bold in place.
            if (span.face != Face::Keep)
                faces[i] = qint8(span.face);
        }
    }
    // Indexed directly by the enumeration values, so Token must stay within 0 to 5 and Face within
    // 0 to 2. A new case needs a larger table and a higher loop limit.
    QTextCharFormat formats[6][3];
    for (int t = 0; t < 6; ++t) {
        for (int f = 0; f < 3; ++f) {
            QTextCharFormat &format = formats[t][f];
            format.setForeground(colour(Token(t), palette));
            // For Keep no font is set at all, and the text is drawn in the editor's own font.
            if (Face(f) != Face::Keep) {
                QFont font = baseFont;
                font.setItalic(Face(f) == Face::Italic);
                font.setBold(Face(f) == Face::Bold);
                format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
            }
        }
    }
    QList<QList<QTextLayout::FormatRange>> blocks;
    QList<QTextLayout::FormatRange> current;
    qsizetype blockStart = 0;
    qsizetype i = 0;
    // Runs one step past the last character so that the end closes the last block. "a\n" gives two
    // lists and an empty text gives one, as many as the document has blocks; blocks without colour
    // get an empty list to keep the numbering.
    while (i <= text.size()) {
        if (i == text.size() || text[i] == u'\n') {
            blocks.append(current);
            current.clear();
            blockStart = i + 1;
            ++i;
            continue;
        }
        if (tokens[i] == unset && faces[i] == qint8(Face::Keep)) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        // A run also ends at a line feed, so a comment over three lines becomes one range in each
        // block.
        while (j < text.size() && text[j] != u'\n' && tokens[j] == tokens[i] && faces[j] == faces[i])
            ++j;
        QTextCharFormat format;
        if (tokens[i] == unset) {
            format = formats[0][faces[i]];
            format.setForeground(labelColour(palette));
        } else {
            format = formats[tokens[i]][faces[i]];
        }
        // Offsets count from the block's start: in "ab\n12" the number begins at 3, as does its
        // block, which gives start 0 and length 2.
        current.append(QTextLayout::FormatRange{int(i - blockStart), int(j - i), format});
        i = j;
    }
    return blocks;
}

} // namespace SyntaxHighlighter
