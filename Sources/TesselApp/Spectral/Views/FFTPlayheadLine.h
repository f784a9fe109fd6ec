#pragma once

#include "TesselApp/Spectral/FFTPlayheadSmoother.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QTimer;

/// The preview's playhead over the canvas: a one-point white line that a 16 ms precise timer moves
/// smoothly between the readings of its time source. Takes no mouse events. Its parent is the
/// canvas it spans; only the line's own geometry changes per frame.
class FFTPlayheadLine : public QObject
{
public:
    explicit FFTPlayheadLine(QWidget *canvas);

    void setTimeSource(std::function<std::optional<double>()> time) { m_time = std::move(time); }
    void setPosition(std::function<double(double)> x) { m_x = std::move(x); }
    void setRunning(bool running);
    bool isRunning() const;
    QWidget *line() const { return m_line; }
    /// One display frame at `frameTime` seconds (the timer's step; tests call it directly).
    void step(double frameTime, double leadSeconds = 0);

private:
    QWidget *m_canvas;
    QWidget *m_line;
    QTimer *m_timer;
    QElapsedTimer m_clock;
    std::function<std::optional<double>()> m_time;
    std::function<double(double)> m_x = [](double) { return 0.0; };
    FFTPlayheadSmoother m_smoother;
};
