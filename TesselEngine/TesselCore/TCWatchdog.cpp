#include "TCWatchdog.h"

#include <algorithm>

namespace {

constexpr auto pollInterval = std::chrono::milliseconds(2);
/// How long the watchdog keeps polling after the last stretch before it sleeps: work armed in
/// quick succession never has to wake it.
constexpr auto lingerAfterWork = std::chrono::milliseconds(200);

} // namespace

TCWatchdog::TCWatchdog(Clock::duration limit, std::function<void()> onExpiry)
    : m_limit(limit)
    , m_onExpiry(std::move(onExpiry))
    , m_thread([this] { run(); })
{ }

TCWatchdog::~TCWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

std::int64_t TCWatchdog::now()
{
    // Never 0, so that a stamp is told apart from the idle state.
    return std::max<std::int64_t>(1, Clock::now().time_since_epoch().count());
}

void TCWatchdog::arm()
{
    arm(m_limit);
}

void TCWatchdog::arm(Clock::duration within)
{
    // A shorter stretch is one that started earlier: the poll compares every stamp with the limit.
    const std::int64_t head = (m_limit - std::clamp(within, Clock::duration::zero(), m_limit)).count();
    m_stamp.store(std::max<std::int64_t>(1, now() - head), std::memory_order_seq_cst);
    if (m_sleeping.load(std::memory_order_seq_cst)) {
        const std::lock_guard lock(m_mutex);
        m_wake.notify_all();
    }
}

bool TCWatchdog::disarm()
{
    std::int64_t stamp = m_stamp.load(std::memory_order_acquire);
    for (;;) {
        if (stamp == expiring) {
            // The expiry action is running: wait for its end, so it never reaches later work.
            std::this_thread::yield();
            stamp = m_stamp.load(std::memory_order_acquire);
            continue;
        }
        if (stamp == expired) {
            m_stamp.store(idle, std::memory_order_release);
            return false;
        }
        if (m_stamp.compare_exchange_weak(stamp, idle, std::memory_order_acq_rel))
            return true;
    }
}

bool TCWatchdog::rearm()
{
    std::int64_t stamp = m_stamp.load(std::memory_order_acquire);
    while (stamp == expiring) {
        std::this_thread::yield();
        stamp = m_stamp.load(std::memory_order_acquire);
    }
    if (stamp != expired || !m_stamp.compare_exchange_strong(stamp, now(), std::memory_order_acq_rel))
        return false;
    if (m_sleeping.load(std::memory_order_seq_cst)) {
        const std::lock_guard lock(m_mutex);
        m_wake.notify_all();
    }
    return true;
}

void TCWatchdog::run()
{
    auto lastWork = Clock::now();
    for (;;) {
        std::int64_t stamp = m_stamp.load(std::memory_order_acquire);
        const auto current = Clock::now();
        if (stamp > 0) {
            lastWork = current;
            if (current.time_since_epoch().count() - stamp >= m_limit.count()
                && m_stamp.compare_exchange_strong(stamp, expiring, std::memory_order_acq_rel)) {
                m_fired.store(true, std::memory_order_release);
                if (m_onExpiry)
                    m_onExpiry();
                m_stamp.store(expired, std::memory_order_release);
            }
        }
        if (stamp <= 0 && current - lastWork > lingerAfterWork) {
            std::unique_lock lock(m_mutex);
            if (m_stopping)
                return;
            m_sleeping.store(true, std::memory_order_seq_cst);
            // Checked after announcing the sleep: an arm that missed the announcement is seen here.
            m_wake.wait(lock, [this] { return m_stopping || m_stamp.load(std::memory_order_seq_cst) > 0; });
            m_sleeping.store(false, std::memory_order_seq_cst);
            if (m_stopping)
                return;
            lastWork = Clock::now();
            continue;
        }
        std::unique_lock lock(m_mutex);
        if (m_stopping)
            return;
        m_wake.wait_for(lock, pollInterval, [this] { return m_stopping; });
        if (m_stopping)
            return;
    }
}
