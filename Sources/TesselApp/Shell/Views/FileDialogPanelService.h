#pragma once

#include "TesselApp/Shell/FilePanelService.h"

class QFileDialog;

/// The file panels of the desktop: QFileDialogs over the active window, application-modal for the
/// blocking forms and window-modal (a sheet) for the forms with a completion.
class FileDialogPanelService : public FilePanelService
{
public:
    QStringList chooseFilesToOpen(const OpenRequest &request) override;
    std::optional<QString> chooseSaveDestination(const SaveRequest &request) override;
    void beginChoosingFilesToOpen(const OpenRequest &request, OpenCompletion done) override;
    void beginChoosingSaveDestination(const SaveRequest &request, SaveCompletion done) override;

private:
    static QFileDialog *makeOpenDialog(const OpenRequest &request);
    static QFileDialog *makeSaveDialog(const SaveRequest &request);
};
