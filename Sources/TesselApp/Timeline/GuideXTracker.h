#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

/// The x of the time guides' start and end lines, in a strip's canvas coordinates (0 = the canvas's
/// left edge). Written by the canvases, drawn by the pane's guide overlays.
class GuideXTracker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    const std::optional<double> &start() const { return m_start; }
    const std::optional<double> &end() const { return m_end; }
    /// Both together, start first; one change signal.
    void set(std::optional<double> start, std::optional<double> end);

signals:
    void changed();

private:
    std::optional<double> m_start;
    std::optional<double> m_end;
};

/// The guide's time text: sign, whole minutes, ":" and the seconds as "%06.3f" (60:00.000 for an
/// hour). The sign shows below −1e-9.
QString guidePreciseTimeLabel(double seconds);
/// A duration: "%.3f" under a minute, else as `guidePreciseTimeLabel`.
QString guideDurationLabel(double seconds);
