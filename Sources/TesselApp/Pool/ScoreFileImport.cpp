/*
 * Imports MIDI and MusicXML files as records that hold the path, some header figures and a
 * duration. Each import has two steps: a read fills a PoolFileRead with a decoded sequence or an
 * error, then a take-in turns that into a record or an error message. The take-in gets its input
 * from the PoolFileRead alone, so it never opens the file itself.
 */
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Pool/MediaHeaderReaders.h"
#include "TesselApp/Pool/PoolFileRead.h"

#include <TesselCore/ObjectModel/DataFile.h>

#include <QtCore/QFileInfo>

#include <algorithm>

namespace {

// Compares every end, since the note that starts last need not end last: notes at 0 s lasting 4 s
// and at 1 s lasting 1 s give 4, not 2. No notes give 0.
template <class Notes> double latestNoteEnd(const Notes &notes)
{
    double latest = 0;
    for (const auto &note : notes)
        latest = std::max(latest, note.startSeconds + note.durationSeconds);
    return latest;
}

// Chosen over the template for this exact list type, whose notes offer start and duration as
// functions rather than fields.
double latestNoteEnd(const QList<TesselMIDIDecodedNote> &notes)
{
    double latest = 0;
    for (const TesselMIDIDecodedNote &note : notes)
        latest = std::max(latest, note.startSeconds() + note.durationSeconds());
    return latest;
}

// The name keeps the file's extension. The record joins nothing here; the caller fills in the rest
// and then passes it to addFileRecord.
template <class Record> std::shared_ptr<Record> makeRecord(const QString &path)
{
    const std::shared_ptr<Record> record = TesselObject::make<Record>();
    record->setValueForKey(TCValue(QFileInfo(path).fileName()), TCKey("name"));
    record->setFilePath(path);
    return record;
}

} // namespace

std::optional<QString> DocumentPool::importMIDIFile(const QString &path)
{
    PoolFileRead read(path);
    read.midi = mediaHeaderReaders()->midiSequence(path, &read.error);
    return takeInMIDIFile(read);
}

std::optional<QString> DocumentPool::takeInMIDIFile(const PoolFileRead &read)
{
    // An empty optional alone marks failure; read.error is consulted only then.
    const QString &path = read.path;
    const std::optional<TesselMIDIDecodedSequence> &decoded = read.midi;
    if (!decoded) {
        m_document.notices().setErrorMessage(importFailureMessage(path, read.error.message()));
        return std::nullopt;
    }
    const std::shared_ptr<MIDIFile> record = makeRecord<MIDIFile>(path);
    record->setMidiFormat(decoded->header().format());
    record->setTrackCount(decoded->header().trackCount());
    record->setDivision(decoded->header().division());
    record->setValueForKey(TCValue(latestNoteEnd(decoded->notes())), TCKey("duration"));
    return addFileRecord(record);
}

std::optional<QString> DocumentPool::importMusicXMLFile(const QString &path)
{
    PoolFileRead read(path);
    read.musicXML = mediaHeaderReaders()->musicXMLSequence(path, &read.error);
    return takeInMusicXMLFile(read);
}

std::optional<QString> DocumentPool::takeInMusicXMLFile(const PoolFileRead &read)
{
    const QString &path = read.path;
    const std::optional<TesselMusicXMLDecodedSequence> &decoded = read.musicXML;
    if (!decoded) {
        m_document.notices().setErrorMessage(importFailureMessage(path, read.error.message()));
        return std::nullopt;
    }
    const std::shared_ptr<MusicXMLFile> record = makeRecord<MusicXMLFile>(path);
    record->setPartCount(decoded->partCount);
    record->setValueForKey(TCValue(latestNoteEnd(decoded->notes)), TCKey("duration"));
    return addFileRecord(record);
}
