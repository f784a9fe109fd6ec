/*
 * Puts locked values back into the results of a function and tells the user what was kept. Each
 * result object is traced to its original through its source mark, the original's locked values
 * are read and then written into the result. The marks must therefore still be present: adopting
 * source identities first would leave nothing to trace.
 */
#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/ShownName.h"
#include "TesselApp/Document/TesselDocument.h"

#include <algorithm>

int DocumentPool::restoreLockedValues(
    const TesselObjectList &inFunctionResult, const QHash<QString, TesselObjectPtr> &originals, const QString &name)
{
    std::vector<const TesselObject *> kept;
    QSet<QString> keptKeys;
    TesselObjectList pending;
    // Pushed in reverse, here and for the children, so that popping visits the results in their
    // own order and the first kept object is the first in the tree.
    for (auto result = inFunctionResult.rbegin(); result != inFunctionResult.rend(); ++result)
        if (*result)
            pending.push_back(*result);
    while (!pending.empty()) {
        const TesselObjectPtr visited = std::move(pending.back());
        pending.pop_back();
        const TesselObjectList &children = visited->subObjects();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(*child);

        const TCValue *sourceID = visited->dictionary().find(TesselObjectSourceIDKey);
        if (!sourceID || !sourceID->isText())
            continue;
        const TesselObjectPtr source = originals.value(sourceID->text());
        if (!source)
            continue;
        // The values are read from the source but written into its copy in the result.
        LockedValueSnapshot snapshot = snapshotLockedValues(source->effectivelyLockedKeys(), source);
        snapshot.object = visited;
        // A result for which nothing was restored adds neither to the count nor to the notice.
        if (!restoreLockedValues(snapshot))
            continue;
        kept.push_back(source.get());
        for (const QString &key : source->lockedKeysIncludingAncestors())
            keptKeys.insert(key);
    }
    if (kept.empty())
        return 0;

    // A set has no fixed order; sorting gives the same notice for the same keys.
    QStringList keys(keptKeys.begin(), keptKeys.end());
    std::sort(keys.begin(), keys.end());
    QString text;
    // One object is named, as in: Reverse: gain is locked on "kick" and was kept. For more, the
    // text gives their number and the keys of all of them together.
    if (kept.size() == 1) {
        text = name + QStringLiteral(": ") + keys.join(QStringLiteral(", ")) + QStringLiteral(" is locked on \"")
            + shownName(*kept.front()) + QStringLiteral("\" and was kept.");
    } else {
        text = name + QStringLiteral(": locked values (") + keys.join(QStringLiteral(", "))
            + QStringLiteral(") kept on ") + QString::number(kept.size()) + QStringLiteral(" objects.");
    }
    m_document.notices().setFunctionNotice(text);
    return int(kept.size());
}
