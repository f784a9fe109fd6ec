/*
 * Turns chunks of console output into whole lines. `feed` gathers text in `m_pending` and passes
 * what precedes the last break to `lines`, which strips and splits it; `flush` does the same for
 * the remainder.
 */
#include "TesselPlayback/CsoundLogLines.h"

#include <QtCore/QRegularExpression>

namespace {

bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\t' || c == u'\r';
}

} // namespace

QStringView CsoundLogLines::trimmedOfBlanks(QStringView text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}

QStringList CsoundLogLines::lines(QStringView text)
{
    // A code split across two chunks is normally rejoined in `m_pending` before it gets here, as
    // it contains no break.
    static const QRegularExpression colour(
        QStringLiteral("\x1b\\[[0-9;]*m"), QRegularExpression::UseUnicodePropertiesOption);
    QString plain = text.toString();
    plain.remove(colour);
    QStringList result;
    qsizetype start = 0;
    // The end of the text counts as a break, so the last piece is kept too.
    for (qsizetype i = 0; i <= plain.size(); ++i) {
        if (i < plain.size() && !isBreak(plain[i]))
            continue;
        const QStringView piece = trimmedOfBlanks(QStringView(plain).sliced(start, i - start));
        if (!piece.isEmpty())
            result << piece.toString();
        start = i + 1;
    }
    return result;
}

QStringList CsoundLogLines::feed(const QString &text)
{
    if (text.startsWith(QLatin1StringView("Tessel: "))) {
        // The pending text is emitted first, so the note neither joins it nor overtakes it.
        QStringList result = lines(m_pending) + lines(text);
        m_pending.clear();
        return result;
    }
    m_pending.append(text);
    qsizetype lastBreak = m_pending.size() - 1;
    while (lastBreak >= 0 && !isBreak(m_pending[lastBreak]))
        --lastBreak;
    if (lastBreak < 0)
        return {};
    // "ab\ncd" returns "ab" and leaves "cd" pending; the break itself is dropped.
    QStringList result = lines(QStringView(m_pending).first(lastBreak));
    m_pending.remove(0, lastBreak + 1);
    return result;
}

QStringList CsoundLogLines::flush()
{
    QStringList result = lines(m_pending);
    m_pending.clear();
    return result;
}
