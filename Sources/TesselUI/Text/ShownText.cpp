#include "Text/ShownText.h"

QString ShownText::capped(const QString &text)
{
    if (text.size() <= longest)
        return text;
    qsizetype end = longest;
    // A cut between the halves of a surrogate pair would leave half a letter.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}
