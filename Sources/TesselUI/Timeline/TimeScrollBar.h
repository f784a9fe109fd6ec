#pragma once

#include "Timeline/FrameCoalescer.h"
#include "Values/TimeScrollBarLayout.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

/// The horizontal scroll bar under a time axis. It owns no position: it shows the offset handed in
/// and reports a new one through `onOffsetChanged`, once per turn of the event loop while the thumb
/// is dragged and at once for a page step.
class TimeScrollBar : public QWidget
{
    Q_OBJECT

public:
    explicit TimeScrollBar(QWidget *parent = nullptr);

    void setInputs(double offsetSeconds, double visibleSeconds, double totalSeconds, double thickness);
    void setOnOffsetChanged(std::function<void(double)> onOffsetChanged)
    {
        *m_onOffsetChanged = std::move(onOffsetChanged);
    }

    TimeScrollBarLayout layout() const;
    double offsetSeconds() const { return m_offset; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double m_offset = 0;
    double m_visible = 0;
    double m_total = 0;
    double m_thickness = 9;
    // Shared with a scheduled flush, which still delivers after the bar is gone.
    std::shared_ptr<std::function<void(double)>> m_onOffsetChanged = std::make_shared<std::function<void(double)>>();
    std::shared_ptr<FrameCoalescer<double>> m_coalescer;
    std::optional<double> m_dragStart;
    std::optional<double> m_pressX;
    bool m_pressedOnThumb = false;
};
