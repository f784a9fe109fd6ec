#pragma once

#include "Meters/MeterChannelLevel.h"

#include <QtCore/QHash>
#include <QtCore/QRectF>
#include <QtGui/QStaticText>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

/// The meters: one bar per channel with a dB scale, either in a single row (up to two channels,
/// max-recorded labels under the bars) or in a grid of rows (channel numbers under the bars).
/// Clicking a label clears that channel's max recorded level. It never computes levels.
class LevelMeterView : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::array<double, 8> tickPoints{0, -6, -12, -18, -24, -36, -48, -60};

    using LevelSource = std::function<std::vector<MeterChannelLevel>()>;
    using ClearAction = std::function<void(int channel)>;

    /// Where each piece lies, in the view's coordinates.
    struct Layout
    {
        struct Channel
        {
            int index = 0;
            QRectF column;
            QRectF bar;
            QRectF label;
        };
        struct Scale
        {
            QRectF rect;
            bool dashOnRight = false;
        };
        bool grid = false;
        int metersPerRow = 0;
        int rows = 0;
        double barWidth = 0;
        std::vector<Channel> channels;
        std::vector<Scale> scales;
    };

    explicit LevelMeterView(QWidget *parent = nullptr);

    void setLevels(std::vector<MeterChannelLevel> levels);
    /// Asked once per repaint; the levels it returns replace the ones set.
    void setLevelSource(LevelSource source) { m_source = std::move(source); }
    /// Absent or below 1: the levels as given.
    void setChannelCount(std::optional<int> count);
    /// `floorDB` < `headroomDB`.
    void setRange(double floorDB, double headroomDB);
    void setOnClearMaxRecorded(ClearAction action) { m_clear = std::move(action); }

    double floorDB() const { return m_floorDB; }
    double headroomDB() const { return m_headroomDB; }

    /// The channels drawn: cut or padded with floor-level placeholders to the count; two
    /// placeholders when there is no count and no level.
    static std::vector<MeterChannelLevel> bars(
        const std::vector<MeterChannelLevel> &levels, std::optional<int> channelCount, double floorDB);
    static int metersPerRow(double width, int count);
    static Layout layout(int count, QSizeF size);
    /// The scale's ticks on a column `height` tall: each at least 11 px below the last one kept.
    std::vector<double> visibleTicks(double height) const;
    /// "∞" at the floor, else the magnitude without a sign.
    QString tickLabel(double dB) const;

    std::vector<MeterChannelLevel> shownBars() const { return bars(m_levels, m_channelCount, m_floorDB); }
    Layout currentLayout() const { return layout(int(shownBars().size()), size()); }
    QString labelText(int channel) const;
    /// The tool tip over a bar or a label; empty elsewhere.
    QString toolTipAt(QPointF position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void paintScale(QPainter &painter, const Layout::Scale &scale) const;
    const QStaticText &staticText(const QString &text, const QFont &font) const;
    int labelAt(QPointF position) const;
    void updateSizePolicy();

    std::vector<MeterChannelLevel> m_levels;
    LevelSource m_source;
    std::optional<int> m_channelCount;
    double m_floorDB = -60;
    double m_headroomDB = 0;
    ClearAction m_clear;
    int m_pressedLabel = -1;
    mutable QHash<QString, QStaticText> m_texts;
};
