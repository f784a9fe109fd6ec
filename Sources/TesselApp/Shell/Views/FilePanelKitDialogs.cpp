/*
 * File questions go to the installed panel service, alerts to a warning message box. Both alert
 * forms share the button setup and report the position of the clicked button in the caller's list.
 * The blocking form waits in exec, while the other returns at once and answers through its
 * callback.
 */
#include "TesselApp/Shell/Views/FilePanelKitDialogs.h"

#include "TesselApp/Shell/FilePanelService.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

std::optional<QString> FilePanelKitDialogs::chooseFile(QWidget *, const QString &message)
{
    // A missing service and an empty choice both come back as nullopt, so the caller cannot tell
    // them apart.
    FilePanelService *panels = FilePanelService::installed();
    if (panels == nullptr)
        return std::nullopt;
    FilePanelService::OpenRequest request;
    request.message = message;
    const QStringList chosen = panels->chooseFilesToOpen(request);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

namespace {

/// The first button is the default; the others reject, the last of them taking Escape.
QList<QAbstractButton *> addButtons(QMessageBox &box, const QStringList &buttons)
{
    // Kept in the caller's order, since the box may arrange its buttons by role and platform. With
    // "Replace", "Keep", "Cancel", a click on Cancel is answered as 2 wherever it is drawn.
    QList<QAbstractButton *> added;
    for (qsizetype i = 0; i < buttons.size(); ++i)
        added.append(box.addButton(buttons.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (!added.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton *>(added.first()));
    return added;
}

} // namespace

int FilePanelKitDialogs::alert(
    QWidget *parent, const QString &message, const QString &informativeText, const QStringList &buttons)
{
    QMessageBox box(QMessageBox::Warning, QString(), message, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("kitAlert"));
    box.setInformativeText(informativeText);
    box.setWindowModality(Qt::WindowModal);
    const QList<QAbstractButton *> added = addButtons(box, buttons);
    box.exec();
    // Gives -1 when the clicked button is not in the list, as when no buttons were passed and the
    // box supplied its own OK.
    return static_cast<int>(added.indexOf(box.clickedButton()));
}

void FilePanelKitDialogs::ask(QWidget *parent, const QString &message, const QString &informativeText,
    const QStringList &buttons, std::function<void(int)> answered)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("kitAlert"));
    box->setInformativeText(informativeText);
    box->setWindowModality(Qt::WindowModal);
    // The box frees itself once closed. That deletion is deferred, so the finished handler can
    // still read the clicked button.
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QList<QAbstractButton *> added = addButtons(*box, buttons);
    // A box of the parent: it goes with it, and then answers nothing.
    QObject::connect(box, &QMessageBox::finished, parent, [box, added, answered = std::move(answered)] {
        answered(static_cast<int>(added.indexOf(box->clickedButton())));
    });
    box->open();
}
