#pragma once

#include <QtCore/QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

/// Host ticks to nanoseconds is numerator / denominator.
struct HostTimeBase
{
    std::uint32_t numerator = 1;
    std::uint32_t denominator = 1;
};

/// A tick source; none means CLOCK_MONOTONIC in nanoseconds (time base 1/1).
struct HostClock
{
    std::function<std::uint64_t()> now;
    HostTimeBase base;
};

/// Runs actions at deadlines in host clock ticks on one real-time thread of its own, so that timed
/// output leaves at its exact moment whatever the main thread is doing. The thread starts with the
/// first item and ends with `shutDown` (the destructor calls it).
class TimedSendThread
{
public:
    using TimeBase = HostTimeBase;
    using HostClock = ::HostClock;
    /// Asks for real-time scheduling of the calling thread; 0 when granted, else an error number.
    using RealTimeRequest = std::function<int()>;

    /// `name` names the thread (15 bytes at most); `logPrefix` starts the refusal log line.
    TimedSendThread(QString name, QString logPrefix, HostClock clock = {}, RealTimeRequest realTime = {});
    ~TimedSendThread();
    TimedSendThread(const TimedSendThread &) = delete;
    TimedSendThread &operator=(const TimedSendThread &) = delete;

    static std::uint64_t monotonicTicks();
    static std::uint64_t ticks(double seconds, TimeBase base = {});
    /// SCHED_FIFO below JACK's audio threads.
    static int requestFifoScheduling();

    std::uint64_t now() const { return m_clock.now(); }
    const TimeBase &timeBase() const { return m_clock.base; }
    /// The host clock reading `seconds` from now.
    std::uint64_t deadlineAfter(std::uint64_t hostNow, double seconds) const
    {
        return hostNow + ticks(seconds, m_clock.base);
    }

    void enqueue(std::uint64_t deadline, std::function<void()> action);
    /// Drops every pending item; an action already running finishes.
    void removeAll();
    /// Ends the loop and waits for it; items handed over afterwards never run.
    void shutDown();
    std::size_t pendingCount() const;

private:
    struct Item
    {
        std::uint64_t deadline;
        std::uint64_t sequence;
        std::function<void()> action;
    };
    static bool before(const Item &a, const Item &b)
    {
        return a.deadline < b.deadline || (a.deadline == b.deadline && a.sequence < b.sequence);
    }
    void startIfNeeded();
    void push(Item item);
    Item popFirst();
    void run();
    void sleepUntil(std::uint64_t deadline) const;

    QString m_name;
    QString m_logPrefix;
    HostClock m_clock;
    bool m_injectedClock;
    RealTimeRequest m_realTime;

    mutable std::mutex m_lock;
    std::condition_variable m_condition;
    std::vector<Item> m_heap;
    std::uint64_t m_nextSequence = 0;
    bool m_shuttingDown = false;
    std::thread m_thread;
    std::binary_semaphore m_finished{0};
};
