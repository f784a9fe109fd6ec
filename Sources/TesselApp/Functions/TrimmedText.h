#pragma once

#include <QtCore/QString>

/// `text` without the leading and trailing characters for which `strip` holds.
template <class Strip> QString trimmedText(QStringView text, Strip strip)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && strip(text[start]))
        ++start;
    while (end > start && strip(text[end - 1]))
        --end;
    return text.sliced(start, end - start).toString();
}
