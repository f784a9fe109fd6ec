#include "TesselApp/Document/TesselDocument.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include "TesselApp/Document/DocumentFileWrapper.h"
#include "TesselApp/Document/ObjectKeyScan.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentChangeReporter.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentObjectData.h"
#include "TesselApp/Document/DocumentOpenRepairs.h"
#include "TesselApp/Document/DocumentOpenSource.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/SessionValueReading.h"
#include "TesselApp/Document/TesselObjectDataCache.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Hub/FacetLinkUpkeep.h"
#include "TesselApp/Hub/PersistedSession.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/GestureState.h"
#include "TesselApp/Playback/DocumentEventPlayability.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Strips/StripCoding.h"
#include "TesselApp/Video/DocumentVideo.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/Pot.h>
#include <TesselCore/ObjectModel/TOKeys.h>
#include <TesselCore/TCFiles.h>
#include <TesselCore/TCParallelChunks.h>

#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <typeinfo>

const QString TesselDocumentErrorDomain = QStringLiteral("TesselDocumentErrorDomain");

namespace {

void probe(const char *step)
{
    if (const auto &observer = TesselDocument::teardownProbe())
        observer(step);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

TesselError openFailure(const QString &explanation, const TesselError *underlying)
{
    if (underlying != nullptr && underlying->isSet())
        return TesselError(TesselDocumentErrorDomain, TesselDocument::CorruptFileErrorCode, explanation, *underlying);
    return TesselError(TesselDocumentErrorDomain, TesselDocument::CorruptFileErrorCode, explanation);
}

void fail(TesselError *error, QString *recoverySuggestion, const QString &explanation, const TesselError *underlying)
{
    if (error != nullptr)
        *error = openFailure(explanation, underlying);
    if (recoverySuggestion != nullptr)
        *recoverySuggestion = explanation;
}

/// UTF-8 with one U+FFFD for each maximal subpart of an ill-formed sequence.
QString decodeUTF8Replacing(QByteArrayView bytes)
{
    QString out;
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.append(QChar(b));
            ++i;
            continue;
        }
        int need = 0;
        unsigned lower = 0x80;
        unsigned upper = 0xBF;
        char32_t scalar = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            scalar = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            scalar = b & 0x0F;
            if (b == 0xE0)
                lower = 0xA0;
            else if (b == 0xED)
                upper = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            scalar = b & 0x07;
            if (b == 0xF0)
                lower = 0x90;
            else if (b == 0xF4)
                upper = 0x8F;
        } else {
            out.append(QChar(0xFFFD));
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        bool complete = true;
        for (int k = 0; k < need; ++k, ++j) {
            const auto c = static_cast<unsigned char>(j < n ? bytes[j] : 0);
            if (j >= n || c < lower || c > upper) {
                complete = false;
                break;
            }
            scalar = (scalar << 6) | (c & 0x3F);
            lower = 0x80;
            upper = 0xBF;
        }
        if (complete) {
            // Appended unit by unit: QString::fromUcs4 would take a leading U+FEFF for a byte-order mark.
            if (QChar::requiresSurrogates(scalar)) {
                out.append(QChar(QChar::highSurrogate(scalar)));
                out.append(QChar(QChar::lowSurrogate(scalar)));
            } else {
                out.append(QChar(static_cast<char16_t>(scalar)));
            }
        } else {
            out.append(QChar(0xFFFD));
        }
        i = j;
    }
    return out;
}

template <class Visit> void walkTree(const TesselObjectPtr &object, const Visit &visit)
{
    visit(*object);
    for (const TesselObjectPtr &child : object->subObjects())
        walkTree(child, visit);
}

bool hasValue(const TesselObject &object, const QString &key)
{
    return !object.valueForKey(key).isNull();
}

void moveKey(TesselObject &object, const QString &from, const QString &to)
{
    if (!hasValue(object, from))
        return;
    if (!hasValue(object, to))
        object.setValueForKey(object.valueForKey(from), TCKey(to));
    object.removeObjectForKey(TCKey(from));
}

// The stored-key migrations' steps for one object (defined with the migrations below).
void migrateLegacyFileStartKeysOfObject(TesselObject &object);
void migrateAutomationLinkModesOfObject(TesselObject &object);
void removeStrayKeysOfObject(TesselObject &object);
/// False when none of the three steps can change the object.
bool mayNeedStoredKeyMigration(const TesselObject &object);
/// The subtree's objects, depth first (defined with the object index below).
void collectSubtree(const TesselObjectPtr &object, std::vector<const TesselObjectPtr *> &objects);

} // namespace

std::function<void(const char *)> &TesselDocument::teardownProbe()
{
    static std::function<void(const char *)> observer;
    return observer;
}

QStringList TesselDocument::readableContentTypes()
{
    return {QStringLiteral("de.dravolt.tessel")};
}

TesselDocument::TesselDocument()
    : TesselDocument(std::make_unique<TesselDocumentModel>())
{
    links().setUpParameterLinkGraph();
    wireCsoundPatch();
}

TesselDocument::TesselDocument(std::unique_ptr<TesselDocumentModel> model)
    : m_model(std::move(model))
    , m_gesture(std::make_unique<GestureState>())
    , m_viewState(std::make_unique<DocumentViewState>(*this))
    , m_settings(std::make_unique<DocumentSettings>(*this))
    , m_notices(std::make_unique<DocumentNotices>(*this))
    , m_pool(std::make_unique<DocumentPool>(*this))
    , m_strips(std::make_unique<DocumentStrips>(*this))
    , m_inspector(std::make_unique<DocumentInspector>(*this))
    , m_linkUpkeep(std::make_unique<FacetLinkUpkeep>(*this))
    , m_links(std::make_unique<DocumentLinks>(*this, *m_linkUpkeep))
    , m_playback(std::make_unique<DocumentPlayback>(*this))
    , m_csound(std::make_unique<DocumentCsound>(*this))
    , m_video(std::make_unique<DocumentVideo>(*this))
    , m_objectData(std::make_unique<DocumentObjectData>(*this))
    , m_functions(std::make_unique<FunctionRuns>(*this))
    , m_canvas(std::make_unique<TesselCanvas>(*this))
{
    m_canvas->playability = std::make_shared<DocumentEventPlayability>(*this);
    connect(m_pool.get(), &DocumentPool::structureRevisionChanged, this, &TesselDocument::structureChanged);
    viewState().setPoolAuxiliaryKind(
        DocumentViewState::auxiliaryKindFromDefaults(QStringLiteral("pref.defaultPoolAuxiliaryKind")));
    viewState().setInspectorAuxiliaryKind(
        DocumentViewState::auxiliaryKindFromDefaults(QStringLiteral("pref.defaultInspectorAuxiliaryKind")));
}

