/*
 * Shows a moving time as a thin child widget of the canvas. While running, each timer tick calls
 * step, which reads the time source, passes the reading through the smoother, maps the result to
 * an x position and places or hides the line.
 */
#include "TesselApp/Spectral/Views/FFTPlayheadLine.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <cmath>

FFTPlayheadLine::FFTPlayheadLine(QWidget *canvas)
    : QObject(canvas)
    , m_canvas(canvas)
    , m_line(new QWidget(canvas))
    , m_timer(new QTimer(this))
{
    m_line->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_line->setAutoFillBackground(true);
    QPalette palette = m_line->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_line->setPalette(palette);
    m_line->hide();
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        const QScreen *screen = m_canvas->screen() ? m_canvas->screen() : QGuiApplication::primaryScreen();
        // Without a screen or a reported rate, 60 Hz is assumed, which gives a lead of about 16.7
        // ms.
        const double refresh = screen && screen->refreshRate() > 0 ? screen->refreshRate() : 60;
        // The frame is on screen one refresh later: that is the time the line should show.
        step(static_cast<double>(m_clock.nsecsElapsed()) / 1e9 + 1 / refresh, 1 / refresh);
    });
}

void FFTPlayheadLine::setRunning(bool running)
{
    // Repeating the current state must not reset the smoother or restart the clock in mid-run.
    if (running == m_timer->isActive())
        return;
    if (running) {
        // Frame times begin again near zero with the restarted clock, so the smoother must forget
        // those of the last run.
        m_smoother.reset();
        m_clock.start();
        m_timer->start();
        return;
    }
    m_timer->stop();
    m_line->hide();
}

bool FFTPlayheadLine::isRunning() const
{
    return m_timer->isActive();
}

void FFTPlayheadLine::step(double frameTime, double leadSeconds)
{
    std::optional<double> reading = m_time ? m_time() : std::nullopt;
    if (reading)
        *reading += std::max(leadSeconds, 0.0);
    // A missing reading is passed on too; the smoother decides whether there is still a time to
    // show.
    const std::optional<double> shown = m_smoother.next(reading, frameTime);
    if (!shown) {
        m_line->hide();
        return;
    }
    const double p = m_x(*shown);
    if (p < 0 || p > m_canvas->width()) {
        m_line->hide();
        return;
    }
    // A position of 100.7 gives column 100; one equal to a canvas width of 800 gives 799, the last
    // column.
    m_line->setGeometry(static_cast<int>(std::floor(p - 0.5)), 0, 1, m_canvas->height());
    m_line->raise();
    m_line->show();
}
