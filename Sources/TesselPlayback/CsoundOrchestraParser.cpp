/*
 * Finds the instruments an orchestra text defines and how many extra p-fields each uses. The text
 * passes through fixed stages: includes are inlined, comments stripped, macro definitions cut out,
 * macro uses expanded, and the instr blocks scanned. Each stage works on the output of the one
 * before, so their order matters. Limits on text length, inlined files and expansions keep hostile
 * or circular input finite. The include lookup and file reading are separate functions, so other
 * code can follow includes by the same rules.
 */
#include "TesselPlayback/CsoundOrchestraParser.h"

#include <TesselCore/TCFiles.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>

#include <algorithm>

namespace CsoundOrchestraParser {

namespace {

constexpr QRegularExpression::PatternOptions unicode = QRegularExpression::UseUnicodePropertiesOption;

// A match from an offset checks the whole subject's UTF-16 again unless told not to, which makes
// scanning a long text match by match quadratic. The check is skipped only for text known to be valid.
QRegularExpression::MatchOptions scanOptions(const QString &subject)
{
    return subject.isValidUtf16() ? QRegularExpression::DontCheckSubjectStringMatchOption
                                  : QRegularExpression::NoMatchOption;
}

// One instance is shared by the whole recursion, so the file count and the limit flag cover the
// full include tree, not one branch.
struct Resolution
{
    QString topFolder;
    QStringList extraFolders;
    QStringList missing;
    int inlinedFiles = 0;
    bool limitReached = false;
};

// Appends the resolved `text` to `out`; stops adding once a limit is passed.
void inlineInto(QString &out, const QString &text, const QString &folder, QStringList &chain, Resolution &state)
{
    static const QRegularExpression includeLine(
        QStringLiteral("#include\\s*([\"|])([^\"|\\n]+)\\1"), unicode | QRegularExpression::MultilineOption);
    // Comments go first, so an include that is commented out is not followed. The offsets below
    // refer to `plain`, not `text`.
    const QString plain = stripComments(text);
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = includeLine.globalMatch(plain);
    const auto append = [&](QStringView piece) {
        if (state.limitReached)
            return;
        // A piece that would pass the limit is left out whole, and the flag turns later calls into
        // no-ops, so nothing from further on is added after a gap.
        if (out.size() + piece.size() > maximumTextLength) {
            state.limitReached = true;
            return;
        }
        out += piece;
    };
    while (matches.hasNext() && !state.limitReached) {
        const QRegularExpressionMatch match = matches.next();
        append(QStringView(plain).sliced(copied, match.capturedStart() - copied));
        // Moved past the directive before any `continue`, so an include that is missing, circular
        // or unreadable disappears from the output instead of being copied.
        copied = match.capturedEnd();
        const QString name = match.captured(2);
        const std::optional<QString> location = locateInclude(name, folder, state.topFolder, state.extraFolders);
        if (!location) {
            if (!state.missing.contains(name))
                state.missing << name;
            continue;
        }
        const QString path = QDir::cleanPath(QFileInfo(*location).absoluteFilePath());
        // `chain` lists only the files open above this point: a file cannot include itself,
        // directly or through others, but two siblings may include the same one.
        if (chain.contains(path) || chain.size() > includeChainLimit)
            continue;
        const std::optional<QString> included = readIncludeText(path);
        if (!included)
            continue;
        if (++state.inlinedFiles > maximumInlinedFiles) {
            state.limitReached = true;
            break;
        }
        // The breaks on both sides keep the file's first and last lines from joining the text
        // around the directive.
        append(u"\n");
        chain << path;
        inlineInto(out, *included, QFileInfo(path).absolutePath(), chain, state);
        chain.removeLast();
        append(u"\n");
    }
    append(QStringView(plain).sliced(copied));
}

// Empty pieces between adjacent apostrophes are dropped before trimming; `keepEmptyAfterTrim` only
// concerns blank ones. With it "1' '3" gives three pieces, the middle one empty, so later
// arguments keep their position; "1''3" gives two.
QStringList apostropheSplit(const QString &list, bool keepEmptyAfterTrim)
{
    QStringList pieces;
    for (const QString &piece : list.split(u'\'', Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty() || keepEmptyAfterTrim)
            pieces << trimmed;
    }
    return pieces;
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.category() == QChar::Mark_NonSpacing;
}

// `$name` followed by a word boundary, replaced by `argument`.
QString substituteParameter(const QString &body, const QString &parameter, const QString &argument)
{
    const QString needle = QLatin1Char('$') + parameter;
    QString result;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = body.indexOf(needle, from);
        if (at < 0)
            break;
        const qsizetype end = at + needle.size();
        // With parameter amp, "$amp*2" is replaced but "$ampl" is not, since p and l are both word
        // characters.
        const bool boundary = parameter.isEmpty()
            ? false
            : (end >= body.size() || isWordCharacter(body[end]) != isWordCharacter(body[end - 1]));
        if (!boundary) {
            result += QStringView(body).sliced(from, end - from);
            from = end;
            continue;
        }
        result += QStringView(body).sliced(from, at - from);
        result += argument;
        from = end;
    }
    result += QStringView(body).sliced(from);
    return result;
}

} // namespace

