#pragma once

#include "TesselApp/Spectral/FFTVerticalScrollLayout.h"

#include "TesselUI/Timeline/FrameCoalescer.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

/// The slim vertical scroll bar beside the spectrogram: a capsule thumb on a capsule track over
/// offset, visible and total extents (offset 0 at the bottom). It owns no position: a drag reports
/// through a coalescer once per event-loop turn, a click on the track pages at once.
class FFTVerticalScrollBar : public QWidget
{
public:
    explicit FFTVerticalScrollBar(QWidget *parent = nullptr);

    void setInputs(double offset, double visible, double total, double thickness);
    void setOnOffsetChanged(std::function<void(double)> onChange) { *m_onChange = std::move(onChange); }
    FFTVerticalScrollLayout layout() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF thumbRect() const;

    double m_offset = 0;
    double m_visible = 1;
    double m_total = 1;
    double m_thickness = 9;
    std::shared_ptr<std::function<void(double)>> m_onChange = std::make_shared<std::function<void(double)>>();
    std::shared_ptr<FrameCoalescer<double>> m_coalescer = FrameCoalescer<double>::make(FrameCoalescer<double>::newest);
    std::optional<double> m_dragStart;
    std::optional<double> m_pressY;
};
