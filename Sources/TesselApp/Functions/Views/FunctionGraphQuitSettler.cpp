/*
 * Decides whether a window's graph edits hold up a quit, and carries out the user's answer.
 * needsSettling only looks, while settleBeforeDocumentClose brings the window forward, asks
 * through the installed asker or the built-in alert, and returns true when closing may go on.
 */
#include "TesselApp/Functions/Views/FunctionGraphQuitSettler.h"

#include "TesselApp/Functions/FunctionGraphEditor.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

bool FunctionGraphQuitSettler::needsSettling() const
{
    // A minimised window counts as shown; a closed (hidden) one never asks.
    if (!editor || !window || !window->isVisible())
        return false;
    return editor->hasUnsavedEdits();
}

bool FunctionGraphQuitSettler::settleBeforeDocumentClose()
{
    if (!editor)
        return true;
    // Comes before the question so that the user sees which graph it is about; showNormal also
    // brings back a minimised window.
    if (window) {
        window->showNormal();
        window->raise();
        window->activateWindow();
    }
    if (!editor->hasUnsavedEdits())
        return true;
    const Asker &answer = asker();
    switch (answer ? answer(editor->graphName(), editor->whyNotSavable())
                   : ask(editor->graphName(), editor->whyNotSavable())) {
    case Answer::save:
        // A save that returns false stops the close, just as Cancel does.
        return editor->save();
    case Answer::dontSave:
        // The draft is kept and becomes the unchanged state, instead of being rolled back.
        editor->setUnchangedDraft(editor->draft());
        return true;
    case Answer::cancel:
        return false;
    }
    return false;
}

FunctionGraphQuitSettler::Asker &FunctionGraphQuitSettler::asker()
{
    // One asker shared by all settlers, empty until something is assigned; while empty, ask() is
    // used.
    static Asker installed;
    return installed;
}

FunctionGraphQuitSettler::Answer FunctionGraphQuitSettler::ask(
    const QString &name, const std::optional<QString> &whyNotSavable)
{
    QMessageBox box;
    box.setObjectName(QStringLiteral("graphQuitQuestion"));
    box.setText(QStringLiteral("Save the changes to \"%1\"?").arg(name));
    box.setInformativeText(whyNotSavable ? QStringLiteral("It can't be saved as it is. ") + *whyNotSavable
                                         : QStringLiteral("If you don't save them, they are lost."));
    QPushButton *save = nullptr;
    if (!whyNotSavable)
        save = box.addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *dontSave = box.addButton(QStringLiteral("Don't Save"), QMessageBox::DestructiveRole);
    // Return picks Save where it is offered, otherwise Cancel, so it never discards edits.
    box.setDefaultButton(save ? save : cancel);
    box.setEscapeButton(cancel);
    box.exec();
    const QAbstractButton *clicked = box.clickedButton();
    // The null check matters because save is null for a graph that can't be saved, and
    // clickedButton() can be null as well.
    if (save && clicked == save)
        return Answer::save;
    if (clicked == dontSave)
        return Answer::dontSave;
    return Answer::cancel;
}
