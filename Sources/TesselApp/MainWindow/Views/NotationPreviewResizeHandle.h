#pragma once

#include <QtWidgets/QWidget>

/// The 8-point strip left of the notation pane with a divider line in its middle. A drag on it,
/// measured in screen coordinates, resizes the pane through its content view.
class NotationPreviewResizeHandle : public QWidget
{
    Q_OBJECT

public:
    explicit NotationPreviewResizeHandle(QWidget *parent = nullptr);

signals:
    /// Horizontal screen distance since the press (right is positive).
    void dragChanged(double translation);
    void dragEnded(double translation);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double m_pressX = 0;
    bool m_dragging = false;
};
