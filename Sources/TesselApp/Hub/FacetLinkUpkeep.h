/*
 * Passes the link engine's questions and notices on to the document it was built with, holding no
 * state but that reference. TesselDocument creates it just before DocumentLinks, which takes a
 * reference to it, and releases it right after, so the engine never outlives its upkeep.
 */
#pragma once

#include "TesselApp/Links/LinkUpkeep.h"

class TesselDocument;

/// The hub's answer to the link engine: each question goes to the facet that knows.
class FacetLinkUpkeep final : public LinkUpkeep
{
public:
    // Stores the reference only: the document is still being constructed here, and its playback
    // and canvas do not exist yet.
    explicit FacetLinkUpkeep(TesselDocument &document)
        : m_document(document)
    { }

    bool refusesLinkEdit(TesselObject &object, const QString &key) override;
    void noteParameterLinkRecordChanged() override;
    void noteAutomationLinkRecordChanged() override;
    void refreshTree() override;
    void noteMirrorsAdded() override;
    void noteStructuralEditOutsideTree() override;
    bool buildingDetachedFunctionInput() const override;
    bool suppressesAliasMirrorSync() const override;
    qint64 highestExistingNumber(const QString &prefix) override;
    void clearDanglingAliases(const QSet<QString> &removedSubtreeIDs) override;
    TesselObjectPtr editedSequence() override;
    void noteSourceLookup(const QString &sourceID, const TesselObjectPtr &source) override;

private:
    TesselDocument &m_document;
};
