#include "TCHeapSettings.h"

#include <malloc.h>

#include <atomic>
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

std::atomic<int> trims{0};

#if defined(TC_HEAP_IN_HUGE_PAGES)
std::atomic<bool> reserving{false};
std::mutex adviceMutex;
std::uintptr_t advisedFrom = 0; // the first huge page boundary past the heap's start
std::uintptr_t advisedTo = 0;

std::uintptr_t roundUpToHugePage(std::uintptr_t address)
{
    return (address + TCHeapSettings::hugePageBytes - 1) & ~(TCHeapSettings::hugePageBytes - 1);
}

void adviseHeapLocked()
{
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (advisedFrom == 0 || end < advisedFrom) {
        // What the heap holds is in small pages already (or was given back): what it grows into
        // next is advised.
        advisedFrom = roundUpToHugePage(end);
    }
    if (end == advisedTo)
        return;
    advisedTo = end;
    const std::uintptr_t pageEnd = end & ~std::uintptr_t(sysconf(_SC_PAGESIZE) - 1);
    if (pageEnd > advisedFrom)
        madvise(reinterpret_cast<void *>(advisedFrom), pageEnd - advisedFrom, MADV_HUGEPAGE);
}

/// The blocks that grew the heap wrote a header each a block on, into the free room at its end.
/// The system fills every huge page's worth of advised heap that holds a single page written (in
/// the background, now and then), so each of them would have cost two megabytes of resident memory
/// until a document took that room: those few huge pages' worth are left out of the advice.
void leaveWrittenPagesUnadvisedLocked(void *const volatile *blocks, std::size_t count, std::size_t blockBytes)
{
    for (std::size_t i = 0; i < count; ++i) {
        const auto written = reinterpret_cast<std::uintptr_t>(blocks[i]) + blockBytes;
        const std::uintptr_t from = written & ~(TCHeapSettings::hugePageBytes - 1);
        if (blocks[i] != nullptr && from >= advisedFrom)
            madvise(reinterpret_cast<void *>(from), TCHeapSettings::hugePageBytes, MADV_NOHUGEPAGE);
    }
}

/// What a closed document's heap keeps after a trim is a scattering of live blocks in pages given
/// back around them. Left advised, the system would fill each huge page's worth of it that holds
/// one of them back to two megabytes, by and by: resident memory rose in steps of two megabytes
/// from one open and close to the next, by up to tens of megabytes over a few dozen. That part is kept
/// in small pages; the advice covers the heap grown from its end on.
void keepTrimmedHeapInSmallPagesLocked()
{
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t pageEnd = (end + page - 1) & ~(page - 1);
    if (advisedFrom != 0 && pageEnd > advisedFrom)
        madvise(reinterpret_cast<void *>(advisedFrom), pageEnd - advisedFrom, MADV_NOHUGEPAGE);
    advisedFrom = roundUpToHugePage(end);
    advisedTo = 0;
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
    constexpr std::size_t block = std::size_t(TCHeapSettings::mappedBlockBytes) - (std::size_t(1) << 20);
    constexpr std::size_t maximumBlocks = 128;
    void *volatile blocks[maximumBlocks] = {}; // volatile: the pairs are not to be optimised away
    if (!enough) {
        // The heap grows by a request and the pad once the free room it holds is taken: blocks as
        // large as the heap gives are asked for until it grows, then freed (the pad stays while
        // they are, so that no trim gives it back).
        const std::size_t needed = std::min(maximumBlocks, info.fordblks / block + 2);
        const void *const start = sbrk(0);
        for (std::size_t i = 0; i < needed && sbrk(0) == start; ++i)
            blocks[i] = std::malloc(block);
        for (std::size_t i = 0; i < maximumBlocks; ++i)
            std::free(blocks[i]);
    }
    mallopt(M_TOP_PAD, int(reserved));
    adviseHeapLocked();
    leaveWrittenPagesUnadvisedLocked(blocks, maximumBlocks, block);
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
    // Small blocks freed go straight back to their neighbours instead of waiting in the fast bins:
    // a window's teardown frees millions of them, and the first larger free after thousands of its
    // views merged them all at once, holding the thread for a quarter of a second at a time.
    mallopt(M_MXFAST, 0);
    mallopt(M_TOP_PAD, 0);
    mallopt(M_TRIM_THRESHOLD, int(TCHeapSettings::releasedFreeBytes));
}

void TCTrimHeap()
{
    TCReleaseFreedHeapPages();
    TCEndTrimHeap();
}

void TCReleaseFreedHeapPages()
{
    malloc_trim(0);
}

void TCEndTrimHeap()
{
    trims.fetch_add(1, std::memory_order_relaxed);
    // Back to keeping what is freed (the reserve below sets its own pad).
    mallopt(M_MXFAST, int(TCHeapSettings::fastBinBytes));
    mallopt(M_TRIM_THRESHOLD, int(TCHeapSettings::keptFreeBytes));
    mallopt(M_TOP_PAD, int(TCHeapSettings::defaultTopPadBytes));
#if defined(TC_HEAP_IN_HUGE_PAGES)
    if (reserving.load(std::memory_order_relaxed)) {
        const std::lock_guard lock(adviceMutex);
        keepTrimmedHeapInSmallPagesLocked();
        reserveAdvisedHeapLocked(0);
    }
#endif
}

int TCHeapTrimCount()
{
    return trims.load(std::memory_order_relaxed);
}
