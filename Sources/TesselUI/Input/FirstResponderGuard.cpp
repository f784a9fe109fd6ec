#include "Input/FirstResponderGuard.h"

#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

namespace FirstResponderGuard {

bool aTextFieldElsewhereHasRealFocus()
{
    QWidget *window = QApplication::activeWindow();
    if (window == nullptr)
        return false;
    QWidget *focus = window->focusWidget();
    if (focus == nullptr)
        return false;
    if (const auto *line = qobject_cast<QLineEdit *>(focus))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<QTextEdit *>(focus))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        return !plain->isReadOnly();
    if (const auto *spin = qobject_cast<QAbstractSpinBox *>(focus))
        return !spin->isReadOnly();
    if (const auto *combo = qobject_cast<QComboBox *>(focus))
        return combo->isEditable();
    return false;
}

} // namespace FirstResponderGuard
