#pragma once

#include "TesselApp/Document/EditRevisionTicker.h"

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/TCUndoManager.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Alias;
class Automation;
struct AutomationPointStream;
struct DocumentFileWrapper;
struct GestureState;
struct TesselNode;
class AliasSequence;
class Pot;
struct ParameterLink;
class DocumentCsound;
class DocumentInspector;
class DocumentLinks;
class DocumentNotices;
class DocumentObjectData;
class DocumentPlayback;
class DocumentPool;
class DocumentSettings;
class DocumentStrips;
class DocumentVideo;
class DocumentViewState;
class FunctionRuns;
class LinkUpkeep;
class SequenceGestures;
class TesselCanvas;
class ScriptValue;

/// "TesselDocumentErrorDomain": the domain of every failure to open a document.
extern const QString TesselDocumentErrorDomain;

struct StagedCacheData;
struct DocumentOpenAhead;

/// The one open document: its object model, revisions and edit tickers, the object index, the
/// location of its file, and one facet per area of the application that keeps that area's state.
/// Lives on the main thread.
class TesselDocument : public QObject
{
    Q_OBJECT

public:
    /// The code of a document that cannot be read (the platform's corrupt-file code).
    static constexpr long long CorruptFileErrorCode = 259;
    static constexpr const char *sessionValueKey = "tesselZendrySession";

    /// A new, untitled document: no objects, no strips, no session record.
    TesselDocument();
    ~TesselDocument() override;

    // Opening.
    /// The document of a file as the document controller hands it over. On failure: none, with an
    /// error of TesselDocumentErrorDomain and code 259 whose message is the explanation (also
    /// given as `recoverySuggestion`) and whose underlying error is the cause, when there is one.
    /// `ahead`, made of the wrapper's contents, is taken over in place of reading them again.
    static std::unique_ptr<TesselDocument> open(const DocumentFileWrapper &wrapper, TesselError *error = nullptr,
        QString *recoverySuggestion = nullptr, const std::shared_ptr<DocumentOpenAhead> &ahead = nullptr);
    /// The document built from a file's bytes; none with the model reader's error. `fileName` names
    /// the file in the notices of the open.
    static std::unique_ptr<TesselDocument> fromData(
        QByteArrayView data, TesselError *error = nullptr, const std::optional<QString> &fileName = std::nullopt);
    /// What an open of `data` works out before its document exists: the model, its values mended,
    /// its objects indexed and their stored keys migrated. Any thread (a worker, so that the main
    /// thread only takes the document in); one `open` or `fromDataAhead` takes it.
    static std::shared_ptr<DocumentOpenAhead> readAhead(QByteArrayView data);
    /// `fromData` of the bytes `ahead` was made of, taking over what it worked out.
    static std::unique_ptr<TesselDocument> fromDataAhead(
        DocumentOpenAhead &ahead, TesselError *error = nullptr, const std::optional<QString> &fileName = std::nullopt);
    /// The bytes of the noted file whose name is the wrapper's; none when it is not noted, and
    /// none with `error` set when reading it failed.
    static std::optional<QByteArray> readDirectly(const DocumentFileWrapper &wrapper, TesselError *error);
    /// Why `data` is not a readable document, given the reader's error.
    static QString openFailureDetail(QByteArrayView data, const TesselError &error);
    /// The first 40 bytes decoded, each character kept when it is one printable ASCII scalar and
    /// shown as "·" otherwise.
    static QString mappedPrefix(QByteArrayView data);
    /// {"de.dravolt.tessel"}; the writable types are the same.
    static QStringList readableContentTypes();

    // Saving.
    /// The bytes of the document file for a save to `destination`: captures the session record,
    /// writes the cached object data into the destination's cache folder, and asks the model for
    /// its property list. None with the model's error when it cannot write, or with the first cache
    /// file that could not be written. With `stagedCache` the cache files wait there, synced, for
    /// the caller to put them in place together with the document file.
    std::optional<QByteArray> snapshot(const std::optional<QString> &destination, TesselError *error = nullptr,
        StagedCacheData *stagedCache = nullptr);
    /// What `snapshot` reads of the live document, without the writing: the root value whose
    /// `TesselDocumentModel::dataRepresentation` (on any thread) gives the same bytes. None as `snapshot`.
    std::optional<TCDictionary> snapshotRoot(const std::optional<QString> &destination, TesselError *error = nullptr,
        StagedCacheData *stagedCache = nullptr);
    void saveSession();
    void restoreSession();
    /// Keeps the bytes of a session record that could not be read and tells the user.
    void keepUnreadSessionRecord(const QByteArray &bytes);

