#include "TCHeapSettings.h"

#include <malloc.h>

#include <cstdlib>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

/// Grows the heap now, before anything writes there, until it holds `need` free and half a step
/// at its end, and asks for huge pages for it: pages written before the advice stay small.
void reserveAdvisedHeapLocked(std::size_t need)
{
    constexpr auto reserved = std::size_t(TCHeapSettings::reservedHeapBytes);
    reserving.store(true, std::memory_order_relaxed);
    adviseHeapLocked();
    // Room beyond what a trim leaves would be given back by the first free next to it.
    need = std::min(need, std::size_t(TCHeapSettings::keptFreeBytes) - reserved);
    // Any mallopt first merges the freed small blocks, so that the free room counted is the heap's.
    mallopt(M_TOP_PAD, int(std::max(need, reserved)));
    const struct mallinfo2 info = mallinfo2();
    const bool enough = need <= reserved ? info.keepcost >= reserved / 2 : info.fordblks >= need;
    if (!enough) {
        // The heap grows by a request and the pad once the free room it holds is taken: blocks as
        // large as the heap gives are asked for until it grows, then freed (the pad stays while
        // they are, so that no trim gives it back).
        constexpr std::size_t block = std::size_t(TCHeapSettings::mappedBlockBytes) - (std::size_t(1) << 20);
        constexpr std::size_t maximumBlocks = 128;
        void *volatile blocks[maximumBlocks] = {}; // volatile: the pairs are not to be optimised away
        const std::size_t needed = std::min(maximumBlocks, info.fordblks / block + 2);
        const void *const start = sbrk(0);
        for (std::size_t i = 0; i < needed && sbrk(0) == start; ++i)
            blocks[i] = std::malloc(block);
        for (std::size_t i = 0; i < maximumBlocks; ++i)
            std::free(blocks[i]);
    }
    mallopt(M_TOP_PAD, int(reserved));
    adviseHeapLocked();
}

void reserveAdvisedHeap()
{
    const std::lock_guard lock(adviceMutex);
    reserveAdvisedHeapLocked(0);
}
#endif

} // namespace

void TCKeepFreedHeapForReuse()
{
    mallopt(M_ARENA_MAX, TCHeapSettings::arenaCount);
    mallopt(M_MMAP_THRESHOLD, int(TCHeapSettings::mappedBlockBytes));
    mallopt(M_TRIM_THRESHOLD, int(TCHeapSettings::keptFreeBytes));
#if defined(TC_HEAP_IN_HUGE_PAGES)
    mallopt(M_TOP_PAD, int(TCHeapSettings::reservedHeapBytes));
    reserveAdvisedHeap();
#endif
}

void TCAdviseHeapGrowth(std::size_t expectedBytes)
{
#if defined(TC_HEAP_IN_HUGE_PAGES)
    if (!reserving.load(std::memory_order_relaxed))
        return;
    const std::lock_guard lock(adviceMutex);
    // Counting the free room walks the allocator's lists: smaller reads fit in what a step leaves
    // often enough, and what they write in small pages stays small.
    if (expectedBytes >= TCHeapSettings::expectedBytesWorthGrowing)
        reserveAdvisedHeapLocked(expectedBytes);
    else
        adviseHeapLocked();
#else
    (void)expectedBytes;
#endif
}

void TCBeginGivingBackFreedHeap()
{
    mallopt(M_TOP_PAD, 0);
    mallopt(M_TRIM_THRESHOLD, int(TCHeapSettings::releasedFreeBytes));
}

void TCTrimHeap()
{
    malloc_trim(0);
    // Back to keeping what is freed (the reserve below sets its own pad).
    mallopt(M_TRIM_THRESHOLD, int(TCHeapSettings::keptFreeBytes));
    mallopt(M_TOP_PAD, int(TCHeapSettings::defaultTopPadBytes));
#if defined(TC_HEAP_IN_HUGE_PAGES)
    if (reserving.load(std::memory_order_relaxed))
        reserveAdvisedHeap();
#endif
}
