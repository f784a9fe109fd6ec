#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QSet>
#include <QtCore/QString>

/// What the link engine needs of the facets above it: the pool's views, numbering, locks and alias
/// cleanup, the canvas's edited sequence, the strips' mirror switch and the playback preparation's
/// lookup report. The hub answers it through those facets, so the engine includes none of them.
class LinkUpkeep
{
public:
    virtual ~LinkUpkeep() = default;

    /// Whether `object` or its `key` is locked (directly or through an alias); tells the user so.
    virtual bool refusesLinkEdit(TesselObject &object, const QString &key) = 0;
    /// A parameter-link record was written or removed: the pool's tree and values are drawn anew and
    /// numbered names reconciled; the object index stays, since no object moved.
    virtual void noteParameterLinkRecordChanged() = 0;
    /// An automation-link record was written or removed.
    virtual void noteAutomationLinkRecordChanged() = 0;
    /// Objects reached the tree outside the index: the pool's tree is rebuilt.
    virtual void refreshTree() = 0;
    /// Mirrors were added to alias sequences.
    virtual void noteMirrorsAdded() = 0;
    /// A child was added to an object outside the document's tree.
    virtual void noteStructuralEditOutsideTree() = 0;
    /// While a function's detached input is built, its additions are not the document's.
    virtual bool buildingDetachedFunctionInput() const = 0;
    /// Whoever set it inserts the mirrors itself.
    virtual bool suppressesAliasMirrorSync() const = 0;
    /// The highest number any object's name carries after `prefix`.
    virtual qint64 highestExistingNumber(const QString &prefix) = 0;
    /// Clears the aliases whose targets are among `removedSubtreeIDs`, with their undo.
    virtual void clearDanglingAliases(const QSet<QString> &removedSubtreeIDs) = 0;
    /// The sequence a canvas gesture edits, if any.
    virtual TesselObjectPtr editedSequence() = 0;
    /// Reports an automation source lookup to a playback preparation being built.
    virtual void noteSourceLookup(const QString &sourceID, const TesselObjectPtr &source) = 0;
};
