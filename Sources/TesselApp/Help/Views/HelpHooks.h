#pragma once

/// Fills the shell's help hooks: the About panel, the tutorial link, the help window's content,
/// the manual and the update checks. Main thread, before the first window opens.
namespace HelpHooks {
void install();
/// The About panel: the application's name and its full version; returns when it closes.
void showAboutPanel();
/// Opens the tutorial page of the running version in the user's browser.
void openVideoTutorials();
/// A visible window that is not a panel (tool window, dialog, alert or pop-up) and has content.
bool hasContentWindow();
} // namespace HelpHooks
