#include "TCIdentifier.h"

#include <QtCore/QUuid>

namespace {

bool isCanonicalShape(QStringView text, bool upperCaseOnly)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')
                       || (!upperCaseOnly && c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace

QString TCMakeIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool TCIsIdentifier(QStringView text)
{
    return isCanonicalShape(text, true);
}

QString TCCanonicalIdentifier(QStringView text)
{
    if (text.size() == 38 && text.front() == u'{' && text.back() == u'}')
        text = text.mid(1, 36);
    if (!isCanonicalShape(text, false))
        return {};
    return text.toString().toUpper();
}
