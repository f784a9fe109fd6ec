#pragma once

/// Whether the keyboard belongs to an editable text control, so that single-key shortcuts stand back.
namespace FirstResponderGuard {

/// True while the active window's focus widget is an editable line, text or plain-text edit, an
/// editable spin box or an editable combo box.
bool aTextFieldElsewhereHasRealFocus();

} // namespace FirstResponderGuard
