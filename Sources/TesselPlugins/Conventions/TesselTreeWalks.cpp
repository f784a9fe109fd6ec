/*
 * Walks object trees and copies values between objects. TOSetKeyRecursively collects the whole
 * tree before it writes, so setting a key can't disturb the walk. The two public copy functions
 * differ only in the `deep` flag they hand to copyParams.
 */
#include "TesselPlugins/Conventions/TesselTreeWalks.h"

#include <QtCore/QSet>

#include <vector>

void TOSetKeyRecursively(const TesselObjectPtr &object, const QString &key, const TCValue &value)
{
    TesselObjectList all;
    TOCollectRecursively(object, all);
    const TCKey k(key);
    for (const TesselObjectPtr &each : all)
        each->setValueForKey(value, k);
}

void TOCollectRecursively(const TesselObjectPtr &object, TesselObjectList &into)
{
    if (!object)
        return;
    std::vector<TesselObjectPtr> stack{object};
    while (!stack.empty()) {
        // Holding the object here keeps it alive after the pop while its children are read; it is
        // moved into the result only after that.
        TesselObjectPtr current = std::move(stack.back());
        stack.pop_back();
        const TesselObjectList &children = current->subObjects();
        // The stack returns the last push first, so children go on in reverse: for A, B, C the
        // walk visits A and its descendants, then B, then C.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
        into.push_back(std::move(current));
    }
}

namespace {

bool isSkippedByCopy(const QString &key)
{
    static const QSet<QString> skipped{QStringLiteral("subObjects"), QStringLiteral("id"), QStringLiteral("type"),
        QStringLiteral("name"), QStringLiteral("date")};
    return skipped.contains(key);
}

void copyParams(const TesselObject &from, TesselObject &to, bool deep)
{
    // A snapshot: writing into `to` may not disturb the iteration even when both are one object.
    const TCDictionary values = from.dictionary();
    for (const TCDictionaryEntry &entry : values) {
        const QString key = entry.key.string();
        // `to` keeps its own values for the skipped keys. Its other keys are overwritten where
        // `from` has them and otherwise stay.
        if (isSkippedByCopy(key))
            continue;
        to.setValueForKey(deep ? entry.value.deepCopy() : entry.value, entry.key);
    }
}

} // namespace

void TOCopyParams(const TesselObject &from, TesselObject &to)
{
    copyParams(from, to, false);
}

void TOCopyScalarParams(const TesselObject &from, TesselObject &to)
{
    copyParams(from, to, true);
}
