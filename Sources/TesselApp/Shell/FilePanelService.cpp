#include "FilePanelService.h"

#include <atomic>

namespace {
std::atomic<FilePanelService *> installedService { nullptr };
}

FilePanelService *FilePanelService::installed() { return installedService.load(); }

void FilePanelService::install(FilePanelService *service) { installedService.store(service); }
