/*
 * Points pool objects at other media files and keeps name references in step when such an object
 * is renamed. A relink resolves the object by id, records its old values, writes the new path and
 * whatever the header reader returns, refreshes the pool and registers an undo step. repairPath
 * finds the new path itself: it collects search roots from the document, searches on a worker
 * thread and ends in relinkFile. followRename rewrites references in the object tree and in
 * strips, with undo steps that look objects up again by id. Undo closures hold the document
 * through a QPointer and do nothing once it is gone.
 */
#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/MediaFileSearch.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Pool/MediaHeaderReaders.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/TCUndoManager.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include <algorithm>

namespace {

constexpr std::int64_t repairSearchDepth = 4;
constexpr std::int64_t repairVisitLimit = 20000;

// The translation context is fixed to "DocumentPool", so catalog entries for these names have to
// sit under it; without an entry Qt returns the English text unchanged.
QString actionName(const char *text)
{
    return QCoreApplication::translate("DocumentPool", text);
}

/// One value a relink replaces, as it was: none when the object had no value under the key.
struct RelinkRecord
{
    TCKey key;
    std::optional<TCValue> old;
};
using RelinkRecords = QList<RelinkRecord>;

// A null value is recorded as none, which makes restoreRelink remove the key instead of storing a
// null under it.
RelinkRecord keep(const TesselObject &object, const char *key)
{
    const TCValue value = object.valueForKey(QLatin1StringView(key));
    return {TCKey(key), value.isNull() ? std::nullopt : std::optional<TCValue>(value)};
}

/// Kept only when it has the type the relink writes; anything else counts as absent, so undo
/// removes it rather than putting back a value of the wrong kind.
RelinkRecord keepIf(const TesselObject &object, const char *key, bool (TCValue::*hasType)() const noexcept)
{
    // For example, a number stored under "filePath" fails isText, so the record holds none and
    // undo removes the key.
    const TCValue value = object.valueForKey(QLatin1StringView(key));
    return {TCKey(key), (value.*hasType)() ? std::optional<TCValue>(value) : std::nullopt};
}

// The key list has to name each key the caller is about to write. A key left out would keep its
// new value after undo.
RelinkRecords keepAll(const TesselObject &object, std::initializer_list<const char *> keys)
{
    RelinkRecords records;
    for (const char *key : keys)
        records.append(keep(object, key));
    return records;
}

// Takes the maximum over all notes because the last note to start need not end last: a note from 0
// s lasting 4 s outlasts one from 1 s lasting 0.5 s, giving 4. With no notes the result is 0.
template <class Notes> double latestNoteEnd(const Notes &notes, double (*end)(const typename Notes::value_type &))
{
    double latest = 0;
    for (const auto &note : notes)
        latest = std::max(latest, end(note));
    return latest;
}

double midiNoteEnd(const TesselMIDIDecodedNote &note)
{
    return note.startSeconds() + note.durationSeconds();
}

double scoreNoteEnd(const TesselMusicXMLDecodedNote &note)
{
    return note.startSeconds + note.durationSeconds;
}

// Writes through the plain key so that one helper serves each of the file classes here.
void setDuration(TesselObject &object, double seconds)
{
    object.setValueForKey(TCValue(seconds), TCKey("duration"));
}

void refreshAll(DocumentPool &pool)
{
    pool.treeRefresh();
    pool.valueRefresh();
    pool.structureRefresh();
}

// Looks the object up by id when undo runs, since it may have left the document by then; in that
// case no value is written and just the refresh happens.
void restoreRelink(TesselDocument &document, const QString &nodeID, const RelinkRecords &records)
{
    if (const TesselObjectPtr object = document.objectIndex().value(nodeID)) {
        for (const RelinkRecord &record : records) {
            if (record.old)
                object->setValueForKey(*record.old, record.key);
            else
                object->removeObjectForKey(record.key);
        }
    }
    refreshAll(document.pool());
}

/// The relink has no opposite step: once undone it cannot be redone.
void registerRelinkUndo(TesselDocument &document, const QString &nodeID, RelinkRecords records, const QString &name)
{
    TCUndoManager *undo = document.undoManager;
    if (undo == nullptr)
        return;
    // The undo closure can outlive the document. The QPointer turns null when the document is
    // destroyed, and the closure then returns without touching it.
    const QPointer<TesselDocument> guarded(&document);
    undo->registerUndo(&document, [guarded, nodeID, records = std::move(records)] {
        if (!guarded || !isOnMainThread())
            return;
        restoreRelink(*guarded, nodeID, records);
    });
    undo->setActionName(name);
}

/// Reads the file with the reader of the object's class and writes what it recorded of it;
/// answers the values to keep for undo, taken before anything changed.
RelinkRecords relinkValues(DataFile &file, const QString &path, const MediaHeaderReaders &readers)
{
    // In each branch the records are taken before setFilePath, and the path is written whether or
    // not the reader succeeds. If the reader returns nothing, the other values stay as they were.
    // A class gets its own branch when its reader yields values to store.
    if (auto *midi = dynamic_cast<MIDIFile *>(&file)) {
        RelinkRecords records = keepAll(file, {"filePath", "midiFormat", "trackCount", "division", "duration"});
        file.setFilePath(path);
        if (const std::optional<TesselMIDIDecodedSequence> decoded = readers.midiSequence(path, nullptr)) {
            midi->setMidiFormat(decoded->header().format());
            midi->setTrackCount(decoded->header().trackCount());
            midi->setDivision(decoded->header().division());
            setDuration(file, latestNoteEnd(decoded->notes(), &midiNoteEnd));
        }
        return records;
    }
    if (auto *score = dynamic_cast<MusicXMLFile *>(&file)) {
        RelinkRecords records = keepAll(file, {"filePath", "partCount", "duration"});
        file.setFilePath(path);
        if (const std::optional<TesselMusicXMLDecodedSequence> decoded = readers.musicXMLSequence(path, nullptr)) {
            score->setPartCount(decoded->partCount);
            setDuration(file, latestNoteEnd(decoded->notes, &scoreNoteEnd));
        }
        return records;
    }
    if (auto *fft = dynamic_cast<FFTFile *>(&file)) {
        // Lists windowType as well, although the branch may remove that key rather than set it;
        // undo needs the old value in both cases.
        RelinkRecords records = keepAll(file,
            {"filePath", "spectrumName", "sampleRate", "fftSize", "hopSize", "windowType", "frameCount", "binCount",
                "hasPhase", "duration"});
        file.setFilePath(path);
        if (const std::optional<TesselFFTFileInfo> info = readers.fftInfo(path, nullptr)) {
            fft->setSpectrumName(info->name);
            fft->setSampleRate(info->sampleRate);
            fft->setFftSize(info->fftSize);
            fft->setHopSize(info->hopSize);
            // A spectrum without a window type must clear the key, otherwise the value read from
            // the previous file would remain beside the new path.
            if (info->windowType)
                fft->setWindowType(*info->windowType);
            else
                fft->removeObjectForKey(TCKey("windowType"));
            fft->setFrameCount(info->frameCount);
            fft->setBinCount(info->binCount);
            fft->setHasPhase(info->hasPhase);
            setDuration(file, info->duration());
        }
        return records;
    }
    // Text and plain data files record nothing of their contents.
    RelinkRecords records = keepAll(file, {"filePath"});
    file.setFilePath(path);
    return records;
}

/// The folder holding `path`; "/" for a file at the root, empty for a path without a folder.
QString folderOf(const QString &path)
{
    // "/a/b.wav" gives "/a", "/b.wav" gives "/" and "b.wav" gives an empty string. The folder of
    // "/" is "/" again, so a loop that climbs with this function needs its own stop.
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// A folder at the path counts as existing too, as QFileInfo::exists does not tell files from
// folders.
bool fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

/// The key a renamed object is referred to by, and whether strips name it too.
struct ReferenceKind
{
    const char *key;
    // Null for kinds that strips do not name; followRename then skips its strip pass.
    std::optional<QString> Strip::*stripOverride;
    // Lookup by name, used to find out whether some object still answers to the old name after the
    // rename.
    TesselObjectPtr (DocumentPool::*stillNamed)(const QString &) const;
};

// Decides which key followRename searches for. Objects of other types give none, and their renames
// rewrite nothing.
std::optional<ReferenceKind> referenceKind(const TesselObject &object)
{
    if (dynamic_cast<const AudioFile *>(&object))
        return ReferenceKind{"audioFile", &Strip::audioFileNameOverride, &DocumentPool::audioFile};
    if (dynamic_cast<const VideoFile *>(&object))
        return ReferenceKind{"videoFile", &Strip::videoFileNameOverride, &DocumentPool::videoFile};
    // These classes share the one "sourceFile" key, so a reference under it does not tell which of
    // them it means. The isOfType test also admits objects whose type is DataFile but which match
    // none of the casts.
    if (dynamic_cast<const MIDIFile *>(&object) || dynamic_cast<const TextFile *>(&object)
        || dynamic_cast<const MusicXMLFile *>(&object) || dynamic_cast<const FFTFile *>(&object)
        || object.isOfType(u"DataFile"))
        return ReferenceKind{"sourceFile", nullptr,
            static_cast<TesselObjectPtr (DocumentPool::*)(const QString &) const>(&DocumentPool::sourceFile)};
    return std::nullopt;
}

/// One reference a rename rewrote: the object holding it and the name it held.
struct RewrittenReference
{
    QString objectID;
    TCKey key;
    QString from;
    QString to;
};

// Declared ahead because this function and rewriteReferencesBack call each other, which is how
// undo and its opposite keep alternating.
void registerReferenceUndo(TesselDocument &document, QList<RewrittenReference> references);

/// Puts each reference back to its `from` name, where the object still holds the `to` name, and
/// registers the opposite step.
void rewriteReferencesBack(TesselDocument &document, const QList<RewrittenReference> &references)
{
    // A copy: the value changes below may drop the document's index.
    const TesselDocument::ObjectIndex index = document.objectIndex();
    QList<RewrittenReference> opposite;
    for (const RewrittenReference &reference : references) {
        const TesselObjectPtr object = index.value(reference.objectID);
        if (!object)
            continue;
        // A reference changed since by another edit is that edit's to undo.
        const TCValue current = object->valueForKey(reference.key.view());
        if (!current.isText() || current.text() != reference.to)
            continue;
        // After renaming "kick" to "snare" a record has from "kick" and to "snare". Undo writes
        // "kick" here and appends the record with the two names swapped, so the opposite step
        // writes "snare".
        object->setValueForKey(TCValue(reference.from), reference.key);
        opposite.append({reference.objectID, reference.key, reference.to, reference.from});
    }
    DocumentPool &pool = document.pool();
    pool.treeRefresh();
    pool.valueRefresh();
    // Holds just the references rewritten above. If all were skipped the list is empty and no
    // opposite step is registered.
    registerReferenceUndo(document, std::move(opposite));
}

void registerReferenceUndo(TesselDocument &document, QList<RewrittenReference> references)
{
    TCUndoManager *undo = document.undoManager;
    if (undo == nullptr || references.isEmpty())
        return;
    const QPointer<TesselDocument> guarded(&document);
    undo->registerUndo(&document, [guarded, references = std::move(references)] {
        if (!guarded || !isOnMainThread())
            return;
        rewriteReferencesBack(*guarded, references);
    });
    undo->setActionName(actionName("Rename"));
}

} // namespace

// True means the id belongs to a DataFile and its path was written; it does not tell whether the
// file exists or its header could be read. Audio and video go to their own methods, which register
// undo under their own names.
bool DocumentPool::relinkFile(const QString &nodeID, const QString &path)
{
    const TesselObjectPtr object = m_document.objectIndex().value(nodeID);
    const auto file = std::dynamic_pointer_cast<DataFile>(object);
    if (!file)
        return false;
    if (std::dynamic_pointer_cast<AudioFile>(file)) {
        relinkAudioFile(nodeID, path);
        return true;
    }
    if (std::dynamic_pointer_cast<VideoFile>(file)) {
        relinkVideoFile(nodeID, path);
        return true;
    }
    const std::shared_ptr<MediaHeaderReaders> readers = mediaHeaderReaders();
    RelinkRecords records = relinkValues(*file, path, *readers);
    refreshAll(*this);
    registerRelinkUndo(m_document, nodeID, std::move(records), actionName("Relink File"));
    return true;
}

void DocumentPool::relinkAudioFile(const QString &nodeID, const QString &path)
{
    // Resolves the id again because the method can be called directly; an id of another class
    // changes nothing and registers no undo.
    const auto audio = std::dynamic_pointer_cast<AudioFile>(m_document.objectIndex().value(nodeID));
    if (!audio)
        return;
    // The header values go back as they were stored, so an object that had none gets none back.
    RelinkRecords records{keepIf(*audio, "filePath", &TCValue::isText), keep(*audio, "channelCount"),
        keep(*audio, "bitDepth"), keep(*audio, "sampleRate"), keepIf(*audio, "duration", &TCValue::isNumber)};
    audio->setFilePath(path);
    if (const std::shared_ptr<const TesselAudioFileHeader> header = mediaHeaderReaders()->audioHeader(path, nullptr)) {
        audio->setChannelCount(header->channelCount());
        audio->setBitDepth(header->bitDepth());
        audio->setSampleRate(header->sampleRate());
        setDuration(*audio, header->duration());
    }
    refreshAll(*this);
    registerRelinkUndo(m_document, nodeID, std::move(records), actionName("Relink Audio File"));
}

void DocumentPool::relinkVideoFile(const QString &nodeID, const QString &path)
{
    const auto video = std::dynamic_pointer_cast<VideoFile>(m_document.objectIndex().value(nodeID));
    if (!video)
        return;
    // Built before the first setter runs, so the records hold the old values. Each key written
    // below needs an entry here.
    RelinkRecords records{keepIf(*video, "filePath", &TCValue::isText), keep(*video, "frameRate"),
        keep(*video, "width"), keep(*video, "height"), keep(*video, "hasAudioTrack"),
        keepIf(*video, "duration", &TCValue::isNumber)};
    video->setFilePath(path);
    if (const std::optional<TesselVideoFileHeader> header = mediaHeaderReaders()->videoHeader(path, nullptr)) {
        video->setFrameRate(header->frameRate());
        video->setWidth(header->width());
        video->setHeight(header->height());
        video->setHasAudioTrack(header->hasAudioTrack());
        setDuration(*video, header->duration());
    }
    refreshAll(*this);
    registerRelinkUndo(m_document, nodeID, std::move(records), actionName("Relink Video File"));
}

// Calls the completion with false before returning when there is nothing to repair: no object, no
// path text, or a file that exists. Otherwise it answers later, after the search. If the document
// is closed meanwhile, the completion is not called at all. An empty completion is allowed.
void DocumentPool::repairPath(const QString &nodeID, std::function<void(bool)> completion)
{
    // Refers to the completion by reference, so it can be used just until the completion is moved
    // into the watcher's handler below.
    const auto done = [&completion](bool relinked) {
        if (completion)
            completion(relinked);
    };
    const TesselObjectPtr object = m_document.objectIndex().value(nodeID);
    if (!object)
        return done(false);
    const TCValue pathValue = object->valueForKey(u"filePath");
    if (!pathValue.isText() || pathValue.text().isEmpty())
        return done(false);
    const QString missing = pathValue.text();
    if (QFileInfo::exists(missing))
        return done(false);

    const QString name = QFileInfo(missing).fileName();
    // Collected here, before the search starts, because it reads the document; the worker gets
    // plain copies of the strings.
    const QStringList roots = mediaSearchRoots(missing);
    DocumentLoadProgress &progress = DocumentLoadProgress::shared();
    // Each begin needs its matching finish, which the handler below calls with this entry.
    const QUuid entry = progress.begin(name, QStringLiteral("Looking for the file\u2026"));

    // Parentless, so the continuation still runs (and ends the progress entry) when the document
    // is closed during the search.
    auto *watcher = new QFutureWatcher<std::optional<QString>>();
    const QPointer<TesselDocument> document(&m_document);
    // Connected before setFuture so that a search that ends at once cannot finish unnoticed.
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
        [watcher, document, entry, nodeID, missing, completion = std::move(completion)] {
            // Deferred because the watcher is the sender of the running signal and owns this
            // handler's connection; it stays alive for the result() call below.
            watcher->deleteLater();
            // Comes before the document test, so the progress entry also ends when the document
            // was closed.
            DocumentLoadProgress::shared().finish(entry);
            if (!document)
                return;
            const std::optional<QString> found = watcher->result();
            const auto finish = [&completion](bool relinked) {
                if (completion)
                    completion(relinked);
            };
            if (!found)
                return finish(false);
            // The user may have relinked the object, or its file may have come back, while the
            // search ran; either way the object no longer needs this result.
            const TesselObjectPtr object = document->objectIndex().value(nodeID);
            const TCValue current = object ? object->valueForKey(u"filePath") : TCValue();
            if (!current.isText() || current.text() != missing || QFileInfo::exists(missing))
                return finish(false);
            if (!document->pool().relinkFile(nodeID, *found))
                return finish(false);
            // relinkFile has just named its undo step after a relink; this replaces that name with
            // the one for a repair.
            if (TCUndoManager *undo = document->undoManager)
                undo->setActionName(actionName("Repair Path"));
            finish(true);
        });
    // The worker captures values and no pointer to the document, so edits or closing during the
    // search do not affect it.
    watcher->setFuture(QtConcurrent::run([name, missing, roots]() -> std::optional<QString> {
        const QStringList candidates = MediaFileSearch::searchForFile(name, roots, repairSearchDepth, repairVisitLimit);
        return MediaFileSearch::bestReplacement(missing, candidates);
    }));
}

