#include "TesselPlayback/CsoundLogLines.h"

#include <QtCore/QRegularExpression>

namespace {

bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\t' || c == u'\r';
}

} // namespace

QStringList CsoundLogLines::lines(QStringView text)
{
    static const QRegularExpression colour(
        QStringLiteral("\x1b\\[[0-9;]*m"), QRegularExpression::UseUnicodePropertiesOption);
    QString plain = text.toString();
    plain.remove(colour);
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= plain.size(); ++i) {
        if (i < plain.size() && !isBreak(plain[i]))
            continue;
        QStringView piece = QStringView(plain).sliced(start, i - start);
        while (!piece.isEmpty() && (piece.front() == u' ' || piece.front() == u'\t'))
            piece = piece.sliced(1);
        while (!piece.isEmpty() && (piece.back() == u' ' || piece.back() == u'\t'))
            piece.chop(1);
        if (!piece.isEmpty())
            result << piece.toString();
        start = i + 1;
    }
    return result;
}

QStringList CsoundLogLines::feed(const QString &text)
{
    if (text.startsWith(QLatin1StringView("Tessel: "))) {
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
