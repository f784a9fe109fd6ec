#pragma once

#include <QtWidgets/QWidget>

#include <optional>

/// The title strip of a panel that the window manager must not decorate: a panel titled only, with
/// no close, minimise or maximise control, which window managers add to every framed window. It
/// shows its window's title and moves the window when dragged.
class PanelTitleBar : public QWidget
{
public:
    explicit PanelTitleBar(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    /// Makes the window a borderless panel with this strip on top of `content`.
    static PanelTitleBar *install(QWidget &window, QWidget &content);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static constexpr int height = 22;
    std::optional<QPoint> m_grab;
};