// Roots come in a fixed order: the document's folder, the folders of media that still exist, then
// the folders above the excluded path, nearest first. A folder found twice keeps its first place.
QStringList DocumentPool::mediaSearchRoots(const QString &excluding)
{
    QStringList roots;
    const auto append = [&roots](const QString &folder) {
        if (!folder.isEmpty() && !roots.contains(folder) && QFileInfo(folder).isDir())
            roots.append(folder);
    };
    if (const std::optional<QString> &location = m_document.currentDocumentURL())
        append(folderOf(*location));
    for (const TesselObjectPtr &object : model().objects()) {
        const TCValue path = object->valueForKey(u"filePath");
        if (path.isText() && path.text() != excluding && fileExists(path.text()))
            append(folderOf(path.text()));
    }
    const QString home = QDir::cleanPath(QDir::homePath());
    // The trailing slash keeps a sibling from matching: with home "/home/a", the path
    // "/home/ab/x.wav" does not count as inside it.
    const QString insideHome = home.endsWith(u'/') ? home : home + u'/';
    const bool missingInHome = excluding.startsWith(insideHome);
    // With home "/home/a" and the path "/home/a/Music/Set/x.wav", this adds "/home/a/Music/Set"
    // and "/home/a/Music", then breaks at "/home/a", which lacks the trailing slash. For
    // "/data/x.wav" it adds "/data" and ends at "/", whose size is 1; the size test also ends the
    // loop where folderOf would return "/" forever.
    for (QString folder = folderOf(excluding); folder.size() >= 2; folder = folderOf(folder)) {
        if (missingInHome && !folder.startsWith(insideHome))
            break;
        append(folder);
    }
    return roots;
}

