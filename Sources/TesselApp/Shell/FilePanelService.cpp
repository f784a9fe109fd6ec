#include "FilePanelService.h"

#include <QtCore/QCoreApplication>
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
    installedService.store(service);
}

void FilePanelService::beginChoosingFilesToOpen(const OpenRequest &request, OpenCompletion done)
{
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
