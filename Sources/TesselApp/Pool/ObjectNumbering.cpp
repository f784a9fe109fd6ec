#include "TesselApp/Pool/ObjectNumbering.h"

#include "TesselApp/Document/TesselDocument.h"

#include <algorithm>
#include <limits>

namespace {

void walk(const TesselObject &object, const QString &prefix, qint64 &best)
{
    const TCValue name = object.valueForKey(u"name");
    if (name.isText()) {
        const QString text = name.text();
        if (text.startsWith(prefix) && text.size() > prefix.size()) {
            bool ok = false;
            const qint64 number = QStringView(text).mid(prefix.size()).toLongLong(&ok, 10);
            if (ok)
                best = std::max(best, number);
        }
    }
    for (const TesselObjectPtr &child : object.subObjects())
        walk(*child, prefix, best);
}

} // namespace

namespace ObjectNumbering {

qint64 claimTesselNumber(TesselDocument &document)
{
    const TCKey key("nextTesselNumber");
    const TCValue stored = document.model().sessionValueForKey(u"nextTesselNumber");
    qint64 next = stored.isInteger() ? stored.integerValue() : 0;
    const qint64 highest = highestExistingNumber(document, QStringLiteral("tessel"));
    if (next <= highest)
        next = highest == std::numeric_limits<qint64>::max() ? highest : highest + 1;
    const qint64 after = next == std::numeric_limits<qint64>::max() ? next : next + 1;
    document.model().setSessionValueForKey(TCValue(static_cast<long long>(after)), key);
    return next;
}

qint64 highestExistingNumber(const TesselDocument &document, const QString &prefix)
{
    qint64 best = 0;
    for (const TesselObjectPtr &root : std::as_const(document.model()).objects())
        walk(*root, prefix, best);
    return best;
}

} // namespace ObjectNumbering
