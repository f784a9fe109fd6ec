/*
 * Supplies the shared parts of a file panel service: the installed instance, the folder a panel
 * starts in, and default asynchronous and accessory versions built on the plain choosing calls.
 * The start folder comes from the latest live window link, then falls back to the music folder and
 * finally to home.
 */
#include "TesselApp/Shell/FilePanelService.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Shell/DocumentController.h"
#include "TesselApp/Shell/DocumentWindowRegistry.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QMetaObject>

#include <atomic>

namespace {
std::atomic<FilePanelService *> installedService{nullptr};
}

FilePanelService *FilePanelService::installed()
{
    return installedService.load();
}

void FilePanelService::install(FilePanelService *service)
{
    // Only the pointer is stored; nothing here deletes the service, and storing null leaves none
    // installed.
    installedService.store(service);
}

QString FilePanelService::startFolderFor(const std::optional<QString> &documentPath)
{
    if (documentPath && !documentPath->isEmpty()) {
        const QString folder = QFileInfo(*documentPath).absolutePath();
        // The folder must still exist, though the file need not: "/a/b/song" gives "/a/b" if that
        // is a folder.
        if (QFileInfo(folder).isDir())
            return folder;
    }
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && music != QDir::homePath() && QFileInfo(music).isDir())
        return music;
    return QDir::homePath();
}

QString FilePanelService::defaultStartFolder()
{
    const std::vector<DocumentWindowRegistry::Link> &links = DocumentWindowRegistry::shared().links;
    for (auto link = links.rbegin(); link != links.rend(); ++link) {
        // The first link from the end with anything alive decides. If its document has no path,
        // the fallback folders are used and older links are not tried.
        if (link->document)
            return startFolderFor(link->document->currentDocumentURL());
        if (link->record)
            return startFolderFor(link->record->path());
    }
    return startFolderFor(std::nullopt);
}

void FilePanelService::beginChoosingFilesToOpen(const OpenRequest &request, OpenCompletion done)
{
    // Queued even when called on the application's thread, so `done` cannot run before this call
    // returns. The request and callback are copied into the closure for that reason.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this, request, done] { done(chooseFilesToOpen(request)); },
        Qt::QueuedConnection);
}

void FilePanelService::beginChoosingSaveDestination(const SaveRequest &request, SaveCompletion done)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this, request, done] { done(chooseSaveDestination(request)); },
        Qt::QueuedConnection);
}

std::optional<FilePanelService::SaveAnswer> FilePanelService::chooseSaveDestinationWithAccessory(
    const SaveRequest &request)
{
    const std::optional<QString> path = chooseSaveDestination(request);
    if (!path)
        return std::nullopt;
    SaveAnswer answer{*path, 0, false};
    if (request.accessory) {
        answer.item = request.accessory->initialItem;
        answer.checked = request.accessory->initialChecked;
        // The typed extension overrides the initial item, ignoring case: with extensions "wav" and
        // "aiff", "Take.AIFF" selects item 1. Without a match the initial item stays, and if
        // several match the last one wins.
        for (qsizetype i = 0; i < request.accessory->items.size(); ++i)
            if (path->endsWith(u'.' + request.accessory->items.at(i).extension, Qt::CaseInsensitive))
                answer.item = static_cast<int>(i);
    }
    return answer;
}
