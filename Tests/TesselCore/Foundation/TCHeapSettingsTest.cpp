#include <TesselCore/TCHeapSettings.h>
#include <TesselCore/TCPropertyList.h>

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

/// The flags of the mapping that holds `address`, as /proc/self/smaps names them ("hg": huge
/// pages asked for); empty when none holds it.
QByteArray mappingFlags(const void *address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash > 0 && space > dash && !line.startsWith("VmFlags")) {
            bool okStart = false, okEnd = false;
            const std::uintptr_t start = line.left(dash).toULongLong(&okStart, 16);
            const std::uintptr_t end = line.mid(dash + 1, space - dash - 1).toULongLong(&okEnd, 16);
            if (okStart && okEnd) {
                inside = start <= at && at < end;
                continue;
            }
        }
        if (inside && line.startsWith("VmFlags:"))
            return line.mid(8).trimmed();
    }
    return {};
}

/// The resident kilobytes of the mapping that holds `address`, as /proc/self/smaps counts them.
long residentKB(const void *address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash > 0 && space > dash) {
            bool okStart = false, okEnd = false;
            const std::uintptr_t start = line.left(dash).toULongLong(&okStart, 16);
            const std::uintptr_t end = line.mid(dash + 1, space - dash - 1).toULongLong(&okEnd, 16);
            if (okStart && okEnd) {
                inside = start <= at && at < end;
                continue;
            }
        }
        if (inside && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool hasFlag(const QByteArray &flags, const char *flag)
{
    return flags.split(' ').contains(QByteArray(flag));
}

} // namespace

// A document is read into blocks scattered over hundreds of megabytes: in small pages the
// translation of their addresses cost as much as the reading. The heap grows ahead of its use,
// in steps asked to be backed by huge pages, and again after a trim gives the freed heap back.
TEST(TCHeapSettings, TheHeapGrowsInStepsAdvisedForHugePages)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the heap is glibc's";
#endif
    if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
        GTEST_SKIP() << "this kernel has no huge pages for programs";
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly) && status.readAll().contains("THP_enabled:\t0"))
        GTEST_SKIP() << "huge pages are turned off for this process";
    TCKeepFreedHeapForReuse();
    // Its last byte and one half a step before it: room ahead of what is taken.
    const auto expectAdvised = [](const char *when) {
        const char *const end = static_cast<const char *>(sbrk(0));
        for (const char *address : {end - 1, end - TCHeapSettings::reservedHeapBytes / 2})
            EXPECT_TRUE(hasFlag(mappingFlags(address), "hg")) << when << ": " << mappingFlags(address).constData();
    };
    expectAdvised("set up");
    TCTrimHeap();
    expectAdvised("trimmed");
    TCAdviseHeapGrowth();
    expectAdvised("advised again");
    // A read that may take more than the heap holds free: the heap grows to hold it before the
    // read writes there.
    constexpr std::size_t expected = std::size_t(600) << 20;
    TCAdviseHeapGrowth(expected);
    EXPECT_GE(mallinfo2().fordblks, expected);
    expectAdvised("grown for a read");
    const char *const end = static_cast<const char *>(sbrk(0));
    EXPECT_TRUE(hasFlag(mappingFlags(end - expected + TCHeapSettings::hugePageBytes), "hg"));
    TCTrimHeap();
    expectAdvised("trimmed after the read");
}

// A document read where the last one was freed reuses its heap: faulting every page in and zeroed
// again took longer than the read itself.
TEST(TCHeapSettings, ReadingAgainReusesTheFreedHeap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
#endif
    TCKeepFreedHeapForReuse();
    TCArray texts;
    for (int i = 0; i < 16000; ++i)
        texts.append(TCValue(QString(2048, QChar(u'a' + i % 26))));
    const QByteArray bytes = TCPropertyList::writeBinary(TCValue(std::move(texts)));
    ASSERT_FALSE(bytes.isEmpty());
    TCValue read = TCPropertyList::read(bytes);
    ASSERT_EQ(read.array().size(), 16000);
    read = TCValue();
    const long before = minorFaults();
    read = TCPropertyList::read(bytes);
    const long faults = minorFaults() - before;
    ASSERT_EQ(read.array().size(), 16000);
    // 64 MB of texts are 16,000 pages; the reader's own bookkeeping may take a few fresh ones.
    EXPECT_LT(faults, 800);
}

// The allocator keeps freed small blocks aside until a large request sorts them back, and the
// first large allocation of the next read paid for a whole document's, or not, depending on the
// order in which they came back: values freed leave them sorted.
TEST(TCHeapSettings, FreedValuesLeaveTheirSmallBlocksSorted)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the sorting is glibc's";
#endif
    TCKeepFreedHeapForReuse();
    // Freed one by one, as a document's objects are.
    std::vector<TCValue> lists;
    for (int i = 0; i < 20000; ++i)
        lists.push_back(TCValue(TCArray{TCValue(i)}));
    for (TCValue &list : lists)
        list = TCValue();
    // Each list is one block of 48 bytes; those of a thousand lists may still wait.
    EXPECT_LT(mallinfo2().fsmblks, size_t(48 * 1100));
}

