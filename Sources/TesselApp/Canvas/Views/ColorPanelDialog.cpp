#include "TesselApp/Canvas/Views/ColorPanelDialog.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QColorDialog>

#include <utility>

ColorPanelDialog::ColorPanelDialog() = default;

ColorPanelDialog::~ColorPanelDialog()
{
    // The dialog has no parent window: it goes with the bridge that made it.
    delete m_dialog.data();
}

void ColorPanelDialog::open(const std::optional<QColor> &initial, ChangeHandler onChange, CloseHandler onClose)
{
    // The earlier client's edit ends before the new one begins; it may not hear the panel again.
    m_onChange = nullptr;
    if (CloseHandler previous = std::exchange(m_onClose, {}))
        previous();
    m_onChange = std::move(onChange);
    m_onClose = std::move(onClose);
    if (!m_dialog) {
        m_dialog = new QColorDialog();
        m_dialog->setOptions(QColorDialog::NoButtons | QColorDialog::ShowAlphaChannel);
        m_dialog->setModal(false);
        QObject::connect(
            m_dialog.data(), &QColorDialog::currentColorChanged, [this](const QColor &colour) { changed(colour); });
        QObject::connect(m_dialog.data(), &QDialog::finished, [this](int) { closed(); });
    }
    if (initial) {
        // Showing the client's own colour is no pick of a new one.
        const QSignalBlocker quiet(m_dialog.data());
        m_dialog->setCurrentColor(*initial);
    }
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void ColorPanelDialog::changed(const QColor &colour)
{
    if (m_onChange)
        m_onChange(colour);
}

void ColorPanelDialog::closed()
{
    // Cleared before the call: the close handler may open the panel for someone else.
    m_onChange = nullptr;
    CloseHandler close = std::exchange(m_onClose, {});
    if (close)
        close();
}