    // Facets.
    DocumentViewState &viewState() const { return *m_viewState; }
    DocumentSettings &settings() const { return *m_settings; }
    DocumentNotices &notices() const { return *m_notices; }
    DocumentPool &pool() const { return *m_pool; }
    DocumentStrips &strips() const { return *m_strips; }
    DocumentInspector &inspector() const { return *m_inspector; }
    DocumentLinks &links() const { return *m_links; }
    DocumentPlayback &playback() const { return *m_playback; }
    DocumentCsound &csound() const { return *m_csound; }
    DocumentVideo &video() const { return *m_video; }
    DocumentObjectData &objectData() const { return *m_objectData; }
    FunctionRuns &functions() const { return *m_functions; }
    TesselCanvas &canvas() const { return *m_canvas; }
    /// The canvas's gestures, for the facets below it that edit inside its sequence.
    SequenceGestures &sequenceGestures() const;

    // Model, revisions, tickers.
    TesselDocumentModel &model() const { return *m_model; }
    qint64 editRevision = 0;
    EditRevisionTicker &editTicker() { return m_editTicker; }
    /// The ticker kept for one top-level object, made at 0 on first use.
    EditRevisionTicker &editTicker(const QString &objectID);
    const QHash<QString, EditRevisionTicker *> &perObjectEditTickers() const { return m_perObjectEditTickers; }
    /// An ordinary edit: revision and document ticker advance, follow-up work is scheduled.
    void noteEdit();
    /// A live step of a gesture on `object`: only the revision and the ticker of its top-level root.
    void noteLiveEdit(const TesselObject &object);
    /// The topmost ancestor of `object` (the object itself when it has no parent).
    static const TesselObject &topLevelRoot(const TesselObject &object);

    /// The window's undo manager, not owned.
    QPointer<TCUndoManager> undoManager;
    /// The canvas gesture under way, if any, with what it collects for its end.
    GestureState &gesture() const { return *m_gesture; }
    int editedOutsideUndoCount = 0;
    /// Counts a change that registers no undo step and reports it to the change reporter on a
    /// later turn of the event loop.
    void markEditedOutsideUndo();

    const std::optional<QString> &currentDocumentURL() const { return m_currentDocumentURL; }
    /// Rebases (for a location) and reloads the Csound patch, then queues the missing-file
    /// announcement; setting the value it already has does nothing.
    void setCurrentDocumentURL(const std::optional<QString> &path);
    /// Raises the alert for the first missing patch file not announced yet; true when it did.
    bool announceMissingCsoundFiles();
    void schedulePlaybackPreparation();
    /// An edit that can change what a strip is ready to play: the readiness is worked out again.
    void noteReadinessEdit();
    /// Imports the audio file at `path` as a new pool object (the video facet's extracted sound).
    void importAudioFile(const QString &path);
    /// Runs `restore`, which puts back values of `sequence`'s children in place and answers those
    /// children (none when every card shows what it changed): the canvas remakes their cards alone.
    void restoreChildrenInPlace(
        const TesselObjectPtr &sequence, const std::function<std::optional<TesselObjectList>()> &restore);

    std::optional<QString> selectedTreeNodeID() const;
    std::optional<QString> selectedTreeNodeName();
    static QSet<QString> idsInSubtree(const TesselObject &object);
    /// Every key mapped to the object's numeric value for it, 0 for anything else.
    static QHash<QString, double> relaySnapshot(const TesselObject &object, const QSet<QString> &keys);

