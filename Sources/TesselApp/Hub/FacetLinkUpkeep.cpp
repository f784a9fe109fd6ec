/*
 * Carries out link upkeep by passing each request to the part of the document that holds the
 * state: mostly the pool, and also the inspector, canvas, strips and playback. The methods here
 * differ chiefly in which pool caches and views they refresh, so a caller picks the one that
 * matches the kind of edit.
 */
#include "TesselApp/Hub/FacetLinkUpkeep.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Playback/PlaybackPreparation.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

// Returns true when the edit must not go ahead, having already given the notice. The object's own
// lock is tested before keys locked through aliases, so one refusal gives one notice. The object
// must be owned by a shared pointer, as shared_from_this requires.
bool FacetLinkUpkeep::refusesLinkEdit(TesselObject &object, const QString &key)
{
    if (object.isEffectivelyLocked()) {
        m_document.inspector().noticeLocked({&object});
        return true;
    }
    DocumentPool &pool = m_document.pool();
    if (pool.lockedKeysThroughAliases(object.shared_from_this()).contains(key)) {
        pool.noticeLockedParameter(key, {&object});
        return true;
    }
    return false;
}

// Drops the cached roots and node index and advances the tree revision before valueRefresh, so the
// refresh does not start from the old caches.
void FacetLinkUpkeep::noteParameterLinkRecordChanged()
{
    DocumentPool &pool = m_document.pool();
    pool.cachedRoots.reset();
    pool.cachedNodeIndex.reset();
    ++pool.poolTreeRevision;
    pool.scheduleNumberedNameReconcile();
    pool.valueRefresh();
}

void FacetLinkUpkeep::noteAutomationLinkRecordChanged()
{
    m_document.pool().treeRefresh();
    m_document.pool().valueRefresh();
}

void FacetLinkUpkeep::refreshTree()
{
    m_document.pool().treeRefresh();
}

void FacetLinkUpkeep::noteMirrorsAdded()
{
    m_document.pool().treeRefresh();
    m_document.pool().structureRefresh();
}

void FacetLinkUpkeep::noteStructuralEditOutsideTree()
{
    m_document.pool().resetAfterStructuralEdit();
}

bool FacetLinkUpkeep::buildingDetachedFunctionInput() const
{
    return m_document.pool().buildingDetachedFunctionInput;
}

bool FacetLinkUpkeep::suppressesAliasMirrorSync() const
{
    return m_document.strips().suppressAliasMirrorSync;
}

qint64 FacetLinkUpkeep::highestExistingNumber(const QString &prefix)
{
    return m_document.pool().highestExistingNumber(prefix);
}

// The pool reports what it cleared, and that result is registered together with the same removed
// ids, so clearing has to come first.
void FacetLinkUpkeep::clearDanglingAliases(const QSet<QString> &removedSubtreeIDs)
{
    DocumentPool &pool = m_document.pool();
    const ClearedAliases cleared = pool.clearDanglingAliases(removedSubtreeIDs);
    pool.registerClearedAliasesCleanup(removedSubtreeIDs, cleared.clearedAliases, cleared.clearedAliasWrappers);
}

TesselObjectPtr FacetLinkUpkeep::editedSequence()
{
    return m_document.canvas().editedSequence();
}

void FacetLinkUpkeep::noteSourceLookup(const QString &sourceID, const TesselObjectPtr &source)
{
    // Does nothing when no preparation is present. The local shared pointer keeps the preparation
    // alive for the length of the call.
    if (const std::shared_ptr<PlaybackPreparation> preparation = m_document.playback().preparation)
        preparation->noteLookup(sourceID, source);
}
