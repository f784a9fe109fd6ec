#pragma once

#include "TesselApp/Inspector/ParameterLink.h"
#include "Values/InspectorKeySuggestion.h"
#include "Values/InspectorRow.h"
#include "Values/PoolConnectionGraph.h"
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <TesselCore/TCNotificationCenter.h>

#include <QtCore/QObject>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class TesselDocument;
class OutputSetup;
class SubtreeSnapshot;
struct Strip;
struct RepertoireEntry;
class ParameterRepertoire;

/// Inspector state and the parameter-link graph: the dependency index and the two observers of the object model that
/// keep it live.
/// Everything the rows of a multiple selection depend on.
struct MultiSelectionRowsKey
{
    QSet<QString> selection;
    qint64 editRevision = 0;
    qint64 structureRevision = 0;
    qint64 poolTreeRevision = 0;
    qint64 decimalPlaces = 0;
    QSet<QString> absoluteValueVisibleKeys;
    friend bool operator==(const MultiSelectionRowsKey &, const MultiSelectionRowsKey &) = default;
};

/// A group of keys the parameter-link menu offers: the source object, its title and the keys.
struct LinkCandidate
{
    QString id;
    QString name;
    QStringList keys;
    friend bool operator==(const LinkCandidate &, const LinkCandidate &) = default;
};