// A window's teardown frees millions of small blocks. Held in the fast bins, they were merged all
// at once by the next larger free, holding the thread a quarter of a second at a time; while freed
// heap is given back they merge as they are freed, and after the trim the fast bins keep them again.
TEST(TCHeapSettings, SmallBlocksFreedWhileGivingBackSkipTheFastBins)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the heap is glibc's";
#endif
    const auto inFastBinsAfterFreeingSmallBlocks = [] {
        std::vector<void *> made;
        for (int i = 0; i < 1000; ++i)
            made.push_back(std::malloc(48));
        for (void *block : made)
            std::free(block);
        return mallinfo2().fsmblks;
    };
    EXPECT_GT(inFastBinsAfterFreeingSmallBlocks(), 0u) << "bytes in the fast bins, freed while keeping";
    TCBeginGivingBackFreedHeap();
    EXPECT_EQ(inFastBinsAfterFreeingSmallBlocks(), 0u) << "bytes in the fast bins, freed while giving back";
    TCTrimHeap();
    EXPECT_GT(inFastBinsAfterFreeingSmallBlocks(), 0u) << "bytes in the fast bins, freed after the trim";
}

// A worker reads a document into an arena of its own; the main thread frees it when the window
// closes. A trim gives back the main heap's end and the free pages inside every arena, but not a
// worker arena's free end: that stayed resident, at the highest mark any document had taken it to.
TEST(TCHeapSettings, AWorkersArenaGivesBackItsFreedEnd)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the arenas are glibc's";
#endif
    TCKeepFreedHeapForReuse();
    constexpr int blocks = 6000;
    constexpr std::size_t blockBytes = 4000;
    std::vector<char *> made;
    std::thread([&made] {
        made.reserve(blocks);
        for (int i = 0; i < blocks; ++i) {
            auto *block = static_cast<char *>(std::malloc(blockBytes));
            std::memset(block, 1, blockBytes);
            made.push_back(block);
        }
    }).join();
    char *const last = made.back();
    if (last < static_cast<char *>(sbrk(0))) {
        for (char *block : made)
            std::free(block);
        GTEST_SKIP() << "the worker was given the main heap's arena";
    }
    const long held = residentKB(last);
    ASSERT_GT(held, long(blocks * blockBytes / 1024) * 9 / 10);
    TCBeginGivingBackFreedHeap();
    for (char *block : made)
        std::free(block);
    TCTrimHeap();
    EXPECT_LT(residentKB(last), held / 8) << "kilobytes the worker's arena still holds";
}

namespace {

/// The pages in [from, to) that are resident.
std::vector<const char *> residentPages(const char *from, const char *to, std::vector<unsigned char> &scratch)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(from) & ~(page - 1);
    const std::size_t pages = (reinterpret_cast<std::uintptr_t>(to) - start) / page;
    scratch.assign(pages, 0);
    std::vector<const char *> resident;
    if (mincore(reinterpret_cast<void *>(start), pages * page, scratch.data()) != 0)
        return resident;
    for (std::size_t i = 0; i < pages; ++i)
        if (scratch[i] & 1)
            resident.push_back(reinterpret_cast<const char *>(start + i * page));
    return resident;
}

} // namespace

// What a closed document leaves is a few live blocks scattered through the freed heap. The system
// fills every huge page's worth of advised heap that holds one written page back to two megabytes,
// in the background, by and by: resident memory rose by two megabytes at a time from one open and
// close to the next. What a trim keeps is in small pages, and so is what the reserve after it
// writes before a document uses it.
TEST(TCHeapSettings, WhatATrimKeepsStaysInSmallPages)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the heap is glibc's";
#endif
    if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
        GTEST_SKIP() << "this kernel has no huge pages for programs";
    TCKeepFreedHeapForReuse();
    // A document's worth of small blocks, one of them kept every few megabytes.
    constexpr std::size_t blockBytes = 200;
    constexpr std::size_t blocks = (std::size_t(96) << 20) / blockBytes;
    constexpr std::size_t keptEvery = (std::size_t(3) << 20) / blockBytes;
    std::vector<char *> made(blocks);
    for (char *&block : made) {
        block = static_cast<char *>(std::malloc(blockBytes));
        std::memset(block, 1, blockBytes);
    }
    std::vector<char *> kept;
    std::vector<unsigned char> scratch(std::size_t(1) << 20);
    kept.reserve(blocks / keptEvery + 1);
    TCBeginGivingBackFreedHeap();
    for (std::size_t i = 0; i < blocks; ++i) {
        if (i % keptEvery == keptEvery / 2)
            kept.push_back(made[i]);
        else
            std::free(made[i]);
    }
    TCTrimHeap();
    const char *const end = static_cast<const char *>(sbrk(0));
    // The free room at the heap's end, past the huge page its own header is in.
    const char *const top = end - mallinfo2().keepcost;
    for (const char *written : residentPages(top + TCHeapSettings::hugePageBytes, end, scratch))
        EXPECT_FALSE(hasFlag(mappingFlags(written), "hg")) << "a page written in the room reserved after the trim";
    for (const char *block : {kept[kept.size() / 4], kept[kept.size() / 2], kept.back()}) {
        const QByteArray flags = mappingFlags(block);
        EXPECT_TRUE(hasFlag(flags, "nh")) << flags.constData();
    }
    for (char *block : kept)
        std::free(block);
}
