#pragma once

#include "TesselApp/Links/LinkState.h"
#include "TesselApp/Links/ParameterLink.h"

#include <TesselCore/TCNotificationCenter.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class TesselDocument;
class LinkUpkeep;

/// The parameter-link engine of one document: the dependency index of its parameter links, the two
/// observers of the object model that keep it live, propagation, automation links and alias mirrors.
/// Main thread, except where a function says otherwise.
class DocumentLinks
{
public:
    DocumentLinks(TesselDocument &document, LinkUpkeep &upkeep);
    DocumentLinks(const DocumentLinks &) = delete;
    DocumentLinks &operator=(const DocumentLinks &) = delete;

    using DependencyKey = ParameterLinkDependencyKey;

    /// The time the transfer expressions of one edit take together at most; what runs on the main
    /// thread before its event loop turns again is one edit.
    static constexpr std::chrono::milliseconds transferBudget{100};

    /// Registers the value-change and child-added observers (any sender, posting thread).
    void setUpParameterLinkGraph();
    /// Empties both maps and indexes the links of every object of the object index.
    void rebuildParameterLinkDependencyGraph();
    /// The same from the objects of the index that have a key ending in "Link", which the caller
    /// has found; the others have no link to index.
    void rebuildParameterLinkDependencyGraph(const std::vector<const TesselObject *> &linkKeyHolders);
    /// Records the parameter links stored on one object.
    void indexParameterLinks(const TesselObject &object);
    /// The same for an object and all its descendants, depth first.
    void indexParameterLinksInSubtree(const TesselObject &object);
    /// indexParameterLinksInSubtree, answering how many objects it visited.
    qsizetype indexParameterLinksInTreeOrder(const TesselObject &object);
    /// Keeps the index in step with one record written under K + "Link": drops the old record's
    /// edges and hooks the new one's.
    void reindexParameterLink(
        const DependencyKey &target, const std::optional<ParameterLink> &old, const std::optional<ParameterLink> &link);
    /// Removes the two observers.
    void removeObservers();
    bool hasObservers() const
    {
        return parameterLinkValueObserver.isValid() || parameterLinkChildAddedObserver.isValid();
    }

    /// Entry steps of the observers, on the main thread.
    void handleValueChange(const TesselObject &object, const QString &key);
    /// Whether a parameter link may carry a change of `key` in one object into another object.
    bool carriesChangesOf(const QString &key) const
    {
        const auto targets = parameterLinkAbsoluteSourceTargets.constFind(key);
        return !parameterLinkDependents.isEmpty()
            || (targets != parameterLinkAbsoluteSourceTargets.constEnd() && !targets->isEmpty());
    }
    void handleChildAdded(const TesselObject &parent, const TesselObjectPtr &child);
    /// handleChildAdded for several children of one parent, in one step: the parent's self links
    /// and its mirrors are looked up once rather than once per child. Nothing while the child-added
    /// observer is off, since the single announcements would then reach no one.
    void handleChildrenAdded(const TesselObject &parent, const TesselObjectList &children);
    /// handleChildrenAdded for children that stand in the places of `leaving`'s objects, pair by
    /// pair: a child holding its pair's id takes over that index entry. `mayHoldLinkKeys` false:
    /// the caller knows that none holds a key ending in "Link", so there is no link to index.
    void handleChildrenTakingPlaces(const TesselObject &parent, const TesselObjectList &leaving,
        const TesselObjectList &children, bool mayHoldLinkKeys);
    /// stampInheritedSelfLinks and syncAliasMirrors for each of `children`; `childrenIndexed`: the
    /// caller has just indexed them all.
    void stampInheritedSelfLinks(
        const TesselObjectList &children, const TesselObject &parent, bool childrenIndexed = false);
    void syncAliasMirrors(const TesselObjectList &children, const TesselObject &parent);

    // Propagation (the link graph).
    /// Evaluates the links that read (sourceID, sourceKey), depth first; nested propagation stops
    /// at depth 1000.
    void parameterLinkSourceValueDidChange(const QString &sourceID, const QString &sourceKey);
    /// Evaluates the "absolute:" + baseKey links among `targets` that lie in the tree the change
    /// reaches: during a gesture the edited sequence, else the top-level object of `from`. Counts
    /// in the same depth, so that a link feeding itself through its absolute source stops.
    void propagateAbsoluteSourceChange(
        const QString &baseKey, const TesselObject &from, const QSet<DependencyKey> &targets);
    /// Writes the value the parameter link of `key` reads into `key`; false when there is no link,
    /// no source or no value to read. Its transfer runs within what is left of the edit's budget;
    /// one that fails or runs out gives the source value, is named in the edit's notice, and is not
    /// run again until the link's record is written anew (its transfer or its source changed).
    bool evaluateAndApplyParameterLink(TesselObject &object, const QString &key);
    /// Copies each live self link of `parent` onto the new child, aimed at the child.
    void stampInheritedSelfLinks(const TesselObjectPtr &child, const TesselObject &parent);
    /// Mirrors the new child in the alias sequences that mirror its parent (or nearest mirrored
    /// ancestor).
    void syncAliasMirrors(const TesselObjectPtr &child, const TesselObject &parent);
    /// After a function run: clears the aliases whose targets are gone (with their undo) and fills
    /// every mirror sequence with mirrors of its target's new children.
    void reconcileAliasWorld(QSet<QString> removedSubtreeIDs);
    /// The notice for automation links that read nothing after an edit and did before it not;
    /// none when there are no new ones.
    static std::optional<QString> deadLinkNotice(const QSet<QString> &before, const QSet<QString> &after);

