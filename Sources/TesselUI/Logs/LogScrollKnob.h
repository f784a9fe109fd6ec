#pragma once

#include <QtWidgets/QWidget>

#include <optional>

/// The slim scroll indicator drawn over the log text; it takes no mouse events.
class LogScrollKnob : public QWidget
{
    Q_OBJECT

public:
    static constexpr double width = 4;
    static constexpr double minimumHeight = 28;
    static constexpr double rightInset = 3;
    static constexpr double opacity = 0.45;

    struct Geometry
    {
        double top = 0;
        double height = 0;
        friend bool operator==(const Geometry &, const Geometry &) = default;
    };
    /// Where the knob stands in a viewport, or none when the text fits within a point or the
    /// viewport has no height.
    static std::optional<Geometry> geometry(double offset, double content, double viewport);

    explicit LogScrollKnob(QWidget *parent);

    void setMetrics(double offset, double content, double viewport);
    const std::optional<Geometry> &shown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<Geometry> m_shown;
};
