#pragma once

#include <QtCore/QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

/// Bounds how far work may grow the process's resident size. One sampler thread, alive while
/// something is watched, reads the resident pages every 20 ms; a watch whose growth since its start
/// passes its margin has its action run once, on the sampler's thread, under the sampler's lock
/// (so once `unwatch` has returned the action never runs).
class TCMemorySampler
{
public:
    using Token = std::uint64_t;

    static TCMemorySampler &shared();
    TCMemorySampler() = default;
    ~TCMemorySampler();
    TCMemorySampler(const TCMemorySampler &) = delete;
    TCMemorySampler &operator=(const TCMemorySampler &) = delete;

    /// Starts a watch from the size now; none when the size cannot be read (the bound is then off).
    std::optional<Token> watch(std::int64_t marginBytes, std::function<void()> onExceeded);
    void unwatch(Token token);

    /// The resident size (second field of statm times the page size).
    std::optional<std::int64_t> residentBytes() const;
    /// MemAvailable, and at most what the process's cgroup v2 limit leaves.
    std::optional<std::int64_t> availableBytes() const;
    /// The smaller of 1 GiB and a quarter of the memory available now.
    std::optional<std::int64_t> defaultMargin() const;

    /// Where the sizes are read; tests point them elsewhere.
    QString statmPath = QStringLiteral("/proc/self/statm");
    QString meminfoPath = QStringLiteral("/proc/meminfo");
    QString cgroupPath = QStringLiteral("/proc/self/cgroup");
    QString cgroupRoot = QStringLiteral("/sys/fs/cgroup");

private:
    struct Watch
    {
        std::int64_t limit = 0;
        std::function<void()> onExceeded;
        bool fired = false;
    };
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<Token, Watch> m_watches;
    Token m_next = 1;
    bool m_running = false;
    std::thread m_thread;
};
