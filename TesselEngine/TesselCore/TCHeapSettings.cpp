#include "TCHeapSettings.h"

#include <malloc.h>

#include <cstdlib>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#define TC_HEAP_IN_HUGE_PAGES 1
#endif

namespace {

#if defined(TC_HEAP_IN_HUGE_PAGES)
std::atomic<bool> reserving{false};
std::mutex adviceMutex;
std::uintptr_t advisedFrom = 0; // the first huge page boundary past the heap's start
std::uintptr_t advisedTo = 0;

void adviseHeapLocked()
{
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (advisedFrom == 0 || end < advisedFrom) {
        // What the heap holds is in small pages already (or was given back): what it grows into
        // next is advised.
        advisedFrom = (end + TCHeapSettings::hugePageBytes - 1) & ~(TCHeapSettings::hugePageBytes - 1);
    }
    if (end == advisedTo)
        return;
    advisedTo = end;
    const std::uintptr_t pageEnd = end & ~std::uintptr_t(sysconf(_SC_PAGESIZE) - 1);
    if (pageEnd > advisedFrom)
        madvise(reinterpret_cast<void *>(advisedFrom), pageEnd - advisedFrom, MADV_HUGEPAGE);
}

/// Grows the heap by its reserve now, before anything writes there, and asks for huge pages for
/// it: pages written before the advice stay small.
void reserveAdvisedHeap()
{
    const std::lock_guard lock(adviceMutex);
    reserving.store(true, std::memory_order_relaxed);
    adviseHeapLocked();
    if (mallinfo2().keepcost >= std::size_t(TCHeapSettings::reservedHeapBytes) / 2)
        return;
    // The heap grows by a request and the reserve once the free room it holds is taken: blocks
    // as large as the heap gives are asked for until it grows (a few at most), then freed.
    constexpr std::size_t block = std::size_t(TCHeapSettings::mappedBlockBytes) - (std::size_t(1) << 20);
    constexpr int maximumBlocks = 8;
    void *volatile blocks[maximumBlocks] = {};
    const void *const start = sbrk(0);
    for (int i = 0; i < maximumBlocks && sbrk(0) == start; ++i)
        blocks[i] = std::malloc(block);
    for (int i = 0; i < maximumBlocks; ++i)
        std::free(blocks[i]);
    adviseHeapLocked();
}
#endif

} // namespace

void TCKeepFreedHeapForReuse()
{
    mallopt(M_MMAP_THRESHOLD, int(TCHeapSettings::mappedBlockBytes));
    mallopt(M_TRIM_THRESHOLD, int(TCHeapSettings::keptFreeBytes));
#if defined(TC_HEAP_IN_HUGE_PAGES)
    mallopt(M_TOP_PAD, int(TCHeapSettings::reservedHeapBytes));
    reserveAdvisedHeap();
#endif
}

void TCAdviseHeapGrowth()
{
#if defined(TC_HEAP_IN_HUGE_PAGES)
    if (!reserving.load(std::memory_order_relaxed))
        return;
    const std::lock_guard lock(adviceMutex);
    adviseHeapLocked();
#endif
}

void TCTrimHeap()
{
    malloc_trim(0);
#if defined(TC_HEAP_IN_HUGE_PAGES)
    if (reserving.load(std::memory_order_relaxed))
        reserveAdvisedHeap();
#endif
}
