#pragma once

#include <QtWidgets/QWidget>

/// The box around a frameless text field: padding, a rounded text-background fill and a border
/// drawn inside the box, an accent ring while the field has the focus.
class TesselFieldFrame : public QWidget
{
    Q_OBJECT
public:
    /// Takes `field` as its child and drops the field's own frame.
    TesselFieldFrame(QWidget *field, double padding, QWidget *parent = nullptr);

    QWidget *field() const { return m_field; }
    bool isFocused() const { return m_focused; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_field;
    bool m_focused = false;
};

/// Wraps `field` in a frame with that padding.
TesselFieldFrame *tesselFieldFrame(QWidget *field, double padding);
