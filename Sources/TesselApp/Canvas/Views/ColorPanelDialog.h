#pragma once

#include "TesselApp/Shell/ColorPanelBridge.h"

#include <QtCore/QPointer>

#include <QtWidgets/QColorDialog>

/// The shared colour panel of the desktop: one non-modal QColorDialog without buttons, showing the
/// opacity control, that reports every colour while the user picks. Main thread only.
class ColorPanelDialog : public ColorPanelBridge
{
public:
    ColorPanelDialog();
    ~ColorPanelDialog() override;

    void open(const std::optional<QColor> &initial, ChangeHandler onChange, CloseHandler onClose) override;

    /// The dialog, made on the first open; none before.
    QColorDialog *dialog() const { return m_dialog.data(); }

private:
    void changed(const QColor &colour);
    void closed();

    QPointer<QColorDialog> m_dialog;
    ChangeHandler m_onChange;
    CloseHandler m_onClose;
};
