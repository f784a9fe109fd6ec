#pragma once

#include "TesselApp/MainWindow/SelectionFilterRows.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TesselDocument;

/// The "Select by Parameter" sheet: a table of conditions on the active layer's events, run once
/// through the document, which selects the matching events; the outcome becomes its notice.
class SelectionFilterSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int keyWidth = 150;
    static constexpr int comparatorWidth = 70;
    static constexpr int valueWidth = 90;

    explicit SelectionFilterSheet(TesselDocument &document, QWidget *parent = nullptr);

    const SelectionFilterRows &rows() const { return m_rows; }
    SelectionFilterRows &rows() { return m_rows; }
    QPushButton *selectButton() const { return m_select; }
    QPushButton *cancelButton() const { return m_cancel; }
    /// The threshold field of the row at that position.
    QLineEdit *thresholdField(int position) const;
    QWidget *table() const { return m_table; }
    /// Lays the table out again from the rows.
    void rebuildTable();
    /// "Select": runs the rows and closes.
    void run();

private:
    void updateSelect();

    QPointer<TesselDocument> m_document;
    SelectionFilterRows m_rows;
    QWidget *m_table = nullptr;
    QVBoxLayout *m_tableLayout = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_select = nullptr;
    QPushButton *m_cancel = nullptr;
    QList<QLineEdit *> m_fields;
};