TesselDocument::~TesselDocument()
{
    // Players run on other threads and timers would fire into a half-destroyed document: stop
    // every piece of running work before anything is released.
    probe("stopPlayers");
    playback().stopPlayers();
    probe("stopLinkedFileWatch");
    pool().stopWork();
    probe("stopPlaybackPreparation");
    playback().stopPreparation();
    probe("removeObservers");
    links().removeObservers();
    probe("release");
    m_canvas.reset();
    m_functions.reset();
    m_objectData.reset();
    m_video.reset();
    m_csound.reset();
    m_playback.reset();
    m_links.reset();
    m_linkUpkeep.reset();
    m_inspector.reset();
    m_strips.reset();
    m_pool.reset();
    m_notices.reset();
    m_settings.reset();
    m_viewState.reset();
    qDeleteAll(m_perObjectEditTickers);
    m_perObjectEditTickers.clear();
    m_model.reset();
}

// MARK: Opening

/// What `TesselDocument::readAhead` works out, until an open takes it.
struct DocumentOpenAhead
{
    /// Made where the model is read: it notes the numbers the reading gives up on that thread.
    DocumentOpenRepairs repairs;
    std::unique_ptr<TesselDocumentModel> model;
    TesselError error;
    TesselDocument::ObjectIndex index;
    TesselDocument::IndexedKinds kinds;
    std::size_t visited = 0;
    bool holdsEveryObject = false;
    /// The objects that can hold a link and those named by a tessel number, as the index met them.
    std::vector<const TesselObject *> linkKeyHolders;
    std::vector<const TesselObject *> numberedHolders;
    bool taken = false;
};

std::unique_ptr<TesselDocument> TesselDocument::open(const DocumentFileWrapper &wrapper, TesselError *error,
    QString *recoverySuggestion, const std::shared_ptr<DocumentOpenAhead> &ahead)
{
    QByteArray bytes;
    if (wrapper.contents) {
        bytes = *wrapper.contents;
    } else {
        TesselError readError;
        const std::optional<QByteArray> read = readDirectly(wrapper, &readError);
        if (readError.isSet()) {
            if (error != nullptr)
                *error = readError;
            if (recoverySuggestion != nullptr)
                *recoverySuggestion = readError.message();
            return nullptr;
        }
        if (!read) {
            const QString text = QStringLiteral("Tessel was handed no file contents (regular file: ")
                + boolText(wrapper.isRegularFile) + QStringLiteral(", directory: ") + boolText(wrapper.isDirectory)
                + QStringLiteral(", name: ") + wrapper.fileName.value_or(QStringLiteral("none")) + QStringLiteral(").");
            qCCritical(DocumentOpenLog, "open failed, no contents: %s", qUtf8Printable(text));
            fail(error, recoverySuggestion, text, nullptr);
            return nullptr;
        }
        bytes = *read;
    }
    TesselError parseError;
    std::unique_ptr<TesselDocument> document = ahead && wrapper.contents && !ahead->taken
        ? fromDataAhead(*ahead, &parseError, wrapper.fileName)
        : fromData(bytes, &parseError, wrapper.fileName);
    if (!document) {
        const QString detail = openFailureDetail(bytes, parseError);
        qCCritical(DocumentOpenLog, "open failed, parse: %s", qUtf8Printable(detail));
        fail(error, recoverySuggestion, detail, &parseError);
        return nullptr;
    }
    return document;
}

std::optional<QByteArray> TesselDocument::readDirectly(const DocumentFileWrapper &wrapper, TesselError *error)
{
    const std::optional<QString> path = DocumentOpenSource::url(wrapper.fileName);
    if (!path)
        return std::nullopt;
    TesselError readError;
    std::optional<QByteArray> bytes = DocumentOpenSource::coordinatedRead(*path, &readError);
    if (!bytes) {
        const QString text = QStringLiteral("Tessel was handed no file contents and could not read the file itself: ")
            + readError.message();
        qCCritical(DocumentOpenLog, "open failed, direct read: %s", qUtf8Printable(readError.description()));
        if (error != nullptr)
            *error = openFailure(text, &readError);
        return std::nullopt;
    }
    qCInfo(DocumentOpenLog, "open: the file wrapper had no contents; read %ld bytes from the file itself",
        static_cast<long>(bytes->size()));
    return bytes;
}

QString TesselDocument::mappedPrefix(QByteArrayView data)
{
    const QString decoded = decodeUTF8Replacing(data.first(std::min<qsizetype>(40, data.size())));
    QString mapped;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, decoded);
    qsizetype start = 0;
    while (start < decoded.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end < 0 || end <= start)
            end = decoded.size();
        const QStringView cluster = QStringView(decoded).sliced(start, end - start);
        const bool kept = cluster.size() == 1 && cluster[0].unicode() >= 0x20 && cluster[0].unicode() < 0x7F;
        mapped.append(kept ? cluster[0] : QChar(0x00B7));
        start = end;
    }
    return mapped;
}

QString TesselDocument::openFailureDetail(QByteArrayView data, const TesselError &error)
{
    const QString description = error.message();
    if (data.isEmpty())
        return QStringLiteral("Tessel read the file as empty (0 bytes): ") + description;
    return QStringLiteral("Tessel could not read the document's contents (") + QString::number(data.size())
        + QStringLiteral(" bytes, beginning \"") + mappedPrefix(data) + QStringLiteral("\"): ") + description;
}

