/*
 * Scans the top of an orchestra line by line and picks out the values assigned there. `read`
 * inlines the includes and passes the text to `readResolved`, which collects sr, ksmps and kr and
 * derives the block size. `assignedZeroDBFS` walks the same lines but hands back the assigned text
 * unparsed. The walk ends at the first line that opens with instr or opcode, so nothing after it
 * counts as a header value.
 */
#include "TesselPlayback/CsoundHeaderRate.h"

#include "TesselPlayback/CsoundLogLines.h"
#include "TesselPlayback/CsoundOrchestraParser.h"

#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <cmath>

namespace {

// The range is checked before the cast, because converting a double of 2^63 or more to qint64 is
// undefined. A fraction, NaN, infinity or anything below 1 gives none.
std::optional<qint64> wholeBlock(double value)
{
    if (!std::isfinite(value) || value < 1 || value >= 9223372036854775808.0 || value != std::floor(value))
        return std::nullopt;
    return static_cast<qint64>(value);
}

/// Calls `visit` with each trimmed line before the first instrument or opcode, until it returns false.
template<typename Visit>
void forEachHeaderLine(QStringView source, Visit visit)
{
    qsizetype start = 0;
    // `<=` also visits the piece after the last break, and an empty source once; `start` then
    // passes the size and the loop ends.
    while (start <= source.size()) {
        qsizetype end = start;
        while (end < source.size() && source[end] != u'\n' && source[end] != u'\r' && source[end] != u'\v'
            && source[end] != u'\f' && source[end] != QChar(0x2028) && source[end] != QChar(0x2029)
            && source[end] != QChar(0x85))
            ++end;
        const QStringView line = CsoundLogLines::trimmedOfBlanks(source.sliced(start, end - start));
        start = end + 1;
        qsizetype wordEnd = 0;
        while (wordEnd < line.size() && !line[wordEnd].isSpace())
            ++wordEnd;
        const QStringView word = line.first(wordEnd);
        if (word == u"instr" || word == u"opcode" || !visit(line.toString()))
            return;
    }
}

} // namespace

std::optional<QString> CsoundHeaderRate::assignedZeroDBFS(QStringView source)
{
    static const QRegularExpression assignment(
        QStringLiteral("^0dbfs\\s*=\\s*(.+)$"), QRegularExpression::UseUnicodePropertiesOption);
    std::optional<QString> assigned;
    forEachHeaderLine(source, [&](const QString &line) {
        if (const QRegularExpressionMatch match = assignment.match(line); match.hasMatch())
            assigned = CsoundLogLines::trimmedOfBlanks(match.capturedView(1)).toString();
        return true;
    });
    return assigned;
}

std::optional<CsoundHeaderRate> CsoundHeaderRate::read(
    const QString &source, const QString &fileLocation, const QStringList &includeDirs)
{
    const CsoundOrchestraParser::ResolvedSource resolved
        = CsoundOrchestraParser::resolveIncludes(source, fileLocation, includeDirs);
    // An include that was not inlined might assign one of the values, so an incomplete text gives
    // no answer.
    if (!resolved.missing.isEmpty() || resolved.limitReached)
        return std::nullopt;
    return readResolved(resolved.source);
}

std::optional<CsoundHeaderRate> CsoundHeaderRate::readResolved(QStringView source)
{
    static const QRegularExpression assignment(
        QStringLiteral("^(sr|ksmps|kr)\\s*=\\s*(.+)$"), QRegularExpression::UseUnicodePropertiesOption);
    QHash<QString, double> values;
    bool plain = true;
    forEachHeaderLine(source, [&](const QString &line) {
        const QRegularExpressionMatch match = assignment.match(line);
        if (!match.hasMatch())
            return true;
        const std::optional<double> value = TCParseStrictDouble(CsoundLogLines::trimmedOfBlanks(match.capturedView(2)),
            TCStrictDoubleForms{.hexadecimal = true, .infinityAndNaN = true});
        // The negated comparison also turns away NaN. Setting `plain` doubles as the false that
        // ends the scan, so one unusable value voids the whole result, even if a later line
        // assigns a good one.
        if (!value || !(*value > 0))
            return plain = false;
        values.insert(match.captured(1), *value);
        return true;
    });
    if (!plain)
        return std::nullopt;
    if (!values.contains(QStringLiteral("sr")))
        return std::nullopt;
    const double sr = values.value(QStringLiteral("sr"));
    // ksmps takes precedence; kr is looked at only without it.
    if (values.contains(QStringLiteral("ksmps"))) {
        const std::optional<qint64> ksmps = wholeBlock(values.value(QStringLiteral("ksmps")));
        return ksmps ? std::optional<CsoundHeaderRate>({sr, *ksmps}) : std::nullopt;
    }
    if (values.contains(QStringLiteral("kr"))) {
        // sr 48000 with kr 4800 gives 10; sr 44100 with kr 4800 gives 9.1875, which is no whole
        // block, so none.
        const std::optional<qint64> ksmps = wholeBlock(sr / values.value(QStringLiteral("kr")));
        return ksmps ? std::optional<CsoundHeaderRate>({sr, *ksmps}) : std::nullopt;
    }
    return std::nullopt;
}
