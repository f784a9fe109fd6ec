/*
 * Filters progress updates by comparing each one with the last accepted; that value and its time
 * change together under one lock.
 */
#include "ProgressThrottle.h"

#include <cmath>
#include <limits>
#include <time.h>

// A last time of minus infinity lets the first number pass whatever the interval.
ProgressThrottle::ProgressThrottle(double interval, Clock clock)
    : m_interval(interval)
    , m_clock(clock ? std::move(clock) : Clock(&ProgressThrottle::uptime))
    , m_lastTime(-std::numeric_limits<double>::infinity())
{ }

bool ProgressThrottle::shouldReport(double fraction, double now)
{
    if (std::isnan(fraction))
        return false;
    const double clamped = fraction <= 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction);
    const int permille = static_cast<int>(std::lround(clamped * 1000.0));

    std::lock_guard lock(m_lock);
    // With 0.05 s, 500 reported at 1.00 holds back 501 at 1.02, while 1000 passes at once but not
    // twice running.
    const bool report = permille != m_lastPermille && (permille >= 1000 || now - m_lastTime >= m_interval);
    if (report) {
        m_lastPermille = permille;
        m_lastTime = now;
    }
    return report;
}

bool ProgressThrottle::shouldReport(double fraction)
{
    return shouldReport(fraction, m_clock());
}

double ProgressThrottle::uptime()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
