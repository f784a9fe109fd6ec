#pragma once

#include "TesselApp/Spectral/FFTEditSession.h"
#include "TesselApp/Spectral/FFTEditorMenuModel.h"
#include "TesselApp/Spectral/FFTEditorState.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class FFTEditorWindowController;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

/// The spectral editor window's own menu bar: Tessel, Spectrum, Selection, Edits, View, Window and
/// Help. Its managed items follow the editing state on every change and before a menu opens (a
/// disabled action swallows its shortcut, so waiting for the menu to open is not enough).
class FFTEditorMenu : public QObject
{
public:
    using NamePrompt = std::function<std::optional<QString>(QWidget *window, const QString &suggested)>;

    FFTEditorMenu(FFTEditorWindowController &controller, QMenuBar *bar);

    void setState(FFTEditorState *state);
    void setSession(std::shared_ptr<FFTEditSession> session);
    void refresh();
    /// An item by its title (the Undo and Redo items by their first word).
    QAction *action(const QString &title) const;
    QMenu *menu(const QString &title) const;
    QMenu *savedSelectionsMenu() const { return m_savedSelections; }
    void rebuildSavedSelectionsMenu();
    /// The canvas width the zoom commands use.
    double canvasWidth() const;
    /// The name asked for Save Selection…; tests answer it themselves.
    static void setNamePrompt(NamePrompt prompt);
    /// Runs the Help item of that title in another window's menu bar, else opens the editor's topic.
    static void forwardToHelpMenu(const QString &title, QWidget *except);

private:
    QAction *item(QMenu *menu, const QString &title, std::function<void()> run, const QKeySequence &keys = {});
    void build();
    void follow();

    FFTEditorWindowController &m_controller;
    QMenuBar *m_bar;
    QPointer<FFTEditorState> m_state;
    std::shared_ptr<FFTEditSession> m_session;
    QHash<QString, QAction *> m_items;
    QHash<QString, QMenu *> m_menus;
    std::map<FFTEditorMenuModel::Item, QAction *> m_managed;
    QMenu *m_savedSelections = nullptr;
    QList<QMetaObject::Connection> m_followed;
};
