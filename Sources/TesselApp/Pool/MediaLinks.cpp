/*
 * Links audio and video files to an object by name, with undo. Both kinds run through the same
 * functions, and a constant MediaLink supplies their keys, setting, file type and setter. The link
 * command works out what happens to the start value and passes it to the setter, which changes the
 * object, refreshes the pool, applies the start link and registers the inverse. That inverse calls
 * the same setter again, so undo and redo keep alternating.
 */
#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include <algorithm>

namespace {

using FileNameSetter = void (DocumentPool::*)(const QString &, const std::optional<QString> &,
    const FileLinkFieldAction &, const FileLinkSelfLinkAction &, const QString &);

/// What tells the audio link from the video link; the commands are the same.
struct MediaLink
{
    const char *nameKey;
    const char *startKey;
    // A pointer to a member of the settings: it picks which setting to read, and the value is read
    // from the document at each link.
    bool DocumentSettings::*startFollowsPosition;
    const char *fileType;
    const char *unlinkName;
    /// Undo calls the command again, which registers the redo.
    FileNameSetter setter;
};

const MediaLink audioLink{"audioFile", "audioStart", &DocumentSettings::autoLinkAudioFileStartToPosition, "AudioFile",
    "Unlink Audio File", &DocumentPool::setAudioFileName};
const MediaLink videoLink{"videoFile", "videoStart", &DocumentSettings::autoLinkVideoFileStartToPosition, "VideoFile",
    "Unlink Video File", &DocumentPool::setVideoFileName};

// With the setting on, the start link is stamped and no start value is requested. With it off, an
// object without a start gets 0, while one that has a start, say 2.5, keeps it.
void linkFile(TesselDocument &document, const MediaLink &kind, const QString &nodeID, const QString &name)
{
    const QString startKey = QString::fromLatin1(kind.startKey);
    FileLinkFieldAction start;
    FileLinkSelfLinkAction startLink = FileLinkSelfLink::NoLinkChange{};
    if (document.settings().*kind.startFollowsPosition) {
        // A variant of the link action: the inverse returned when it is applied is what undo
        // passes back in.
        startLink = FileLinkSelfLink::StampDefaultLinks{};
    } else if (const TesselObjectPtr object = document.objectIndex().value(nodeID);
               object && !object->hasValueForKey(startKey)) {
        start = FileLinkFieldAction::set(0);
    }
    (document.pool().*kind.setter)(nodeID, name, start, startLink, QStringLiteral("Link ") + name);
}

void setFileName(TesselDocument &document, const MediaLink &kind, const QString &nodeID,
    const std::optional<QString> &name, const FileLinkFieldAction &start, const FileLinkSelfLinkAction &startLink,
    const QString &actionName)
{
    const TesselObjectPtr object = document.objectIndex().value(nodeID);
    if (!object)
        return;
    const TCKey nameKey(kind.nameKey);
    const TCKey startKey(kind.startKey);
    // The old name and start are read before anything is written, because the undo is built from
    // them.
    const TCValue oldNameValue = object->valueForKey(nameKey.view());
    // A name that is not text counts as none, so undo removes the key instead of writing that
    // value back.
    const std::optional<QString> oldName
        = oldNameValue.isText() ? std::optional<QString>(oldNameValue.text()) : std::nullopt;
    const TCValue oldStart = object->valueForKey(startKey.view());

    if (name)
        object->setValueForKey(TCValue(*name), nameKey);
    else
        object->removeObjectForKey(nameKey);
    switch (start.kind) {
    case FileLinkFieldAction::Kind::leaveUnchanged:
        break;
    case FileLinkFieldAction::Kind::remove:
        object->removeObjectForKey(startKey);
        break;
    case FileLinkFieldAction::Kind::set:
        object->setValueForKey(TCValue(start.number), startKey);
        break;
    }

    DocumentPool &pool = document.pool();
    pool.treeRefresh();
    pool.valueRefresh();
    pool.structureRefresh();
    // Called for every kind of start link, because its answer is the link action the undo needs.
    const FileLinkSelfLinkAction inverseLink
        = document.strips().applyDefaultStartLink(startLink, startKey.string(), nodeID);
    FileLinkFieldAction inverseStart;
    // The start is restored only if this call was asked to change it. Setting 0 over 2.5 gives an
    // inverse that sets 2.5; setting 0 where no number was stored gives one that removes the key.
    if (start.kind != FileLinkFieldAction::Kind::leaveUnchanged)
        inverseStart
            = oldStart.isNumber() ? FileLinkFieldAction::set(oldStart.realValue()) : FileLinkFieldAction::remove();

    TCUndoManager *undo = document.undoManager;
    // Without an undo manager the edit and the refreshes have still taken place; only the undo
    // step is left out.
    if (undo == nullptr)
        return;
    const QString undoName = oldName ? QStringLiteral("Link ") + *oldName : QString::fromLatin1(kind.unlinkName);
    // Becomes null when the document is destroyed, so a step that outlives it does nothing. The
    // object is held by id and looked up again, and if it is gone by then the setter returns
    // early.
    const QPointer<TesselDocument> guarded(&document);
    const FileNameSetter setter = kind.setter;
    undo->registerUndo(&document, [guarded, setter, nodeID, oldName, inverseStart, inverseLink, undoName] {
        if (!guarded || !isOnMainThread())
            return;
        (guarded->pool().*setter)(nodeID, oldName, inverseStart, inverseLink, undoName);
    });
    // The undo and the redo of a step keep its name: "Redo Link take.wav" links again.
    if (!undo->isUndoing() && !undo->isRedoing())
        undo->setActionName(actionName);
}

// Takes the names from the candidates that function runs offer for this file type, so the list
// follows the document at each call.
QStringList fileNames(const TesselDocument &document, const MediaLink &kind)
{
    QStringList names;
    for (const FunctionRuns::Candidate &candidate :
        document.functions().candidateObjects(QString::fromLatin1(kind.fileType)))
        names.append(candidate.name);
    // Plain code-unit order (capitals before small letters); files sharing a name are all listed.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

void DocumentPool::linkAudioFile(const QString &nodeID, const QString &name)
{
    linkFile(m_document, audioLink, nodeID, name);
}

void DocumentPool::linkVideoFile(const QString &nodeID, const QString &name)
{
    linkFile(m_document, videoLink, nodeID, name);
}

void DocumentPool::setAudioFileName(const QString &nodeID, const std::optional<QString> &name,
    const FileLinkFieldAction &audioStart, const FileLinkSelfLinkAction &audioStartLink, const QString &actionName)
{
    setFileName(m_document, audioLink, nodeID, name, audioStart, audioStartLink, actionName);
}

void DocumentPool::setVideoFileName(const QString &nodeID, const std::optional<QString> &name,
    const FileLinkFieldAction &videoStart, const FileLinkSelfLinkAction &videoStartLink, const QString &actionName)
{
    setFileName(m_document, videoLink, nodeID, name, videoStart, videoStartLink, actionName);
}

QStringList DocumentPool::audioFileNames() const
{
    return fileNames(m_document, audioLink);
}

QStringList DocumentPool::videoFileNames() const
{
    return fileNames(m_document, videoLink);
}
