#pragma once

#include <QtCore/QChar>
#include <QtCore/QString>
#include <QtCore/QStringView>

/// The blanks that typed keys and values lose at both ends: tab and the space separators. Line breaks
/// are not blanks, so a key or value that holds one keeps it.
namespace InspectorBlanks {

inline bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

inline QStringView trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

inline QString trimmed(const QString &text)
{
    return trimmed(QStringView(text)).toString();
}

} // namespace InspectorBlanks
