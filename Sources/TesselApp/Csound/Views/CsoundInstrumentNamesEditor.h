#pragma once

#include <Layout/NextTurn.h>
#include <Text/ElidedLabel.h>

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

class CsoundCommitField;
class CsoundDocumentPatch;
class QLabel;
class TCUndoManager;
class TesselButton;

/// The names sheet of the instrument matrix window: one field per class and category, where the
/// names live, and "Built-in Names". Each commit is one "Rename" step on the window's manager.
class CsoundInstrumentNamesEditor : public QDialog
{
    Q_OBJECT

public:
    CsoundInstrumentNamesEditor(CsoundDocumentPatch &patch, TCUndoManager *undo, QWidget *parent);

    CsoundCommitField *classField(int index) const { return m_classFields.value(index); }
    CsoundCommitField *categoryField(int index) const { return m_categoryFields.value(index); }
    TesselButton *builtInNamesButton() const { return m_builtIn; }
    ElidedLabel *locationLabel() const { return m_location; }

    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void commitName(bool classes, int index, const QString &name);

    QPointer<CsoundDocumentPatch> m_patch;
    QPointer<TCUndoManager> m_undo;
    NextTurn m_refresh;
    QList<CsoundCommitField *> m_classFields;
    QList<CsoundCommitField *> m_categoryFields;
    ElidedLabel *m_location;
    TesselButton *m_saveAs;
    TesselButton *m_choose;
    TesselButton *m_keep;
    QLabel *m_problem;
    TesselButton *m_builtIn;
};
