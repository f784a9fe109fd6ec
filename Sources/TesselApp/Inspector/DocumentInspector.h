#pragma once

#include "TesselApp/Inspector/ParameterLink.h"
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <TesselCore/TCNotificationCenter.h>

#include <QtCore/QObject>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class TesselDocument;

/// Inspector state and the parameter-link graph: the dependency index and the two observers of the object model that
/// keep it live.
class DocumentInspector : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QSet<QString> absoluteValueVisibleKeys READ absoluteValueVisibleKeys WRITE setAbsoluteValueVisibleKeys
            NOTIFY absoluteValueVisibleKeysChanged)

public:
    explicit DocumentInspector(TesselDocument &document);
    ~DocumentInspector() override;

    const QSet<QString> &absoluteValueVisibleKeys() const { return m_absoluteValueVisibleKeys; }
    void setAbsoluteValueVisibleKeys(const QSet<QString> &value)
    {
        if (m_absoluteValueVisibleKeys == value)
            return;
        m_absoluteValueVisibleKeys = value;
        emit absoluteValueVisibleKeysChanged();
    }

    /// Makes `ids` the event selection; a non-empty set also empties the pool selection. No undo.
    void setSelection(const QSet<QString> &ids);

    using DependencyKey = ParameterLinkDependencyKey;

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
    /// Removes the two observers.
    void removeObservers();
    bool hasObservers() const
    {
        return parameterLinkValueObserver.isValid() || parameterLinkChildAddedObserver.isValid();
    }

    /// Entry steps of the observers, on the main thread.
    void handleValueChange(const TesselObject &object, const QString &key);
    void handleChildAdded(const TesselObject &parent, const TesselObjectPtr &child);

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
    /// no source or no value to read.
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

    // Automation links and linked files.
    /// The automation link of `parameterKey` nearest to `object` (its own, else the nearest
    /// ancestor's), when it names a source that is in the object index.
    /// The first record on the way up decides: a blocking record hides the ancestors' links. While a
    /// playback preparation is built, the source lookup is reported to it.
    std::optional<ParameterLink> nearestAutomationLink(const TesselObject &object, const QString &parameterKey);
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
    /// Sets the shape and exponent of the point's segment under the active strip's prefix and selects
    /// the point; a live step refreshes only the views of the point's top-level object.
    void setAutomationProgression(const QString &pointID, const QString &shape, double exponent, bool live);
    /// Every non-empty "filePath" text of the tree with no file at that path.
    QSet<QString> missingLinkedPaths() const;
    /// When the missing linked paths differ from the last ones: keeps them and refreshes the pool,
    /// so that its missing-file marks follow the disk.
    void checkLinkedFiles();

    /// The object's own automation link of `parameterKey`, when it is well formed and its source is
    /// in the object index (of whatever kind).
    std::optional<ParameterLink> automationLink(const TesselObject &object, const QString &parameterKey);

    // Key tables and the inspected object.
    /// Keys shown read-only: never locked, linked or edited.
    static const QSet<QString> &inspectorReadOnly();
    /// Keys never linked to an automation curve.
    static const QSet<QString> &neverLinkableKeys();
    /// The topmost ancestor of `object` (the object itself at the top level).
    static const TesselObject &topLevelRoot(const TesselObject &object);
    /// The one selected event; with none, the selected pool object, else the active layer's object.
    std::optional<QString> inspectedID() const;

    /// Tells the user that the edit of `objects` was refused because they are locked: one object by
    /// its name, several by their count. Nothing for none; an equal notice is not set again.
    void noticeLocked(const std::vector<const TesselObject *> &objects);
    /// Whether the object or one of its ancestors has a "muted" number reading true.
    static bool isEffectivelyMuted(const TesselObject &object);

    QHash<DependencyKey, QSet<DependencyKey>> parameterLinkDependents;
    QHash<QString, QSet<DependencyKey>> parameterLinkAbsoluteSourceTargets;
    int parameterLinkPropagationDepth = 0;
    TCObserverToken parameterLinkValueObserver;
    TCObserverToken parameterLinkChildAddedObserver;

signals:
    void absoluteValueVisibleKeysChanged();

private:
    /// A stored "…AutomationLink" value read as a link: none unless it names a source in the document.
    std::optional<ParameterLink> automationLinkFromStoredValue(const TCValue &stored, bool reportingLookup = false);
    /// The alias sequences of the document whose "targetID" is `targetID`, in tree order.
    TesselObjectList findMirrors(const QString &targetID);
    /// Evaluates each target of `targets` found in the index (a copy: evaluation may change the set).
    void evaluateTargets(const QSet<DependencyKey> &targets);
    TesselDocument &m_document;
    QSet<QString> m_absoluteValueVisibleKeys{};
};
