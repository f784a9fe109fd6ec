#pragma once

// The running application's main thread, watched from a second connection of its own.

#include "BenchmarkTiming.h"
#include "RunningTessel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

/// Pings the main thread from a thread and connection of its own until stopped.
class MainThreadWatch
{
public:
    explicit MainThreadWatch(const QString &socketPath)
        : m_thread([this, socketPath] {
            TesselConnection connection(socketPath);
            m_ready = connection.connected();
            m_connected.test_and_set();
            m_connected.notify_all();
            while (m_ready && !m_stopping.test()) {
                const double seconds = timed([&] { connection.call(QStringLiteral("app.mainPing")); });
                m_longest = std::max(m_longest.load(), seconds);
            }
        })
    {
        m_connected.wait(false);
    }
    ~MainThreadWatch() { stop(); }

    bool ready() const { return m_ready; }

    /// The slowest answer, once the edit's deferred work has had `tail` to show.
    double longestAfter(std::chrono::milliseconds tail)
    {
        std::this_thread::sleep_for(tail);
        stop();
        return m_longest;
    }

private:
    void stop()
    {
        m_stopping.test_and_set();
        if (m_thread.joinable())
            m_thread.join();
    }

    std::atomic<double> m_longest = 0;
    std::atomic<bool> m_ready = false;
    std::atomic_flag m_connected;
    std::atomic_flag m_stopping;
    std::thread m_thread;
};