struct MultiSelectionRowsWork;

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

    // Value text (static: they need no document).
    /// The text of a value in a row: with `decimalPlaces` ≥ 1 a whole number as "%.0f" and any other
    /// number as "%.<n>f"; everything else, and every value with fewer places, as `displayString`.
    static QString inspectorValueDisplayString(const TCValue &value, qint64 decimalPlaces);
    /// Whether the key's row offers an automation link: never on narrow leaves, plain files,
    /// read-only, never-linkable or "…Link" keys; otherwise when the value is numeric.
    static bool isLinkableInspectorKey(const QString &key, const TesselObject &object);
    /// The same for the key's `value`, already read from the object.
    static bool isLinkableInspectorKey(const QString &key, const TesselObject &object, const TCValue &value);
    /// The registered choices of the key for the object's class (or for any class).
    static std::optional<QStringList> inspectorChoices(const QString &key, const TesselObject &object);
    /// A channel position with at most two decimals and no trailing zeros.
    static QString trimmedChannelText(double channel);
    /// The output channel the object's numeric "pan" points at; none without one.
    static std::optional<QString> inspectorChannelReadout(const TesselObject &object, const OutputSetup &setup);
    /// A number as it is; a text when the whole text, untouched, reads as a finite number
    /// (hexadecimal included); none otherwise.
    static std::optional<double> coerceNumber(const TCValue &value);
    /// A number, or a text whose form without blanks at either end reads as a finite number.
    static bool isNumericValue(const TCValue &value);
    /// The strings sorted by the platform's name order, stable.
    static QStringList alphabetical(const QSet<QString> &strings);
    /// Whole-text number reading of typed values: finite results only.
    static std::optional<double> readNumber(QStringView text);
    /// One group of repertoire entries as suggestions, each present when its key is in `present`.
    static QList<InspectorKeySuggestion> repertoireSuggestionItems(
        const QList<RepertoireEntry> &entries, const QSet<QString> &present);
    /// The document's default of a player key as text; "" for any other key.
    QString documentDefaultText(const QString &key) const;

    // Rows of the inspected object (computed on every read).
    /// The inspected object's name, "untitled", "No selection", or "<n> events" for several events.
    QString inspectorTitle();
    /// What the inspector shows without rows.
    QString inspectorEmptyMessage() const;
    /// The rows of the inspected object; several selected events give their common rows.
    QList<InspectorRow> inspectorRows();
    /// The rows of one object, as the inspector shows them.
    QList<InspectorRow> inspectorRows(const TesselObject &object);
    /// What the key is linked to, as shown, and the kind of the linked thing.
    std::optional<std::pair<QString, PoolGraphNode::Kind>> linkedName(const TesselObject &object, const QString &key);
    /// Why the file link of "audioFile" or "videoFile" to `name` is broken; none when it is not.
    std::optional<QString> brokenFileLinkReason(const QString &name, const QString &key) const;
    /// Keys the object lacks for which an ancestor's automation link applies, in plain text order.
    QStringList inheritedAutomationLinkKeys(const TesselObject &object, const QStringList &ownKeys);
    /// The source key the object's own automation link reads that its source has no curve for.
    std::optional<QString> missingAutomationSourceKey(const TesselObject &object, const QString &key);

    // Rows of a multiple selection.
    /// The rows the selected events share, from the cache while nothing they depend on changed.
    QList<InspectorRow> multiSelectionInspectorRows();
    /// The rows when they are ready, else none after about `budget` of work: the rows of a large
    /// selection take several calls, each going on where the last one stopped, so that the window
    /// answers in between.
    std::optional<QList<InspectorRow>> inspectorRowsWithin(std::chrono::nanoseconds budget);
    std::optional<QList<InspectorRow>> multiSelectionInspectorRowsWithin(std::chrono::nanoseconds budget);
    /// What the rows of the current multiple selection are computed for.
    MultiSelectionRowsKey multiSelectionRowsKey() const;
    /// The selected objects as the finished rows of the current multiple selection read them, with
    /// the keys each holds other than null; none while those rows are not through.
    const TesselObjectList *readSelectedObjects(QSet<QString> &filledKeys) const;
    /// The last computed rows and what they were computed for.
    std::optional<std::pair<MultiSelectionRowsKey, QList<InspectorRow>>> cachedMultiSelectionRows;
    /// How often the rows were computed anew (for tests of the cache).
    qint64 multiSelectionComputeCount = 0;
    /// The rows being computed, with the "Each Object" candidate of the same selection.
    std::shared_ptr<MultiSelectionRowsWork> multiSelectionWork;

    // Parameter editing (each edit one undo step).
    /// The objects an inspector edit applies to: the inspected object, or every selected event
    /// when several are selected.
    TesselObjectList linkTargets();
    void toggleAbsoluteValueVisible(const QString &key);
    /// The value typed text becomes against the key's current value.
    static TCValue typedValue(const QString &text, const TCValue &current);
    /// Why typed text cannot go under `key`: start, duration and the repertoire's numeric keys take
    /// a finite number only. None when the text may be stored.
    std::optional<QString> refusalOfTypedText(const QString &key, const QString &text) const;
    /// The last typed text an edit refused, under the key it was typed for, with the reason shown
    /// beside the field; cleared by the next edit that goes through or by another inspected object.
    struct RefusedEdit
    {
        std::optional<QString> objectID;
        QString key;
        QString text;
        QString reason;
        friend bool operator==(const RefusedEdit &, const RefusedEdit &) = default;
    };
    const std::optional<RefusedEdit> &refusedEdit() const { return m_refusedEdit; }
    /// The reason for the row of `key` of the inspected object `objectID`, when its last edit was refused.
    std::optional<QString> refusalFor(const std::optional<QString> &objectID, const QString &key) const;
    void setRefusedEdit(const std::optional<RefusedEdit> &value);
    /// Starts a single-object edit: a gesture inside the edited sequence (none returned), else the
    /// object's own snapshot.
    std::optional<SubtreeSnapshot> beginInspectorEdit(const TesselObject &object);
    void endInspectorEdit(
        const TesselObject &object, const std::optional<SubtreeSnapshot> &ownSnapshot, const QString &actionName);
    void setParameter(const QString &key, const QString &text);
    void setParameterForSelection(const QString &key, const QString &text);
    void removeParameter(const QString &key);
    void removeParameterFromSelection(const QString &key);
    /// Removes the key and the links that depend on it (not those reading its absolute value).
    void removeParameterAndItsLinks(const QString &key, TesselObject &object);
    void addMissingParameters(const QList<std::pair<QString, QString>> &pairs, const QString &groupName);
    void setAnnotationText(const QString &text, const QString &objectID);

    // Column state.
    /// The Csound instrument group of the strip that shows the inspected object (or the first
    /// selected one) in a "KLV" layer; the active strip wins.
    std::optional<qint64> inspectedStripCsoundGroup();
    /// Whether a layer of the strip shows the container type "KLV".
    static bool stripShowsKLV(const Strip &strip);
    /// The most channels of an audio file the audio-file strips play; 0 without one.
    qint64 maxLinkedAudioFileChannelCount();

    // Link editing (each edit one undo step, none when nothing changed).
    /// The keys the inspected object's links may read ("This Object"); without an inspected
    /// object, those every selected event has ("Each Object").
    QList<LinkCandidate> parameterLinkCandidates(const std::optional<QString> &inspecting);
    QList<LinkCandidate> selectionParameterLinkCandidates();
    void setInspectorLink(
        const QString &key, const std::optional<QString> &sourceID, const std::optional<QString> &sourceKey);
    void setInspectorLinkTransfer(const QString &key, const QString &transfer);
    void setInspectorParameterLink(const QString &key, const std::optional<QString> &sourceID,
        const std::optional<QString> &sourceKey, const std::optional<QString> &transfer = std::nullopt);
    void setInspectorParameterLinkTransfer(const QString &key, const QString &transfer);
    void setInspectorLinkMode(const QString &key, const QString &mode);
    void setPoolLink(const QString &nodeID, const QString &key, const std::optional<QString> &automationID,
        const std::optional<QString> &sourceKey);

    /// The linked pool objects as nodes (sorted by id) and their links as edges: file and automation
    /// links per object, then alias edges of top-level aliases, then containment. Built afresh per read.
    PoolConnectionGraph connectionGraph();

    // Parameter suggestions.
    /// A whole number below 10^15 as an integer, anything else in the "%g" form.
    static QString suggestionNumberText(double x);
    /// The repertoire's groups for the edit targets, each value from the first target's nearest
    /// value, else the defaults; present where every target has the key.
    QList<InspectorKeySuggestionGroup> parameterSuggestionGroups();
    /// The repertoire's groups without values, present where `present` holds the key.
    static QList<InspectorKeySuggestionGroup> repertoireSuggestionGroups(
        const QSet<QString> &present, const ParameterRepertoire *repertoire = nullptr);
    /// The repertoire the suggestions offer; tests put a smaller one in its place.
    std::shared_ptr<const ParameterRepertoire> parameterRepertoire;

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
    void refusedEditChanged();

private:
    /// The objects of the selected ids, in the set's order; ids of no object are skipped.
    TesselObjectList selectedObjects();
    /// The inspected object, when it exists.
    TesselObjectPtr inspectedObject();
    /// The object when neither it nor `key` on it is locked; else none, after the notice.
    TesselObjectPtr unlockedForEdit(const TesselObjectPtr &object, const QString &key);
    /// A stored "…AutomationLink" value read as a link: none unless it names a source in the document.
    std::optional<ParameterLink> automationLinkFromStoredValue(const TCValue &stored, bool reportingLookup = false);
    /// The alias sequences of the document whose "targetID" is `targetID`, in tree order.
    TesselObjectList findMirrors(const QString &targetID);
    /// Evaluates each target of `targets` found in the index (a copy: evaluation may change the set).
    void evaluateTargets(const QSet<DependencyKey> &targets);
    TesselDocument &m_document;
    QSet<QString> m_absoluteValueVisibleKeys{};
    std::optional<RefusedEdit> m_refusedEdit;
};
