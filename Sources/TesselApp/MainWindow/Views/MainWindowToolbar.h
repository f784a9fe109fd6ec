#pragma once

#include <QtCore/QString>

class ContentView;
class QAction;
class QMainWindow;
class QToolBar;
class ViewMenuCommands;

/// The document window's fixed toolbar: on the left the pool toggle, Add Strip, the ready-to-play
/// audio import and the items the panes add; after a spacer the inspector and notation preview
/// toggles. The toggles and Add Strip are the View menu's own actions, so no key is bound twice.
namespace MainWindowToolbar {

/// "Show or hide the Pool column (Ctrl+Shift+P)": the text and the action's keys as Qt writes them.
QString toolTip(const QString &text, const QAction &action);

QToolBar *install(QMainWindow &window, ContentView &content, ViewMenuCommands &view);

} // namespace MainWindowToolbar
