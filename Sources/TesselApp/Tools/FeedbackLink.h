#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

/// The maker's feedback form, opened in the browser with the version, the system and the machine
/// model filled in; the last two are also what the installation check shows.
namespace FeedbackLink {

inline constexpr const char *formURL = "https://dravolt.de/tessel/feedback";

/// The form's address with exactly the three query items "version", "macos" and "mac".
QUrl address(const QString &version, const QString &system, const QString &model);
/// Opens the address for the running version in the default browser.
void open();
/// The system's pretty name ("Debian GNU/Linux 12 (bookworm)").
QString systemVersion();
/// The machine's vendor and product from the firmware tables, else the device-tree model, else "".
QString modelIdentifier();
/// The same, read below `root` (a test's crafted tree; "/" for this machine).
QString modelIdentifier(const QString &root);

} // namespace FeedbackLink
