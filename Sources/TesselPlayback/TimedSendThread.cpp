/*
 * Holds timed actions in a binary heap, earliest deadline first, and runs them one after another
 * on a single thread. enqueue() starts that thread when needed, pushes the item and wakes run(),
 * which waits until shortly before the first deadline, takes the item out and sleeps the rest of
 * the way. The heap, the sequence numbers and the shutdown flag are shared under m_lock, while the
 * final sleep and the action run without it. After shutDown() the object takes no more items and
 * can't be started again.
 */
#include "TesselPlayback/TimedSendThread.h"

#include <QtCore/QLoggingCategory>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

Q_LOGGING_CATEGORY(timedSendLog, "de.dravolt.tessel.playback")

constexpr std::uint64_t oneMillisecondNs = 1'000'000;

} // namespace

// m_injectedClock is worked out before the body fills in the monotonic default, so it tells
// sleepUntil() whether the clock came from the caller.
TimedSendThread::TimedSendThread(QString name, QString logPrefix, HostClock clock, RealTimeRequest realTime)
    : m_name(std::move(name))
    , m_logPrefix(std::move(logPrefix))
    , m_clock(std::move(clock))
    , m_injectedClock(bool(m_clock.now))
    , m_realTime(realTime ? std::move(realTime) : RealTimeRequest(&TimedSendThread::requestFifoScheduling))
{
    if (!m_clock.now)
        m_clock = {&TimedSendThread::monotonicTicks, {}};
    // Both numbers serve as divisors, one in ticks() and the other in the waits, so a zero in
    // either falls back to 1/1.
    if (m_clock.base.numerator == 0 || m_clock.base.denominator == 0)
        m_clock.base = {};
}

TimedSendThread::~TimedSendThread()
{
    shutDown();
}

std::uint64_t TimedSendThread::monotonicTicks()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1'000'000'000u + std::uint64_t(ts.tv_nsec);
}

std::uint64_t TimedSendThread::ticks(double seconds, TimeBase base)
{
    // Written as a negation so that NaN gives 0 as well.
    if (!(seconds > 0))
        return 0;
    // With a time base of 125/3, half a second is 0.5e9 * 3 / 125 = 12,000,000 ticks.
    const double value = seconds * 1e9 * double(base.denominator) / double(base.numerator);
    // Converting a double beyond the 64-bit range to an integer is undefined, so large and
    // infinite values stop at the maximum.
    if (value >= 18446744073709551615.0)
        return UINT64_MAX;
    return std::uint64_t(value);
}

int TimedSendThread::requestFifoScheduling()
{
    sched_param parameter{};
    parameter.sched_priority = std::max(sched_get_priority_min(SCHED_FIFO), 5);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter);
}

void TimedSendThread::enqueue(std::uint64_t deadline, std::function<void()> action)
{
    std::lock_guard lock(m_lock);
    if (m_shuttingDown)
        return;
    startIfNeeded();
    push({deadline, m_nextSequence++, std::move(action)});
    // The new item may be due before the one run() is waiting for, so the wait has to be worked
    // out again.
    m_condition.notify_all();
}

void TimedSendThread::removeAll()
{
    // Declared outside the locked block so that the dropped actions are destroyed after the
    // unlock; what they captured may call back into this object.
    std::vector<Item> dropped;
    {
        std::lock_guard lock(m_lock);
        dropped.swap(m_heap);
        m_condition.notify_all();
    }
}

std::size_t TimedSendThread::pendingCount() const
{
    std::lock_guard lock(m_lock);
    return m_heap.size();
}

void TimedSendThread::shutDown()
{
    bool mustWait = false;
    std::vector<Item> dropped;
    {
        std::lock_guard lock(m_lock);
        // Only the first call joins the thread; a later one finds the flag set and returns without
        // waiting.
        mustWait = m_thread.joinable() && !m_shuttingDown;
        m_shuttingDown = true;
        dropped.swap(m_heap);
        m_condition.notify_all();
    }
    if (mustWait) {
        m_finished.acquire();
        m_thread.join();
    }
}

