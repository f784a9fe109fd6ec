#pragma once

#include "TesselApp/Document/SubtreeSnapshot.h"
#include "Values/InspectorKeySuggestion.h"
#include "Values/InspectorRow.h"
#include "Values/PoolConnectionGraph.h"
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class TesselDocument;
class OutputSetup;
struct Strip;
struct RepertoireEntry;
class ParameterRepertoire;

/// Everything the rows of a multiple selection depend on.
struct MultiSelectionRowsKey
{
    QSet<QString> selection;
    qint64 editRevision = 0;
    qint64 structureRevision = 0;
    qint64 poolTreeRevision = 0;
    qint64 decimalPlaces = 0;
    QSet<QString> absoluteValueVisibleKeys;
    /// The counters first: after an edit they differ, and a selection copied afresh would otherwise
    /// be compared id by id on every slice.
    friend bool operator==(const MultiSelectionRowsKey &a, const MultiSelectionRowsKey &b)
    {
        return a.editRevision == b.editRevision && a.structureRevision == b.structureRevision
            && a.poolTreeRevision == b.poolTreeRevision && a.decimalPlaces == b.decimalPlaces
            && a.absoluteValueVisibleKeys == b.absoluteValueVisibleKeys && a.selection == b.selection;
    }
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

    // Automation progressions and linked files.
    /// Sets the shape and exponent of the point's segment under the active strip's prefix and selects
    /// the point; a live step refreshes only the views of the point's top-level object.
    void setAutomationProgression(const QString &pointID, const QString &shape, double exponent, bool live);
    /// Every non-empty "filePath" text of the tree with no file at that path.
    QSet<QString> missingLinkedPaths() const;
    /// When the missing linked paths differ from the last ones: keeps them and refreshes the pool,
    /// so that its missing-file marks follow the disk.
    void checkLinkedFiles();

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
    /// A number, or a text whose form without blanks at either end reads as a finite number.
    static bool isNumericValue(const TCValue &value);
    /// The strings sorted by the platform's name order, stable.
    static QStringList alphabetical(const QSet<QString> &strings);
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
    /// How often the selection's ids were looked up anew (for tests of the look-up's life).
    qint64 selectionLookUpCount = 0;
    /// The rows being computed, with the "Each Object" candidate of the same selection.
    std::shared_ptr<MultiSelectionRowsWork> multiSelectionWork;

    // Parameter editing (each edit one undo step).
    /// The objects an inspector edit applies to: the inspected object, or every selected event
    /// when several are selected.
    TesselObjectList linkTargets();
    void toggleAbsoluteValueVisible(const QString &key);
    /// The value typed text becomes against the key's current value.
    static TCValue typedValue(const QString &text, const TCValue &current);
    /// What a key takes when it is typed into: a finite number within a range (a duration of 0 or
    /// more, a frequency above 0, a pan within the output setup's line), or a whole number.
    struct TypedValueRule
    {
        enum class Kind { number, whole };
        Kind kind = Kind::number;
        double lower = 0;
        double upper = 0;
        /// The lower bound itself is refused.
        bool lowerOpen = false;
        /// What the key takes, for the reason beside the field: "a finite number of 0 or more".
        QString takes;
    };
    /// None for a key that takes any text.
    std::optional<TypedValueRule> typedValueRule(const QString &key) const;
    /// Why typed text cannot go under `key`: the text breaks the key's rule. None when the text
    /// may be stored.
    std::optional<QString> refusalOfTypedText(const QString &key, const QString &text) const;
    /// The value a text that passed `rule` is stored as, whatever the key held before.
    static TCValue ruledValue(const TypedValueRule &rule, const QString &text);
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
    /// How an edit of some objects records its one step: in the canvas's gesture when the sequence
    /// it edits (or the gesture under way) holds them all, else in snapshots of its own, of the
    /// nearest object holding them all (of each top-level object they lie in, when none does).
    struct InspectorEditStep
    {
        bool byGesture = false;
        /// This edit opened the gesture and closes it; one under way is its owner's to close.
        bool opensGesture = false;
        QList<std::pair<QString, SubtreeSnapshot>> snapshots;
    };
    InspectorEditStep beginInspectorEdit(const TesselObjectList &objects);
    void endInspectorEdit(InspectorEditStep step, const QString &actionName);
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
    /// How long a selection of several objects (or the document after an edit of it) stands before
    /// what its next edit needs is made ahead: its objects found, and the edited sequence's snapshot.
    static constexpr int selectionSettleMilliseconds = 150;
    /// Whether that preparation waits for its turn.
    bool isPreparingSelectionEdit() const { return m_selectionSettle.isActive(); }

    /// Whether the object or one of its ancestors has a "muted" number reading true.
    static bool isEffectivelyMuted(const TesselObject &object);

signals:
    void absoluteValueVisibleKeysChanged();
    void refusedEditChanged();

private:
    /// The objects of the selected ids, in the set's order; ids of no object are skipped.
    TesselObjectList selectedObjects();
    /// The selection's ids, the index revision they were looked up under and their objects (in the
    /// set's order, and when asked in the order they lie in memory).
    struct ResolvedSelection
    {
        QSet<QString> ids;
        quint64 indexRevision = 0;
        TesselObjectList objects;
        std::optional<TesselObjectList> inMemoryOrder;
    };
    /// Looked up again only when the selection or the index moved: a large selection's look-up
    /// is a hash of every id, before each edit of it.
    ResolvedSelection &resolvedSelection();
    /// Forgets the look-up; a large one's objects are let go of over the turns after.
    void dropResolvedSelection();
    const TesselObjectList &selectionInMemoryOrder();
    /// The inspected object, when it exists.
    TesselObjectPtr inspectedObject();
    /// The object when neither it nor `key` on it is locked; else none, after the notice.
    TesselObjectPtr unlockedForEdit(const TesselObjectPtr &object, const QString &key);
    /// Every non-empty "filePath" text of the tree, with the top-level objects and their subtree
    /// revisions it was read at: the watch looks at the disk every few seconds, and a walk of a
    /// large piece each time held the window.
    struct LinkedPaths
    {
        std::vector<std::pair<std::weak_ptr<const TesselObject>, quint64>> roots;
        QSet<QString> paths;
    };
    const QSet<QString> &linkedPaths() const;
    TesselDocument &m_document;
    mutable std::optional<LinkedPaths> m_linkedPaths;
    QSet<QString> m_absoluteValueVisibleKeys{};
    std::optional<RefusedEdit> m_refusedEdit;
    std::optional<ResolvedSelection> m_resolvedSelection;
    QTimer m_selectionSettle;
    void prepareSelectionEdit();
};
