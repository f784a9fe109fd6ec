#pragma once

#include "Values/ContainerGeometry.h"
#include "Values/FoldPulse.h"

#include <QtWidgets/QWidget>

#include <optional>

class QVariantAnimation;

/// Laid over a lane when events fold into one (the leaves glide to the hub and fade while it
/// appears) or one unfolds into several (the reverse). Starts when shown; display only.
class FoldPulseView : public QWidget
{
public:
    explicit FoldPulseView(QWidget *parent = nullptr);

    void setInputs(const FoldPulse &pulse, const ContainerGeometry &geometry, double barHeight,
        std::optional<QColor> itemFill, std::optional<QColor> selectedFill);
    const FoldPulse &pulse() const { return m_pulse; }

    static double departingOpacity(bool fadedOut) { return fadedOut ? 0 : 0.95; }
    static double arrivingOpacity(bool fadedIn) { return fadedIn ? 0.95 : 0; }

    /// Puts the three animations at `ms` since the start, for exact frames.
    void setElapsed(int ms);
    /// The rectangle an anchor is drawn in at rest.
    QRectF rectFor(const FoldPulseAnchor &anchor) const;
    double leafOpacity() const;
    double hubOpacity() const;
    /// How far the leaves have travelled, 0 … 1.
    double travelled() const { return m_arrived; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *animation(int durationMs, bool eased, double *progress);
    void drawStandIn(QPainter &painter, const QRectF &rect, bool arriving, const std::optional<QColor> &fill) const;
    void drawFilled(QPainter &painter, const QRectF &rect, const QColor &colour, double opacity) const;

    FoldPulse m_pulse;
    ContainerGeometry m_geometry;
    double m_barHeight = 16;
    std::optional<QColor> m_itemFill;
    std::optional<QColor> m_selectedFill;
    double m_arrived = 0;
    double m_fadedOut = 0;
    double m_fadedIn = 0;
    QList<QVariantAnimation *> m_animations;
    bool m_started = false;
};
