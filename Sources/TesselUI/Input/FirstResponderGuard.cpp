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
    if (!window)
        return false;
    QWidget *focus = window->focusWidget();
    if (!focus)
        return false;
    if (auto *line = qobject_cast<QLineEdit *>(focus))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<QTextEdit *>(focus))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        return !plain->isReadOnly();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(focus))
        return !spin->isReadOnly();
    if (auto *combo = qobject_cast<QComboBox *>(focus))
        return combo->isEditable();
    return false;
}
