#pragma once

#include "TesselApp/Csound/CsoundInstrumentComposition.h"
#include "TesselApp/Document/ClearedAliases.h"
#include "TesselApp/Document/SubtreeSnapshot.h"
#include "TesselApp/Document/TesselObjectDataCache.h"
#include "TesselApp/Links/ClearedAutomationLink.h"
#include "TesselApp/Pool/ChildValuesStep.h"
#include "TesselApp/Pool/FileLinkFieldAction.h"
#include "TesselApp/Pool/LockedValueSnapshot.h"
#include "TesselApp/Pool/ObjectNumbering.h"
#include "TesselApp/Pool/PoolWalk.h"
#include "TesselApp/Pool/TesselNodeBuilder.h"
#include "TesselApp/Strips/StripServices.h"
#include "Values/InspectorRow.h"
#include "Values/MenuEntry.h"
#include "Values/PoolGraphNode.h"

#include <TesselCore/CancelFlag.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCNotificationCenter.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QFuture>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <chrono>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

class Alias;
class AudioFile;
class Envelope;
class MediaHeaderReaders;
struct PoolFileRead;
class QTimer;
class TesselChildViewPlugin;
class FFT;
class TesselDocument;
class VideoFile;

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
    /// Builds the top-level nodes a few objects at a time until `deadline`, going on where the last
    /// call stopped while the tree stands; true once `roots` has them.
    bool buildRootsUntil(std::chrono::steady_clock::time_point deadline);
    std::optional<TesselNode> treeNode(const QString &id);
    /// The row of the object `id` found from the top-level row down its line of parents; none when
    /// the rows do not follow that line.
    std::optional<TesselNode> treeNodeAlongParents(const QString &id);

    // Refreshes, each in its fixed order.
    /// Drops the node and object caches (the build cache stays), counts the revision, schedules
    /// the reconcile.
    void treeRefresh();
    /// The same where every object kept its identity and place (values restored in place): the
    /// document's object index stays.
    void treeRefreshKeepingObjectIndex();
    /// The same where only the values of `changedOnly` changed (given: the reconcile looks at their
    /// names alone while nothing else asks for more).
    void treeRefreshKeepingObjectIndex(const std::optional<TesselObjectList> &changedOnly);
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
    /// Points the layer at the object and names it after the object, or `name` when given.
    void setLayerObject(const std::optional<QString> &objectID, const QString &stripID, const QString &layerID,
        const std::optional<QString> &name = std::nullopt);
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
    /// Forgets a stored "nextTesselNumber" that is no usable counter (it is rebuilt from the names).
    void dropUnusableTesselCounter() { m_numbering.dropUnusableCounter(); }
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
    /// One with many objects to look at goes on over the turns after, a share of each (requests
    /// meanwhile fold in too); the tree moving under it begins it again.
    void scheduleNumberedNameReconcile();
    /// The time a reconcile takes of each turn; answers the previous one.
    static std::chrono::nanoseconds setReconcileTurnShare(std::chrono::nanoseconds share);
    /// The same for an edit of the values of these objects alone, which kept every object in its
    /// place: unless another request asks for the whole tree, only their names are looked at.
    void scheduleNumberedNameReconcile(const TesselObjectList &changedOnly);
    /// Asks the Csound facet to sample changed automation tables soon; calls are counted.
    void scheduleCsoundAutomationPrewarm();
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
    /// Re-analyses an unedited spectrum that lacks only its phases from its audio file in the pool,
    /// in place and with phases, under a progress entry titled by the spectrum's name showing
    /// `message`; finishes at once when there is nothing to do. A failed analysis is silent.
    QFuture<void> analyseForPhaseIfNeeded(const std::shared_ptr<FFT> &fft, const QString &message);
    TesselObjectPtr videoFile(const QString &named) const;

    // Csound instrument classes. An event's group comes from the strips showing its top-level
    // object in a KLV layer; class and category are its instrument number's last two digits.
    /// The group of the active strip when it is a candidate, else of the first candidate.
    std::optional<qint64> csoundGroup(const QString &eventID) const;
    /// "Class" then "Category", or nothing without the KLV plug-in or a group.
    QList<MenuEntry> csoundClassMenuItems(const QString &forEventID, const QSet<QString> &ids);
    /// Rewrites the events' own "csoundInstrument" as one undo step; locked events keep theirs.
    void setCsoundClass(std::optional<CsoundInstrumentClass> shapeClass,
        std::optional<CsoundInstrumentCategory> category, qint64 group, const QSet<QString> &ids);

    // Recomputed analyses.
    /// "Audio2Envelope: " and the first error of a run of that function (which names itself in its
    /// errors, so the name stands once), or "no output produced" after it when there was none.
    static QString envelopeFailureReason(const QStringList &errors);
    bool canRecomputeEnvelope(const QString &objectID) const;
    bool canRecomputeFFT(const QString &objectID) const;
    bool canEditFFT(const QString &objectID) const;
    /// Re-analyses each linked envelope (spectrum) in place, one after the other, under one
    /// progress entry, and closes with one summary notice. No undo step.
    QFuture<void> recomputeEnvelopes(const QSet<QString> &ids);
    QFuture<void> recomputeFFTs(const QSet<QString> &ids);
    /// 0 for anything that is not an audio file.
    qint64 audioFileChannelCount(const QString &objectID) const;
    /// One envelope per channel, made synchronously; answers their ids in channel order.
    QStringList createSplitChannelEnvelopes(const QString &audioFileID);

    // FFT files.
    bool canExportFFTFile(const QString &objectID) const;
    /// Gives a phase-less spectrum its phases when it can, then writes a detached copy of it off
    /// the main thread; true when the file was written.
    QFuture<bool> exportFFTFile(const QString &objectID, const QString &path);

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

    // Alias sequences and duplicated real targets.
    /// Mirrors the objects of `ids` (plain files and unknown ids skipped) into a new alias sequence
    /// last at the top level, selected, named "jelly" + number and undoable as "Create Alias"; a lone
    /// sequence's mirror stands alone. None when nothing was mirrored, or (with a notice) when the
    /// jelly numbers would run past the largest one.
    std::optional<QString> createAliasSequence(const QSet<QString> &ids);
    /// Gives every alias leaf of `object` a copy of its target of its own (beside the target) and
    /// points the leaf at it; answers the copies' ids in leaf order. Makes no alias mirrors.
    QStringList duplicateRealTargets(const TesselObjectPtr &object);
    /// The undo of those copies: parked during a gesture, else one unnamed step that deletes them
    /// whatever locks cover them by then.
    void registerDuplicatedRealTargetCleanup(const QStringList &ids);

    // Delete and restore.
    /// Removes the object with its subtree, the layers showing it, the aliases and automation links
    /// into it, and registers one undo step. A locked object (own value or an ancestor's) is refused
    /// with the locked notice unless `bypassingLock`; the redo of this delete never bypasses.
    void deleteTreeNode(const QString &id, bool bypassingLock = false);
    /// The undo of an edit that created the object: deletes it whatever locks cover it, and so does
    /// every redo of this delete.
    void deleteCreatedTreeNode(const QString &id);
    /// The undo step of a delete, named `actionName`.
    void registerDeleteUndo(QString actionName, SubtreeSnapshot blob, std::optional<QString> parentID,
        QList<ClearedLayer> clearedLayers, QList<ClearedAlias> clearedAliases,
        QList<ClearedAliasWrapper> clearedAliasWrappers, QList<ClearedAutomationLink> clearedLinks,
        bool redoBypassingLock = false, qsizetype position = -1);
    /// Puts a deleted object back with what its delete cleared, at `position` among its siblings (the
    /// end when negative or past them), and registers the redo; an invalid blob restores nothing and
    /// registers no redo.
    void restoreDeletedNode(SubtreeSnapshot blob, std::optional<QString> parentID, QList<ClearedLayer> clearedLayers,
        QList<ClearedAlias> clearedAliases, QList<ClearedAliasWrapper> clearedAliasWrappers,
        QList<ClearedAutomationLink> clearedLinks, QString actionName, bool redoBypassingLock = false,
        qsizetype position = -1);
    /// Keeps the document's automation link holders complete while its object index stands.
    void watchAutomationLinkHolders();
    TCObserverToken automationLinkHolderObserver;
    /// Tells the user when the model refuses a child under an object of this document because it
    /// would nest too deeply.
    void watchRefusedNesting();
    TCObserverToken refusedNestingObserver;

    // Fold and unfold of pool objects.
    /// Wraps two or more siblings into a new numbered sequence, selected, as one undo step; types
    /// that are analyses or media files, different parents and locked objects refuse with a notice.
    void foldTreeSelection(const QSet<QString> &ids);
    /// Unfolds each listed object that has sub-objects, each its own undo step.
    void unfoldTreeNodes(const QSet<QString> &ids);
    /// Puts the sequence's children in its place, carrying its offsets over, and empties the layers
    /// that showed it; a locked sequence is refused with the locked notice.
    void unfoldTreeNode(const QString &id);
    /// The undo of a fold: the folded objects come back from `blobs` last in their parent, the
    /// sequence goes; the redo folds afresh.
    void undoFold(const QString &groupID, const std::optional<QString> &parentID, const QList<SubtreeSnapshot> &blobs);
    /// The undo of an unfold: the children go, the sequence comes back at `position` among its
    /// siblings (last when negative or past them) and in the layers that showed it.
    void undoUnfold(const SubtreeSnapshot &groupBlob, const std::optional<QString> &parentID,
        const QStringList &childIDs, const QList<ClearedLayer> &clearedLayers, qsizetype position);

    // Cache files and video import.
    /// The existing cache files of the objects and all their descendants; empty for an unsaved
    /// document. Ids that could name a path outside the cache folder own no file.
    QList<TesselObjectDataCache::OwnedFile> cacheFilesOwned(const QSet<QString> &subtreeRootIDs);
    /// Moves the listed files to the Trash, only those lying directly in the document's cache
    /// folder; the alert when none moved, else the notice with the total of the whole list.
    void trashCacheFiles(const QList<TesselObjectDataCache::OwnedFile> &files);
    /// `in "<document>.tesselcache"` when the video's preview cache goes into the document's cache
    /// folder, else "next to the source file".
    QString previewCacheDestinationDescription(const QString &videoFileNodeID);
    /// Bytes of the video's preview cache with the document's settings; none before its header is
    /// known, or when the size is not a finite 64-bit number.
    std::optional<qint64> estimatedPreviewCacheSize(const QString &videoFileNodeID);
    bool previewCacheAlreadyExists(const QString &videoFileNodeID);

    /// The record with name and path, added as a file record.
    std::shared_ptr<VideoFile> addVideoFileToPool(const QString &path);
    /// Adds the video's record at once (name and path) and answers its id; its header is read in the
    /// background and fills in the rest, after which `then` runs on the main thread with the id. A
    /// file whose header no decoder reads leaves the pool again with an alert, and `then` never runs.
    QString importVideoFileInBackground(const QString &path, std::function<void(const QString &id)> then);
    /// Takes the record of a refused video out of the pool and the selection, and names the file and
    /// the reason in the alert.
    void refuseVideoRecord(const std::shared_ptr<VideoFile> &record, const QString &path, const TesselError &error);
    /// Queues one video for the questions asked after import; each arrival restarts the wait.
    void promptAfterVideoImport(const QString &id);
    /// The end of the wait: puts the arrived videos to the questions, or parks them while one is open.
    void askAboutArrivedVideos();
    /// Closes the sound question; the videos without a preview cache go on to the cache question.
    void answerAudioExtractionQuestion(bool extract);
    /// Once the cache question is answered or dismissed: the videos that waited, with no wait.
    void askAboutVideosThatWaited();
    /// The pool pane's answer to the cache question (a dismissal is no).
    void answerPreviewCacheQuestion(bool generate);
    /// Adds the ids not already in the cache question, in order.
    void askAboutPreviewCache(const QStringList &videoFileNodeIDs);
    // The two question lists the pool pane shows; each setter signals a change.
    /// Not empty: the sound question is open for these videos.
    const QStringList &videoFileNodeIDsPendingAudioExtractionPrompt() const { return m_pendingAudioExtraction; }
    void setVideoFileNodeIDsPendingAudioExtractionPrompt(const QStringList &ids);
    /// Not empty: the cache question is open for these videos.
    const QStringList &videoFileNodeIDsPendingCacheGeneration() const { return m_pendingCacheGeneration; }
    void setVideoFileNodeIDsPendingCacheGeneration(const QStringList &ids);
    Q_SIGNAL void videoFileNodeIDsPendingAudioExtractionPromptChanged();
    Q_SIGNAL void videoFileNodeIDsPendingCacheGenerationChanged();
    static constexpr int videoArrivalFlushMilliseconds = 500;
    QStringList videoFileNodeIDsArriving;
    /// Videos without sound or cache that join the cache question once the sound one is answered.
    QStringList videoFileNodeIDsForCacheQuestionAfterAudio;
    QStringList videoFileNodeIDsAskedAfterQuestions;
    /// The restartable wait before the arrived videos are asked about; made on first arrival.
    QTimer *videoArrivalFlush = nullptr;

    // Media importers. Paths are absolute local paths. Audio, MIDI, MusicXML and text records enter
    // with no undo step and only mark the document edited; the others enter with undo and a notice.
    /// A header the reader refuses (no decoder plays it, or it cannot be read) makes no record: the
    /// alert names the file and the fault, and the answer is empty.
    QString importAudioFile(const QString &path);
    /// The audio record, its envelope, a sequence with one event playing it and a new strip showing
    /// both; answers the strip's id, or none when no envelope is made (the audio record stays).
    std::optional<QString> importAudioFileReadyToPlay(const QString &path);
    /// The same with the envelope made on a worker (a long file takes hundreds of milliseconds):
    /// the audio record comes in at once, the rest once the envelope is made, and `done` gets
    /// the strip's id then (none when nothing more was made, or the record went meanwhile).
    void importAudioFileReadyToPlayInBackground(
        const QString &path, std::function<void(std::optional<QString>)> done = {});
    std::optional<QString> importMIDIFile(const QString &path);
    std::optional<QString> importMusicXMLFile(const QString &path);
    QString importTextFile(const QString &path);
    /// One undo step for the whole list; the new records become the selection.
    QStringList importDataFiles(const QStringList &paths);
    std::optional<QString> importSequenceFile(const QString &path);
    std::optional<QString> importFFTFile(const QString &path);
    /// The FFT a .tesselfft file holds, its planes in memory of its own; on any thread.
    static std::shared_ptr<FFT> readFFTFile(const QString &path, TesselError *error);
    /// Puts a file record last at the top level, runs the tree and structure refreshes and marks
    /// the document edited outside undo; selection and notice stay.
    QString addFileRecord(const TesselObjectPtr &record);
    /// The alert of a refused import: "Couldn't import "<file name>" — <reason>."
    static QString importFailureMessage(const QString &path, const QString &reason);
    /// The header readers the importers use (the libraries' unless tests set others); shared so a
    /// background read can hold them.
    std::shared_ptr<MediaHeaderReaders> mediaHeaderReaders();
    void setMediaHeaderReaders(std::shared_ptr<MediaHeaderReaders> readers)
    {
        activeMediaHeaderReaders = std::move(readers);
    }
    std::shared_ptr<MediaHeaderReaders> activeMediaHeaderReaders;

    // Dropped files.
    /// Imports each absolute path in order through the importer of its kind and answers the new
    /// ids in that order; they become the whole selection. Folders are skipped and named in one
    /// notice; a video's id is answered before its header is read. The same path twice gives two
    /// objects.
    QStringList importDroppedFiles(const QStringList &paths);
    /// The same with the files read on a worker: the records come in at one turn once every file is
    /// read, as one drop, and `done` gets their ids there. A drop that takes longer than a moment
    /// shows in the list of long tasks, where Cancel drops it; cancelled, or with the document closed
    /// meanwhile, nothing enters and `done` is not called.
    void importDroppedFilesInBackground(
        const QStringList &paths, std::function<void(const QStringList &ids)> done = {});
    /// The reads of a drop on a worker, for takeInDroppedFiles: kinds, whether each file can be
    /// read, and what its importer reads. `counter` hears of each file read; a raised `cancel`
    /// stops the reads and cancels the future.
    QFuture<std::vector<PoolFileRead>> readDroppedFilesInBackground(const QStringList &paths,
        CancelFlag cancel = {}, std::function<void(qint64 completed, qint64 total)> counter = {});
    /// Takes in a drop's reads in their order, as importDroppedFiles does.
    QStringList takeInDroppedFiles(const std::vector<PoolFileRead> &reads);

    // Missing media.
    /// Points a file object at `path` (absolute) and reads again what it records of the file; a
    /// file that cannot be read still gets the new path. One undo step, with no redo. False for an
    /// id that names no file object.
    bool relinkFile(const QString &nodeID, const QString &path);
    /// The same for an audio (video) file only; anything else is left alone.
    void relinkAudioFile(const QString &nodeID, const QString &path);
    void relinkVideoFile(const QString &nodeID, const QString &path);
    /// Looks for the object's missing file in the background and relinks it to the best match;
    /// `completion` runs on the main thread with whether it relinked. Completes at once with false,
    /// showing no progress, when there is nothing to repair.
    void repairPath(const QString &nodeID, std::function<void(bool)> completion);
    /// Where a repair looks, in order, each existing folder once.
    QStringList mediaSearchRoots(const QString &excluding);
    /// After the object's name changed from `oldName`: rewrites the references that named it and
    /// answers how many; undoable with the rename's step.
    int followRename(const TesselObjectPtr &object, const QString &oldName);
    /// Selects in the pool the file object an inspector row names, else the row's automation source.
    void revealLinkedFile(const QString &key, const QString &name);

    /// Stops the linked-file watch.
    void stopWork();

    // Subtree undo and the alias upkeep of canvas edits.
    /// The values before an edit, per alias-world node id: each key's number (0 when none).
    using RelaySnapshots = QHash<QString, QHash<QString, double>>;
    /// (id, snapshot) of the top-level object of each real target of the aliases beneath the
    /// selected children of an alias sequence, once per top-level object; empty for other objects.
    QList<std::pair<QString, SubtreeSnapshot>> aliasTargetSnapshots(const TesselObjectPtr &object);
    /// The objects whose views an edit of `selected` touches: the sequence with its ancestors and,
    /// in an alias world, the real targets' trees, else the aliases of what was edited; plus the
    /// layers showing them. Kept for the rest of an open gesture.
    QSet<QString> affectedTopLevelObjectIDs(
        const TesselObjectList &selected, const TesselObjectPtr &sequence, bool isAliasWorld);
    /// Carries the changes of `keys` since `before` from the alias leaves of `selected` to their
    /// real targets (each target once, locked ones left alone), normalises the targets' ancestors,
    /// and passes the mute state of selected aliases on.
    void relayAliasChanges(const TesselObjectList &selected, const TesselObjectPtr &sequence,
        const RelaySnapshots &before, const QSet<QString> &keys);
    /// One unnamed step whose undo puts back the sequence's sub-objects and own values, the alias
    /// targets' top-level objects, the aliases cleared meanwhile and the selection, and registers
    /// the opposite step. Alias restore data counts as present when it holds any record.
    void registerSubtreeUndo(const QString &sequenceID, const SubtreeSnapshot &blob, const QSet<QString> &selection,
        const QList<std::pair<QString, SubtreeSnapshot>> &aliasTargets, const QSet<QString> &deletedAliasSubtreeIDs,
        const ClearedAliases &aliasRestoreData);
    /// A sequence's form as it stood at a subtree revision: a step's undo takes it for its opposite
    /// step while the sequence still stands there, rather than writing the form again.
    struct StandingForm
    {
        quint64 revision = 0;
        SubtreeSnapshot snapshot;
    };
    /// Whether the latest subtree step holds the form its opposite step takes (tests wait for it).
    bool holdsStandingForm() const
    {
        const std::shared_ptr<std::optional<StandingForm>> latest = m_latestStandingForm.lock();
        return latest && latest->has_value();
    }
    /// The body of that step.
    void applySubtreeUndo(const QString &sequenceID, const SubtreeSnapshot &blob, const QSet<QString> &selection,
        const QList<std::pair<QString, SubtreeSnapshot>> &aliasTargets, const QSet<QString> &deletedAliasSubtreeIDs,
        const ClearedAliases &aliasRestoreData, const std::optional<StandingForm> &standing = std::nullopt);
    /// One unnamed step whose undo puts the step's values back into the same objects, and registers
    /// the opposite step: the undo of an edit that moved values only costs what it changed.
    void registerChildValuesUndo(ChildValuesStep step);
    /// The body of that step; a child no longer in the sequence, or no longer fitting its form, is
    /// left as it is.
    void applyChildValuesUndo(const ChildValuesStep &step);
    /// Puts the object's sub-objects and own values back from the snapshot, keeping the object
    /// itself (and its children, when the snapshot holds the same ones); answers whether the
    /// children had to be replaced by new objects. An invalid snapshot restores nothing.
    bool restoreChildren(TesselObject &object, const SubtreeSnapshot &blob);

    // Parameter locks.
    /// Its effectively locked keys and, for an alias or alias sequence, those of its leaves' targets.
    QSet<QString> lockedKeysThroughAliases(const TesselObjectPtr &object);
    /// The current values of `keys` widened to their families; none for a key the object lacks.
    static LockedValueSnapshot snapshotLockedValues(const QSet<QString> &keys, const TesselObjectPtr &object);
    /// Writes back every value that differs, the pitch family through its setters without
    /// recomputing each other; answers whether anything was written.
    static bool restoreLockedValues(const LockedValueSnapshot &snapshot);
    /// Puts back into each result object (and each descendant) the locked values of the source it
    /// was copied from ("_sourceID" among `originals`); posts the kept notice headed by `name` and
    /// answers how many objects had values put back.
    int restoreLockedValues(const TesselObjectList &inFunctionResult, const QHash<QString, TesselObjectPtr> &originals,
        const QString &name);
    /// "<key> is locked on "<name>"." or "<key> is locked on <n> objects."; nothing for none.
    void noticeLockedParameter(const QString &key, const std::vector<const TesselObject *> &objects);
    /// Removes "lockedKeys" from the object and all its descendants; no refresh, no undo.
    static void clearParameterLocks(TesselObject &object);
    /// The lock button: unlocks when every target locks the key's family itself, refuses with a
    /// notice when only a sequence above locks it, else locks. The targets are the selected events
    /// when two or more are selected, else the inspected object.
    void toggleInspectorParameterLock(const QString &key);
    /// Locks or unlocks one key on the objects of `ids` (unknown ids skipped), one undo step.
    void setParameterLocked(bool lock, const QString &key, const QStringList &ids);
    /// Writes each list back (gone objects skipped) and registers the opposite step under the same name.
    void restoreLockedKeys(const ParameterLockSnapshot &snapshot, const QString &actionName);
    /// The first occurrence of each key, in order; an empty list removes "lockedKeys".
    static void storeLockedKeys(const QStringList &keys, TesselObject &object);
    /// Tree, value and structure refresh.
    void parameterLocksChanged();
    /// The objects whose locks through aliases leave `key` free, in order; notices the others.
    TesselObjectList objectsWithUnlockedParameter(const QString &key, const TesselObjectList &among);
    /// The row badge: own, else inherited from a sequence above, else none; alias targets not shown.
    static InspectorRow::LockState inspectorLockState(const QString &key, const TesselObject &object);

    // Duplicate, copy out, move, reorder and drop of pool objects.
    /// The pool in pre-order, rebuilt when the structure revision moved since it was built.
    const std::vector<PoolWalkEntry> &poolWalk();
    /// The object's pre-order position in that walk; none when the walk does not hold it.
    std::optional<int> poolWalkPosition(const QString &id);
    /// Copies the objects without a selected ancestor, in pool order; several are one undo group,
    /// and the copies become the selection.
    void duplicateTreeNodes(const QSet<QString> &ids);
    /// An unlocked copy named "<name>_copy" without parameter locks, last in the source's parent.
    std::optional<QString> duplicateTreeNode(const QString &id);
    void copyTreeNodesOut(const QSet<QString> &ids);
    /// A copy last at the top level; nothing, silently, for a locked object.
    std::optional<QString> copyTreeNodeOut(const QString &id);
    /// Takes every unlocked object to the top level, each its own step; the selection stays.
    void moveTreeNodesOutOfSequence(const QSet<QString> &ids);
    void moveTreeNodesIntoSequence(const QSet<QString> &ids, const QString &sequenceID);
    /// Only events and sequences go into a sequence; a refusal says why.
    void moveTreeNodeIntoSequence(const QString &id, const QString &sequenceID);
    /// The one mover: last into `targetID`, or last at the top level for none. False, silently, when
    /// there is nothing to do or the target lies inside the object; with the locked notice for a
    /// locked object or target.
    bool moveTreeNode(const QString &id, const std::optional<QString> &targetID, const QString &actionName);
    /// The object exists and is an event or a sequence.
    bool canMoveIntoSequence(const QString &id);
    /// The sequences outside the object's subtree in pool order, its own parent included; empty
    /// for anything but an event or a sequence. Kept per structure revision.
    QList<PoolMoveTarget> moveTargets(const QString &excluding);
    /// Whether `into` is among `moveTargets(moving)`, without listing them: a menu asks this of two
    /// objects after every edit, and the list is a pass over the whole pool.
    bool isMoveTarget(const QString &moving, const QString &into);
    /// Puts the dragged object before, after or into the target; false when nothing was done.
    bool dropTreeNode(const QString &draggedID, PoolReorderPlacement placement, const QString &targetID);
    /// Whether the dragged object may go into the target; locks are left to the move.
    bool canDropTreeNode(const QString &draggedID, const QString &targetID);
    bool reorderTreeNodePlacingBefore(const QString &draggedID, const QString &targetID);
    bool reorderTreeNodePlacingAfter(const QString &draggedID, const QString &targetID);
    /// Moves the object to `index` (clamped) among its siblings; false for no change.
    bool reorderTreeNode(const QString &id, int index, const QString &actionName);
    /// The positions of two different siblings; none when they have different parents.
    std::optional<PoolReorderSiblings> reorderSiblingIndices(const QString &draggedID, const QString &targetID);
    std::vector<PoolWalkEntry> cachedPoolWalk;
    QHash<QString, int> cachedPoolWalkIndexByID;
    std::optional<qint64> cachedPoolWalkRevision;
    QHash<QString, QList<PoolMoveTarget>> cachedMoveTargets;
    std::optional<qint64> cachedMoveTargetsRevision;

    // Lock and mute of pool objects; child-view plug-in defaults.
    /// Stores "locked" true, or removes it for false, as one undo step named after the new value;
    /// plain files cannot be switched on. The undo switches to the opposite whatever was stored.
    void setLocked(const QString &nodeID, bool locked);
    /// The same for "muted".
    void setMuted(const QString &nodeID, bool muted);
    /// The body of both: `key` is "locked" or "muted"; `restoringPlainFile` lets the undo of a
    /// plain file's switch-off put its flag back.
    void setObjectFlag(const QString &nodeID, const char *key, bool on, bool restoringPlainFile = false);
    /// Locked itself or through an ancestor, or an alias leaf beneath it names a locked real target.
    bool isLockedThroughAliases(const TesselObjectPtr &object);
    /// For "KLV" only: the patch look's changes with "classNames" and "categoryNames" set over them.
    std::optional<TCDictionary> childViewConfiguration(const QString &containerType) const;
    /// The test table's plug-in for the type, else the loaded one; none off the main thread.
    std::shared_ptr<TesselChildViewPlugin> childViewPlugin(const QString &type) const;
    /// Fills the missing keys of the object's descendants (not the object) with the plug-in's
    /// defaults (looked up when none is given); tree and value refresh only when something was
    /// written; no undo.
    bool prepareChildViewDefaults(const TesselObjectPtr &object, const std::optional<QString> &layerType,
        std::shared_ptr<TesselChildViewPlugin> plugin = nullptr);
    /// Fills the missing keys of new events put into `sequence` for each container type of the
    /// layers showing it, once per type, earlier layers first; no refresh and no undo.
    bool prepareChildViewDefaults(const TesselObjectList &events, const TesselObjectPtr &sequence);
    /// Sub-objects before their object; effectively locked objects are skipped with their subtree.
    static bool writeChildViewDefaults(const TesselObjectList &objects, TesselChildViewPlugin &plugin,
        const std::optional<TCDictionary> &configuration);

    // Recipe notifications and the file viewer.
    /// Cooking changed the tree's structure: the tree refresh now, the publish at the next flush.
    void notePoolMutatedByRecipe(const QSet<QString> &affecting);
    /// Cooking changed values only: drops the node snapshots (the object index stays) and schedules
    /// no reconcile; the publish waits for the next flush.
    void notePoolValueMutatedByRecipe(const QSet<QString> &affecting);
    /// Publishes what cooking changed since the last flush: one edit revision (the document's ticker
    /// stays), one tick per touched object, and the structure refresh after structural changes.
    void flushPendingRecipeRevision();
    /// Sets one parameter of a pot, or removes it for none; one unnamed undo step, no refresh.
    /// Anything but a pot is left alone.
    void setPotParameter(const QString &potID, const QString &key, const std::optional<TCValue> &value);
    /// Opens a text or data file object in the code editor; other objects are left alone.
    void openInTextEditor(const QString &objectID);

    qint64 poolTreeRevision = 0;
    double lastEditPublish = 0;
    bool pendingRevisionPublish = false;
    bool pendingStructuralPublish = false;
    QSet<QString> pendingRevisionAffectedObjectIDs;
    std::optional<QList<TesselNode>> cachedRoots;
    TesselNodeCache nodeBuildCache;
    /// The nodes being built over turns, with the revisions of the tree they are built of.
    std::unique_ptr<TesselForestInTurns> m_rootsInTurns;
    std::tuple<qint64, qint64, qint64> m_rootsInTurnsRevisions{-1, -1, -1};
    std::optional<QHash<QString, TesselNode>> cachedNodeIndex;
    /// The pool tree revision and how many rows were looked up at it without the index.
    std::pair<qint64, int> m_nodeLookups{-1, 0};
    /// The rows found along their parents, with the nodes they were found in.
    std::pair<QList<TesselNode>, QHash<QString, TesselNode>> m_nodesLookedUp;
    /// Where each row looked up along its parents stood among its siblings: an edit moves a row a
    /// few places at most, so the next lookup starts there instead of at the first of thousands.
    QHash<QString, qsizetype> m_nodePlaces;
    /// The numbering records (they live in the numbering helper).
    QHash<QString, QString> &knownNumberedNames;
    RecordedObjectIDs &knownObjectIDs;
    bool &numberedNameReconcilePending;
    bool buildingDetachedFunctionInput = false;
    QHash<QString, std::shared_ptr<TesselChildViewPlugin>> childViewPluginsForTesting;
    /// The repeating linked-file watch, none until it is started.
    QTimer *missingFileWatch = nullptr;
    QSet<QString> lastMissingLinkedPaths;

    /// Called with the name of each refresh step as it is taken (tests follow the order with it).
    std::function<void(const char *step)> refreshProbe;
    int scheduleNumberedNameReconcileCount = 0;
    int numberedNameReconcileRunCount = 0;
    /// How often a reconcile walked the whole tree (for tests of the edits that need not).
    int numberedNameTreeWalkCount = 0;
    int scheduleCsoundAutomationPrewarmCount = 0;
    /// Called off the main thread just before an FFT file is written (tests hold the write with it).
    std::function<void()> fftFileWriteProbe;

