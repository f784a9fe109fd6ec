#include "TesselApp/Shell/Views/FileDialogPanelService.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

QStringList FileDialogPanelService::chooseFilesToOpen(const OpenRequest &request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.message, request.startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (request.canChooseDirectories)
        dialog.setFileMode(QFileDialog::Directory);
    else
        dialog.setFileMode(request.allowsMultipleFiles ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty())
        dialog.setNameFilters(request.nameFilters);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

std::optional<QString> FileDialogPanelService::chooseSaveDestination(const SaveRequest &request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.message, request.startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.nameFilters.isEmpty())
        dialog.setNameFilters(request.nameFilters);
    // The dialog adds the extension itself, so that its overwrite question names the file that is
    // really replaced.
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.proposedName.isEmpty())
        dialog.selectFile(request.proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}
