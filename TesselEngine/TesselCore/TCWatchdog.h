#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

/// Runs an expiry action when one armed stretch of work outlasts its limit, from a thread of its
/// own. Arming and disarming take no lock and make no system call: they set and clear an atomic
/// start stamp that the watchdog polls every few milliseconds while work is armed. Idle, the
/// watchdog sleeps; only waking it takes the lock.
///
/// Expiry and disarm agree through one compare-and-swap on the stamp: once `disarm` has returned,
/// the expiry action of that stretch has either run to its end or never runs.
class TCWatchdog
{
public:
    using Clock = std::chrono::steady_clock;

    /// `onExpiry` runs on the watchdog's thread (it must be safe to call from there).
    TCWatchdog(Clock::duration limit, std::function<void()> onExpiry);
    ~TCWatchdog();
    TCWatchdog(const TCWatchdog &) = delete;
    TCWatchdog &operator=(const TCWatchdog &) = delete;

    /// Starts one stretch of work; the previous one must have been disarmed.
    void arm();
    /// Starts one stretch that runs out after `within` (at most the limit): work that shares a
    /// budget gets what is left of it.
    void arm(Clock::duration within);
    /// Ends the stretch; false when the limit ran out first (the expiry action has then run).
    bool disarm();
    /// Gives a stretch that ran out another full limit from now, from any thread (the expiry action
    /// may decide later, as a question answered on another thread does); false when it was
    /// disarmed meanwhile. Waits for a running expiry action to end first.
    bool rearm();
    /// Whether any stretch ran out since the watchdog was made.
    bool fired() const { return m_fired.load(std::memory_order_acquire); }
    Clock::duration limit() const { return m_limit; }

private:
    static constexpr std::int64_t idle = 0;
    static constexpr std::int64_t expiring = -1;
    static constexpr std::int64_t expired = -2;

    void run();
    static std::int64_t now();

    const Clock::duration m_limit;
    const std::function<void()> m_onExpiry;
    /// Start of the armed stretch in clock ticks (never 0 or negative while armed), else a state.
    std::atomic<std::int64_t> m_stamp{idle};
    std::atomic<bool> m_fired{false};
    std::atomic<bool> m_sleeping{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};
