#include "TCParallelChunks.h"

#include <QtCore/QRunnable>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

struct Chunks
{
    std::size_t count = 0;
    std::size_t size = 0;
    std::size_t total = 0;
    /// Valid while a chunk is unfinished: the caller waits for every chunk before it returns.
    const std::function<void(std::size_t, std::size_t)> *body = nullptr;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    std::size_t done = 0;

    /// Runs chunks until none is left to take.
    void work()
    {
        std::size_t ran = 0;
        for (std::size_t chunk = next.fetch_add(1, std::memory_order_relaxed); chunk < total;
             chunk = next.fetch_add(1, std::memory_order_relaxed)) {
            const std::size_t begin = chunk * size;
            (*body)(begin, std::min(count, begin + size));
            ++ran;
        }
        if (ran == 0)
            return;
        const std::lock_guard lock(mutex);
        done += ran;
        if (done == total)
            allDone.notify_all();
    }
};

/// One helper's share of a call. Qt hands a job over in locks of its own, which a thread sanitizer
/// does not see: without this edge it takes every helper's reads of the job and of the caller's
/// frame (and what other threads last wrote there) for races.
class Helper final : public QRunnable
{
public:
    explicit Helper(std::shared_ptr<Chunks> chunks)
        : m_chunks(std::move(chunks))
    {
        m_published.store(true, std::memory_order_release);
    }
    void run() override
    {
        (void)m_published.load(std::memory_order_acquire);
        m_chunks->work();
    }

private:
    std::shared_ptr<Chunks> m_chunks;
    std::atomic<bool> m_published{false};
};

/// A pool of its own: the global one may be busy with long work (analyses, releases) that helpers
/// would queue behind. Never destroyed, so that no exit waits for it.
QThreadPool *helperPool()
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("tessel.chunks"));
        made->setExpiryTimeout(60000);
        return made;
    }();
    return pool;
}

} // namespace

void TCParallelChunks(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)> &body,
    std::size_t maximumThreads)
{
    grain = std::max<std::size_t>(grain, 1);
    QThreadPool *pool = helperPool();
    std::size_t threads = std::size_t(std::max(1, pool->maxThreadCount()));
    if (maximumThreads > 0)
        threads = std::min(threads, maximumThreads);
    if (count < 2 * grain || threads < 2) {
        if (count > 0)
            body(0, count);
        return;
    }
    // A few chunks for each thread, so that one that starts late or runs slow leaves its share to
    // the others. Items given one by one (the trees of a document) are a chunk each while they are
    // few: a thread left with the second tree of its last chunk kept every other one waiting.
    const std::size_t size = grain == 1 && count <= threads * 64
        ? 1
        : std::max(grain, (count + threads * 4 - 1) / (threads * 4));
    auto chunks = std::make_shared<Chunks>();
    chunks->count = count;
    chunks->size = size;
    chunks->total = (count + size - 1) / size;
    chunks->body = &body;
    const std::size_t helpers = std::min(threads, chunks->total) - 1;
    for (std::size_t i = 0; i < helpers; ++i)
        pool->start(new Helper(chunks));
    chunks->work();
    std::unique_lock lock(chunks->mutex);
    chunks->allDone.wait(lock, [&] { return chunks->done == chunks->total; });
}

void TCParallelPass(std::size_t count, const std::function<void(std::size_t, std::size_t)> &body)
{
    TCParallelChunks(count, count < TCParallelPassThreshold ? count : TCParallelPassGrain, body);
}

bool TCParallelChunksEndIdleThreads()
{
    // Waiting no time ends the threads only when none runs, and then at once.
    return helperPool()->waitForDone(0);
}

void TCParallelTouch(void *storage, std::size_t bytes)
{
    if (!storage || bytes < TCParallelTouchThreshold)
        return;
    constexpr std::size_t page = 4096;
    // A huge page's worth a chunk: the system fills one at its first write.
    constexpr std::size_t pagesPerChunk = (std::size_t(2) << 20) / page;
    auto *const bytesAt = static_cast<volatile unsigned char *>(storage);
    TCParallelChunks((bytes + page - 1) / page, pagesPerChunk, [bytesAt](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            bytesAt[i * page] = 0;
    });
}
