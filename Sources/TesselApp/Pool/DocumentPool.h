#pragma once

#include "TesselApp/Pool/ClearedAliases.h"
#include "TesselApp/Pool/ClearedAutomationLink.h"
#include "TesselApp/Pool/FileLinkFieldAction.h"
#include "TesselApp/Pool/ObjectNumbering.h"
#include "TesselApp/Pool/PoolGraphNode.h"
#include "TesselApp/Pool/SubtreeSnapshot.h"
#include "TesselApp/Pool/TesselNode.h"
#include "TesselApp/Strips/StripServices.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Alias;
class QTimer;
class TesselDocument;

/// Pool state of the document: the node snapshots the pool views draw, the refreshes every pool
/// edit closes with, new objects entering the pool with their undo, and the tessel numbers.
class DocumentPool : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        qint64 structureRevision READ structureRevision WRITE setStructureRevision NOTIFY structureRevisionChanged)
    Q_PROPERTY(QSet<QString> selectedTreeNodeIDs READ selectedTreeNodeIDs WRITE setSelectedTreeNodeIDs NOTIFY
            selectedTreeNodeIDsChanged)

public:
    explicit DocumentPool(TesselDocument &document);
    ~DocumentPool() override;

    const qint64 &structureRevision() const { return m_structureRevision; }
    void setStructureRevision(const qint64 &value)
    {
        if (m_structureRevision == value)
            return;
        m_structureRevision = value;
        emit structureRevisionChanged();
    }
    const QSet<QString> &selectedTreeNodeIDs() const { return m_selectedTreeNodeIDs; }
    void setSelectedTreeNodeIDs(const QSet<QString> &value)
    {
        if (m_selectedTreeNodeIDs == value)
            return;
        m_selectedTreeNodeIDs = value;
        emit selectedTreeNodeIDsChanged();
    }

    // Node snapshots.
    /// The top-level nodes; built once per tree refresh, so calls in between share one list.
    QList<TesselNode> roots();
    std::optional<TesselNode> treeNode(const QString &id);

    // Refreshes, each in its fixed order.
    /// Drops the node and object caches (the build cache stays), counts the revision, schedules
    /// the reconcile.
    void treeRefresh();
    /// Edit revision, ticker, Csound prewarm, playback preparation.
    void valueRefresh();
    /// Structure revision, readiness epoch, playback preparation.
    void structureRefresh();
    /// After a structural edit made outside the pool edits: the tree refresh.
    void resetAfterStructuralEdit() { treeRefresh(); }

    // Pool edits.
    /// What structural undo restores from: the subtree's form and the data the form leaves out.
    static SubtreeSnapshot snapshotBlob(const TesselObject &object) { return SubtreeSnapshot(object); }
    /// Puts a new object last at the top level, selects it, announces it once and registers its undo
    /// under `named`.
    void addGeneratedResult(const TesselObjectPtr &object, const QString &named, bool announcing);
    /// Points a layer at an object (none empties it); no undo step and no refresh.
    void setLayerObject(const std::optional<QString> &objectID, const QString &stripID, const QString &layerID);
    /// The undo of a newly added top-level object, optionally shown in (strip id, layer id).
    void registerNewObjectUndo(const TesselObjectPtr &object, const std::optional<std::pair<QString, QString>> &inLayer,
        const QString &actionName);

    // Numbering.
    static std::optional<qint64> tesselNumber(const std::optional<QString> &name)
    {
        return ObjectNumbering::tesselNumber(name);
    }
    static bool isUnnamedEvent(const TesselObject &object, const std::optional<QString> &name)
    {
        return ObjectNumbering::isUnnamedEvent(object, name);
    }
    template <class Visit> void forEachObjectInTreeOrder(Visit &&visit) const;
    qint64 highestExistingNumber(const QString &prefix) const { return m_numbering.highestExistingNumber(prefix); }
    std::optional<qint64> nextTesselNumber() const { return m_numbering.nextTesselNumber(); }
    std::optional<qint64> claimTesselNumber() { return m_numbering.claimTesselNumber(); }
    TesselObjectPtr holder(qint64 tesselNumber) const { return m_numbering.holder(tesselNumber); }
    /// Records every object's id and every numbered name; answers how many objects repeat a number
    /// an earlier object carries. Changes no object.
    /// `indexOfTree`, when given, was just built from the tree (its keys are then the recorded ids);
    /// `numberedHolders` are the objects with a numbered name met on that pass, in tree order.
    int establishNumberedNames(const RecordedObjectIDs::KeysOfIndex *indexOfTree = nullptr,
        const std::vector<const TesselObject *> *numberedHolders = nullptr)
    {
        return m_numbering.establish(true, indexOfTree, numberedHolders);
    }
    /// Numbers newcomers whose number is taken and new unnamed events; no undo, no notice.
    QList<NameChange> reconcileNumberedNames() { return m_numbering.reconcile(); }
    /// Queues one reconcile for the next turn of the event loop; requests until it starts fold in.
    void scheduleNumberedNameReconcile();
    /// Stays a no-op until the document has Csound automation to prewarm; calls are counted.
    void scheduleCsoundAutomationPrewarm() { ++scheduleCsoundAutomationPrewarmCount; }
    /// False, with a notice, when the new name's number is held by another object.
    bool canRename(const TesselObject &object, const QString &newName);
    void applyRenames(const RenameList &renames, const RenameList &inverse, const QString &actionName);
    void renumberDuplicateNames();
    /// Tree, structure, then value refresh.
    void noteNamesChanged();

    // File objects by name. Files are referred to by name, never by id; every walk goes through the
    // top-level objects in order, each before its sub-objects, and stops at the first match.
    /// The connection-graph kind of a source file (MIDI, text, MusicXML, FFT file, or a plain
    /// "DataFile", which draws as text); none for any other object, audio and video files included.
    static std::optional<PoolGraphNode::Kind> sourceFileKind(const TesselObject &object);
    /// The first source file of the list.
    static TesselObjectPtr sourceFile(const TesselObjectList &among);
    /// Writes the source's name as the result's "sourceFile"; a result that has one keeps it, and a
    /// source without a name records nothing.
    static void recordSourceFile(const TesselObjectPtr &source, TesselObject &result);
    TesselObjectPtr sourceFile(const QString &named) const;
    /// While a playback preparation is being built its media table answers (and a found file is
    /// noted as a dependency of the preparation); otherwise the pool walk does.
    TesselObjectPtr audioFile(const QString &named) const;
    TesselObjectPtr videoFile(const QString &named) const;

    // Media file links. An object names its audio and video file objects; each command is one
    // undo step, and an id that is not in the document changes nothing.
    /// Links `name`; with the document's start-link setting on, every suitable object of the
    /// subtree gets the default start link, else a missing start becomes 0.
    void linkAudioFile(const QString &nodeID, const QString &name);
    void linkVideoFile(const QString &nodeID, const QString &name);
    /// Sets "audioFile" (none removes it), applies the start and start-link actions and registers
    /// the inverse under `actionName`.
    void setAudioFileName(const QString &nodeID, const std::optional<QString> &name,
        const FileLinkFieldAction &audioStart, const FileLinkSelfLinkAction &audioStartLink, const QString &actionName);
    void setVideoFileName(const QString &nodeID, const std::optional<QString> &name,
        const FileLinkFieldAction &videoStart, const FileLinkSelfLinkAction &videoStartLink, const QString &actionName);
    /// The names of the top-level audio (video) files in code-unit order, repeats kept.
    QStringList audioFileNames() const;
    QStringList videoFileNames() const;

    // Automation link candidates and upkeep.
    /// Classes whose objects offer no linkable keys (Fold treats them as leaves too).
    static const QSet<QString> &narrowLeafTypes();
    /// The classes shown as plain files: {"DataFile", "TextFile"}.
    static const QSet<QString> &plainFileTypes();
    /// The top-level automation objects with curve keys, sorted by name (equal names in pool order).
    QList<AutomationLinkCandidate> automationLinkCandidates();
    /// The keys of the object that can take an automation link, sorted; empty for an unknown id.
    QStringList linkableParameterKeys(const QString &objectID);
    /// The automation object that `key` of the object is linked to.
    std::optional<QString> poolLinkedAutomationID(const QString &objectID, const QString &key);
    /// How many links from outside the subtrees of `rootIDs` read a curve inside them.
    qsizetype automationLinkCount(const QSet<QString> &rootIDs);
    /// The links held outside `subtreeIDs` (every id of the subtrees) whose source is inside.
    QList<ClearedAutomationLink> automationLinks(const QSet<QString> &subtreeIDs);
    /// Removes those links and answers them; registers no undo (the delete keeps the records).
    QList<ClearedAutomationLink> clearAutomationLinks(const QSet<QString> &deletedSubtreeIDs);
    /// Sets each kept link again on its object (skipping objects that are gone), then the value
    /// refresh when there was any record.
    void restoreClearedAutomationLinks(const QList<ClearedAutomationLink> &links);
    /// "<name> · <key>" for every link whose automation object lacks the curve it reads.
    QSet<QString> deadAutomationLinks();

    // Alias queries. Leaf walks never enter an object that is not an alias sequence.
    /// The object itself when it is an alias; beneath an alias sequence its children's leaves in
    /// child order; none beneath any other object.
    static QList<std::shared_ptr<Alias>> aliasLeaves(const TesselObjectPtr &object);
    /// The same, kept per object for the length of a gesture, so leaves added meanwhile are not seen
    /// until the next gesture; computed afresh outside a gesture.
    QList<std::shared_ptr<Alias>> cachedAliasLeaves(const TesselObjectPtr &object);
    /// The objects the leaves name, in leaf order; leaves whose target the document lacks are left out.
    TesselObjectList resolvedAliasTargets(const TesselObjectPtr &sequence);
    /// The object, then depth first every descendant after its parent; aliases are not followed.
    static TesselObjectList allAliasWorldNodes(const TesselObjectPtr &object);

    // Dangling aliases: aliases whose target is being deleted.
    /// Before the objects of `deletedSubtreeIDs` leave the tree: removes the aliases that point
    /// into them, the alias sequences that would be left empty by it (neither those already empty
    /// nor those a recipe pot manages), and empties the layers showing any of them. Answers the
    /// records; runs no refresh and registers no undo.
    ClearedAliases clearDanglingAliases(const QSet<QString> &deletedSubtreeIDs);
    /// One unnamed undo step that puts the records back (and whose redo clears again); during a
    /// gesture the records are parked for the gesture's end instead. Nothing for no records.
    void registerClearedAliasesCleanup(const QSet<QString> &subtreeIDs, const QList<ClearedAlias> &clearedAliases,
        const QList<ClearedAliasWrapper> &clearedAliasWrappers);
    /// Wrappers first, then aliases, each last in its parent; a wrapper whose parent is gone goes
    /// to the top level, an alias whose sequence is gone is dropped, and a record whose ids the
    /// document holds again is skipped. Runs no refresh.
    void restoreClearedAliases(
        const QList<ClearedAlias> &clearedAliases, const QList<ClearedAliasWrapper> &clearedAliasWrappers);

    // Relay keys: the values that travel from an alias to its target.
    /// Travel summed over the alias leaf and its edited ancestors.
    static const QSet<QString> &ancestorSummedRelayKeys();
    /// Only the alias leaf's own change travels.
    static const QSet<QString> &directOnlyRelayKeys();
    /// Both sets: what a new alias copies from its target.
    static const QSet<QString> &allRelayKeys();

    /// Stops the linked-file watch.
    void stopWork();

    qint64 poolTreeRevision = 0;
    double lastEditPublish = 0;
    bool pendingRevisionPublish = false;
    bool pendingStructuralPublish = false;
    QSet<QString> pendingRevisionAffectedObjectIDs;
    std::optional<QList<TesselNode>> cachedRoots;
    TesselNode::Cache nodeBuildCache;
    std::optional<QHash<QString, TesselNode>> cachedNodeIndex;
    /// The numbering records (they live in the numbering helper).
    QHash<QString, QString> &knownNumberedNames;
    RecordedObjectIDs &knownObjectIDs;
    bool &numberedNameReconcilePending;
    bool buildingDetachedFunctionInput = false;
    QHash<QString, std::shared_ptr<void>> childViewPluginsForTesting;
    /// The repeating linked-file watch, none until it is started.
    QTimer *missingFileWatch = nullptr;
    QSet<QString> lastMissingLinkedPaths;

    /// Called with the name of each refresh step as it is taken (tests follow the order with it).
    std::function<void(const char *step)> refreshProbe;
    int scheduleNumberedNameReconcileCount = 0;
    int numberedNameReconcileRunCount = 0;
    int scheduleCsoundAutomationPrewarmCount = 0;

signals:
    void structureRevisionChanged();
    void selectedTreeNodeIDsChanged();

private:
    void applyRenames(const RenameList &renames, const RenameList &inverse, const QString &actionName,
        const std::vector<TesselObject *> *resolved);
    void removeNewObject(const QString &objectID, const TesselObjectPtr &captured,
        const std::optional<std::pair<QString, QString>> &inLayer, const QString &actionName);
    void appendNewObject(const TesselObjectPtr &object, const std::optional<std::pair<QString, QString>> &inLayer,
        const QString &actionName);
    const TesselDocumentModel &model() const;
    TesselObjectPtr mediaFile(const QString &type, const QString &named) const;

    TesselDocument &m_document;
    ObjectNumbering m_numbering;
    qint64 m_structureRevision{0};
    QSet<QString> m_selectedTreeNodeIDs{};
};

template <class Visit> void DocumentPool::forEachObjectInTreeOrder(Visit &&visit) const
{
    ObjectNumbering::forEachObjectInTreeOrder(model(), std::forward<Visit>(visit));
}
