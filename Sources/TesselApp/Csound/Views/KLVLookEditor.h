#pragma once

#include "TesselApp/Csound/KLVLookEditing.h"

#include <Layout/NextTurn.h>

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <functional>

class CsoundDocumentPatch;
class ElidedLabel;
class QLabel;
class TCUndoManager;
class TesselButton;

/// The look sheet of the instrument matrix window: a grid row per class and per category with a
/// control for each look setting, where the look lives, and "KLV Look" to start over. Changes are
/// steps on the window's manager; a colour drag is one step.
class KLVLookEditor : public QDialog
{
    Q_OBJECT

public:
    KLVLookEditor(CsoundDocumentPatch &patch, TCUndoManager *undo, QWidget *parent,
        KLVLookDefaults defaults = KLVLookDefaults::fromLoadedPlugin());

    KLVLookEditing &editing() { return m_editing; }
    /// The control of a setting, for tests.
    QWidget *control(KLVLook::List list, int index, const QString &key) const;
    TesselButton *resetButton() const { return m_reset; }
    /// What a colour well reports while the panel is up.
    void colourPicked(int index, const QColor &colour);

    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *makeControl(KLVLook::List list, int index, const KLVLookEditing::Column &column);

    QPointer<CsoundDocumentPatch> m_patch;
    QPointer<TCUndoManager> m_undo;
    KLVLookEditing m_editing;
    NextTurn m_refresh;
    QList<std::function<void()>> m_updates;
    QList<QLabel *> m_classNames;
    QList<QLabel *> m_categoryNames;
    ElidedLabel *m_location;
    TesselButton *m_saveAs;
    TesselButton *m_keep;
    QLabel *m_problem;
    TesselButton *m_reset;
};