std::shared_ptr<DocumentOpenAhead> TesselDocument::readAhead(QByteArrayView data)
{
    auto ahead = std::make_shared<DocumentOpenAhead>();
    ahead->model = TesselDocumentModel::fromData(data, &ahead->error);
    ahead->repairs.stopNotingReads();
    if (!ahead->model)
        return ahead;
    ahead->repairs.repairValues(*ahead->model);
    // Built once here; the numbering and the link graph both use it. The objects that can hold
    // a link are noted on the way, so the link graph need not walk every object again: the
    // numbering's check in between reads the tree and changes no identifier and no link.
    // The stored-key migrations run in the same pass, before the document exists (their
    // notifications reach no observer): each step touches its own object only, and on a large
    // document a walk costs more in cache misses than the steps it runs.
    const auto index = [&](bool migrate) {
        ahead->index = {};
        ahead->kinds = {};
        ahead->linkKeyHolders.clear();
        ahead->numberedHolders.clear();
        ahead->holdsEveryObject = indexObjects(ahead->model->objects(), ahead->index, ahead->kinds, ahead->visited,
            &ahead->linkKeyHolders, migrate, &ahead->numberedHolders);
    };
    index(true);
    // An index short of objects, or one that holds an object without a usable id, has met ids the
    // model cannot tell apart: they are made new before anything keeps one.
    if ((!ahead->holdsEveryObject || ahead->index.contains(QString()))
        && ahead->repairs.repairIdentities(*ahead->model))
        index(false);
    return ahead;
}

std::unique_ptr<TesselDocument> TesselDocument::fromData(
    QByteArrayView data, TesselError *error, const std::optional<QString> &fileName)
{
    return fromDataAhead(*readAhead(data), error, fileName);
}

std::unique_ptr<TesselDocument> TesselDocument::fromDataAhead(
    DocumentOpenAhead &ahead, TesselError *error, const std::optional<QString> &fileName)
{
    ahead.taken = true;
    if (!ahead.model) {
        if (error != nullptr)
            *error = ahead.error;
        return nullptr;
    }
    DocumentOpenRepairs &repairs = ahead.repairs;
    std::unique_ptr<TesselDocument> document(new TesselDocument(std::move(ahead.model)));
    document->adoptObjectIndex(std::move(ahead.index), std::move(ahead.kinds), ahead.visited, ahead.holdsEveryObject);
    const std::vector<const TesselObject *> &linkKeyHolders = ahead.linkKeyHolders;
    std::vector<const TesselObject *> &numberedHolders = ahead.numberedHolders;
    const bool linkKeyHoldersAreComplete = ahead.holdsEveryObject;
    document->m_openedFileName = fileName;
    {
        SessionValueReading::NotedRepairs session;
        document->restoreSession();
        repairs.noteSessionRepairs(session.repairs);
    }
    repairs.repairStrips(document->strips(), *document->m_cachedObjectIndex);
    if (const std::optional<QString> repaired = repairs.notice(fileName)) {
        const std::optional<QString> earlier = document->notices().functionNotice();
        document->notices().setFunctionNotice(earlier ? *earlier + u' ' + *repaired : *repaired);
    }
    const int repeats = document->pool().establishNumberedNames(&*document->m_cachedObjectIndex, &numberedHolders);
    document->pool().dropUnusableTesselCounter();
    QString numberingNotice;
    if (repeats == 1)
        numberingNotice = QStringLiteral(
            "One object shares its tessel number with another — Edit > Renumber Duplicate Names gives it its own.");
    else if (repeats > 1)
        numberingNotice = QString::number(repeats)
            + QStringLiteral(" objects share a tessel number with another — Edit > Renumber Duplicate Names gives "
                             "each its own.");
    if (!numberingNotice.isEmpty()) {
        // A notice of the same open (the unread timeline) stays in front: the user must learn of both.
        const std::optional<QString> earlier = document->notices().functionNotice();
        document->notices().setFunctionNotice(earlier ? *earlier + u' ' + numberingNotice : numberingNotice);
    }
    document->links().setUpParameterLinkGraph();
    if (linkKeyHoldersAreComplete)
        document->links().rebuildParameterLinkDependencyGraph(linkKeyHolders);
    else
        document->links().rebuildParameterLinkDependencyGraph();
    document->wireCsoundPatch();
    return document;
}

// MARK: Saving and the session record

std::optional<QByteArray> TesselDocument::snapshot(
    const std::optional<QString> &destination, TesselError *error, StagedCacheData *stagedCache)
{
    std::optional<TCDictionary> root = snapshotRoot(destination, error, stagedCache);
    if (!root)
        return std::nullopt;
    TesselError writeError;
    QByteArray bytes = TesselDocumentModel::dataRepresentation(*root, &writeError);
    if (bytes.isEmpty() && writeError.isSet()) {
        if (error != nullptr)
            *error = writeError;
        return std::nullopt;
    }
    return bytes;
}

std::optional<TCDictionary> TesselDocument::snapshotRoot(
    const std::optional<QString> &destination, TesselError *error, StagedCacheData *stagedCache)
{
    saveSession();
    // The destination's own cache folder, never the one of the location before this save:
    // a Save As must leave the original document's cache untouched. A document file whose
    // data did not reach the folder is not written: saved, it would count as safe while the
    // data lives only in memory.
    if (const std::optional<QString> folder = TesselObjectDataCache::directoryURL(destination)) {
        QString failure;
        if (!objectData().writeCachedDataForAllObjects(*folder, &failure, stagedCache)) {
            TesselError::set(error, TCFileErrorDomain(), EIO, failure);
            return std::nullopt;
        }
        carryVideoPreviewCaches(*folder);
    }
    return model().rootDictionary();
}

void TesselDocument::saveSession()
{
    // A record that could not be read goes back as it was, so that a save does not replace the
    // timeline it holds with an empty one.
    if (const std::optional<QByteArray> &unread = strips().unreadSessionRecord) {
        model().setSessionValueForKey(TCValue(*unread), TCKey(sessionValueKey));
        return;
    }
    const DocumentViewState &view = viewState();
    PersistedSession session;
    session.strips = strips().strips();
    session.activeStripID = strips().activeStripID();
    session.pixelsPerSecond = view.pixelsPerSecond;
    session.scrollSeconds = view.scrollSeconds;
    session.poolAuxiliaryKind = view.poolAuxiliaryKind();
    session.inspectorAuxiliaryKind = view.inspectorAuxiliaryKind();
    session.showPool = view.showPool;
    session.showInspector = view.showInspector;
    session.showStripControls = view.showStripControls;
    session.showPlaybackPanel = view.showPlaybackPanel;
    session.outputSetup = view.outputSetup();
    session.showNotationPreview = view.showNotationPreview;
    session.notationPreviewWidth = view.notationPreviewWidth;
    session.notationPreviewDetached = view.notationPreviewDetached;
    session.notationPreviewAutoUpdate = view.notationPreviewAutoUpdate;
    CsoundDocumentPatch &patch = csound().csoundPatch();
    if (patch.hasAnything())
        session.csoundPatch = patch.settingsForSaving();
    session.showsCsoundClassPicker = view.showsCsoundClassPicker();
    session.windowFrame = view.windowFrame;
    patch.flushPendingWrites();
    const QByteArray bytes = session.encode();
    // An encoding failure keeps the previous record: the save goes on without a new one.
    if (!bytes.isEmpty())
        model().setSessionValueForKey(TCValue(bytes), TCKey(sessionValueKey));
}

