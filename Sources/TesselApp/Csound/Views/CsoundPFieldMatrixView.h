#pragma once

#include "TesselApp/Csound/PFieldMatrixEditing.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class CsoundDocumentPatch;
class CsoundHubFollower;
class CsoundPFieldTableModel;
class CsoundWindowUndo;
class ElidedLabel;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableView;
class TesselButton;

/// The "Csound P-Field Matrix" window's content: the instruments of the hub's patch by p-field,
/// with the location row, the status line, the button strip and the table. Its edits go through
/// `PFieldMatrixEditing`, each an undo step in this window.
class CsoundPFieldMatrixView : public QWidget
{
    Q_OBJECT

public:
    explicit CsoundPFieldMatrixView(QWidget *parent = nullptr);

    PFieldMatrixEditing &editing() { return m_editing; }
    CsoundWindowUndo &undo() const { return *m_undo; }
    CsoundPFieldTableModel &model() const { return *m_model; }
    QTableView *table() const { return m_table; }
    QLineEdit *addField() const { return m_addField; }
    /// The status line's text, pieces joined by two spaces.
    QString statusText() const;
    QAction *deleteAction() const { return m_deleteAction; }
    QAction *copyAction() const { return m_copyAction; }
    QAction *pasteAction() const { return m_pasteAction; }
    /// The context menu's entries for the rows under the selection.
    QStringList contextMenuTitles() const;

    /// Rebuilds everything from the patch now.
    void refresh();

private:
    void selectionFromTable();
    void selectionToTable();
    void refreshButtons();
    void sizeColumns();
    void showContextMenu(const QPoint &position);

    PFieldMatrixEditing m_editing;
    CsoundWindowUndo *m_undo;
    CsoundPFieldTableModel *m_model;
    CsoundHubFollower *m_hub = nullptr;
    bool m_syncingSelection = false;
    bool m_columnsSized = false;

    QStackedWidget *m_pages;
    ElidedLabel *m_location;
    TesselButton *m_saveAs;
    TesselButton *m_choose;
    TesselButton *m_reveal;
    TesselButton *m_keep;
    TesselButton *m_export;
    TesselButton *m_import;
    QLabel *m_problem;
    QList<QLabel *> m_status;
    QLineEdit *m_addField;
    TesselButton *m_copy;
    TesselButton *m_paste;
    TesselButton *m_selectAll;
    TesselButton *m_clearSelection;
    TesselButton *m_delete;
    QStackedWidget *m_tablePages;
    QTableView *m_table;
    QAction *m_deleteAction;
    QAction *m_copyAction;
    QAction *m_pasteAction;
};
