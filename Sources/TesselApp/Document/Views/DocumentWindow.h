#pragma once

#include "TesselApp/Shell/Views/TesselMainWindow.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSize>

class ApplicationMenus;
class DocumentLoadingGate;
class DocumentRecord;
class FileMenuCommands;
class FunctionMenuBar;
class OneDocument;
class InspectorColumn;
class PoolColumn;
class QLabel;
class QMessageBox;
class QSplitter;
class QToolBar;
class TCUndoManager;
class TimelinePaneView;

/// The window of the open document. Its content is the pool column, the timeline pane and the
/// inspector column; it shows the document's notices in the status bar and its error messages
/// in a window-modal box, owns the document's undo manager, shows the edited state in its title,
/// and carries the File, Edit, View, Functions, Selection and Help menus.
class DocumentWindow : public TesselMainWindow
{
    Q_OBJECT

public:
    /// How long a function notice stays in the status bar.
    static constexpr int noticeMilliseconds = 4000;
    /// A document window is never smaller.
    static constexpr QSize smallestSize{640, 420};

    DocumentWindow(DocumentRecord &record, OneDocument &oneDocument, QWidget *parent = nullptr);
    ~DocumentWindow() override;

    /// None once the window has let go of its document.
    DocumentRecord *record() const { return m_record.data(); }
    TCUndoManager &undoManager() const { return *m_undoManager; }
    DocumentLoadingGate &loadingGate() const { return *m_gate; }
    QLabel &placeholder() const { return *m_placeholder; }
    /// The window's columns: pool | centre | inspector, as far as they are built.
    QSplitter &columns() const { return *m_columns; }
    PoolColumn &poolColumn() const { return *m_poolColumn; }
    TimelinePaneView &timeline() const { return *m_timeline; }
    QToolBar &toolbar() const { return *m_toolbar; }
    InspectorColumn &inspectorColumn() const { return *m_inspectorColumn; }
    FileMenuCommands &fileCommands() const { return *m_fileCommands; }
    QAction *saveAction() const { return m_save; }
    QAction *saveAsAction() const { return m_saveAs; }
    QAction *closeAction() const { return m_close; }
    FunctionMenuBar &functionMenus() const { return *m_functionMenus; }
    ApplicationMenus &applicationMenus() const { return *m_applicationMenus; }

    /// Asks the document controller to close the document (with the save question when it is edited).
    void requestClose();
    /// Lets go of the document before it is released; the window is about to go.
    void detachDocument();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placeWithoutSavedFrame();
    /// Points the Csound windows at this document's patch.
    void showCsoundPatch();
    void updateTitle();
    void updatePlaceholder();
    void showFunctionNotice();
    void showErrorMessage();

    QPointer<DocumentRecord> m_record;
    OneDocument &m_oneDocument;
    TCUndoManager *m_undoManager = nullptr;
    DocumentLoadingGate *m_gate = nullptr;
    QLabel *m_placeholder = nullptr;
    QSplitter *m_columns = nullptr;
    PoolColumn *m_poolColumn = nullptr;
    TimelinePaneView *m_timeline = nullptr;
    QToolBar *m_toolbar = nullptr;
    InspectorColumn *m_inspectorColumn = nullptr;
    FileMenuCommands *m_fileCommands = nullptr;
    FunctionMenuBar *m_functionMenus = nullptr;
    ApplicationMenus *m_applicationMenus = nullptr;
    QAction *m_save = nullptr;
    QAction *m_saveAs = nullptr;
    QAction *m_close = nullptr;
    QPointer<QMessageBox> m_errorBox;
    QList<QMetaObject::Connection> m_documentConnections;
    bool m_shown = false;
};