namespace {

QString sessionFormName(const TCValue &value)
{
    if (value.isDictionary())
        return QStringLiteral("a dictionary that makes no record");
    if (value.isArray())
        return QStringLiteral("a list");
    if (value.isText())
        return QStringLiteral("a text");
    if (value.isBoolean())
        return QStringLiteral("a flag");
    if (value.isNumber())
        return QStringLiteral("a number");
    return QStringLiteral("a value of another kind");
}

} // namespace

void TesselDocument::restoreSession()
{
    const TCValue stored = model().sessionValueForKey(QLatin1StringView(sessionValueKey));
    if (stored.isNull())
        return;
    std::optional<PersistedSession> decoded;
    if (stored.isData()) {
        decoded = PersistedSession::decode(stored.data());
        if (!decoded) {
            keepUnreadSessionRecord(stored.data());
            return;
        }
    } else {
        // The record's fields stored in the document's own form rather than as its bytes: read as
        // they are when they make a record, and said either way.
        decoded = PersistedSession::fromValue(stored);
        SessionValueReading::NotedRepairs::note(decoded
                ? QStringLiteral("its record was stored as a dictionary, not as data; read as it is")
                : QStringLiteral("its record was stored as ") + sessionFormName(stored)
                    + QStringLiteral(", not as data; the strips start empty"));
        if (!decoded)
            return;
    }
    const PersistedSession &s = *decoded;
    DocumentViewState &view = viewState();
    strips().setStrips(s.strips);
    strips().setActiveStripID(s.activeStripID);
    view.pixelsPerSecond = s.pixelsPerSecond.value_or(view.pixelsPerSecond);
    view.scrollSeconds = s.scrollSeconds.value_or(view.scrollSeconds);
    if (s.poolAuxiliaryKind)
        view.setPoolAuxiliaryKind(*s.poolAuxiliaryKind);
    if (s.inspectorAuxiliaryKind)
        view.setInspectorAuxiliaryKind(*s.inspectorAuxiliaryKind);
    view.showPool = s.showPool.value_or(view.showPool);
    view.showInspector = s.showInspector.value_or(view.showInspector);
    view.showStripControls = s.showStripControls.value_or(view.showStripControls);
    view.showPlaybackPanel = s.showPlaybackPanel.value_or(view.showPlaybackPanel);
    view.setOutputSetup(s.outputSetup.value_or(OutputSetup::standard()));
    view.showNotationPreview = s.showNotationPreview.value_or(view.showNotationPreview);
    view.notationPreviewWidth = s.notationPreviewWidth;
    view.notationPreviewDetached = s.notationPreviewDetached.value_or(view.notationPreviewDetached);
    view.notationPreviewAutoUpdate = s.notationPreviewAutoUpdate.value_or(view.notationPreviewAutoUpdate);
    if (s.csoundPatch)
        csound().csoundPatch().restore(*s.csoundPatch);
    if (s.showsCsoundClassPicker)
        view.setShowsCsoundClassPicker(*s.showsCsoundClassPicker);
    view.windowFrame = s.windowFrame;
    view.windowFrameToRestore = s.windowFrame;
}

void TesselDocument::keepUnreadSessionRecord(const QByteArray &bytes)
{
    strips().unreadSessionRecord = bytes;
    // While a document is built from a file's bytes its location is not known yet, but the name is.
    QString name = QStringLiteral("Untitled");
    if (m_currentDocumentURL)
        name = QFileInfo(*m_currentDocumentURL).fileName();
    else if (m_openedFileName && !m_openedFileName->isEmpty())
        name = QFileInfo(*m_openedFileName).fileName();
    const std::optional<QString> fault = StripCoding::firstFault(bytes);
    notices().setFunctionNotice(QStringLiteral("The timeline of \u201C") + name
        + QStringLiteral("\u201D could not be read (") + fault.value_or(QStringLiteral("session record"))
        + QStringLiteral("); it is kept unchanged until you edit the strips."));
    // The first edit of what the record holds ends the keeping.
    DocumentStrips *timeline = &strips();
    const auto drop = [timeline] { timeline->dropUnreadSessionRecord(); };
    connect(timeline, &DocumentStrips::stripsChanged, timeline, drop, Qt::SingleShotConnection);
    connect(&viewState(), &DocumentViewState::outputSetupChanged, timeline, drop, Qt::SingleShotConnection);
}

// MARK: Revisions and tickers

EditRevisionTicker &TesselDocument::editTicker(const QString &objectID)
{
    EditRevisionTicker *&ticker = m_perObjectEditTickers[objectID];
    if (ticker == nullptr)
        ticker = new EditRevisionTicker();
    return *ticker;
}

void TesselDocument::noteEdit()
{
    ++editRevision;
    m_editTicker.advance();
    pool().scheduleCsoundAutomationPrewarm();
    schedulePlaybackPreparation();
    noteReadinessEdit();
}

void TesselDocument::noteLiveEdit(const TesselObject &object)
{
    ++editRevision;
    editTicker(topLevelRoot(object).uuid()).advance();
}

const TesselObject &TesselDocument::topLevelRoot(const TesselObject &object)
{
    const TesselObject *current = &object;
    TesselObjectPtr keep;
    while (TesselObjectPtr parent = current->superObject()) {
        keep = parent;
        current = keep.get();
    }
    return *current;
}

// MARK: Edited state, location, announcements