    // Object index.
    using ObjectIndex = QHash<QString, TesselObjectPtr>;
    const ObjectIndex &objectIndex();
    bool isObjectIndexBuilt() const { return m_cachedObjectIndex.has_value(); }
    /// Whether the object belongs to this document's tree; never builds the index.
    bool holds(const TesselObject &object) const;
    void indexAddedSubtree(const TesselObjectPtr &subtree, const TesselObject &parent);
    /// Indexes each of `results`, now a child of `parent` in the place of `leaving`'s object at its
    /// position: over that object's entry when the result holds its id and no children, else as an
    /// added subtree. `mayHoldLinkKeys` false: the caller knows that none holds a key ending in
    /// "Link". False, and nothing changes, without a built index that holds `parent`.
    bool indexInPlacesOf(const TesselObjectList &leaving, const TesselObjectList &results, const TesselObject &parent,
        bool mayHoldLinkKeys);
    /// Drops the index; the next objectIndex() rebuilds it.
    void resetObjectIndex()
    {
        m_cachedObjectIndex.reset();
        ++m_objectIndexRevision;
    }
    /// Moves whenever an entry of the index is added, replaced or removed, or the index is dropped:
    /// what was looked up in it under the same revision still holds.
    quint64 objectIndexRevision() const { return m_objectIndexRevision; }
    const QList<std::shared_ptr<AliasSequence>> &cachedAliasSequences() const { return m_kinds.aliasSequences; }
    std::pair<TesselNode, bool> resolvedAliasLockStateTracking(const TesselNode &node);
    // Index walk collections for the delete upkeep. Like the alias sequences they may hold objects
    // that left the tree since (`isIndexed` tells them apart), and twice an object indexed again.
    const std::vector<std::shared_ptr<Alias>> &cachedAliases() const { return m_kinds.aliases; }
    const std::vector<std::shared_ptr<Pot>> &cachedPots() const { return m_kinds.pots; }
    /// The objects holding an "…AutomationLink" value when indexed, and those given one since.
    const std::vector<std::shared_ptr<const TesselObject>> &cachedAutomationLinkHolders() const
    {
        return m_kinds.automationLinkHolders;
    }

    /// The objects of an index listed by kind beside it.
    struct IndexedKinds
    {
        QList<std::shared_ptr<AliasSequence>> aliasSequences;
        std::vector<std::shared_ptr<Alias>> aliases;
        std::vector<std::shared_ptr<Pot>> pots;
        std::vector<std::shared_ptr<const TesselObject>> automationLinkHolders;
        /// Indexed since the document's thread last took them over.
        std::vector<std::shared_ptr<Automation>> automations;
    };
    void noteAutomationLinkHolder(const TesselObject &object);
    /// Whether the index is built and maps the object's id to this very object.
    bool isIndexed(const TesselObject &object) const;
    /// Adds a new top-level subtree to a built index.
    void indexAddedTopLevelSubtree(const TesselObjectPtr &subtree);
    /// Takes a removed subtree's ids out of a built index, or drops the index when ids repeat.
    void unindexSubtree(const TesselObject &subtree);

    // Stored-key migrations.
    static const QList<std::pair<QString, QString>> &legacyFileStartKeyRenames();
    static const QStringList &strayKeys();
    static void migrateLegacyFileStartKeys(TesselDocumentModel &model);
    static void migrateLegacyFileStartKeys(TesselObject &object);
    static void migrateAutomationLinkModes(TesselDocumentModel &model);
    static void migrateAutomationLinkModes(TesselObject &object);
    static void removeStrayKeys(TesselDocumentModel &model);

    // Automation point streams and preview caches.
    /// Whether the link reads no curve: its source exists but carries no curve under the key
    /// ("absolute:" keys always read something).
    bool automationLinkReadsNothing(const ParameterLink &link);
    /// The curve that `key` of `object` is linked to, sampled on the absolute grid of `rate` Hz
    /// (limited to 1...500) over the event; with a quantum only the points whose rounded value
    /// changes. None without a duration or a readable automation link.
    std::optional<AutomationPointStream> automationPointStream(const TesselObject &object, const QString &key,
        double duration, double rate, std::optional<double> quantum = std::nullopt,
        std::optional<double> baseValue = std::nullopt);
    /// Where the preview frame cache of a linked video goes: the cache folder beside a saved
    /// document when the setting asks for it, else beside the video.
    QString videoPreviewCacheURL(const TesselObject &videoFile, const QString &filePath);
    /// Copies the preview caches made in this document's cache folder into `folder`, another
    /// document's (a Save As), where that document will look for them; none is replaced.
    void carryVideoPreviewCaches(const QString &folder);

    // New pool objects, the linked-file watch, retuning.
    static constexpr int linkedFileWatchIntervalMilliseconds = 2000;
    /// A new empty sequence (or automation) last at the top level, named, selected and undoable;
    /// answers its id.
    QString createEmptyPoolObject(bool automation);
    /// Starts the repeating check of the linked files, once.
    void startWatchingLinkedFiles();
    /// Re-derives the pitch values of every object with a positive frequency under the current
    /// reference; no undo. Answers how many objects it re-derived.
    qint64 retunePitchesToCurrentReference();

