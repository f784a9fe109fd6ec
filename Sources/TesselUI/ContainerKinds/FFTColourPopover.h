#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QFrame>

#include <functional>

class QColorDialog;
class QPushButton;

/// "Spectrogram Colours": two wells for the mid and high colours of the ramp and "Done". Every
/// change reports both colours, always opaque; however it closes, the close is reported once.
class FFTColourPopover : public QFrame
{
public:
    FFTColourPopover(const QColor &mid, const QColor &high, QWidget *parent = nullptr);

    void setOnChange(std::function<void(const QColor &, const QColor &)> onChange) { m_onChange = std::move(onChange); }
    void setOnClosed(std::function<void()> onClosed) { m_onClosed = std::move(onClosed); }
    /// Below the view at `globalAnchor`, or above it where the screen has no room below.
    void popUp(const QRect &globalAnchor);

    QPushButton *midWell() const { return m_midWell; }
    QPushButton *highWell() const { return m_highWell; }
    QPushButton *doneButton() const { return m_done; }
    /// The embedded picker of the well last opened, if any.
    QColorDialog *picker() const { return m_picker; }
    void setMid(const QColor &colour);
    void setHigh(const QColor &colour);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void openPicker(bool mid);
    void paintWell(QPushButton *well, const QColor &colour);

    QColor m_mid;
    QColor m_high;
    QPushButton *m_midWell = nullptr;
    QPushButton *m_highWell = nullptr;
    QPushButton *m_done = nullptr;
    QColorDialog *m_picker = nullptr;
    bool m_pickingMid = true;
    bool m_closed = false;
    std::function<void(const QColor &, const QColor &)> m_onChange;
    std::function<void()> m_onClosed;
};