void TesselDocument::markEditedOutsideUndo()
{
    ++editedOutsideUndoCount;
    QMetaObject::invokeMethod(
        this,
        [] {
            if (const std::shared_ptr<DocumentChangeReporter> reporter = DocumentChangeReporter::installed())
                reporter->reportChangeDoneOnFirstOpenDocument();
        },
        Qt::QueuedConnection);
}

void TesselDocument::setCurrentDocumentURL(const std::optional<QString> &path)
{
    if (path == m_currentDocumentURL)
        return;
    const std::optional<QString> old = m_currentDocumentURL;
    m_currentDocumentURL = path;
    CsoundDocumentPatch &patch = csound().csoundPatch();
    if (old)
        patch.rebase(*old);
    patch.reloadFromDisk();
    QMetaObject::invokeMethod(
        this, [this] { announceMissingCsoundFiles(); }, Qt::QueuedConnection);
}

bool TesselDocument::announceMissingCsoundFiles()
{
    DocumentCsound &c = csound();
    if (c.csoundMissingFile())
        return false;
    for (const CsoundDocumentPatch::MissingFile &file : c.csoundPatch().missingFiles()) {
        if (c.announcedMissingCsoundFiles.contains(file.path))
            continue;
        c.announcedMissingCsoundFiles.insert(file.path);
        c.setCsoundMissingFile(file);
        return true;
    }
    return false;
}

void TesselDocument::schedulePlaybackPreparation()
{
    playback().schedulePlaybackPreparation();
}

void TesselDocument::noteReadinessEdit()
{
    playback().noteReadinessEdit();
}

void TesselDocument::importAudioFile(const QString &path)
{
    pool().importAudioFile(path);
}

void TesselDocument::restoreChildrenInPlace(
    const TesselObjectPtr &sequence, const std::function<std::optional<TesselObjectList>()> &restore)
{
    canvas().restoreChildrenInPlace(sequence, restore);
}

std::optional<QString> TesselDocument::selectedTreeNodeID() const
{
    const QSet<QString> &selected = pool().selectedTreeNodeIDs();
    if (selected.size() != 1)
        return std::nullopt;
    return *selected.begin();
}

std::optional<QString> TesselDocument::selectedTreeNodeName()
{
    const std::optional<QString> id = selectedTreeNodeID();
    if (!id)
        return std::nullopt;
    const ObjectIndex &index = objectIndex();
    const auto found = index.constFind(*id);
    if (found == index.constEnd())
        return std::nullopt;
    const TCValue name = found.value()->valueForKey(u"name");
    if (!name.isText())
        return std::nullopt;
    return name.text();
}

QSet<QString> TesselDocument::idsInSubtree(const TesselObject &object)
{
    QSet<QString> ids{object.uuid()};
    for (const TesselObjectPtr &child : object.subObjects())
        ids.unite(idsInSubtree(*child));
    return ids;
}

QHash<QString, double> TesselDocument::relaySnapshot(const TesselObject &object, const QSet<QString> &keys)
{
    QHash<QString, double> values;
    for (const QString &key : keys) {
        const TCValue value = object.valueForKey(key);
        values.insert(key, value.isNumber() ? TOFiniteOrZero(value.realValue()) : 0.0);
    }
    return values;
}

// MARK: Hooks

void TesselDocument::wireCsoundPatch()
{
    CsoundDocumentPatch &patch = csound().csoundPatch();
    const QPointer<TesselDocument> self(this);
    patch.documentURL = [self]() -> std::optional<QString> { return self ? self->currentDocumentURL() : std::nullopt; };
    patch.markDocumentChanged = [self] {
        if (self)
            self->markEditedOutsideUndo();
    };
    patch.outputChannelCount
        = [self]() -> qint64 { return self ? std::max<qint64>(1, self->viewState().outputSetup().channels) : 2; };
    patch.log = [self](const QString &line) {
        if (self)
            self->playback().logs()->appendCsoundLine(line);
    };
    patch.applied = [self] {
        if (self)
            self->csound().prepareCsoundInBackground();
    };
    // The events a Csound strip can play follow the instruments the patch has now.
    for (auto signal : {&CsoundDocumentPatch::settingsChanged, &CsoundDocumentPatch::fileSourceChanged,
             &CsoundDocumentPatch::fileInstrumentsChanged, &CsoundDocumentPatch::fileNamesChanged})
        connect(&patch, signal, this, [this] { playback().noteCsoundPatchChange(); });
    patch.drawingChanged = [self] {
        if (self)
            emit self->documentWillChange();
    };
}

// MARK: Object index

void TesselDocument::indexSubtree(const TesselObjectPtr &object, ObjectIndex &index)
{
    indexObject(object, index);
    for (const TesselObjectPtr &child : object->subObjects())
        indexSubtree(child, index);
}

void TesselDocument::indexObject(const TesselObjectPtr &object, ObjectIndex &index)
{
    // The fetched id is moved in: a copy cost one more count change on every object's id text.
    index.emplace(object->uuid(), object);
    noteIndexedKind(object, true);
}

void TesselDocument::noteIndexedKind(const TesselObjectPtr &object, bool mayHoldLinkKeys)
{
    // Every entry added or replaced is noted here.
    ++m_objectIndexRevision;
    listIndexedKind(object, mayHoldLinkKeys, m_kinds);
    if (!m_kinds.automations.empty())
        adoptIndexedAutomations();
}

void TesselDocument::listIndexedKind(const TesselObjectPtr &object, bool mayHoldLinkKeys, IndexedKinds &kinds)
{
    // The kinds are final, so one type read sorts the object.
    const std::type_info &kind = typeid(*object);
    if (kind == typeid(AliasSequence))
        kinds.aliasSequences.append(std::static_pointer_cast<AliasSequence>(object));
    else if (kind == typeid(Alias))
        kinds.aliases.push_back(std::static_pointer_cast<Alias>(object));
    else if (kind == typeid(Pot))
        kinds.pots.push_back(std::static_pointer_cast<Pot>(object));
    else if (kind == typeid(Automation))
        kinds.automations.push_back(std::static_pointer_cast<Automation>(object));
    if (!mayHoldLinkKeys)
        return;
    const TCDictionary &values = object->dictionary();
    if (std::any_of(values.begin(), values.end(), [](const TCDictionaryEntry &entry) {
            const QStringView key = entry.key.view();
            return key.size() > 14 && key.back() == u'k' && key.endsWith(u"AutomationLink");
        }))
        kinds.automationLinkHolders.push_back(object);
}

