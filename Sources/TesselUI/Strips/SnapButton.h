#pragma once

#include "Controls/TesselButton.h"
#include "Values/LayerRow.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

/// The snap glyph: a 1-point box, with a vertical stroke while time snapping is on and a
/// horizontal one while value snapping is on.
namespace SnapIcon {
inline constexpr int side = 12;
QImage image(bool xOn, bool yOn, const QColor &colour, double devicePixelRatio);
} // namespace SnapIcon

/// Layer id, X on, X step (ms), Y on, Y step: the whole snap setting of a layer.
using SetSnapCallback = std::function<void(const QString &, bool, double, bool, double)>;

/// The popover of a layer's snap settings. Every change reports the whole setting, the other values
/// taken from the row as it was handed in; it shows only what the next row says.
class SnapPopover : public QFrame
{
    Q_OBJECT

public:
    static constexpr int fieldWidth = 56;

    explicit SnapPopover(QWidget *parent = nullptr);

    void setRow(const LayerRow &row);
    void setOnSetSnap(SetSnapCallback onSetSnap) { m_onSetSnap = std::move(onSetSnap); }

    QCheckBox *xBox() const { return m_xBox; }
    QCheckBox *yBox() const { return m_yBox; }
    QLineEdit *xStep() const { return m_xStep; }
    QLineEdit *yStep() const { return m_yStep; }
    QLabel *yUnit() const { return m_yUnit; }

protected:
    /// Return anywhere in the popover is "Done", the default action; Escape closes it and drops a
    /// step typed but not yet taken.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void report(bool xOn, double xStep, bool yOn, double yStep);
    void commitStep(QLineEdit *field, bool isX);

    LayerRow m_row;
    SetSnapCallback m_onSetSnap;
    QCheckBox *m_xBox = nullptr;
    QCheckBox *m_yBox = nullptr;
    QLineEdit *m_xStep = nullptr;
    QLineEdit *m_yStep = nullptr;
    QLabel *m_yUnit = nullptr;
};

/// The small button in a layer's type row that shows the snap glyph and opens the popover under itself.
class SnapButton : public TesselButton
{
    Q_OBJECT

public:
    explicit SnapButton(QWidget *parent = nullptr);

    void setRow(const LayerRow &row);
    void setOnSetSnap(SetSnapCallback onSetSnap);
    const LayerRow &row() const { return m_row; }

    /// The open popover, or null.
    SnapPopover *popover() const { return m_popover; }
    void openPopover();

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();

    LayerRow m_row;
    SetSnapCallback m_onSetSnap;
    QPointer<SnapPopover> m_popover;
};
