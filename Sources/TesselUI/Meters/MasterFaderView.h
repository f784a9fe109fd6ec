#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <optional>
#include <utility>

class QTimer;

/// The vertical master volume fader: a thumb on a track beside a dB scale, with the value below.
/// It keeps no gain of its own but reads and writes one through two functions, and reads it again
/// five times a second while the user is not dragging, since the gain can change elsewhere.
/// A drag writes the gain on every move; a double-click resets it to 0 dB.
class MasterFaderView : public QWidget
{
    Q_OBJECT

public:
    /// A linear gain read and written elsewhere.
    struct GainBinding
    {
        std::function<float()> read;
        std::function<void(float)> write;
    };
    /// Steady-clock seconds.
    using Clock = std::function<double()>;

    struct TickLabel
    {
        double position;
        QString sign;
        QString magnitude;
    };

    /// (position, dB): the fader law, 0 dB at five sixths of the travel.
    static constexpr std::array<std::pair<double, double>, 7> anchors{{{0.0, -72.0}, {1.0 / 6, -48.0}, {2.0 / 6, -24.0},
        {3.0 / 6, -12.0}, {4.0 / 6, -6.0}, {5.0 / 6, 0.0}, {1.0, 6.0}}};
    static const std::array<TickLabel, 7> &tickLabels();

    static constexpr double width = 62;
    static constexpr double thumbHeight = 25;

    explicit MasterFaderView(GainBinding gain, QWidget *parent = nullptr);

    static double dBForPosition(double position);
    static double positionForDB(double dB);
    static double dBForGain(float gain);
    /// "−∞" at −72 dB or below, "+%.1f" above 0.05 dB, else "%.1f".
    static QString formattedLevel(double dB);
    /// The fader's own grip colour: the default selection colour mixed towards yellow in OKLab.
    static QColor gripColour(double fraction);
    static QColor selectionColour() { return QColor::fromRgbF(1, 122.0f / 255, 26.0f / 255); }
    static QColor yellow() { return QColor::fromRgbF(1, 0.839f, 0.039f); }

    void setClock(Clock clock) { m_clock = std::move(clock); }

    double displayedPosition() const;
    std::optional<double> liveDragPosition() const { return m_liveDragPosition; }
    int externalSyncTick() const { return m_externalSyncTick; }
    bool isSyncing() const;
    /// One fire of the 0.2 s sync timer.
    void syncTimerFired();

    /// The track column (the hit area) and the scale column.
    QRectF trackColumn() const;
    QRectF scaleColumn() const;
    /// How far the thumb's centre travels: none on a column no taller than the thumb.
    double travel() const;
    double thumbCenterY() const;
    /// Where the dash of each tick label is centred.
    double tickY(double position) const;
    QString valueText() const { return formattedLevel(dBForPosition(displayedPosition())); }
    QString toolTipText() const
    {
        return QStringLiteral("Master volume \u2014 drag to set, double-click to reset to 0 dB");
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    void setPosition(double position);
    void dragChanged(QPointF location);
    void dragEnded(QPointF location);
    void startExternalSync();
    void stopExternalSync();
    double now() const;
    double valueLabelHeight() const;

    GainBinding m_gain;
    Clock m_clock;
    std::optional<double> m_liveDragPosition;
    int m_externalSyncTick = 0;
    QTimer *m_externalSyncTimer = nullptr;
    double m_lastReleaseTime = -1e300;
    std::optional<QPointF> m_lastReleaseLocation;
    std::optional<double> m_dragStartPosition;
    std::optional<QPointF> m_dragStartLocation;
};
