/*
 * Turns open and save requests into configured QFileDialogs and their results into plain paths.
 * Two private builders, makeOpenDialog() and makeSaveDialog(), set up the dialog for both the
 * blocking and the completion forms; the forms differ in how they run it and who deletes it. A
 * save request with an accessory also gets a row with a format menu and a check box, added by
 * addAccessory(). The row and the dialog subclass find each other's widgets by object name, so
 * those names must stay the same in each place.
 */
#include "TesselApp/Shell/Views/FileDialogPanelService.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <memory>

namespace {

/// Takes the selected entry, file or folder, instead of walking into a folder or refusing a file.
class EntryFileDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        // Only the first selected entry is checked. If it exists, done() closes the dialog without
        // the standard accept(); an empty selection or an unknown name still goes through the
        // standard handling.
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty() && QFileInfo::exists(chosen.first()))
            done(QDialog::Accepted);
        else
            QFileDialog::accept();
    }
};

/// A save panel with a format menu: the menu decides what is written, so its extension replaces
/// another one typed, before the panel asks about replacing a file, so that the question names it.
class FormatMenuSaveDialog : public QFileDialog
{
public:
    FormatMenuSaveDialog(
        QWidget *parent, const QString &caption, const QString &folder, FilePanelService::SaveAccessory accessory)
        : QFileDialog(parent, caption, folder)
        , m_accessory(std::move(accessory))
    { }

    void accept() override
    {
        // The menu is the one addAccessory() creates, while "fileNameEdit" is the name field
        // inside Qt's own widget dialog. If either is missing, the name is left as typed.
        const auto *menu = findChild<QComboBox *>(QStringLiteral("saveAccessoryMenu"));
        auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (menu != nullptr && name != nullptr)
            name->setText(FileDialogPanelService::withItemExtension(name->text(), m_accessory, menu->currentIndex()));
        QFileDialog::accept();
    }

private:
    // A copy, since the request it came from belongs to the caller.
    FilePanelService::SaveAccessory m_accessory;
};

/// A request that names no folder starts in the open document's.
QString startFolder(const QString &requested)
{
    return requested.isEmpty() ? FilePanelService::defaultStartFolder() : requested;
}

} // namespace

QString FileDialogPanelService::withItemExtension(const QString &name, const SaveAccessory &accessory, int index)
{
    // An index of -1 is what a combo box reports with nothing selected. A blank name also passes
    // through, so that no bare extension is made out of it.
    if (index < 0 || index >= accessory.items.size() || name.trimmed().isEmpty())
        return name;
    const QString &extension = accessory.items.at(index).extension;
    // suffix() is the part after the last dot. With the extension "png", "chart" and "chart.PNG"
    // come back unchanged, while "chart.jpg" goes to the accessory's rename function, or becomes
    // "chart.jpg.png" when there is none. A dot inside a plain name counts too: "plan.v2" has the
    // suffix "v2".
    const QString typed = QFileInfo(name).suffix();
    if (typed.isEmpty() || typed.compare(extension, Qt::CaseInsensitive) == 0)
        return name;
    return accessory.rename ? accessory.rename(name, extension) : name + u'.' + extension;
}