void TimedSendThread::startIfNeeded()
{
    if (m_thread.joinable() || m_shuttingDown)
        return;
    m_thread = std::thread([this] { run(); });
    pthread_setname_np(m_thread.native_handle(), m_name.toUtf8().left(15).constData());
}

void TimedSendThread::push(Item item)
{
    m_heap.push_back(std::move(item));
    std::size_t index = m_heap.size() - 1;
    while (index > 0) {
        const std::size_t parent = (index - 1) / 2;
        if (!before(m_heap[index], m_heap[parent]))
            break;
        std::swap(m_heap[index], m_heap[parent]);
        index = parent;
    }
}

TimedSendThread::Item TimedSendThread::popFirst()
{
    // With a single item, front and back are the same element: `last` then holds an emptied action
    // and is discarded with the heap already empty.
    Item first = std::move(m_heap.front());
    Item last = std::move(m_heap.back());
    m_heap.pop_back();
    if (!m_heap.empty()) {
        m_heap.front() = std::move(last);
        std::size_t index = 0;
        for (;;) {
            const std::size_t left = 2 * index + 1, right = left + 1;
            std::size_t pick = index;
            if (left < m_heap.size() && before(m_heap[left], m_heap[pick]))
                pick = left;
            if (right < m_heap.size() && before(m_heap[right], m_heap[pick]))
                pick = right;
            if (pick == index)
                break;
            std::swap(m_heap[index], m_heap[pick]);
            index = pick;
        }
    }
    return first;
}

void TimedSendThread::sleepUntil(std::uint64_t deadline) const
{
    if (!m_injectedClock) {
        timespec until{};
        until.tv_sec = time_t(deadline / 1'000'000'000u);
        until.tv_nsec = long(deadline % 1'000'000'000u);
        // The time is absolute, so starting again after a signal doesn't lengthen the sleep.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) { }
        return;
    }
    // An injected clock has no absolute wait of its own: sleep to the same moment on the monotonic clock.
    const std::uint64_t t = m_clock.now();
    if (t >= deadline)
        return;
    const double remaining = double(deadline - t) * m_clock.base.numerator / m_clock.base.denominator;
    const std::uint64_t target = monotonicTicks() + std::uint64_t(remaining);
    timespec until{};
    until.tv_sec = time_t(target / 1'000'000'000u);
    until.tv_nsec = long(target % 1'000'000'000u);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) { }
}

void TimedSendThread::run()
{
    if (const int refused = m_realTime(); refused != 0)
        qCInfo(timedSendLog).noquote() << m_logPrefix
                + QStringLiteral("real-time priority refused (%1); sending at user-interactive priority.").arg(refused);
    std::unique_lock lock(m_lock);
    while (!m_shuttingDown) {
        if (m_heap.empty()) {
            m_condition.wait(lock);
            continue;
        }
        const std::uint64_t d = m_heap.front().deadline;
        const std::uint64_t t = m_clock.now();
        if (t < d) {
            const double remainingNs = double(d - t) * m_clock.base.numerator / m_clock.base.denominator;
            // An item 5 ms away is waited for on the condition for 4 ms, during which a new item,
            // removeAll() or shutDown() can interrupt. The loop then looks at the heap afresh,
            // which also covers spurious wakeups.
            if (remainingNs > double(oneMillisecondNs)) {
                const auto wake = std::chrono::steady_clock::now()
                    + std::chrono::nanoseconds(std::int64_t(remainingNs) - std::int64_t(oneMillisecondNs));
                m_condition.wait_until(lock, wake);
                continue;
            }
        }
        // From here the item is committed: removeAll() no longer reaches it, and an earlier
        // deadline that arrives now runs after it.
        Item item = popFirst();
        lock.unlock();
        sleepUntil(item.deadline);
        item.action();
        // Frees what the action captured while the lock is still open, for the same reason as in
        // removeAll().
        item.action = nullptr;
        lock.lock();
    }
    lock.unlock();
    m_finished.release();
}