void TesselDocument::adoptIndexedAutomations()
{
    // A function run makes its automation on a worker, and an open reads its objects on one; left
    // owned there, the curve it prepares for playback would never be built on this thread and every
    // linked value would read flat.
    if (QThread::currentThread() == thread())
        for (const std::shared_ptr<Automation> &automation : m_kinds.automations)
            automation->adoptOwningThread();
    m_kinds.automations.clear();
}

bool TesselDocument::isIndexed(const TesselObject &object) const
{
    if (!m_cachedObjectIndex)
        return false;
    const auto found = m_cachedObjectIndex->constFind(object.uuid());
    return found != m_cachedObjectIndex->constEnd() && found.value().get() == &object;
}

void TesselDocument::noteAutomationLinkHolder(const TesselObject &object)
{
    // An unbuilt index finds the holder itself when it is built.
    if (!m_cachedObjectIndex || m_notedAutomationLinkHolders.contains(&object) || !isIndexed(object))
        return;
    // Kept alive by the list, so the address stays this object's while it is noted.
    if (std::shared_ptr<const TesselObject> held = object.weak_from_this().lock()) {
        m_notedAutomationLinkHolders.insert(&object);
        m_kinds.automationLinkHolders.push_back(std::move(held));
    }
}

void TesselDocument::indexAddedTopLevelSubtree(const TesselObjectPtr &subtree)
{
    if (!m_cachedObjectIndex)
        return;
    indexSubtree(subtree, *m_cachedObjectIndex);
}

void TesselDocument::unindexSubtree(const TesselObject &subtree)
{
    if (!m_cachedObjectIndex)
        return;
    // With an id held twice the other holder would leave the index too.
    if (!m_indexHoldsEveryObject) {
        resetObjectIndex();
        return;
    }
    const auto found = m_cachedObjectIndex->constFind(subtree.uuid());
    if (found != m_cachedObjectIndex->constEnd() && found.value().get() == &subtree) {
        m_cachedObjectIndex->erase(found);
        ++m_objectIndexRevision;
    }
    for (const TesselObjectPtr &child : subtree.subObjects())
        unindexSubtree(*child);
}

namespace {

void collectSubtree(const TesselObjectPtr &object, std::vector<const TesselObjectPtr *> &objects)
{
    objects.push_back(&object);
    for (const TesselObjectPtr &child : object->subObjects())
        collectSubtree(child, objects);
}

} // namespace

const TesselDocument::ObjectIndex &TesselDocument::objectIndex()
{
    if (!m_cachedObjectIndex)
        buildObjectIndex(nullptr);
    return *m_cachedObjectIndex;
}

bool TesselDocument::buildObjectIndex(std::vector<const TesselObject *> *linkKeyHolders, bool migrateStoredKeys,
    std::vector<const TesselObject *> *numberedHolders)
{
    ObjectIndex index;
    IndexedKinds kinds;
    std::size_t visited = 0;
    const bool holdsEveryObject
        = indexObjects(model().objects(), index, kinds, visited, linkKeyHolders, migrateStoredKeys, numberedHolders);
    adoptObjectIndex(std::move(index), std::move(kinds), visited, holdsEveryObject);
    return holdsEveryObject;
}

void TesselDocument::adoptObjectIndex(
    ObjectIndex &&index, IndexedKinds &&kinds, std::size_t visited, bool holdsEveryObject)
{
    m_cachedObjectIndex = std::move(index);
    m_kinds = std::move(kinds);
    m_notedAutomationLinkHolders.clear();
    // One step per entry, as indexing them one by one would have moved it, and one for the index.
    m_objectIndexRevision += visited + 1;
    m_indexHoldsEveryObject = holdsEveryObject;
    adoptIndexedAutomations();
}

bool TesselDocument::indexObjects(const TesselObjectList &roots, ObjectIndex &index, IndexedKinds &kinds,
    std::size_t &visited, std::vector<const TesselObject *> *linkKeyHolders, bool migrateStoredKeys,
    std::vector<const TesselObject *> *numberedHolders)
{
    // In the order indexSubtree visits them, so an identifier held twice keeps the same object.
    std::vector<const TesselObjectPtr *> objects;
    for (const TesselObjectPtr &root : roots)
        collectSubtree(root, objects);
    // Sized once: growing a hash of a large document step by step costs more than a count.
    // Twice the room: every probe past the first compares an identifier text elsewhere in
    // memory, and a quarter-full table spares most of those misses.
    index.reserve(2 * qsizetype(objects.size()));
    // In groups: each object's identifier text (and the keys looked at below) is fetched ahead
    // of its insert, whose reference counts hold back the reads behind them.
    constexpr std::size_t group = 16;
    for (std::size_t first = 0; first < objects.size(); first += group) {
        const std::size_t last = std::min(objects.size(), first + group);
        for (std::size_t i = first; i < last; ++i) {
            const TCDictionary &values = (*objects[i])->dictionary();
            if (const TCValue *id = values.find(u"id"))
                __builtin_prefetch(id->textView().data());
            if (linkKeyHolders != nullptr || migrateStoredKeys || numberedHolders != nullptr) {
                const auto *end = reinterpret_cast<const char *>(values.end());
                for (const auto *line = reinterpret_cast<const char *>(values.begin()); line < end; line += 64)
                    __builtin_prefetch(line);
            }
        }
        for (std::size_t i = first; i < last; ++i) {
            TesselObject &object = **objects[i];
            // Every object with a key ending in "Link" may need migrating, so one that does not
            // is no link holder either.
            bool mayHoldLinks = true;
            if (migrateStoredKeys) {
                mayHoldLinks = mayNeedStoredKeyMigration(object);
                if (mayHoldLinks) {
                    migrateLegacyFileStartKeysOfObject(object);
                    migrateAutomationLinkModesOfObject(object);
                    removeStrayKeysOfObject(object);
                }
            }
            if (numberedHolders != nullptr)
                if (const TCValue *name = object.dictionary().find(u"name");
                    name != nullptr && name->isText() && ObjectNumbering::tesselNumber(name->textView()))
                    numberedHolders->push_back(&object);
            // The fetched id is moved in: a copy cost one more count change on every object's id text.
            index.emplace(object.uuid(), *objects[i]);
            listIndexedKind(*objects[i], true, kinds);
            // While its keys are in the cache.
            if (linkKeyHolders != nullptr && mayHoldLinks) {
                const TCDictionary &values = object.dictionary();
                if (std::any_of(values.begin(), values.end(),
                        [](const TCDictionaryEntry &entry) { return keyEndsWith(entry.key.view(), u"Link"); }))
                    linkKeyHolders->push_back(objects[i]->get());
            }
        }
    }
    visited = objects.size();
    return index.size() == qsizetype(objects.size());
}

