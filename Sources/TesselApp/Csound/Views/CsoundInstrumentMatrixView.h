#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class CsoundDocumentPatch;
class CsoundHubFollower;
class CsoundInstrumentNamesEditor;
class CsoundWindowUndo;
class KLVLookEditor;
class QLabel;
class QStackedWidget;
class QStandardItemModel;
class QTableView;

/// The "Csound Instrument Matrix" window's content: the numbered instruments of the hub's patch
/// decoded into group, category and class, with the names and look sheets. Their steps undo in
/// this window.
class CsoundInstrumentMatrixView : public QWidget
{
    Q_OBJECT

public:
    explicit CsoundInstrumentMatrixView(QWidget *parent = nullptr);

    CsoundWindowUndo &undo() const { return *m_undo; }
    QTableView *table() const { return m_table; }
    QStandardItemModel *model() const { return m_model; }
    QLabel *namedNote() const { return m_namedNote; }
    /// Opens the sheets (window-modal); each is made anew and closed by its own Done.
    CsoundInstrumentNamesEditor *editNames();
    KLVLookEditor *editLook();

    void refresh();

private:
    /// The hub's patch, which the window edits.
    CsoundDocumentPatch *patch() const;
    CsoundWindowUndo *m_undo;
    CsoundHubFollower *m_hub = nullptr;
    QStackedWidget *m_pages;
    QStackedWidget *m_tablePages;
    QLabel *m_namedNote;
    QTableView *m_table;
    QStandardItemModel *m_model;
    QPointer<CsoundInstrumentNamesEditor> m_names;
    QPointer<KLVLookEditor> m_look;
};
