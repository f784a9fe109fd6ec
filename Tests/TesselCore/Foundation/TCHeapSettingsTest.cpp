#include <TesselCore/TCHeapSettings.h>
#include <TesselCore/TCPropertyList.h>

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <vector>

namespace {

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

} // namespace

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
