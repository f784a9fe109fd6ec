/*
 * Buffers text across calls and hands out whole lines up to the last line break.
 */
#include "TesselApp/Csound/CsoundLogLines.h"

QStringList CsoundLogLines::feed(const QString &text)
{
    m_pending.append(text);
    const qsizetype lastBreak = m_pending.lastIndexOf(u'\n');
    if (lastBreak < 0)
        return {};
    // Leaving out the last break avoids an empty final entry: "a\nb\nc" gives "a" and "b", and "c"
    // waits.
    QStringList lines = QStringView(m_pending).first(lastBreak).toString().split(u'\n');
    m_pending.remove(0, lastBreak + 1);
    return lines;
}

QStringList CsoundLogLines::flush()
{
    if (m_pending.isEmpty())
        return {};
    QStringList lines{m_pending};
    m_pending.clear();
    return lines;
}
