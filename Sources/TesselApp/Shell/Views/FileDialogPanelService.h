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
    /// A non-native dialog with the accessory's label, menu and box in its layout.
    std::optional<SaveAnswer> chooseSaveDestinationWithAccessory(const SaveRequest &request) override;
    /// The accessory's controls added to `dialog`; the menu renames the name field on every switch.
    static void addAccessory(QFileDialog &dialog, const SaveAccessory &accessory);
    /// `name` as the panel takes it with menu item `index` chosen: a typed extension other than the
    /// item's is replaced by it (no extension: the panel's default suffix adds it).
    static QString withItemExtension(const QString &name, const SaveAccessory &accessory, int index);
    void beginChoosingFilesToOpen(const OpenRequest &request, OpenCompletion done) override;
    void beginChoosingSaveDestination(const SaveRequest &request, SaveCompletion done) override;

private:
    static QFileDialog *makeOpenDialog(const OpenRequest &request);
    static QFileDialog *makeSaveDialog(const SaveRequest &request);
};
