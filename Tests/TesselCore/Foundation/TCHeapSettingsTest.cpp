#include <TesselCore/TCHeapSettings.h>
#include <TesselCore/TCPropertyList.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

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
