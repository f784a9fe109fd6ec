#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"

#include <TesselCore/ObjectModel/Alias.h>

#include <algorithm>

namespace {

const QStringList &pitchFamily()
{
    static const QStringList keys{
        QStringLiteral("frequency"), QStringLiteral("pitch"), QStringLiteral("pitchF"), QStringLiteral("cent")};
    return keys;
}

bool isAliasKind(const TesselObject &object)
{
    return dynamic_cast<const Alias *>(&object) != nullptr || dynamic_cast<const AliasSequence *>(&object) != nullptr;
}

} // namespace

bool DocumentPool::isLockedThroughAliases(const TesselObjectPtr &object)
{
    if (!object)
        return false;
    if (object->isEffectivelyLocked())
        return true;
    const QList<std::shared_ptr<Alias>> leaves = cachedAliasLeaves(object);
    if (leaves.isEmpty())
        return false;
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    return std::any_of(leaves.begin(), leaves.end(), [&index](const std::shared_ptr<Alias> &leaf) {
        const TCValue targetID = leaf->targetID();
        const TesselObjectPtr target = targetID.isText() ? index.value(targetID.text()) : nullptr;
        return target && target->isEffectivelyLocked();
    });
}

QSet<QString> DocumentPool::lockedKeysThroughAliases(const TesselObjectPtr &object)
{
    if (!object)
        return {};
    QSet<QString> keys = object->effectivelyLockedKeys();
    if (!isAliasKind(*object))
        return keys;
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    for (const std::shared_ptr<Alias> &leaf : cachedAliasLeaves(object)) {
        const TCValue targetID = leaf->targetID();
        if (const TesselObjectPtr target = targetID.isText() ? index.value(targetID.text()) : nullptr)
            keys.unite(target->effectivelyLockedKeys());
    }
    return keys;
}

LockedValueSnapshot DocumentPool::snapshotLockedValues(const QSet<QString> &keys, const TesselObjectPtr &object)
{
    LockedValueSnapshot snapshot;
    snapshot.object = object;
    if (!object)
        return snapshot;
    // Writing one pitch key rewrites the other three, so all four are kept when any is.
    QSet<QString> taken = keys;
    if (std::any_of(pitchFamily().begin(), pitchFamily().end(), [&keys](const QString &k) { return keys.contains(k); }))
        for (const QString &key : pitchFamily())
            taken.insert(key);
    QStringList ordered(taken.begin(), taken.end());
    std::sort(ordered.begin(), ordered.end());
    for (const QString &key : ordered) {
        const TCValue *value = object->dictionary().find(key);
        snapshot.values.append({key, value ? *value : TCValue()});
    }
    return snapshot;
}

bool DocumentPool::restoreLockedValues(const LockedValueSnapshot &snapshot)
{
    if (!snapshot.object)
        return false;
    TesselObject &object = *snapshot.object;
    bool changed = false;
    // Each value goes back as it was, the pitch keys without deriving each other, so the whole
    // family ends as it was whatever order the keys come in.
    for (const auto &[key, value] : snapshot.values) {
        const TCValue *current = object.dictionary().find(key);
        if (value.isNull()) {
            if (current && !current->isNull()) {
                object.removeObjectForKey(TCKey(key));
                changed = true;
            }
        } else if (!current || !current->isEquivalent(value) || current->type() != value.type()) {
            object.restoreValueForKey(value, TCKey(key));
            changed = true;
        }
    }
    return changed;
}

void DocumentPool::noticeLockedParameter(const QString &key, const std::vector<const TesselObject *> &objects)
{
    if (objects.empty())
        return;
    QString text = key + QStringLiteral(" is locked on ");
    if (objects.size() == 1) {
        const TCValue name = objects.front()->valueForKey(u"name");
        text += u'"' + (name.isText() ? name.text() : QStringLiteral("Object")) + QStringLiteral("\".");
    } else {
        text += QString::number(objects.size()) + QStringLiteral(" objects.");
    }
    if (m_document.notices().functionNotice() != text)
        m_document.notices().setFunctionNotice(text);
}

void DocumentPool::clearParameterLocks(TesselObject &object)
{
    std::vector<TesselObject *> pending{&object};
    while (!pending.empty()) {
        TesselObject *current = pending.back();
        pending.pop_back();
        if (current->dictionary().find(u"lockedKeys"))
            current->removeObjectForKey(TCKey("lockedKeys"));
        for (const TesselObjectPtr &child : current->subObjects())
            pending.push_back(child.get());
    }
}

void DocumentPool::setLocked(const QString &nodeID, bool locked)
{
    setLockedCalls.append({nodeID, locked});
    const TesselObjectPtr object = m_document.objectIndex().value(nodeID);
    if (!object)
        return;
    if (locked)
        object->setValueForKey(TCValue(true), TCKey("locked"));
    else
        object->removeObjectForKey(TCKey("locked"));
    m_document.noteEdit();
}
