/*
 * Decides whether typing would go into text by testing the active window's focus widget against
 * the editable control classes one after another.
 */
#include "Input/FirstResponderGuard.h"

#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

bool FirstResponderGuard::aTextFieldElsewhereHasRealFocus()
{
    QWidget *window = QApplication::activeWindow();
    // Without an active window the answer is false; a window without a focus widget passes null
    // on, which is false as well.
    return window && isEditableText(window->focusWidget());
}

bool FirstResponderGuard::isEditableText(const QWidget *focus)
{
    if (!focus)
        return false;
    if (auto *line = qobject_cast<const QLineEdit *>(focus))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(focus))
        return !text->isReadOnly();
    // QPlainTextEdit does not derive from QTextEdit, so the cast above misses it.
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(focus))
        return !plain->isReadOnly();
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(focus))
        return !spin->isReadOnly();
    if (auto *combo = qobject_cast<const QComboBox *>(focus))
        return combo->isEditable();
    return false;
}
