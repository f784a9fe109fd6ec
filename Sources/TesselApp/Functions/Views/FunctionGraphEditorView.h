#pragma once

#include "TesselApp/Functions/FunctionGraphEditor.h"
#include "TesselApp/Functions/GraphLeavingProtocol.h"
#include "TesselApp/Functions/Views/FunctionGraphQuitSettler.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

class FunctionGraphCanvas;
class FunctionGraphLibrary;
class FunctionGraphPalette;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QScrollArea;

/// The content of a "Function Graph Editor" window: the tool row (name, status, Add Input, Open…,
/// New, Delete, help), the palette beside the canvas, and the bottom bar (Export…, Save, Done).
/// Each window has its own editor model. Before the graph is replaced or the window closes with
/// edits, the leaving protocol asks (Done saves a savable graph without asking); at quit the
/// window's settler asks.
class FunctionGraphEditorView : public QWidget
{
    Q_OBJECT

public:
    /// Without a library: the shared one.
    explicit FunctionGraphEditorView(
        std::shared_ptr<FunctionGraphLibrary> library = nullptr, QWidget *parent = nullptr);
    ~FunctionGraphEditorView() override;

    /// Puts this view in as the content of every "functionGraphEditor" window.
    static void installWindowContents();

    FunctionGraphEditor &editor() { return *m_editor; }
    GraphLeavingProtocol &leaving() { return m_leaving; }
    FunctionGraphQuitSettler &quitSettler() { return m_settler; }
    FunctionGraphCanvas *canvas() const { return m_canvas; }
    QScrollArea *scrollArea() const { return m_scroll; }
    FunctionGraphPalette *graphPalette() const { return m_palette; }
    QLineEdit *nameField() const { return m_name; }
    QPushButton *addInputButton() const { return m_addInput; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *newButton() const { return m_new; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *doneButton() const { return m_done; }
    /// The status's full text and its colour.
    QString statusText() const;
    QColor statusColour() const;
    /// The unsaved-changes alert or the delete confirmation while one is shown.
    QMessageBox *alert() const { return m_alert; }

    /// "Done": a Return that ends typing in a field only ends it; otherwise leave by the Done version.
    void done(bool byKey);
    /// Imports the dropped files (".tesselgraph" only, sorted by file name) after asking.
    void dropFiles(const QStringList &paths);

    QSize sizeHint() const override { return {980, 620}; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void refreshStatus();
    void refreshPalette();
    void chooseGraph(const QString &id);
    void showLeavingAlert();
    void confirmDelete();
    void importGraph();
    void exportGraph();

    FunctionGraphEditor *m_editor;
    GraphLeavingProtocol m_leaving;
    FunctionGraphQuitSettler m_settler;
    QPointer<QWidget> m_window;
    QLineEdit *m_name = nullptr;
    QWidget *m_status = nullptr;
    QPushButton *m_addInput = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_new = nullptr;
    QPushButton *m_delete = nullptr;
    QAbstractButton *m_help = nullptr;
    FunctionGraphPalette *m_palette = nullptr;
    QScrollArea *m_scroll = nullptr;
    FunctionGraphCanvas *m_canvas = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_done = nullptr;
    QPointer<QMessageBox> m_alert;
};
