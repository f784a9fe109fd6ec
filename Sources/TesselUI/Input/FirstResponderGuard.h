#pragma once

/// Whether the keyboard belongs to an editable text field of the active window, so that single-key
/// and list shortcuts stand back while the user types. A read-only text view (a log) does not count.
namespace FirstResponderGuard {
bool aTextFieldElsewhereHasRealFocus();
} // namespace FirstResponderGuard
