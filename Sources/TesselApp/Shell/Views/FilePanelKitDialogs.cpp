#include "TesselApp/Shell/Views/FilePanelKitDialogs.h"

#include "TesselApp/Shell/FilePanelService.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

std::optional<QString> FilePanelKitDialogs::chooseFile(QWidget *, const QString &message)
{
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

int FilePanelKitDialogs::alert(
    QWidget *parent, const QString &message, const QString &informativeText, const QStringList &buttons)
{
    QMessageBox box(QMessageBox::Warning, QString(), message, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("kitAlert"));
    box.setInformativeText(informativeText);
    box.setWindowModality(Qt::WindowModal);
    QList<QAbstractButton *> added;
    for (qsizetype i = 0; i < buttons.size(); ++i)
        added.append(box.addButton(buttons.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (!added.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton *>(added.first()));
    box.exec();
    return static_cast<int>(added.indexOf(box.clickedButton()));
}