signals:
    void structureRevisionChanged();
    void selectedTreeNodeIDsChanged();
    /// The tree refresh counted a new `poolTreeRevision` (views re-read the roots on a later turn).
    void poolTreeRevisionChanged();

private:
    /// The envelope, sequence and strip of a Ready to Play import of `audio`; the notice of a
    /// failure when there is no envelope, with the errors its function reported.
    std::optional<QString> takeInReadyToPlay(
        const AudioFile &audio, const std::shared_ptr<Envelope> &envelope, const QStringList &errors);
    /// One file of a drop: its new ids go into `ids`, and a folder's or an unreadable
    /// file's name into the list its notice names.
    void takeInDroppedFile(
        const PoolFileRead &read, QStringList &ids, QStringList &folderNames, QStringList &unreadableNames);
    /// The halves of the importers that take in what was read (on the main thread).
    QString takeInAudioFile(const PoolFileRead &read);
    std::optional<QString> takeInMIDIFile(const PoolFileRead &read);
    std::optional<QString> takeInMusicXMLFile(const PoolFileRead &read);
    std::optional<QString> takeInFFTFile(const PoolFileRead &read);
    /// Registers the undo step of a pool edit under `actionName`; `step` runs later on the pool, on
    /// the main thread and only while the document lives. Nothing without an undo manager.
    void registerPoolUndo(const QString &actionName, std::function<void(DocumentPool &)> step);
    void applyRenames(const RenameList &renames, const RenameList &inverse, const QString &actionName,
        const std::vector<TesselObject *> *resolved);
    /// The delete; `redoBypassingLock` marks the restore it registers (delete and restore).
    void deleteSubtree(const QString &id, bool bypassingLock, bool redoBypassingLock);
    /// The node cache's entries of a top-level object taken out of the tree, held by the redo that
    /// puts the same object back: while it stands unchanged its nodes are reused, not made again.
    struct TakenNodes
    {
        QList<std::pair<QString, std::pair<quint64, TesselNode>>> entries;
        QList<std::pair<QString, TesselNodeCache::ChildTrack>> tracks;
        QStringList aliasIDs;
    };
    void removeNewObject(const QString &objectID, const TesselObjectPtr &captured,
        const std::optional<std::pair<QString, QString>> &inLayer, const QString &actionName);
    void appendNewObject(const TesselObjectPtr &object, const std::optional<std::pair<QString, QString>> &inLayer,
        const QString &actionName, const std::shared_ptr<const TakenNodes> &nodes = nullptr);
    std::shared_ptr<const TakenNodes> takeCachedNodes(const QString &id);
    void returnCachedNodes(const TakenNodes &nodes);
    /// The tree refresh after `object` came to the top level: the object index takes it in when
    /// built (else the refresh drops it), and the reconcile looks at its subtree alone unless
    /// another request asks for more.
    void treeRefreshAddingTopLevel(const TesselObjectPtr &object);
    const TesselDocumentModel &model() const;
    TesselObjectPtr mediaFile(const QString &type, const QString &named) const;
    struct RecomputeRun;
    /// Starts the pair at the run's index, or closes the run after the last.
    void runNextRecompute(const std::shared_ptr<RecomputeRun> &run);
    /// Puts the recorded "csoundInstrument" values back and registers the opposite step.
    void applyCsoundInstruments(const QList<std::pair<QString, std::optional<TCValue>>> &values,
        const QList<std::pair<QString, std::optional<TCValue>>> &opposite, const QString &actionName);

    /// Makes `slot` (none for a step that keeps no form) the latest step's and empties the one before.
    void keepLatestStandingForm(const std::shared_ptr<std::optional<StandingForm>> &slot);
    void queueNumberedNameReconcile();
    void queueNumberedNameRun();
    /// The queued reconcile, a share of a turn at a time where it has many objects to look at.
    void runNumberedNameReconcile();
    void finishNumberedNameRun();
    struct NumberedNameRun;
    /// Records the subtrees put at the top level, when that is all the reconcile would do with them.
    bool recordAddedSubtrees(const std::vector<std::weak_ptr<TesselObject>> &added);
    /// Drops the node caches and counts the pool tree revision.
    void countTreeRevision();

    TesselDocument &m_document;
    ObjectNumbering m_numbering;
    /// What the queued reconcile looks at: the whole tree, else the objects of the scoped requests.
    bool m_reconcileWhole = false;
    std::optional<std::vector<std::weak_ptr<TesselObject>>> m_reconcileScope;
    /// Top-level subtrees added since the last reconcile, the rest of the tree left as recorded.
    std::optional<std::vector<std::weak_ptr<TesselObject>>> m_reconcileAdded;
    /// The reconcile under way over several turns.
    std::unique_ptr<NumberedNameRun> m_numberingRun;
    qint64 m_structureRevision{0};
    /// The standing form the latest subtree step holds for its opposite: only that one is kept (a
    /// step further back is reached through those after it, which each leave one).
    std::weak_ptr<std::optional<StandingForm>> m_latestStandingForm;
    QSet<QString> m_selectedTreeNodeIDs{};
    // Cache files and video import.
    QStringList m_pendingAudioExtraction;
    QStringList m_pendingCacheGeneration;
};

template <class Visit> void DocumentPool::forEachObjectInTreeOrder(Visit &&visit) const
{
    ObjectNumbering::forEachObjectInTreeOrder(model(), std::forward<Visit>(visit));
}
