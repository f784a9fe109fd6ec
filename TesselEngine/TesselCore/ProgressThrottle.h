#pragma once

#include <functional>
#include <mutex>

/// Decides whether a background loop's progress is worth reporting: a new per-mille value at most
/// once per interval (0.05 s everywhere in the system), and always the first time 1000 is reached.
/// Shared between the worker and the main thread; every call takes one short lock.
class ProgressThrottle
{
public:
    /// Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    /// `clock` answers the time for shouldReport(fraction); by default the system's uptime clock.
    explicit ProgressThrottle(double interval = 0.05, Clock clock = {});

    /// Whether to report `fraction` (nominally 0 to 1) at `now` (seconds). The fraction is clamped
    /// to 0...1 and rounded to per mille, halves away from zero. Reports when the per-mille value
    /// differs from the last one reported and either reaches 1000 or at least the interval has
    /// passed since the last report. A fraction that is not a number is never reported.
    bool shouldReport(double fraction, double now);
    /// shouldReport at the clock's current time.
    bool shouldReport(double fraction);

    double interval() const { return m_interval; }

    /// Seconds of CLOCK_MONOTONIC: the uptime clock callers pass as `now`.
    static double uptime();

private:
    std::mutex m_lock;
    const double m_interval;
    const Clock m_clock;
    double m_lastTime;
    int m_lastPermille = -1;
};