bool TesselDocument::holds(const TesselObject &object) const
{
    if (m_cachedObjectIndex) {
        const auto found = m_cachedObjectIndex->constFind(object.uuid());
        if (found != m_cachedObjectIndex->constEnd() && found.value().get() == &object)
            return true;
    }
    const TesselObject *top = &topLevelRoot(object);
    const TesselObjectList &roots = model().objects();
    return std::any_of(roots.begin(), roots.end(), [top](const TesselObjectPtr &root) { return root.get() == top; });
}

void TesselDocument::indexAddedSubtree(const TesselObjectPtr &subtree, const TesselObject &parent)
{
    if (!m_cachedObjectIndex)
        return;
    const auto found = m_cachedObjectIndex->constFind(parent.uuid());
    if (found == m_cachedObjectIndex->constEnd() || found.value().get() != &parent)
        return;
    indexSubtree(subtree, *m_cachedObjectIndex);
}

bool TesselDocument::indexInPlacesOf(
    const TesselObjectList &leaving, const TesselObjectList &results, const TesselObject &parent, bool mayHoldLinkKeys)
{
    if (!m_cachedObjectIndex || leaving.size() != results.size())
        return false;
    ObjectIndex &index = *m_cachedObjectIndex;
    if (const auto found = index.constFind(parent.uuid()); found == index.constEnd() || found.value().get() != &parent)
        return false;
    // The numbering's records may share this table, its keys being the ids they hold: a result taking
    // its event's entry would copy the whole table for them, though no key changes. They let go of it
    // meanwhile, and share it again before a key comes.
    RecordedObjectIDs &records = pool().knownObjectIDs;
    bool lent = records.sharesTableOf(index);
    if (lent)
        records.lendTable();
    const auto shareAgain = [&] {
        if (lent)
            records.shareAgain(index);
        lent = false;
    };
    // A large take-in looks every result's entry up at once, reading the index only, then takes the
    // entries in order; should one result not take its event's entry, the list goes the way below.
    if (results.size() >= TCParallelPassThreshold) {
        index.detach();
        const ObjectIndex &reading = index;
        std::vector<TesselObjectPtr *> entries(results.size());
        std::atomic<bool> everyOne = true;
        TCParallelPass(results.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end && everyOne.load(std::memory_order_relaxed); ++k) {
                const TesselObject &result = *results[k];
                const TCValue *id = result.dictionary().findKey(TOKeys::id());
                if (id == nullptr || !id->isText() || !result.subObjects().empty()) {
                    everyOne = false;
                    return;
                }
                const QStringView view = id->textView();
                const auto found = reading.constFind(QString::fromRawData(view.data(), view.size()));
                if (found == reading.constEnd() || found.value().get() != leaving[k].get()) {
                    everyOne = false;
                    return;
                }
                // The index is this document's alone (detached above) and nothing is added to it
                // before the entries are written: the place of each value stands.
                entries[k] = const_cast<TesselObjectPtr *>(&found.value());
            }
        });
        if (everyOne) {
            // Each entry is written by itself, and the events it held stay alive in `leaving`: the
            // writes, a cache miss each, go on several threads too.
            TCParallelPass(results.size(), [&](std::size_t begin, std::size_t end) {
                for (std::size_t k = begin; k < end; ++k)
                    *entries[k] = results[k];
            });
            // Each result's kind, and each of its keys where it may hold a link, are read on several
            // threads as well: one after another they held the take-in some 10 ms. The lists of the
            // slices are joined in the results' order.
            std::mutex joining;
            std::vector<std::pair<std::size_t, IndexedKinds>> parts;
            TCParallelPass(results.size(), [&](std::size_t begin, std::size_t end) {
                IndexedKinds part;
                for (std::size_t k = begin; k < end; ++k)
                    listIndexedKind(results[k], mayHoldLinkKeys, part);
                const std::lock_guard lock(joining);
                parts.emplace_back(begin, std::move(part));
            });
            std::sort(parts.begin(), parts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
            const auto join = [](auto &into, auto &from) {
                into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
            };
            for (auto &[begin, part] : parts) {
                m_kinds.aliasSequences.append(part.aliasSequences);
                join(m_kinds.aliases, part.aliases);
                join(m_kinds.pots, part.pots);
                join(m_kinds.automationLinkHolders, part.automationLinkHolders);
                join(m_kinds.automations, part.automations);
            }
            m_objectIndexRevision += quint64(results.size());
            if (!m_kinds.automations.empty())
                adoptIndexedAutomations();
            shareAgain();
            return true;
        }
    }
    for (std::size_t k = 0; k < results.size(); ++k) {
        const TesselObjectPtr &result = results[k];
        const TCValue *id = result->dictionary().findKey(TOKeys::id());
        if (id == nullptr || !id->isText() || !result->subObjects().empty()) {
            shareAgain();
            indexSubtree(result, index);
            continue;
        }
        // Looked up through the stored text itself: a copy of each id costs two count changes.
        const QStringView view = id->textView();
        const auto found = index.find(QString::fromRawData(view.data(), view.size()));
        if (found == index.end() || found.value().get() != leaving[k].get()) {
            shareAgain();
            indexSubtree(result, index);
            continue;
        }
        found.value() = result;
        noteIndexedKind(result, mayHoldLinkKeys);
    }
    shareAgain();
    return true;
}