    // Alias mirrors.
    /// A mirror of `real`, not yet in the tree: an alias of a leaf, else an alias sequence of the
    /// children's mirrors. Each mirror object is named "jelly" + `nextJellyNumber`, which counts up
    /// per object made (a sequence before its children); callers make sure the numbers do not run out.
    static TesselObjectPtr aliasMirror(const TesselObject &real, qint64 &nextJellyNumber);
    /// Copies the numeric relay values of `real` onto `mirror`, and drops the glissando keys `real`
    /// lacks; nothing else is copied.
    static void snapshotRelayKeys(const TesselObject &real, TesselObject &mirror);

    // Automation links.
    /// The automation link of `parameterKey` nearest to `object` (its own, else the nearest
    /// ancestor's), when it names a source that is in the object index.
    /// The first record on the way up decides: a blocking record hides the ancestors' links. While a
    /// playback preparation is built, the source lookup is reported to it.
    std::optional<ParameterLink> nearestAutomationLink(const TesselObject &object, const QString &parameterKey);
    /// The object's own automation link of `parameterKey`, when it is well formed and its source is
    /// in the object index (of whatever kind).
    std::optional<ParameterLink> automationLink(const TesselObject &object, const QString &parameterKey);
    /// The keys that carry a number on at least one sub-object, without link keys, the keys that
    /// are never linked and the progression keys. Cached for the process by object identity and
    /// subtree revision; callable from any thread that may read the tree.
    static QSet<QString> automationCurveKeys(const TesselObject &object);
    /// Writes the link under K + "AutomationLink"; with no link, the blocking record when
    /// `blockInheritance`, else removes the record. Refused (false, with a notice) for a locked
    /// object or key and for a source that is not an automation object. No value goes to K and no
    /// undo step is registered.
    bool setAutomationLink(
        TesselObject &object, const QString &key, const std::optional<ParameterLink> &link, bool blockInheritance);

    // Link undo: a link edit over several objects as one undo step.
    /// The link state of `key` on the object.
    LinkState linkState(const TesselObject &object, const QString &key) const;
    /// Records `key` on every object, runs `edit` once, and registers one step named `actionName`
    /// holding every object's state when any object changed; no change leaves no step and the
    /// action name alone.
    void recordingLinkUndo(const QString &actionName, const QString &key, const TesselObjectList &objects,
        const std::function<void()> &edit);
    /// The step whose undo restores `states`.
    void registerLinkUndo(const QList<LinkState> &states, const QString &actionName);
    /// Puts the states back on the objects still in the document, then registers the opposite step
    /// under the same name.
    void restoreLinks(const QList<LinkState> &states, const QString &actionName);

    /// Whether `object` or its `key` is locked against a link edit; tells the user so.
    bool refusesLinkEdit(TesselObject &object, const QString &key);
    /// What the engine asks of the facets above it.
    LinkUpkeep &upkeep() const { return m_upkeep; }

    QHash<DependencyKey, QSet<DependencyKey>> parameterLinkDependents;
    QHash<QString, QSet<DependencyKey>> parameterLinkAbsoluteSourceTargets;
    int parameterLinkPropagationDepth = 0;
    TCObserverToken parameterLinkValueObserver;
    TCObserverToken parameterLinkChildAddedObserver;

private:
    /// A stored "…AutomationLink" value read as a link: none unless it names a source in the document.
    std::optional<ParameterLink> automationLinkFromStoredValue(const TCValue &stored, bool reportingLookup = false);
    /// The alias sequences of the document whose "targetID" is `targetID`, in tree order.
    TesselObjectList findMirrors(const QString &targetID);
    /// Evaluates each target of `targets` found in the index (a copy: evaluation may change the set).
    void evaluateTargets(const QSet<DependencyKey> &targets);
    /// The next free "jelly" number for new mirrors.
    qint64 nextJellyNumber();
    /// x through the transfer of `link`, the link of `key` on `object`, within the edit's budget.
    double transferred(const TesselObject &object, const QString &key, const ParameterLink &link, double x);
    /// Opens the edit's budget at its first transfer; it closes when the event loop turns again.
    void openTransferEdit();
    /// The edit's notice of the transfers that gave their source values.
    void publishTransferNotice();

    /// A transfer that failed, for the link record it failed in.
    struct FailedTransfer
    {
        QString transfer;
        QString sourceID;
        QString sourceKey;
    };
    QHash<DependencyKey, FailedTransfer> m_failedTransfers;
    bool m_transferEditOpen = false;
    std::chrono::nanoseconds m_transferSpent{0};
    /// This edit's failures as the notice names them, and the transfers it had no time left for.
    QList<std::pair<QString, QString>> m_transferFailuresOfEdit;
    qsizetype m_transfersWithoutTime = 0;

    TesselDocument &m_document;
    LinkUpkeep &m_upkeep;
};