std::optional<QString> readIncludeText(const QString &path)
{
    QByteArray bytes;
    if (!TCReadRegularFile(path, maximumTextLength, &bytes))
        return std::nullopt;
    // `Stateless` makes a sequence cut off at the end of the data an error as well. Any error
    // falls back to Latin-1, where each byte maps to one character, so that decoding cannot fail.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

std::optional<QString> locateInclude(
    const QString &name, const QString &from, const QString &patchFolder, const QStringList &extraFolders)
{
    if (name.startsWith(u'/'))
        return QFileInfo::exists(name) ? std::optional<QString>(name) : std::nullopt;
    // The order decides which of several files with the same name is used: the including file's
    // folder, the patch's, then the extra ones. An empty folder is left out, since it would turn
    // the candidate into a path from the root.
    QStringList folders;
    if (!from.isEmpty())
        folders << from;
    if (!patchFolder.isEmpty())
        folders << patchFolder;
    folders << extraFolders;
    for (const QString &folder : folders) {
        const QString candidate = QDir::cleanPath(folder + QLatin1Char('/') + name);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

IncludeRoots includeRoots(const QString &fileLocation, const QStringList &includeDirs)
{
    IncludeRoots roots;
    if (!fileLocation.isEmpty()) {
        const QFileInfo file(fileLocation);
        roots.topFolder = file.absolutePath();
        roots.chain << QDir::cleanPath(file.absoluteFilePath());
    }
    for (const QString &folder : includeDirs)
        if (!folder.isEmpty())
            roots.extraFolders << folder;
    return roots;
}

ResolvedSource resolveIncludes(const QString &text, const QString &fileLocation, const QStringList &includeDirs)
{
    IncludeRoots roots = includeRoots(fileLocation, includeDirs);
    Resolution state;
    state.topFolder = roots.topFolder;
    state.extraFolders = roots.extraFolders;
    QStringList &chain = roots.chain;
    ResolvedSource result;
    inlineInto(result.source, text, state.topFolder, chain, state);
    result.missing = state.missing;
    result.limitReached = state.limitReached;
    return result;
}

// A block comment vanishes with its line breaks; a semicolon comment keeps its final one, so the
// next line stays separate. A block comment that is never closed takes the rest of the text with
// it.
QString stripComments(QStringView text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype close = text.indexOf(u"*/", i + 2);
            if (close < 0)
                break;
            i = close + 2;
        } else if (c == u';') {
            const qsizetype lineEnd = text.indexOf(u'\n', i);
            if (lineEnd < 0)
                break;
            i = lineEnd;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Removes the definitions from `text` and returns them by name. In "#define GAIN(a'b) #$a*$b#" the
// parameters are a and b and the body is $a*$b. The body ends at the next # and may span lines; a
// later definition of the same name replaces the earlier one for the whole text.
QHash<QString, MacroDefinition> extractMacroDefinitions(QString &text)
{
    static const QRegularExpression definition(
        QStringLiteral("#define\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*(\\(([^)]*)\\))?\\s*#(.*?)#"),
        unicode | QRegularExpression::DotMatchesEverythingOption);
    QHash<QString, MacroDefinition> definitions;
    // Each definition is cut where it stands; scanning on from there finds the same first match as a
    // fresh search of the whole text, without copying the text once per definition.
    QString rest;
    qsizetype from = 0;
    const QRegularExpression::MatchOptions options = scanOptions(text);
    while (true) {
        const QRegularExpressionMatch match = definition.match(text, from, QRegularExpression::NormalMatch, options);
        if (!match.hasMatch())
            break;
        definitions.insert(
            match.captured(1), MacroDefinition{apostropheSplit(match.captured(3), false), match.captured(4)});
        rest += QStringView(text).sliced(from, match.capturedStart() - from);
        from = match.capturedEnd();
    }
    rest += QStringView(text).sliced(from);
    text = rest;
    return definitions;
}

// Replaces macro uses, including those inside expansions, until none is left or a limit is met.
// `pendingLength` tracks the unread characters of the segments, so `out.size() + pendingLength` is
// the length the result would have if nothing more expanded.
QString expand(const QString &text, const QHash<QString, MacroDefinition> &definitions, bool *limitReached)
{
    static const QRegularExpression use(QStringLiteral("\\$([A-Za-z_][A-Za-z0-9_]*)(\\s*\\(([^()]*)\\))?"), unicode);
    // `limitReached` is not written on this path, so the caller has to initialise it.
    if (definitions.isEmpty())
        return text;
    // The text still to scan is a stack of segments: the expansions on top, the original text below.
    // A use is looked for in the top segment; one that could reach into the next is joined with it.
    struct Segment
    {
        QString text;
        qsizetype position = 0;
    };
    std::vector<Segment> stack{{text, 0}};
    // Bodies come from the same text, so one check covers every segment.
    const bool valid = text.isValidUtf16();
    QString out;
    qsizetype pendingLength = text.size();
    int count = 0;
    bool limit = false;
    while (!stack.empty()) {
        Segment &top = stack.back();
        if (top.position >= top.text.size()) {
            stack.pop_back();
            continue;
        }
        // Once the allowed expansions are used up, the remaining segments are copied unexpanded.
        // This ends a macro whose body uses itself.
        if (count >= maximumExpansions) {
            out += QStringView(top.text).sliced(top.position);
            stack.pop_back();
            continue;
        }
        const QRegularExpressionMatch match = use.match(top.text, top.position, QRegularExpression::NormalMatch,
            valid ? QRegularExpression::DontCheckSubjectStringMatchOption : QRegularExpression::NoMatchOption);
        if (!match.hasMatch()) {
            out += QStringView(top.text).sliced(top.position);
            pendingLength -= top.text.size() - top.position;
            stack.pop_back();
            continue;
        }
        // A use at the end of an expansion may go on in the text after it ("$F" then " (1)", "$A" then
        // "B"): only that short piece is joined, never the whole rest of the text.
        if (stack.size() > 1 && !match.hasCaptured(2)
            && QStringView(top.text).sliced(match.capturedEnd()).trimmed().isEmpty()) {
            Segment &below = stack[stack.size() - 2];
            const QStringView after = QStringView(below.text).sliced(below.position);
            qsizetype take = 0;
            // The name can continue only if the match touches the end of the segment; after a
            // blank it is complete.
            if (match.capturedEnd() == top.text.size())
                while (take < after.size()
                    && (after[take] == u'_' || (after[take].unicode() < 128 && after[take].isLetterOrNumber())))
                    ++take;
            qsizetype blank = take;
            while (blank < after.size() && after[blank].isSpace())
                ++blank;
            // With "$F" on top and " (1) x" below, the four characters " (1)" are taken.
            if (blank < after.size() && after[blank] == u'(') {
                const qsizetype close = after.indexOf(u')', blank);
                take = close < 0 ? after.size() : close + 1;
            }
            if (take > 0) {
                QString joined = QStringView(top.text).sliced(top.position).toString() + after.first(take).toString();
                // Characters only move between segments, so `pendingLength` stays as it is. The
                // joined text is matched afresh, as it may now name another macro or carry
                // arguments.
                below.position += take;
                top.text = std::move(joined);
                top.position = 0;
                continue;
            }
        }
        out += QStringView(top.text).sliced(top.position, match.capturedStart() - top.position);
        pendingLength -= match.capturedEnd() - top.position;
        top.position = match.capturedEnd();
        const auto definition = definitions.constFind(match.captured(1));
        if (definition == definitions.cend()) {
            out += match.capturedView(0);
            continue;
        }
        const QStringList arguments = apostropheSplit(match.captured(3), true);
        QString body = definition->body;
        // Parameters are replaced one after another, so an argument that contains a later
        // parameter's $name is itself substituted. A missing argument becomes empty text, and
        // surplus ones are ignored.
        for (qsizetype p = 0; p < definition->parameters.size(); ++p)
            body
                = substituteParameter(body, definition->parameters[p], p < arguments.size() ? arguments[p] : QString());
        ++count;
        // Tested before the body is pushed, so one huge expansion cannot pass the limit. The use
        // itself is already consumed and does not appear in the output.
        if (out.size() + pendingLength + body.size() > maximumTextLength) {
            limit = true;
            break;
        }
        pendingLength += body.size();
        // The push may move the segments in memory, so `top` must not be used after it.
        if (!body.isEmpty())
            stack.push_back({std::move(body), 0});
    }
    if (limit) {
        // What was reached so far stands; the rest is not read further.
        while (!stack.empty()) {
            const Segment &top = stack.back();
            // Segments come off in reading order. One that does not fit is skipped whole, and
            // those below it are still tried.
            if (out.size() + (top.text.size() - top.position) <= maximumTextLength)
                out += QStringView(top.text).sliced(top.position);
            stack.pop_back();
        }
    }
    if (limitReached)
        *limitReached = limit;
    return out;
}

// Highest number among whole words p0 to p999, none without any; "amp4" and "p1000" do not match.
std::optional<int> maxPFieldIndex(QStringView text)
{
    static const QRegularExpression field(QStringLiteral("\\bp(\\d{1,3})\\b"), unicode);
    std::optional<int> highest;
    QRegularExpressionMatchIterator matches = field.globalMatch(text.toString());
    while (matches.hasNext()) {
        const int index = matches.next().capturedView(1).toInt();
        highest = std::max(highest.value_or(index), index);
    }
    return highest;
}

std::vector<ParsedInstrument> extractInstruments(const QString &text)
{
    static const QRegularExpression header(
        QStringLiteral("\\binstr[ \\t]+([^\\n]*)"), unicode | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression end(
        QStringLiteral("\\bendin\\b"), unicode | QRegularExpression::CaseInsensitiveOption);
    QHash<CsoundInstrumentID, qint64> counts;
    std::vector<CsoundInstrumentID> order;
    qsizetype position = 0;
    const QRegularExpression::MatchOptions options = scanOptions(text);
    while (position < text.size()) {
        const QRegularExpressionMatch found = header.match(text, position, QRegularExpression::NormalMatch, options);
        if (!found.hasMatch())
            break;
        const qsizetype bodyStart = found.capturedEnd();
        const QRegularExpressionMatch closing = end.match(text, bodyStart, QRegularExpression::NormalMatch, options);
        // Without an endin the body runs to the end of the text, and the scan stops after this
        // instrument.
        const qsizetype bodyEnd = closing.hasMatch() ? closing.capturedStart() : text.size();
        // Counts the p-fields beyond p3: a highest p6 gives 3, while p2 or no p-field at all gives
        // 0.
        const qint64 fields = std::max<qint64>(
            0, maxPFieldIndex(QStringView(text).sliced(bodyStart, bodyEnd - bodyStart)).value_or(3) - 3);
        // One header may list several identifiers, as in "instr 1, lead", and each new one gets
        // the same count. On a duplicate the first definition stands.
        for (const QString &piece : found.captured(1).split(u',', Qt::SkipEmptyParts)) {
            const std::optional<CsoundInstrumentID> id = CsoundInstrumentID::fromText(piece);
            if (id && !counts.contains(*id)) {
                counts.insert(*id, fields);
                order.push_back(*id);
            }
        }
        if (!closing.hasMatch())
            break;
        position = closing.capturedEnd();
    }
    // Stable, so names that compare alike keep their order in the text.
    std::stable_sort(order.begin(), order.end());
    std::vector<ParsedInstrument> result;
    for (const CsoundInstrumentID &id : order)
        result.push_back({id, counts.value(id)});
    return result;
}

std::vector<ParsedInstrument> parseInstruments(const QString &text, bool *limitReached)
{
    QString plain = stripComments(text);
    // Takes the definitions out of `plain` before `expand` reads it. Comments are gone by then, so
    // a commented-out definition does not count.
    const QHash<QString, MacroDefinition> definitions = extractMacroDefinitions(plain);
    return extractInstruments(expand(plain, definitions, limitReached));
}

IncludingResult parseInstruments(const QString &text, const QString &fileLocation, const QStringList &includeDirs)
{
    // Includes come first so that macros defined in one file work in another. A missing include is
    // reported, but the instruments found in the rest are still returned.
    ResolvedSource resolved = resolveIncludes(text, fileLocation, includeDirs);
    IncludingResult result;
    bool expansionLimit = false;
    result.instruments = parseInstruments(resolved.source, &expansionLimit);
    result.missingIncludes = resolved.missing;
    result.limitReached = resolved.limitReached || expansionLimit;
    return result;
}

} // namespace CsoundOrchestraParser
