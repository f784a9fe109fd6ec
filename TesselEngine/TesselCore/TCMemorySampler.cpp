/*
 * Measures the process from proc-style text files and runs one background thread that compares its
 * resident size with a limit per watch. watch() turns a margin into an absolute limit and starts
 * the thread if none is running; run() samples until the map of watches is empty, then clears
 * m_running so that the next watch() starts a new thread. The map, the token counter and m_running
 * are touched only under m_mutex, while the files are read without it.
 */
#include "TCMemorySampler.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr auto sampleInterval = std::chrono::milliseconds(20);
constexpr std::int64_t oneGiB = std::int64_t(1) << 30;

// Reads at most 65536 bytes. A failed open gives no value, an empty file an empty array.
std::optional<QByteArray> readSmall(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(1 << 16);
}

std::optional<std::int64_t> number(const QByteArray &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

} // namespace

TCMemorySampler &TCMemorySampler::shared()
{
    static TCMemorySampler sampler;
    return sampler;
}

TCMemorySampler::~TCMemorySampler()
{
    // Emptying the map is what ends run(). The lock has to be released before the join, because
    // the sampler thread needs it to see the empty map and leave.
    std::unique_lock lock(m_mutex);
    m_watches.clear();
    m_wake.notify_all();
    lock.unlock();
    if (m_thread.joinable())
        m_thread.join();
}

std::optional<std::int64_t> TCMemorySampler::residentBytes() const
{
    const std::optional<QByteArray> statm = readSmall(statmPath);
    if (!statm)
        return std::nullopt;
    const QList<QByteArray> fields = statm->simplified().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    const std::optional<std::int64_t> pages = number(fields[1]);
    if (!pages || *pages < 0)
        return std::nullopt;
    // With 4096-byte pages, "5000 1200 300" gives 1200 * 4096 = 4915200 bytes.
    return *pages * std::int64_t(sysconf(_SC_PAGESIZE));
}

std::optional<std::int64_t> TCMemorySampler::availableBytes() const
{
    const std::optional<QByteArray> meminfo = readSmall(meminfoPath);
    if (!meminfo)
        return std::nullopt;
    std::optional<std::int64_t> available;
    for (const QByteArray &line : meminfo->split('\n'))
        if (line.startsWith("MemAvailable:")) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 2)
                if (const std::optional<std::int64_t> kib = number(fields[1]))
                    available = *kib * 1024;
        }
    if (!available)
        return std::nullopt;
    // cgroup v2: "0::/path"; its limit bounds the process more tightly than the machine does.
    if (const std::optional<QByteArray> cgroup = readSmall(cgroupPath))
        for (const QByteArray &line : cgroup->split('\n'))
            if (line.startsWith("0::")) {
                const QString folder = cgroupRoot + QString::fromUtf8(line.mid(3).trimmed());
                const std::optional<QByteArray> max = readSmall(folder + QStringLiteral("/memory.max"));
                const std::optional<QByteArray> current = readSmall(folder + QStringLiteral("/memory.current"));
                // The word "max" means the group has no limit, so the machine's figure stands.
                // Usage above the limit counts as 0 bytes left, not as a negative amount.
                if (max && current && max->trimmed() != "max")
                    if (const auto limit = number(*max), used = number(*current); limit && used)
                        available = std::min(*available, std::max<std::int64_t>(0, *limit - *used));
            }
    return available;
}

std::optional<std::int64_t> TCMemorySampler::defaultMargin() const
{
    const std::optional<std::int64_t> available = availableBytes();
    if (!available)
        return std::nullopt;
    // 2 GiB available gives 512 MiB; from 4 GiB upwards the answer stays at 1 GiB.
    return std::min(oneGiB, *available / 4);
}

std::optional<TCMemorySampler::Token> TCMemorySampler::watch(std::int64_t marginBytes, std::function<void()> onExceeded)
{
    const std::optional<std::int64_t> now = residentBytes();
    if (!now)
        return std::nullopt;
    std::unique_lock lock(m_mutex);
    const Token token = m_next++;
    m_watches[token] = Watch{*now + marginBytes, std::move(onExceeded), false};
    if (!m_running) {
        // Assigning to a std::thread that is still joinable calls std::terminate, so a finished
        // thread is joined before it is replaced.
        if (m_thread.joinable()) {
            // The previous thread has seen its last watch go and is on its way out.
            lock.unlock();
            m_thread.join();
            lock.lock();
        }
        if (!m_running) {
            m_running = true;
            m_thread = std::thread([this] { run(); });
        }
    }
    return token;
}

void TCMemorySampler::unwatch(Token token)
{
    const std::lock_guard lock(m_mutex);
    m_watches.erase(token);
    // Wakes the sampler so that it ends at once when the last watch has gone, not after the rest
    // of its interval.
    m_wake.notify_all();
}

void TCMemorySampler::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_watches.empty()) {
        lock.unlock();
        const std::optional<std::int64_t> size = residentBytes();
        lock.lock();
        if (size)
            for (auto &[token, watch] : m_watches)
                if (!watch.fired && *size > watch.limit) {
                    watch.fired = true;
                    // The action runs with m_mutex held, so it must not call watch() or unwatch()
                    // on this sampler: the mutex is not recursive.
                    if (watch.onExceeded)
                        watch.onExceeded();
                }
        m_wake.wait_for(lock, sampleInterval, [this] { return m_watches.empty(); });
    }
    // Still under the lock that saw the map empty, so a new watch is either seen by the loop or
    // finds m_running false.
    m_running = false;
}
