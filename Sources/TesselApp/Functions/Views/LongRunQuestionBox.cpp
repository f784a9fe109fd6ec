/*
 * Shows one question at a time and hands the chosen decision to the callback. Asking again,
 * closing or destroying the object drops an open question without calling its callback.
 */
#include "TesselApp/Functions/Views/LongRunQuestionBox.h"

#include <QtWidgets/QPushButton>

LongRunQuestionBox::~LongRunQuestionBox()
{
    close();
}

void LongRunQuestionBox::ask(const QString &scriptName, double seconds, std::function<void(Decision)> answer)
{
    close();
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), message(scriptName, seconds));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(informativeText());
    QPushButton *stop = box->addButton(QStringLiteral("Stop Script"), QMessageBox::AcceptRole);
    QPushButton *keep = box->addButton(QStringLiteral("Keep Running"), QMessageBox::RejectRole);
    // With two buttons in the reject role, QMessageBox finds no escape button, so Escape and the
    // title bar's close button do nothing and one of the three must be clicked.
    box->addButton(QStringLiteral("Keep Running Without Asking"), QMessageBox::RejectRole);
    box->setDefaultButton(stop);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [stop, keep, answer](QAbstractButton *clicked) {
        if (clicked == stop)
            answer(Decision::stop);
        else if (clicked == keep)
            answer(Decision::keepRunning);
        else
            answer(Decision::keepRunningWithoutAsking);
    });
    // The box deletes itself after an answer, and the QPointer then turns null, so a later close()
    // finds nothing to drop.
    m_box = box;
    box->open();
}

void LongRunQuestionBox::close()
{
    if (m_box) {
        // Dropped unanswered: the run has ended.
        m_box->disconnect();
        // close() would be refused: a box without one escape button ignores it.
        m_box->hide();
        m_box->deleteLater();
    }
    m_box = nullptr;
}