    /// Puts the object's own values back from its saved form, keeping its identity and children;
    /// registers no undo and reads no document state.
    /// `latestChildEnd`: the children's latest end where the caller found it while restoring them.
    static void restoreOwnValues(
        TesselObject &object, const TCDictionary &saved, std::optional<double> latestChildEnd = std::nullopt);

    /// Fills the six hook slots of the Csound patch.
    void wireCsoundPatch();

    // Scripting.
    /// Every object of the tree, top-level objects included.
    qint64 scriptingEventCount() const;
    /// {"contents", "strips", "objects", "events"}: hashes of the objects' saved forms and of the
    /// strips, to compare two moments of the document.
    ScriptValue scriptingFingerprint() const;

    /// Called with the name of each teardown step as it runs (tests follow the order with it).
    static std::function<void(const char *step)> &teardownProbe();

signals:
    /// Something the views draw changed (the Csound patch's drawing among it).
    void documentWillChange();
    /// The pool's structure revision moved: objects were added, removed, moved or renamed.
    void structureChanged();

private:
    explicit TesselDocument(std::unique_ptr<TesselDocumentModel> model);
    void indexSubtree(const TesselObjectPtr &object, ObjectIndex &index);
    void indexObject(const TesselObjectPtr &object, ObjectIndex &index);
    /// Lists the object by its kind, and as an automation link holder unless it is known to hold no
    /// key ending in "Link".
    void noteIndexedKind(const TesselObjectPtr &object, bool mayHoldLinkKeys);
    /// Builds the object index, adding to `linkKeyHolders` (when given) every object with a key
    /// ending in "Link"; answers whether the index holds every object of the tree (no shared ids).
    /// With `migrateStoredKeys`, each object's stored keys are migrated as it is indexed; the objects
    /// whose name is a tessel number are added to `numberedHolders` (when given), in tree order.
    bool buildObjectIndex(std::vector<const TesselObject *> *linkKeyHolders, bool migrateStoredKeys = false,
        std::vector<const TesselObject *> *numberedHolders = nullptr);
    /// `buildObjectIndex`'s walk over `roots` apart from any document (any thread): the index and
    /// the kinds in `index` and `kinds`, the number of objects met in `visited`.
    static bool indexObjects(const TesselObjectList &roots, ObjectIndex &index, IndexedKinds &kinds,
        std::size_t &visited, std::vector<const TesselObject *> *linkKeyHolders, bool migrateStoredKeys,
        std::vector<const TesselObject *> *numberedHolders);
    /// Lists the object in `kinds` by its kind, and as an automation link holder unless it is known
    /// to hold no key ending in "Link".
    static void listIndexedKind(const TesselObjectPtr &object, bool mayHoldLinkKeys, IndexedKinds &kinds);
    /// Takes an index built by `indexObjects` of this document's tree.
    void adoptObjectIndex(ObjectIndex &&index, IndexedKinds &&kinds, std::size_t visited, bool holdsEveryObject);
    /// The automations indexed on this thread are owned here.
    void adoptIndexedAutomations();

    std::unique_ptr<TesselDocumentModel> m_model;
    std::unique_ptr<GestureState> m_gesture;
    EditRevisionTicker m_editTicker;
    QHash<QString, EditRevisionTicker *> m_perObjectEditTickers;
    std::optional<QString> m_currentDocumentURL;
    /// The name of the file the document is being built from, before its location is set.
    std::optional<QString> m_openedFileName;
    std::optional<ObjectIndex> m_cachedObjectIndex;
    quint64 m_objectIndexRevision = 0;
    IndexedKinds m_kinds;
    QSet<const TesselObject *> m_notedAutomationLinkHolders;
    bool m_indexHoldsEveryObject = true;

    std::unique_ptr<DocumentViewState> m_viewState;
    std::unique_ptr<DocumentSettings> m_settings;
    std::unique_ptr<DocumentNotices> m_notices;
    std::unique_ptr<DocumentPool> m_pool;
    std::unique_ptr<DocumentStrips> m_strips;
    std::unique_ptr<DocumentInspector> m_inspector;
    std::unique_ptr<LinkUpkeep> m_linkUpkeep;
    std::unique_ptr<DocumentLinks> m_links;
    std::unique_ptr<DocumentPlayback> m_playback;
    std::unique_ptr<DocumentCsound> m_csound;
    std::unique_ptr<DocumentVideo> m_video;
    std::unique_ptr<DocumentObjectData> m_objectData;
    std::unique_ptr<FunctionRuns> m_functions;
    std::unique_ptr<TesselCanvas> m_canvas;
};
