#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QAbstractScrollArea>

#include <cstdint>

/// What the time-grid preview draws: one row per positive divider, each divider already taken as
/// the fraction p/q of ticks per second, and the block length in whole seconds.
struct TimeGridPreviewInputs
{
    struct Row
    {
        std::int64_t numerator = 0;
        std::int64_t denominator = 1;
        QString label;
        friend bool operator==(const Row &, const Row &) = default;
    };
    QList<Row> rows;
    std::int64_t blockLength = 0;
    std::int64_t blocks = 1;
    friend bool operator==(const TimeGridPreviewInputs &, const TimeGridPreviewInputs &) = default;
};

/// The rows of a time grid, 60 points per second, scrolling sideways. Ticks are computed for the
/// visible range only, so a grid of many blocks costs what one screen of it costs.
class TimeGridPreview : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr double pointsPerSecond = 60;
    static constexpr int rowHeight = 22;
    static constexpr int rowSpacing = 2;

    explicit TimeGridPreview(QWidget *parent = nullptr);

    /// A divider's label: whole values without a fraction ("2"), others in their shortest exact form.
    static QString displayNumber(double value);

    void setInputs(const TimeGridPreviewInputs &inputs);
    /// max(60 × total seconds, 200).
    double contentWidth() const;
    /// The content's x of the left edge of the viewport.
    double scrollOffset() const;
    /// The tick starts (seconds) of one row within [from, to) seconds, as the grid arithmetic
    /// would place them; of ticks closer than one point only one per point.
    static QList<double> tickStarts(const TimeGridPreviewInputs &inputs, qsizetype row, double from, double to);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateScrollRange();

    TimeGridPreviewInputs m_inputs;
};
