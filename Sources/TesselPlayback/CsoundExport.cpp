/*
 * Prepares Csound text for playback and export in two independent ways. For scores, it drops the
 * end statements line by line and puts an advance statement in front when playback starts later
 * than 0. For orchestras, it finds the include lines outside block comments and hands each to a
 * callback; flattening is such a callback, which calls the same rewriting again on every file it
 * inlines. One state object and one chain of open files run through that whole recursion.
 */
#include "TesselPlayback/CsoundExport.h"

#include "TesselPlayback/CsoundOrchestraParser.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <charconv>
#include <cmath>

namespace CsoundExport {

namespace {

bool isNewline(QChar c)
{
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmedBlanks(QStringView line)
{
    while (!line.isEmpty() && isBlank(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isBlank(line.back()))
        line.chop(1);
    return line;
}

// "e", "e 5" and "e;done" count, "end" does not: the letter must stand alone or be followed by a
// space, a tab or a comment.
bool isEndStatement(QStringView line)
{
    const QStringView trimmed = trimmedBlanks(line);
    if (trimmed == u"e")
        return true;
    return trimmed.size() > 1 && trimmed[0] == u'e'
        && (trimmed[1] == u' ' || trimmed[1] == u'\t' || trimmed[1] == u';');
}

// Shared by all levels of one flattening, so the file and length limits hold for the sum of
// everything inlined, not for each file.
struct Flattening
{
    QString topFolder;
    QStringList extraFolders;
    QStringList missing;
    qsizetype inlinedLength = 0;
    int inlinedFiles = 0;
    bool limitReached = false;
};

// `chain` holds the files being expanded, innermost first. A file may therefore be inlined twice
// side by side, but not inside itself.
QString flatten(const QString &text, const QString &folder, QStringList &chain, Flattening &state)
{
    return rewriteIncludes(text, [&](const QString &name, const QString &line) -> QString {
        const std::optional<QString> location
            = CsoundOrchestraParser::locateInclude(name, folder, state.topFolder, state.extraFolders);
        if (!location) {
            if (!state.missing.contains(name))
                state.missing << name;
            return line;
        }
        // The chain compares paths as text, so each is made absolute and cleaned first; otherwise
        // "a.inc" and "x/../a.inc" would pass for two files.
        const QString path = QDir::cleanPath(QFileInfo(*location).absoluteFilePath());
        std::optional<QString> content;
        if (!chain.contains(path) && chain.size() <= CsoundOrchestraParser::includeChainLimit)
            content = CsoundOrchestraParser::readIncludeText(path);
        if (!content)
            return QLatin1Char(';') + line + QLatin1StringView("   ; (already included above)");
        // The flag stays set: after the first file past a limit, further includes that reach this
        // test keep their line, even small ones. Each file adds only its own length, since nested
        // files add theirs when their turn comes.
        if (state.limitReached || ++state.inlinedFiles > CsoundOrchestraParser::maximumInlinedFiles
            || (state.inlinedLength += content->size()) > CsoundOrchestraParser::maximumTextLength) {
            state.limitReached = true;
            return line;
        }
        // Must be paired with the `removeFirst` below, or a later sibling include of this file
        // would be taken for a cycle. The nested call gets the included file's own folder, not the
        // including one's.
        chain.prepend(path);
        QString inner = flatten(*content, QFileInfo(path).absolutePath(), chain, state);
        chain.removeFirst();
        QString replaced = QLatin1StringView(";;; begin ") + name + QLatin1Char('\n') + inner;
        if (!inner.endsWith(u'\n') || inner.endsWith(QLatin1StringView("\r\n")))
            replaced += QLatin1Char('\n');
        // No line break follows the end marker, because the matched include line did not contain
        // its own; that one is still in the surrounding text.
        return replaced + QLatin1StringView(";;; end ") + name;
    });
}

} // namespace

const QRegularExpression &includeLine()
{
    // The back reference makes the closing delimiter equal the opening one. The match runs to the
    // end of the line, so a remark after the name is replaced along with it.
    static const QRegularExpression pattern(QStringLiteral("^[ \\t]*#include[ \\t]*([\"|])([^\"|\\n]+)\\1.*$"),
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::MultilineOption);
    return pattern;
}

QString withoutEndStatements(const QString &score)
{
    QString out;
    out.reserve(score.size());
    bool first = true;
    qsizetype start = 0;
    // Runs one step past the last character to handle a final line without a break. Separators go
    // in front of every kept line but the first, so "i1\ne\ni2" becomes "i1\ni2" with no gap.
    for (qsizetype i = 0; i <= score.size(); ++i) {
        if (i < score.size() && !isNewline(score[i]))
            continue;
        const QStringView line = QStringView(score).sliced(start, i - start);
        start = i + 1;
        if (isEndStatement(line))
            continue;
        if (!first)
            out += QLatin1Char('\n');
        out += line;
        first = false;
    }
    return out;
}

QString formatTime(double seconds)
{
    char buffer[64];
    const double magnitude = std::fabs(seconds);
    // Fixed notation is kept to magnitudes from 0.0001 up to 2^53, which bounds the digits the
    // buffer must hold. 2 gives "2.0", 0.00005 gives "5e-05".
    const bool exponent = magnitude != 0 && (magnitude < 0.0001 || magnitude >= 9007199254740992.0);
    const std::to_chars_result written = std::to_chars(
        buffer, buffer + sizeof buffer, seconds, exponent ? std::chars_format::scientific : std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, written.ptr - buffer);
    if (!exponent && !text.contains(u'.'))
        text += QLatin1StringView(".0");
    return text;
}

std::optional<QString> playbackScore(const QString &preamble, double from)
{
    const QString body = withoutEndStatements(preamble);
    // With `from` 2 and the preamble "f1 0 8 10 1\ne" the result is "a 0 0 2.0\nf1 0 8 10 1\n". A
    // start at or below 0 adds no advance.
    const QString head = from > 0 ? QLatin1StringView("a 0 0 ") + formatTime(from) + QLatin1Char('\n') : QString();
    if (!body.trimmed().isEmpty())
        return head + body + QLatin1Char('\n');
    if (!head.isEmpty())
        return head;
    return std::nullopt;
}

QString rewriteIncludes(
    const QString &text, const std::function<QString(const QString &name, const QString &line)> &replace)
{
    QString out;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = includeLine().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QStringView before = QStringView(text).first(match.capturedStart());
        const qsizetype open = before.lastIndexOf(u"/*");
        if (open >= 0 && before.indexOf(u"*/", open + 2) < 0)
            continue;
        out += QStringView(text).sliced(copied, match.capturedStart() - copied);
        out += replace(match.captured(2), match.captured(0));
        copied = match.capturedEnd();
    }
    out += QStringView(text).sliced(copied);
    return out;
}

Flattened flattenIncludes(const QString &text, const QString &fileLocation, const QStringList &includeDirs)
{
    CsoundOrchestraParser::IncludeRoots roots = CsoundOrchestraParser::includeRoots(fileLocation, includeDirs);
    Flattening state;
    state.topFolder = roots.topFolder;
    state.extraFolders = roots.extraFolders;
    // A reference into `roots`, which must outlive the recursion; every level restores the chain
    // before it returns.
    QStringList &chain = roots.chain;
    Flattened result;
    result.text = flatten(text, state.topFolder, chain, state);
    result.missing = state.missing;
    result.limitReached = state.limitReached;
    return result;
}

} // namespace CsoundExport