// The caller takes over the returned dialog: the blocking forms put it in a unique_ptr, the others
// set WA_DeleteOnClose. The parent is null when the application has no active window.
QFileDialog *FileDialogPanelService::makeOpenDialog(const OpenRequest &request)
{
    QWidget *parent = QApplication::activeWindow();
    auto *dialog = request.canChooseFilesAndDirectories
        ? new EntryFileDialog(parent, request.message, startFolder(request.startFolder))
        : new QFileDialog(parent, request.message, startFolder(request.startFolder));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The combined choice wins over the other two flags, and allowsMultipleFiles counts only when
    // folders cannot be chosen at all.
    if (request.canChooseFilesAndDirectories) {
        // The native panels take folders or files, never both.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setFileMode(QFileDialog::Directory);
        // Directory mode is about folders, so files have to be made visible explicitly;
        // EntryFileDialog then lets one be accepted.
        dialog->setOption(QFileDialog::ShowDirsOnly, false);
    } else if (request.canChooseDirectories)
        dialog->setFileMode(QFileDialog::Directory);
    else
        dialog->setFileMode(request.allowsMultipleFiles ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    return dialog;
}

QFileDialog *FileDialogPanelService::makeSaveDialog(const SaveRequest &request)
{
    QWidget *parent = QApplication::activeWindow();
    // The subclass is needed only with an accessory, because it corrects the typed extension from
    // the accessory's menu.
    auto *dialog = request.accessory
        ? new FormatMenuSaveDialog(parent, request.message, startFolder(request.startFolder), *request.accessory)
        : new QFileDialog(parent, request.message, startFolder(request.startFolder));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    // The dialog adds the extension itself, so that its overwrite question names the file that is
    // really replaced.
    if (!request.defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(request.defaultSuffix);
    if (!request.proposedName.isEmpty())
        dialog->selectFile(request.proposedName);
    return dialog;
}

QStringList FileDialogPanelService::chooseFilesToOpen(const OpenRequest &request)
{
    const std::unique_ptr<QFileDialog> dialog(makeOpenDialog(request));
    // A cancelled panel is reported as an empty list.
    if (dialog->exec() != QDialog::Accepted)
        return {};
    return dialog->selectedFiles();
}

std::optional<QString> FileDialogPanelService::chooseSaveDestination(const SaveRequest &request)
{
    const std::unique_ptr<QFileDialog> dialog(makeSaveDialog(request));
    // An accepted dialog without a file counts as cancelled, which also keeps first() off an empty
    // list.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().first();
}

void FileDialogPanelService::beginChoosingFilesToOpen(const OpenRequest &request, OpenCompletion done)
{
    QFileDialog *dialog = makeOpenDialog(request);
    // Window modality blocks the parent window; without a parent there is none to block, so the
    // whole application is blocked instead.
    dialog->setWindowModality(dialog->parentWidget() != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished is emitted for a cancel too, so the completion then runs with an empty list.
    // WA_DeleteOnClose deletes the dialog through the event loop, which leaves it readable inside
    // this handler.
    QObject::connect(dialog, &QDialog::finished, dialog,
        [dialog, done](int result) { done(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList()); });
    dialog->open();
}

void FileDialogPanelService::beginChoosingSaveDestination(const SaveRequest &request, SaveCompletion done)
{
    QFileDialog *dialog = makeSaveDialog(request);
    dialog->setWindowModality(dialog->parentWidget() != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done](int result) {
        const QStringList chosen = dialog->selectedFiles();
        // nullopt stands both for a cancel and for an accepted dialog that names no file.
        done(result == QDialog::Accepted && !chosen.isEmpty() ? std::optional(chosen.first()) : std::nullopt);
    });
    dialog->open();
}

void FileDialogPanelService::addAccessory(QFileDialog &dialog, const SaveAccessory &accessory)
{
    // A native panel has no Qt layout to put the row into and no name field to find, so Qt's own
    // dialog is required before the layout is touched below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto *row = new QWidget(&dialog);
    row->setObjectName(QStringLiteral("saveAccessory"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    layout->addWidget(new QLabel(accessory.label, row));
    auto *menu = new QComboBox(row);
    menu->setObjectName(QStringLiteral("saveAccessoryMenu"));
    for (const SaveAccessory::Item &item : accessory.items)
        menu->addItem(item.title);
    layout->addWidget(menu);
    auto *box = new QCheckBox(accessory.checkBoxTitle, row);
    box->setObjectName(QStringLiteral("saveAccessoryBox"));
    box->setToolTip(accessory.checkBoxToolTip);
    box->setChecked(accessory.initialChecked);
    // Without a title the box is hidden, but it still exists, and its initial checked state still
    // goes into the answer.
    box->setVisible(!accessory.checkBoxTitle.isEmpty());
    layout->addWidget(box);
    layout->addStretch();
    // Rows count from 0, so rowCount() is the first free one: in a grid of four rows the accessory
    // lands in row 4, below the rest and across the full width.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
        grid->addWidget(row, grid->rowCount(), 0, 1, grid->columnCount());
    else if (dialog.layout() != nullptr)
        dialog.layout()->addWidget(row);
    QFileDialog *panel = &dialog;
    // Brings the filter, default suffix, name and check box in line with one menu item. The
    // accessory is captured by value because the handler stays connected to the dialog and must
    // not depend on the caller's reference.
    const auto switched = [panel, menu, box, accessory](int index) {
        if (index < 0 || index >= accessory.items.size())
            return;
        const QString extension = accessory.items.at(index).extension;
        panel->setNameFilter(QStringLiteral("%1 (*.%2)").arg(accessory.items.at(index).title, extension));
        panel->setDefaultSuffix(extension);
        auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        const QString current = name != nullptr ? name->text() : QString();
        if (accessory.rename) {
            const QString renamed = accessory.rename(current, extension);
            panel->selectFile(renamed);
            // Written after selectFile(), so that the field ends up with exactly the renamed text.
            if (name != nullptr)
                name->setText(renamed);
        }
        // The list may be shorter than the menu, and items beyond its end leave the box enabled.
        // With {true, false} and three items, item 1 disables the box and item 2 enables it.
        box->setEnabled(index >= accessory.checkBoxEnabled.size() || accessory.checkBoxEnabled.at(index));
    };
    // Connected after the items are added, because adding the first one to an empty combo box
    // already changes the current index.
    QObject::connect(menu, &QComboBox::currentIndexChanged, panel, switched);
    menu->setCurrentIndex(accessory.initialItem);
    // The signal comes only when the index changes. Item 0 is already current after filling, so an
    // initial item of 0 would otherwise leave the filter and suffix unset.
    switched(accessory.initialItem);
}

std::optional<FilePanelService::SaveAnswer> FileDialogPanelService::chooseSaveDestinationWithAccessory(
    const SaveRequest &request)
{
    // Without an accessory there is no row to add or read back, so the base class answers the
    // request.
    if (!request.accessory)
        return FilePanelService::chooseSaveDestinationWithAccessory(request);
    const std::unique_ptr<QFileDialog> dialog(makeSaveDialog(request));
    addAccessory(*dialog, *request.accessory);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    // The controls can still be read after exec(): closing only hides the dialog, and the
    // unique_ptr deletes it on return.
    const auto *menu = dialog->findChild<QComboBox *>(QStringLiteral("saveAccessoryMenu"));
    const auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("saveAccessoryBox"));
    return SaveAnswer{dialog->selectedFiles().first(), menu != nullptr ? menu->currentIndex() : 0,
        box != nullptr && box->isChecked()};
}
