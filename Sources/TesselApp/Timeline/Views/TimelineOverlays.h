#pragma once

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class GuideXTracker;
struct ContainerGeometry;

// The pane's layers over the strips area: children that never take the mouse, so that clicks reach
// the strips below, and that repaint only their own rectangles.

/// The playback cursor: one bar at gutter + x, or nothing when the time lies outside the content.
class PlaybackCursorOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit PlaybackCursorOverlay(QWidget *parent = nullptr);

    /// The bar's x in the overlay (gutter included), its width and colour; none hides it. Only the
    /// old and the new bar's rectangles are repainted.
    void setCursor(std::optional<double> x, double width, const QColor &colour);
    std::optional<QRect> cursorRect() const;
    /// The rectangle a bar at `x` covers.
    QRect rectAt(double x) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<double> m_x;
    double m_width = 1;
    QColor m_colour = Qt::red;
};

/// The time guides' two hairlines, 0.5 point wide in the secondary colour at 0.7.
class GuideLineOverlay : public QWidget
{
    Q_OBJECT

public:
    GuideLineOverlay(GuideXTracker &tracker, QWidget *parent = nullptr);

    void setInputs(bool showGuides, double gutter, double containerWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /// Where the lines stand now, in the overlay's points.
    QList<double> lineXs() const;
    /// Asks for the bands of the lines that went and of those that came.
    void followTracker();

    QPointer<GuideXTracker> m_tracker;
    bool m_show = true;
    double m_gutter = 0;
    double m_containerWidth = 0;
    QList<double> m_lineXs;
};

/// The guides' time read-outs beside the lines and the duration between them, at 8 points; hidden
/// while there is none.
class GuideTimeLabelOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr double labelWidth = 60;
    static constexpr double labelOffset = 2;

    GuideTimeLabelOverlay(GuideXTracker &tracker, QWidget *parent = nullptr);

    void setInputs(bool showGuides, double gutter, double containerWidth, std::function<double(double)> timeAtX);
    static QFont labelFont();
    /// The duration label's width: the text in the label font, rounded up.
    static double durationLabelWidth(const QString &text);
    /// The three labels' texts and rectangles as they would be drawn; empty texts are not drawn.
    struct Label
    {
        QString text;
        QRectF rect;
        Qt::Alignment alignment;
    };
    QList<Label> labels() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<GuideXTracker> m_tracker;
    bool m_show = true;
    double m_gutter = 0;
    double m_containerWidth = 0;
    std::function<double(double)> m_timeAtX;
};

/// The 1-point edge of the controls column, at x = CW − 1.
class ControlsEdgeOverlay : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    void setControlsWidth(double width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_width = 0;
};
