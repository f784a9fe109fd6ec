#include "Code/CsoundOpcodes.h"

namespace {
// Generated at configure time from CsoundOpcodes.txt, one literal per name.
constexpr const char *storedNames[] = {
#include "CsoundOpcodesList.inc"
};
} // namespace

namespace CsoundOpcodes {

const QStringList &orderedNames()
{
    static const QStringList ordered = [] {
        QStringList list;
        list.reserve(qsizetype(std::size(storedNames)));
        for (const char *name : storedNames)
            list.append(QString::fromLatin1(name));
        return list;
    }();
    return ordered;
}

const QSet<QString> &names()
{
    static const QSet<QString> set(orderedNames().cbegin(), orderedNames().cend());
    return set;
}

} // namespace CsoundOpcodes
