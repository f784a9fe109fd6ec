#pragma once

#include "TesselApp/Shell/FilePanelService.h"

/// The file panels of the desktop: modal QFileDialogs over the active window.
class FileDialogPanelService : public FilePanelService
{
public:
    QStringList chooseFilesToOpen(const OpenRequest &request) override;
    std::optional<QString> chooseSaveDestination(const SaveRequest &request) override;
};
