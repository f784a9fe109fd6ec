/*
 * Builds, for a real object, a tree of aliases that point back to it by uuid. A folded object
 * becomes an AliasSequence with one mirror per child, made by the same method in turn; any other
 * object becomes a single Alias, and its children are not visited. Each mirror takes over the
 * object's numeric relay keys and a "jelly" name numbered by a counter that the caller owns and
 * the whole recursion shares.
 */
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Alias.h>

#include <limits>

namespace {

const QStringList &glissandoOptionalKeys()
{
    static const QStringList keys{
        QStringLiteral("frequencyB"), QStringLiteral("pitchRange"), QStringLiteral("glissDir")};
    return keys;
}

void nameMirror(TesselObject &mirror, qint64 &nextJellyNumber)
{
    // At the largest qint64 the counter stays where it is, since signed overflow is undefined;
    // mirrors named from then on share that number.
    mirror.setValueForKey(TCValue(QStringLiteral("jelly") + QString::number(nextJellyNumber)), TCKey("name"));
    if (nextJellyNumber < std::numeric_limits<qint64>::max())
        ++nextJellyNumber;
}

} // namespace

TesselObjectPtr DocumentInspector::aliasMirror(const TesselObject &real, qint64 &nextJellyNumber)
{
    if (real.isFolded()) {
        TesselObjectPtr sequence = TesselObject::make<AliasSequence>();
        // Named before the children, so numbers run parent first: from 5, a folded object with two
        // unfolded children gives jelly5, jelly6 and jelly7 and leaves the counter at 8.
        nameMirror(*sequence, nextJellyNumber);
        snapshotRelayKeys(real, *sequence);
        sequence->setValueForKey(TCValue(real.uuid()), TCKey("targetID"));
        for (const TesselObjectPtr &child : real.subObjects())
            sequence->addSubObject(aliasMirror(*child, nextJellyNumber), false);
        return sequence;
    }
    std::shared_ptr<Alias> alias = TesselObject::make<Alias>();
    alias->setTargetID(TCValue(real.uuid()));
    snapshotRelayKeys(real, *alias);
    nameMirror(*alias, nextJellyNumber);
    return alias;
}

void DocumentInspector::snapshotRelayKeys(const TesselObject &real, TesselObject &mirror)
{
    for (const QString &key : DocumentPool::allRelayKeys()) {
        const TCValue value = real.valueForKey(key);
        if (value.isNumber())
            mirror.setValueForKey(value, TCKey(key));
    }
    // Copying numbers cannot carry over an absence, so a value the mirror already holds under one
    // of these keys is taken out when the real object has none.
    for (const QString &key : glissandoOptionalKeys()) {
        if (!real.hasValueForKey(key))
            mirror.removeObjectForKey(TCKey(key));
    }
}

void DocumentInspector::syncAliasMirrors(const TesselObjectPtr &child, const TesselObject &parent)
{
    // Whoever set the flag inserts the mirrors itself; and mirrors are never mirrored.
    if (m_document.strips().suppressAliasMirrorSync || !child || std::dynamic_pointer_cast<Alias>(child)
        || std::dynamic_pointer_cast<AliasSequence>(child))
        return;
    recordedCalls.append(QStringLiteral("syncAliasMirrors:") + child->uuid() + u':' + parent.uuid());
}
