#pragma once

#include "Values/ContainerGeometry.h"
#include "Values/GridLadder.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

/// What a value grid shows. Equality skips a repaint: the functions, the time fields and
/// `valueShift` take no part in it.
struct ContainerGridInputs
{
    struct Range
    {
        double lower = 0;
        double upper = 0;
        friend bool operator==(const Range &, const Range &) = default;
    };
    struct EndLabels
    {
        QString low;
        QString high;
        friend bool operator==(const EndLabels &, const EndLabels &) = default;
    };

    ContainerGeometry geometry;
    double minSpacing = 24;
    /// Absent: values within 0.001 of zero.
    std::function<bool(double)> emphasize;
    /// Absent: `formattedGridValue`.
    std::function<QString(double)> label;
    std::optional<Range> validRange;
    std::optional<QString> parameterName;
    std::optional<QColor> parameterNameColour;
    std::optional<EndLabels> axisEndLabels;
    std::optional<double> forcedStep;
    bool subdividesForcedStep = false;
    GridLadder ladder = GridLadder::decimal;

    friend bool operator==(const ContainerGridInputs &a, const ContainerGridInputs &b);
};

/// One line of the grid and whether it carries a label.
struct ContainerGridLine
{
    double value = 0;
    bool labelled = true;
    friend bool operator==(const ContainerGridLine &, const ContainerGridLine &) = default;
};

/// The step drawn with: a usable forced step (halved when there is room and it may be), else the
/// ladder's step with hysteresis against the last one.
double containerGridStep(const ContainerGridInputs &inputs, std::optional<double> lastStep);
/// The lines from the first multiple of the step up to the window's top, outside the valid range
/// left out. Counted by index, so a step too small to change a large value still ends; at most
/// `containerGridMaxLines`.
std::vector<ContainerGridLine> containerGridLines(const ContainerGridInputs &inputs, double step);
inline constexpr int containerGridMaxLines = 10000;

/// The horizontal grid of a layer's value axis with its labels, the end labels and the parameter
/// name. Display only: mouse events pass through.
class ContainerGridView : public QWidget
{
public:
    explicit ContainerGridView(QWidget *parent = nullptr);

    void setInputs(const ContainerGridInputs &inputs);
    const ContainerGridInputs &inputs() const { return m_inputs; }
    std::optional<double> lastStep() const { return m_lastStep; }
    int repaintCount() const { return m_repaints; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void chooseStep();

    ContainerGridInputs m_inputs;
    std::optional<double> m_lastStep;
    double m_step = 1;
    bool m_hasInputs = false;
    int m_repaints = 0;
};

/// Blackens what lies outside a parameter's valid range.
class ContainerOutOfBoundsView : public QWidget
{
public:
    explicit ContainerOutOfBoundsView(QWidget *parent = nullptr);

    void setInputs(const ContainerGeometry &geometry, ContainerGridInputs::Range validRange);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ContainerGeometry m_geometry;
    ContainerGridInputs::Range m_range;
    bool m_hasInputs = false;
};
