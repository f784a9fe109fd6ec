#pragma once

#include <condition_variable>
#include <mutex>

/// What the native side of one custom script run shares with the long-run question: while the
/// question is open every call from the script into the bridge waits, so a script pauses at its
/// next touch of an object (a pure loop spins on). Stop wakes the waiting calls.
class CustomScriptRunControl
{
public:
    void checkpoint()
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return !m_asking || m_stopped; });
    }
    void setAsking(bool asking)
    {
        const std::lock_guard lock(m_mutex);
        m_asking = asking;
        m_wake.notify_all();
    }
    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_wake.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_asking = false;
    bool m_stopped = false;
};
