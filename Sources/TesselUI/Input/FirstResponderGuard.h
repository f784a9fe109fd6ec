#pragma once

class QWidget;

/// Whether the keyboard belongs to an editable text control, so that single-key shortcuts stand back.
namespace FirstResponderGuard {

/// True while the active window's focus widget is an editable line, text or plain-text edit, an
/// editable spin box or an editable combo box.
bool aTextFieldElsewhereHasRealFocus();
/// Whether `widget` is one of those editable text controls.
bool isEditableText(const QWidget *widget);

} // namespace FirstResponderGuard
