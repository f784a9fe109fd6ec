#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

/// The 8-point band above an auxiliary panel with a divider line in its middle. A drag anywhere
/// in the band, measured in screen coordinates, sets the panel's height from the height at the
/// drag's start (dragging up makes it taller), within the allowed range.
class PaneResizeHandle : public QWidget
{
    Q_OBJECT

public:
    static constexpr int bandHeight = 8;

    explicit PaneResizeHandle(QWidget *parent = nullptr);

    void setInputs(double height, double lower, double upper, std::function<void(double)> onHeightChange);
    double height() const { return m_height; }
    /// The height at the start of the drag under way.
    std::optional<double> dragStartHeight() const { return m_dragStartHeight; }

    /// Shows the handle and `panel` for a kind other than none and gives the panel the stored height
    /// within the column's bounds; a drag hands its new height to `store`.
    static void place(PaneResizeHandle &handle, QWidget &panel, bool shown, double storedHeight, double columnHeight,
        std::function<void(double)> store);

    /// A drag's change by a vertical screen translation (downwards positive), and its end.
    void dragChanged(double translation);
    void dragEnded();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double m_height = 0;
    double m_lower = 0;
    double m_upper = 0;
    std::function<void(double)> m_onHeightChange;
    std::optional<double> m_dragStartHeight;
    std::optional<double> m_pressY;
};