// Expects the object to carry its new name already, with the old one passed in. Returns how many
// references and strips were handled; 0 also covers an unchanged name and types nothing refers to.
int DocumentPool::followRename(const TesselObjectPtr &object, const QString &oldName)
{
    if (!object)
        return 0;
    const std::optional<ReferenceKind> kind = referenceKind(*object);
    if (!kind)
        return 0;
    const TCValue nameValue = object->valueForKey(u"name");
    if (!nameValue.isText())
        return 0;
    const QString newName = nameValue.text();
    if (newName == oldName)
        return 0;
    // If another object still has the old name, the references may mean that one, so they are left
    // alone.
    if ((this->*kind->stillNamed)(oldName))
        return 0;

    const TCKey key(kind->key);
    QList<RewrittenReference> rewritten;
    forEachObjectInTreeOrder([&](TesselObject &holder) {
        const TCValue value = holder.valueForKey(key.view());
        if (value.isText() && value.text() == oldName) {
            holder.setValueForKey(TCValue(newName), key);
            rewritten.append({holder.uuid(), key, oldName, newName});
        }
    });
    // Counted before the list is moved into the undo step, after which its size could not be
    // relied on.
    int count = int(rewritten.size());
    if (!rewritten.isEmpty()) {
        treeRefresh();
        valueRefresh();
        // The inspector's rename step puts back only the name; the references go back with it.
        registerReferenceUndo(m_document, std::move(rewritten));
    }

    if (kind->stripOverride) {
        DocumentStrips &strips = m_document.strips();
        std::optional<QString> Strip::*const field = kind->stripOverride;
        // Ids are gathered first so that updateStrip does not change strips while the list is
        // being walked.
        QStringList naming;
        for (const Strip &strip : strips.strips())
            if (strip.*field == oldName)
                naming.append(strip.id);
        for (const QString &stripID : naming) {
            // Registers the strip as it was under "Rename" when it changed.
            strips.updateStrip(stripID, actionName("Rename"), false, [&](Strip &strip) { strip.*field = newName; });
            ++count;
        }
    }
    return count;
}

// Looks the file up by name with the lookup that fits the key. When that finds nothing, or the key
// is not a file key, it falls back to the automation link of the inspected object for the same
// key.
void DocumentPool::revealLinkedFile(const QString &key, const QString &name)
{
    TesselObjectPtr file;
    if (key == u"audioFile")
        file = audioFile(name);
    else if (key == u"videoFile")
        file = videoFile(name);
    else if (key == u"sourceFile")
        file = sourceFile(name);
    if (file) {
        m_document.strips().revealInPool(file->uuid());
        return;
    }
    const std::optional<QString> inspected = m_document.inspector().inspectedID();
    if (!inspected)
        return;
    const TesselDocument::ObjectIndex index = m_document.objectIndex();
    const TesselObjectPtr object = index.value(*inspected);
    if (!object)
        return;
    const std::optional<ParameterLink> link = m_document.links().nearestAutomationLink(*object, key);
    // The link stores an id alone, so its source is checked against the index before being
    // revealed; a source no longer in the document is ignored.
    if (link && index.contains(link->sourceID))
        m_document.strips().revealInPool(link->sourceID);
}