std::pair<TesselNode, bool> TesselDocument::resolvedAliasLockStateTracking(const TesselNode &node)
{
    // Nothing is copied for a node that stands, nor its children until one of them changes: most
    // subtrees hold no alias.
    const auto resolve = [this](const TesselNode &node, const auto &self) -> std::optional<TesselNode> {
        // Only an alias's own lock differs from its node's: any other leaf stands, and this pass meets
        // every node of the pool on each refresh.
        const bool isAlias = node.type == u"Alias";
        const bool isAliasSequence = node.type == u"AliasSequence";
        if (node.children.isEmpty() && !isAlias && !isAliasSequence)
            return std::nullopt;
        std::optional<TesselNodeList> changedChildren;
        for (qsizetype i = 0; i < node.children.size(); ++i)
            if (std::optional<TesselNode> resolved = self(node.children.at(i), self)) {
                if (!changedChildren)
                    changedChildren = node.children;
                (*changedChildren)[i] = std::move(*resolved);
            }
        const TesselNodeList &children = changedChildren ? *changedChildren : node.children;
        bool locked = false;
        if (node.isEffectivelyLocked) {
            locked = true;
        } else if (isAlias) {
            const ObjectIndex &index = objectIndex();
            if (const auto alias = std::dynamic_pointer_cast<Alias>(index.value(node.id))) {
                const TCValue target = alias->targetID();
                if (target.isText()) {
                    const TesselObjectPtr targetObject = index.value(target.text());
                    locked = targetObject && targetObject->isEffectivelyLocked();
                }
            }
        } else if (isAliasSequence) {
            locked = !children.isEmpty() && std::all_of(children.cbegin(), children.cend(), [](const TesselNode &c) {
                return c.isEffectivelyLocked;
            });
        }
        if (locked == node.isEffectivelyLocked && !changedChildren)
            return std::nullopt;
        TesselNode resolved = node;
        if (changedChildren)
            resolved.children = std::move(*changedChildren);
        resolved.isEffectivelyLocked = locked;
        return resolved;
    };
    if (std::optional<TesselNode> resolved = resolve(node, resolve))
        return {std::move(*resolved), true};
    return {node, false};
}

// MARK: Migrations

const QList<std::pair<QString, QString>> &TesselDocument::legacyFileStartKeyRenames()
{
    static const QList<std::pair<QString, QString>> renames{
        {QStringLiteral("audioFileStart"), QStringLiteral("audioStart")},
        {QStringLiteral("videoFileStart"), QStringLiteral("videoStart")}};
    return renames;
}

const QStringList &TesselDocument::strayKeys()
{
    static const QStringList keys{QStringLiteral("positionYB")};
    return keys;
}

void TesselDocument::migrateLegacyFileStartKeys(TesselDocumentModel &model)
{
    for (const TesselObjectPtr &root : model.objects())
        migrateLegacyFileStartKeys(*root);
}

void TesselDocument::migrateLegacyFileStartKeys(TesselObject &object)
{
    migrateLegacyFileStartKeysOfObject(object);
    for (const TesselObjectPtr &child : object.subObjects())
        migrateLegacyFileStartKeys(*child);
}

namespace {

void migrateLegacyFileStartKeysOfObject(TesselObject &object)
{
    // The renames and their link keys, made once rather than per object.
    static const QList<std::pair<QString, QString>> moves = [] {
        QList<std::pair<QString, QString>> all;
        for (const auto &[from, to] : TesselDocument::legacyFileStartKeyRenames()) {
            all.append({from, to});
            all.append({from + QStringLiteral("Link"), to + QStringLiteral("Link")});
        }
        return all;
    }();
    for (const auto &[from, to] : moves)
        moveKey(object, from, to);
    for (const TCKey &key : keysEndingWith(object, u"Link")) {
        const TCValue link = object.valueForKey(key.view());
        if (!link.isDictionary())
            continue;
        const TCValue sourceKey = link.value(u"sourceKey");
        if (!sourceKey.isText())
            continue;
        for (const auto &[from, to] : TesselDocument::legacyFileStartKeyRenames()) {
            if (sourceKey.textView() != from)
                continue;
            TCDictionary rewritten = link.dictionary();
            rewritten.insert(TCKey("sourceKey"), TCValue(to));
            object.setValueForKey(TCValue(std::move(rewritten)), key);
            break;
        }
    }
}

void migrateAutomationLinkModesOfObject(TesselObject &object)
{
    for (const TCKey &key : keysEndingWith(object, u"AutomationLink")) {
        const TCValue link = object.valueForKey(key.view());
        if (!link.isDictionary() || link.dictionary().contains(u"mode"))
            continue;
        TCDictionary withMode = link.dictionary();
        withMode.insert(TCKey("mode"), TCValue(QStringLiteral("additive")));
        object.setValueForKey(TCValue(std::move(withMode)), key);
    }
}

bool mayNeedStoredKeyMigration(const TesselObject &object)
{
    // One pass over the stored keys; most objects have none of these, and a lookup per migrated
    // key cost more than the rest of the migrations together.
    const auto &renames = TesselDocument::legacyFileStartKeyRenames();
    const QStringList &strays = TesselDocument::strayKeys();
    for (const TCDictionaryEntry &entry : object.dictionary()) {
        const QStringView key = entry.key.view();
        if (keyEndsWith(key, u"Link"))
            return true;
        for (const auto &rename : renames)
            if (key.size() == rename.first.size() && key == rename.first)
                return true;
        for (const QString &stray : strays)
            if (key.size() == stray.size() && key == stray)
                return true;
    }
    return false;
}

void removeStrayKeysOfObject(TesselObject &object)
{
    for (const QString &key : TesselDocument::strayKeys())
        if (hasValue(object, key))
            object.removeObjectForKey(TCKey(key));
}

} // namespace

void TesselDocument::migrateAutomationLinkModes(TesselDocumentModel &model)
{
    for (const TesselObjectPtr &root : model.objects())
        migrateAutomationLinkModes(*root);
}

void TesselDocument::migrateAutomationLinkModes(TesselObject &object)
{
    migrateAutomationLinkModesOfObject(object);
    for (const TesselObjectPtr &child : object.subObjects())
        migrateAutomationLinkModes(*child);
}

void TesselDocument::removeStrayKeys(TesselDocumentModel &model)
{
    for (const TesselObjectPtr &root : model.objects())
        walkTree(root, removeStrayKeysOfObject);
}

SequenceGestures &TesselDocument::sequenceGestures() const
{
    return *m_canvas;
}
