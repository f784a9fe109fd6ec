/*
 * Shows the update check's questions and messages as message boxes and turns the clicked button
 * into an answer. Every method but `openPage()` gets its box from `alert()`, adds its buttons and
 * blocks in `exec()` until the user has answered. The box is owned by the method and goes away
 * when it returns.
 */
#include "TesselApp/Help/Views/MessageBoxUpdateAlerts.h"

#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <memory>

namespace {

// Builds a box without buttons; the caller adds them and runs it.
std::unique_ptr<QMessageBox> alert(QMessageBox::Icon icon, const QString &message, const QString &informative)
{
    QWidget *over = QApplication::activeWindow();
    // The active window is brought to the front first, as the box itself has no parent. With no
    // active window the box simply appears alone.
    if (over != nullptr) {
        over->raise();
        over->activateWindow();
    }
    auto box = std::make_unique<QMessageBox>();
    box->setObjectName(QStringLiteral("updateCheckAlert"));
    box->setIcon(icon);
    box->setWindowTitle(QApplication::applicationName());
    box->setText(message);
    box->setInformativeText(informative);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

} // namespace

bool MessageBoxUpdateAlerts::askFirstRun(const QString &message, const QString &informative)
{
    const std::unique_ptr<QMessageBox> box = alert(QMessageBox::Question, message, informative);
    QPushButton *check = box->addButton(QStringLiteral("Check Automatically"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Don't Check"), QMessageBox::RejectRole);
    box->setDefaultButton(check);
    box->exec();
    // Closing the box with Escape counts as the one reject button, so it answers false just like
    // "Don't Check".
    return box->clickedButton() == check;
}

UpdateAlerts::OfferChoice MessageBoxUpdateAlerts::offer(const QString &message, const QString &informative)
{
    const std::unique_ptr<QMessageBox> box = alert(QMessageBox::Information, message, informative);
    QPushButton *open = box->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
    QPushButton *later = box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    QPushButton *skip = box->addButton(QStringLiteral("Skip This Version"), QMessageBox::DestructiveRole);
    box->setDefaultButton(open);
    // Named explicitly so that closing the box means "Later": it neither opens the page nor skips
    // the version.
    box->setEscapeButton(later);
    box->exec();
    if (box->clickedButton() == open)
        return OfferChoice::openDownloadPage;
    // Whatever is neither the open nor the skip button ends as `later`, the answer that commits to
    // nothing.
    return box->clickedButton() == skip ? OfferChoice::skipThisVersion : OfferChoice::later;
}

void MessageBoxUpdateAlerts::sayUpToDate(const QString &message)
{
    const std::unique_ptr<QMessageBox> box = alert(QMessageBox::Information, message, QString());
    // A single OK button is also the escape button, so each way of closing the box ends `exec()`.
    box->setStandardButtons(QMessageBox::Ok);
    box->exec();
}

void MessageBoxUpdateAlerts::sayFailed(const QString &message, const QString &informative)
{
    const std::unique_ptr<QMessageBox> box = alert(QMessageBox::Warning, message, informative);
    box->setStandardButtons(QMessageBox::Ok);
    box->exec();
}

void MessageBoxUpdateAlerts::openPage(const QUrl &page)
{
    QDesktopServices::openUrl(page);
}
