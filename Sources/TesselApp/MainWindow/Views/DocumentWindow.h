#pragma once

#include "TesselApp/Shell/Views/TesselMainWindow.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSize>

#include <functional>

class ApplicationMenus;
class ContentView;
class DocumentLoadingGate;
class DocumentRecord;
class FileMenuCommands;
class FunctionMenuBar;
class OneDocument;
class InspectorMeterPane;
class PoolPaneView;
class QSplitter;
class QToolBar;
class TCUndoManager;
class TimelinePaneView;
class ViewMenuCommands;

/// The window of the open document. Behind the loading gate its content is the `ContentView` (the
/// pool, timeline and inspector columns, the notation pane, the notices and alerts) under a fixed
/// toolbar; it owns the document's undo manager, shows the edited state in its title, and carries
/// the File, Edit, View, Functions, Selection and Help menus.
class DocumentWindow : public TesselMainWindow
{
    Q_OBJECT

public:
    /// A document window is never smaller.
    static constexpr QSize smallestSize{640, 420};

    DocumentWindow(DocumentRecord &record, OneDocument &oneDocument, QWidget *parent = nullptr);
    ~DocumentWindow() override;

    /// None once the window has let go of its document.
    DocumentRecord *record() const { return m_record.data(); }
    TCUndoManager &undoManager() const { return *m_undoManager; }
    DocumentLoadingGate &loadingGate() const { return *m_gate; }
    ContentView &contentView() const { return *m_content; }
    /// The window's columns: pool | detail, the detail holding timeline | inspector.
    QSplitter &columns() const;
    /// The panes in the slots.
    PoolPaneView &poolColumn() const;
    TimelinePaneView &timeline() const;
    InspectorMeterPane &inspectorColumn() const;
    QToolBar &toolbar() const { return *m_toolbar; }
    FileMenuCommands &fileCommands() const { return *m_fileCommands; }
    ViewMenuCommands &viewCommands() const { return *m_viewCommands; }
    QAction *saveAction() const { return m_save; }
    QAction *saveAsAction() const { return m_saveAs; }
    QAction *closeAction() const { return m_close; }
    FunctionMenuBar &functionMenus() const { return *m_functionMenus; }
    ApplicationMenus &applicationMenus() const { return *m_applicationMenus; }

    /// Asks the document controller to close the document (with the save question when it is edited).
    void requestClose();
    /// Lets go of the document before it is released; the window is about to go.
    void detachDocument();
    /// Calls `then` once the views a detach began to end over the turns after are gone.
    void whenViewsReleased(std::function<void()> then);
    /// Takes the closed window off the screen at the cost of what it shows, not of all it holds; it
    /// is not shown again.
    void leaveScreen();

    /// The toolbar offers no menu of its own.
    QMenu *createPopupMenu() override { return nullptr; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placeWithoutSavedFrame();
    void updateTitle();

    QPointer<DocumentRecord> m_record;
    OneDocument &m_oneDocument;
    TCUndoManager *m_undoManager = nullptr;
    DocumentLoadingGate *m_gate = nullptr;
    ContentView *m_content = nullptr;
    QToolBar *m_toolbar = nullptr;
    FileMenuCommands *m_fileCommands = nullptr;
    ViewMenuCommands *m_viewCommands = nullptr;
    FunctionMenuBar *m_functionMenus = nullptr;
    ApplicationMenus *m_applicationMenus = nullptr;
    QAction *m_save = nullptr;
    QAction *m_saveAs = nullptr;
    QAction *m_close = nullptr;
    bool m_shown = false;
};
