#include "TCPropertyListCodecs.h"
#include "TCPropertyListInternal.h"

#include "TesselCore/TCHeapSettings.h"
#include "TesselCore/TCParallelChunks.h"

#include <QtCore/QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TC_WIDE_TEXT_UNITS 1
#endif

// "bplist00": a header, objects, an offset table and a 32-byte trailer. Every count and offset is
// checked against the input before it is used, so allocation stays proportional to the input.
// Each object is decoded once and remembered: an object referenced many times (which writers do
// for equal strings, and which a hostile file can do to build exponentially large trees) costs one
// decode, and its containers are shared. Containers are read with an explicit stack and a depth
// limit; an object reached again while it is still open is a reference cycle.
//
// The remembered values are borrowed: the tree being built owns them, and no value the reader has
// made is freed before the read ends (a repeated key's earlier value is kept aside), so remembering
// costs no reference counting, and forgetting costs nothing.

namespace TCPropertyListInternal {

namespace {

constexpr size_t headerSize = 8;
constexpr size_t trailerSize = 32;

inline std::uint64_t readBigEndian(const unsigned char *p, unsigned size) noexcept
{
    // References, offsets and numbers are read for every object: the usual widths in one load.
    switch (size) {
    case 1:
        return p[0];
    case 2: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return qFromBigEndian(v);
    }
    case 4: {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return qFromBigEndian(v);
    }
    case 8: {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return qFromBigEndian(v);
    }
    default: {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i)
            value = (value << 8) | p[i];
        return value;
    }
    }
}

#if defined(TC_WIDE_TEXT_UNITS)
// Long texts are most of what some files hold: where the processor has AVX2 (this build's baseline
// is SSE2), their units are made thirty-two bytes at a time.
bool hasWideUnits() noexcept
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

[[gnu::target("avx2")]] void swapUTF16Wide(const unsigned char *in, size_t count, char16_t *out) noexcept
{
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 2 * i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i),
            _mm256_or_si256(_mm256_slli_epi16(units, 8), _mm256_srli_epi16(units, 8)));
    }
    for (; i < count; ++i)
        out[i] = char16_t(in[2 * i] << 8 | in[2 * i + 1]);
}

[[gnu::target("avx2")]] void widenLatin1Wide(const unsigned char *in, size_t count, char16_t *out) noexcept
{
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_cvtepu8_epi16(bytes));
    }
    for (; i < count; ++i)
        out[i] = char16_t(in[i]);
}
#endif

/// Big-endian UTF-16 units into native ones, eight at a time: long non-ASCII texts are most of
/// what some files hold, and Qt's own swap goes one unit at a time on this baseline.
void swapUTF16(const unsigned char *in, size_t count, char16_t *out) noexcept
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2 * i));
        _mm_storeu_si128(
            reinterpret_cast<__m128i *>(out + i), _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8)));
    }
#endif
    for (; i < count; ++i)
        out[i] = char16_t(in[2 * i] << 8 | in[2 * i + 1]);
}

/// Texts from this many units on are made by the wide steps, where there are some.
constexpr std::uint64_t wideTextUnits = 64;

/// A text's units, `count` of them from `in`: bytes, or big-endian UTF-16 units.
QString decodedText(const unsigned char *in, size_t count, bool isLatin1)
{
#if defined(TC_WIDE_TEXT_UNITS)
    const bool wide = count >= wideTextUnits && hasWideUnits();
#else
    const bool wide = false;
#endif
    if (isLatin1 && !wide) {
        // ASCII by the format; bytes above 127 are read as Latin-1 rather than refused.
        return QString::fromLatin1(reinterpret_cast<const char *>(in), qsizetype(count));
    }
    QString text(qsizetype(count), Qt::Uninitialized);
    char16_t *units = reinterpret_cast<char16_t *>(text.data());
#if defined(TC_WIDE_TEXT_UNITS)
    if (wide) {
        if (isLatin1)
            widenLatin1Wide(in, count, units);
        else
            swapUTF16Wide(in, count, units);
        return text;
    }
#endif
    swapUTF16(in, count, units);
    return text;
}

/// The thread that makes texts for readers: one for the process, so that the texts it makes come
/// from one heap, where those of the next read find the room the last ones freed.
class TextThread
{
public:
    static TextThread &instance()
    {
        // Never destroyed: a reader may be at work while the process exits.
        static TextThread *const thread = new TextThread;
        return *thread;
    }

    /// Runs `work` there, unless the thread is at another reader's or cannot be made; the number
    /// to wait for, or 0.
    std::uint64_t start(std::function<void()> work)
    {
        const std::lock_guard lock(m_mutex);
        if (m_finished != m_started)
            return 0;
        if (!m_made) {
            try {
                std::thread([this] { loop(); }).detach();
            } catch (const std::system_error &) {
                return 0;
            }
            m_made = true;
        }
        m_work = std::move(work);
        m_wake.notify_one();
        return ++m_started;
    }

    /// Waits for the work `start` numbered, not for a later reader's.
    void wait(std::uint64_t started)
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [&] { return m_finished >= started; });
    }

private:
    void loop()
    {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return bool(m_work); });
                work = std::move(m_work);
                m_work = nullptr;
            }
            work();
            {
                const std::lock_guard lock(m_mutex);
                ++m_finished;
            }
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::function<void()> m_work;
    std::uint64_t m_started = 0;
    std::uint64_t m_finished = 0;
    bool m_made = false;
};

/// Makes the long texts of a large file on the text thread, ahead of the reader. In files of long
/// texts their units are most of what is written, and made by the reader, each text lands between
/// the blocks of the tree it builds, which then no longer fit the cache: the reader of such a file
/// waited for memory more than it worked. The thread looks at the objects in the order of their
/// numbers, in which a file written depth first is read; the reader takes each text the thread has
/// made when it reaches it (waiting for the thread if need be) and makes the others itself.
class TextMaker
{
public:
    /// Smaller files are read before the thread has done much.
    static constexpr size_t worthwhileSize = size_t(8) << 20;
    /// Shorter texts cost the reader less than taking them from the thread.
    static constexpr std::uint64_t longTextUnits = 512;

    struct Layout
    {
        const unsigned char *data;
        std::uint64_t tableOffset;
        unsigned offsetSize;
        std::uint64_t objectCount;
    };

    explicit TextMaker(const Layout &layout)
        : m_layout(layout)
    {
        m_started = TextThread::instance().start([this] {
            try {
                run();
            } catch (const std::bad_alloc &) {
                // Out of memory here: the reader makes the rest itself (or meets the same).
            }
            m_done.store(true, std::memory_order_release);
        });
    }
    TextMaker(const TextMaker &) = delete;
    TextMaker &operator=(const TextMaker &) = delete;
    ~TextMaker()
    {
        m_stop.store(true, std::memory_order_relaxed);
        if (m_started)
            TextThread::instance().wait(m_started);
    }

    /// When the thread makes the text of `object` (whose bytes the reader has checked), moves it
    /// into `out`. The texts of lower objects still waiting are ones the reader has passed.
    bool take(std::uint64_t object, QString *out)
    {
        if (!m_started)
            return false;
        for (int waits = 0;; ++waits) {
            // Read before the texts: once the thread is past the object, its text is among them.
            const bool passed = m_done.load(std::memory_order_acquire) || m_at.load(std::memory_order_acquire) > object;
            Nothing nothing;
            switch (m_made.take(object, out, &nothing)) {
            case MadeTexts<std::uint64_t, Nothing>::Taken::Found:
                return true;
            case MadeTexts<std::uint64_t, Nothing>::Taken::Later:
                return false; // passed without making it
            default:
                break;
            }
            if (passed) {
                if (!m_made.madeSince())
                    return false;
                continue; // made since the texts were counted
            }
            // The thread has not got there yet: it makes the text sooner than the reader would,
            // and in its own heap.
            if (waits < 256) {
#if defined(__SSE2__)
                _mm_pause();
#endif
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        }
    }

private:
    struct Nothing
    { };

    /// Past this many objects without a long text the thread stops: the rest of the file is of
    /// other values, and looking at each of them would take memory the reader needs.
    static constexpr std::uint64_t giveUpAfter = std::uint64_t(1) << 16;

    void run()
    {
        const Layout &layout = m_layout;
        const unsigned char *const data = layout.data;
        std::uint64_t lastFound = 0;
        for (std::uint64_t object = 0; object < layout.objectCount; ++object) {
            m_at.store(object, std::memory_order_release);
            if (object - lastFound > giveUpAfter || m_stop.load(std::memory_order_relaxed))
                return;
            // What the reader checks before it takes a text, so that what is made here is what it
            // would make.
            const std::uint64_t offset
                = readBigEndian(data + layout.tableOffset + object * layout.offsetSize, layout.offsetSize);
            if (offset < headerSize || offset + 2 > layout.tableOffset)
                continue;
            const unsigned char marker = data[offset];
            const unsigned high = marker >> 4;
            if ((high != 0x5 && high != 0x6) || (marker & 0x0F) != 0x0F || (data[offset + 1] & 0xF0) != 0x10)
                continue;
            const unsigned width = 1u << (data[offset + 1] & 0x0F);
            if (width > 8 || offset + 2 + width > layout.tableOffset)
                continue;
            const std::uint64_t count = readBigEndian(data + offset + 2, width);
            const size_t start = size_t(offset + 2 + width);
            const unsigned unit = high == 0x5 ? 1 : 2;
            if (count < longTextUnits || count > (layout.tableOffset - start) / unit)
                continue;
            lastFound = object;
            if (!m_made.waitForRoom(m_stop))
                return;
            m_made.put(object, Nothing(), decodedText(data + start, size_t(count), unit == 1));
        }
    }

    const Layout m_layout;
    std::uint64_t m_started = 0; // its number on the thread, 0 when it did not start
    MadeTexts<std::uint64_t, Nothing> m_made; // by object
    alignas(64) std::atomic<std::uint64_t> m_at{0}; // the object the thread is at
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_stop{false};
};

enum State : std::uint8_t { Unvisited = 0, Open = 1, Done = 2, StateMask = 3, KeyKnown = 4, KeyShared = 8 };

/// The bytes of a value that the tree being read owns.
struct BorrowedValue
{
    alignas(TCValue) unsigned char bytes[sizeof(TCValue)];

    void borrow(const TCValue &value) noexcept
    {
        std::memcpy(bytes, static_cast<const void *>(&value), sizeof(TCValue));
    }
    const TCValue &value() const noexcept { return *std::launder(reinterpret_cast<const TCValue *>(bytes)); }
};

/// Makes a value where `null` is: every value the reader decodes lands in a null one (which holds
/// nothing to release), so no assignment checks for storage to free.
template <typename... Arguments> [[gnu::always_inline]] inline void made(TCValue *null, Arguments &&...arguments)
{
    std::construct_at(null, std::forward<Arguments>(arguments)...);
}

/// Frees a container storage still being filled when the read fails.
struct ReleaseStorage
{
    void operator()(TCDetail::ArrayStorage *storage) const noexcept { TCDetail::releaseArrayStorage(storage); }
    void operator()(TCDetail::DictionaryStorage *storage) const noexcept
    {
        TCDetail::releaseDictionaryStorage(storage);
    }
};

/// The keys a dictionary's key references name, with what the reader learnt of them.
struct KeyLayout
{
    /// Up to this many bytes of references are held in place: found in a table of layouts, the
    /// layout is then compared where it stands.
    static constexpr size_t shortReferenceBytes = 40;

    bool names(const unsigned char *given, size_t bytes) const noexcept
    {
        return bytes == referenceBytes
            && std::memcmp(bytes <= shortReferenceBytes ? shortReferences : longReferences.data(), given, bytes) == 0;
    }
    void setReferences(const unsigned char *given, size_t bytes)
    {
        referenceBytes = bytes;
        if (bytes <= shortReferenceBytes)
            std::memcpy(shortReferences, given, bytes);
        else
            longReferences.assign(given, given + bytes);
    }
    /// Names nothing (until its references are set again).
    void forgetReferences() noexcept { referenceBytes = std::numeric_limits<size_t>::max(); }

    size_t referenceBytes = std::numeric_limits<size_t>::max();
    unsigned char shortReferences[shortReferenceBytes] = {};
    std::vector<unsigned char> longReferences;
    std::vector<TCKey> keys;
    std::uint64_t capacity = 0; // what the caller asks for dictionaries of these keys
    bool shared = true; // equal keys are identical (see TextCache)
    bool interned = true; // every key is interned: copies on several threads touch nothing shared
    bool distinct = false; // values need no search for their key
};

struct Frame
{
    std::uint64_t object = 0;
    bool isDictionary = false;
    std::uint64_t count = 0;
    size_t refs = 0; // byte offset of the first reference
    std::uint64_t next = 0;
    size_t at = 0; // offset of the object, for messages
    // An array's elements, and a dictionary's entries when its keys are distinct, go straight into
    // the container's storage, made for the count the object gives: no element is moved again.
    std::unique_ptr<TCDetail::ArrayStorage, ReleaseStorage> items;
    std::unique_ptr<TCDetail::DictionaryStorage, ReleaseStorage> direct;
    std::vector<TCDictionaryEntry> entries;
    // The key layout of the dictionary open at this depth: one the reader keeps (the dictionaries
    // of one level mostly name the same keys, or keys of a few layouts, which are then not read
    // again), or, when null, the frame's own (frames move as the stack grows).
    const KeyLayout *layout = nullptr;
    KeyLayout own;
    // The short arrays closed last at this depth and their references: an array of the same references
    // holds the same values (their elements were read, so none is still open), and shares that one.
    // A few are kept, the least recently met replaced, since one level often holds lists of several
    // roles (a list shared by every event beside one of its own).
    struct RecentArray
    {
        std::vector<unsigned char> references;
        BorrowedValue value;
        std::uint64_t met = 0; // 0: empty
    };
    std::array<RecentArray, 4> recentArrays;
    TCDictionary large;
    bool isLarge = false;

    const KeyLayout &keyLayout() const noexcept { return layout ? *layout : own; }
};

/// Layouts of this many keys at most are kept for the whole read.
constexpr std::uint64_t keptLayoutKeys = 64;

/// Inputs from this size on may be read on several threads.
constexpr size_t dividedReadSize = size_t(1) << 20;
/// A list whose first and last elements lie this many bytes apart is read on several threads.
constexpr std::uint64_t dividedListBytes = std::uint64_t(256) << 10;
/// On at most this many, one for each of the allocator's arenas: the readers allocate for most of
/// what they do, and more of them waited for each other's allocations (and each arena beyond the
/// first grows in fresh small pages) for longer than they saved.
constexpr size_t dividedReadThreads = size_t(TCHeapSettings::arenaCount);

/// The key layouts a read has met, found by their references: the objects of other writers carry
/// some of their keys each, in as many layouts as there are choices. Bounded: past `limit` layouts
/// the frames keep their own.
class KeyLayouts
{
public:
    template <typename Names> const KeyLayout *find(std::uint64_t hash, const Names &names) const
    {
        if (m_index.empty())
            return nullptr;
        const size_t mask = m_index.size() - 1;
        for (size_t i = size_t(hash) & mask; m_index[i].layout; i = (i + 1) & mask) {
            if (m_index[i].hash == hash && names(*m_index[i].layout))
                return m_index[i].layout;
        }
        return nullptr;
    }

    /// A new layout to fill, found by `hash` once its references are in place; null past the limit.
    KeyLayout *add(std::uint64_t hash)
    {
        if (full())
            return nullptr;
        m_layouts.push_back(std::make_unique<KeyLayout>());
        place({hash, m_layouts.back().get()});
        return m_layouts.back().get();
    }

    /// Finds a whole layout that another owns, which outlives these; false past the limit.
    bool borrow(std::uint64_t hash, const KeyLayout *layout)
    {
        if (full())
            return false;
        place({hash, layout});
        return true;
    }

private:
    static constexpr size_t limit = 4096;
    struct Slot
    {
        std::uint64_t hash = 0;
        const KeyLayout *layout = nullptr;
    };

    bool full() const noexcept { return m_count >= limit; }

    void place(const Slot &slot)
    {
        if ((m_count + 1) * 2 > m_index.size())
            grow();
        const size_t mask = m_index.size() - 1;
        size_t i = size_t(slot.hash) & mask;
        while (m_index[i].layout)
            i = (i + 1) & mask;
        m_index[i] = slot;
        ++m_count;
    }

    void grow()
    {
        std::vector<Slot> old = std::move(m_index);
        m_index.assign(std::max<size_t>(64, old.size() * 2), Slot());
        const size_t mask = m_index.size() - 1;
        for (const Slot &slot : old) {
            if (!slot.layout)
                continue;
            size_t i = size_t(slot.hash) & mask;
            while (m_index[i].layout)
                i = (i + 1) & mask;
            m_index[i] = slot;
        }
    }

    std::vector<std::unique_ptr<KeyLayout>> m_layouts;
    std::vector<Slot> m_index;
    size_t m_count = 0;
};

/// The layouts the readers of one input learnt on several threads, each whole once found here:
/// found and added without a lock (a reader that waited for another's, preempted on a busy
/// machine, waited for all of them). Never emptied; past `limit` layouts no more are added.
class SharedKeyLayouts
{
public:
    template <typename Names> const KeyLayout *find(std::uint64_t hash, const Names &names) const
    {
        for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
            const KeyLayout *layout = m_slots[i].layout.load(std::memory_order_acquire);
            if (!layout)
                return nullptr;
            if (m_slots[i].hash == hash && names(*layout))
                return layout;
        }
    }

    /// `layout` outlives these.
    void add(std::uint64_t hash, const KeyLayout *layout)
    {
        if (m_count.fetch_add(1, std::memory_order_relaxed) >= limit)
            return;
        for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
            if (m_slots[i].claimed.exchange(true, std::memory_order_relaxed))
                continue;
            m_slots[i].hash = hash;
            m_slots[i].layout.store(layout, std::memory_order_release);
            return;
        }
    }

private:
    static constexpr size_t limit = 4096;
    static constexpr size_t mask = 2 * limit - 1;
    struct Slot
    {
        std::atomic<bool> claimed{false};
        std::uint64_t hash = 0; // written before `layout`
        std::atomic<const KeyLayout *> layout{nullptr};
    };
    std::unique_ptr<Slot[]> m_slots{new Slot[mask + 1]};
    std::atomic<size_t> m_count{0};
};

class Reader
{
public:
    /// `mayDivide`: a long list of containers may be read on several threads.
    Reader(const unsigned char *data, size_t size, int maximumDepth,
        qsizetype (*dictionaryCapacity)(const TCKey *, qsizetype), bool mayDivide)
        : m_data(data)
        , m_size(size)
        , m_maximumDepth(maximumDepth)
        , m_dictionaryCapacity(dictionaryCapacity)
        , m_mayDivide(mayDivide && size >= dividedReadSize)
    { }

    TCValue read(TesselError *error)
    {
        TCValue result;
        if (!readAll(&result)) {
            // What the main reader refused after a division may be what it made again deeper
            // down than where one reader alone had made it first.
            m_divisionFailed = m_divisionFailed || m_division;
            if (!m_divisionFailed)
                setError(error, m_errorCode,
                    QStringLiteral("binary property list: %1 at byte offset %2").arg(m_errorText).arg(m_errorAt));
            return {};
        }
        return result;
    }

    /// The read failed once a list was read on several threads: it is to be read again on one,
    /// which says whether it fails and how (each thread met objects that another made first).
    bool divisionFailed() const noexcept { return m_divisionFailed; }

    const TCPropertyListShape &shape() const noexcept { return m_shape; }

private:
    /// What the readers of a list read on several threads share: the main reader's, whose own
    /// state they only look at meanwhile.
    struct Division
    {
        /// By object: some reader made it as a container (calloc: pages touched where they are met).
        struct FreeBytes
        {
            void operator()(std::uint8_t *bytes) const noexcept { std::free(bytes); }
        };
        std::unique_ptr<std::uint8_t, FreeBytes> containersMade;
        std::mutex mutex;
        std::vector<std::unique_ptr<Reader>> readers;
        std::vector<std::thread::id> threads; // of each reader
        /// The layouts its readers learnt since: each reader's own, which live as long as it does.
        SharedKeyLayouts layouts;
    };

    /// A reader of some elements of a list for `main`, which reads the rest of the input.
    Reader(const Reader &main, Division *division)
        : m_data(main.m_data)
        , m_size(main.m_size)
        , m_maximumDepth(main.m_maximumDepth)
        , m_dictionaryCapacity(main.m_dictionaryCapacity)
        , m_mayDivide(false)
        , m_offsetSize(main.m_offsetSize)
        , m_refSize(main.m_refSize)
        , m_objectCount(main.m_objectCount)
        , m_tableOffset(main.m_tableOffset)
        , m_cache(new BorrowedValue[size_t(main.m_objectCount)])
        , m_state(size_t(main.m_objectCount), Unvisited)
        , m_main(&main)
        , m_division(division)
    { }

    [[gnu::cold]] [[gnu::noinline]] bool fail(int code, size_t at, const QString &text)
    {
        if (!m_errorCode) {
            m_errorCode = code;
            m_errorAt = at;
            m_errorText = text;
        }
        return false;
    }

    bool readAll(TCValue *result)
    {
        if (m_size < headerSize + trailerSize + 1)
            return fail(TCPropertyList::MalformedBinary, 0, QStringLiteral("too short for a header and a trailer"));
        if (std::memcmp(m_data, "bplist00", 8) != 0)
            return fail(TCPropertyList::MalformedBinary, 0, QStringLiteral("no \"bplist00\" header"));
        const size_t trailer = m_size - trailerSize;
        const unsigned char *t = m_data + trailer;
        m_offsetSize = t[6];
        m_refSize = t[7];
        m_objectCount = readBigEndian(t + 8, 8);
        const std::uint64_t top = readBigEndian(t + 16, 8);
        m_tableOffset = readBigEndian(t + 24, 8);
        const auto validSize = [](unsigned s) { return s == 1 || s == 2 || s == 4 || s == 8; };
        if (!validSize(m_offsetSize))
            return fail(TCPropertyList::MalformedBinary, trailer + 6,
                QStringLiteral("trailer gives offset size %1").arg(m_offsetSize));
        if (!validSize(m_refSize))
            return fail(TCPropertyList::MalformedBinary, trailer + 7,
                QStringLiteral("trailer gives object reference size %1").arg(m_refSize));
        if (m_objectCount == 0)
            return fail(TCPropertyList::MalformedBinary, trailer + 8, QStringLiteral("trailer gives no objects"));
        if (m_tableOffset < headerSize + 1 || m_tableOffset > trailer)
            return fail(TCPropertyList::MalformedBinary, trailer + 24,
                QStringLiteral("offset table at %1 outside the file").arg(m_tableOffset));
        if (m_objectCount > (trailer - m_tableOffset) / m_offsetSize)
            return fail(TCPropertyList::MalformedBinary, trailer + 8,
                QStringLiteral("offset table of %1 entries does not fit before the trailer").arg(m_objectCount));
        if (top >= m_objectCount)
            return fail(TCPropertyList::BadObjectReference, trailer + 16,
                QStringLiteral("top object %1 out of range (%2 objects)").arg(top).arg(m_objectCount));
        if (m_refSize < 8 && m_objectCount > (std::uint64_t(1) << (8 * m_refSize)))
            return fail(TCPropertyList::MalformedBinary, trailer + 7,
                QStringLiteral("%1 objects cannot be referenced in %2 bytes").arg(m_objectCount).arg(m_refSize));
        m_cache.reset(new BorrowedValue[size_t(m_objectCount)]);
        m_state.assign(size_t(m_objectCount), Unvisited);
        if (m_size >= TextMaker::worthwhileSize)
            m_texts.emplace(TextMaker::Layout{m_data, m_tableOffset, m_offsetSize, m_objectCount});
        const bool read = readObject(top, trailer + 16, result);
        m_texts.reset(); // the texts it made and the reader passed go with it
        if (m_ownDivision) {
            // What the division's readers kept (their layouts, memos and frames) goes on their
            // threads: on the reader's alone it took a sixth of a small file's reading.
            std::vector<std::unique_ptr<Reader>> &readers = m_ownDivision->readers;
            TCParallelChunks(
                readers.size(), 1,
                [&](size_t begin, size_t end) {
                    for (size_t i = begin; i < end; ++i)
                        readers[i].reset();
                },
                dividedReadThreads);
        }
        return read;
    }

    bool objectOffset(std::uint64_t object, size_t *offset)
    {
        const size_t entry = size_t(m_tableOffset + object * m_offsetSize);
        const std::uint64_t value = readBigEndian(m_data + entry, m_offsetSize);
        if (value < headerSize || value >= m_tableOffset)
            return fail(TCPropertyList::MalformedBinary, entry,
                QStringLiteral("object %1 at offset %2 outside the object area").arg(object).arg(value));
        *offset = size_t(value);
        return true;
    }

    /// The count of a marker whose low nibble is 15: an integer object follows.
    bool readCount(size_t offset, std::uint64_t *count, size_t *dataStart)
    {
        const unsigned nibble = m_data[offset] & 0x0F;
        if (nibble != 0x0F) {
            *count = nibble;
            *dataStart = offset + 1;
            return true;
        }
        if (offset + 2 > m_tableOffset || (m_data[offset + 1] & 0xF0) != 0x10)
            return fail(TCPropertyList::BadBinaryObject, offset, QStringLiteral("malformed object length"));
        const unsigned width = 1u << (m_data[offset + 1] & 0x0F);
        if (width > 8 || offset + 2 + width > m_tableOffset)
            return fail(TCPropertyList::BadBinaryObject, offset, QStringLiteral("malformed object length"));
        *count = readBigEndian(m_data + offset + 2, width);
        *dataStart = offset + 2 + width;
        return true;
    }

    /// `unit` is a power of two (a unit of text, or one or two references): a shift, where a
    /// division for every text and container took a twelfth of the reading loop's own time.
    bool fits(size_t start, std::uint64_t count, unsigned unit, size_t at)
    {
        if (start > m_tableOffset || count > (m_tableOffset - start) >> std::countr_zero(unit))
            return fail(TCPropertyList::BadBinaryObject, at,
                QStringLiteral("object of %1 elements runs past the object area").arg(count));
        return true;
    }

    bool readReference(size_t at, std::uint64_t *object)
    {
        *object = readBigEndian(m_data + at, m_refSize);
        if (*object >= m_objectCount)
            return fail(TCPropertyList::BadObjectReference, at,
                QStringLiteral("object reference %1 out of range (%2 objects)").arg(*object).arg(m_objectCount));
        return true;
    }

    /// `object`: the text is a value, which the text maker may have made.
    bool readString(size_t offset, QString *text, std::optional<std::uint64_t> object = std::nullopt)
    {
        const unsigned marker = m_data[offset] >> 4;
        std::uint64_t count = 0;
        size_t start = 0;
        if (!readCount(offset, &count, &start))
            return false;
        const bool isLatin1 = marker == 0x5;
        if (!fits(start, count, isLatin1 ? 1 : 2, offset))
            return false;
        if (m_texts && object && count >= TextMaker::longTextUnits && m_texts->take(*object, text))
            return true;
        *text = decodedText(m_data + start, size_t(count), isLatin1);
        return true;
    }

    /// Decodes a scalar, or prepares a container frame (`*isContainer`).
    // The per-object steps are inlined into the reading loop: their calls cost more than most of them.
    [[gnu::always_inline]] bool readScalar(std::uint64_t object, size_t offset, TCValue *out, bool *isContainer)
    {
        *isContainer = false;
        const unsigned char marker = m_data[offset];
        const unsigned high = marker >> 4;
        const unsigned low = marker & 0x0F;
        switch (high) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09) {
                made(out, marker == 0x09);
                return true;
            }
            return fail(TCPropertyList::BadBinaryObject, offset,
                marker == 0x00 ? QStringLiteral("null object (property lists hold no null)")
                               : QStringLiteral("unknown object marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
        case 0x1: {
            if (low > 4)
                return fail(
                    TCPropertyList::BadBinaryObject, offset, QStringLiteral("integer of %1 bytes").arg(1u << low));
            const unsigned width = 1u << low;
            if (offset + 1 + width > m_tableOffset)
                return fail(
                    TCPropertyList::BadBinaryObject, offset, QStringLiteral("integer runs past the object area"));
            const unsigned char *p = m_data + offset + 1;
            if (width == 16) {
                const std::uint64_t high64 = readBigEndian(p, 8);
                const std::uint64_t low64 = readBigEndian(p + 8, 8);
                if (high64 == 0)
                    made(out, static_cast<unsigned long long>(low64));
                else if (high64 == ~std::uint64_t(0) && (low64 >> 63))
                    made(out, static_cast<long long>(low64));
                else
                    return fail(TCPropertyList::BadBinaryObject, offset,
                        QStringLiteral("128-bit integer out of the 64-bit range"));
                return true;
            }
            const std::uint64_t value = readBigEndian(p, width);
            if (width == 8)
                made(out, static_cast<long long>(value)); // signed, as writers store negatives
            else
                made(out, static_cast<long long>(value));
            return true;
        }
        case 0x2: {
            if (low != 2 && low != 3)
                return fail(TCPropertyList::BadBinaryObject, offset, QStringLiteral("real of %1 bytes").arg(1u << low));
            const unsigned width = 1u << low;
            if (offset + 1 + width > m_tableOffset)
                return fail(TCPropertyList::BadBinaryObject, offset, QStringLiteral("real runs past the object area"));
            const std::uint64_t bits = readBigEndian(m_data + offset + 1, width);
            if (width == 4) {
                float f;
                const std::uint32_t b32 = std::uint32_t(bits);
                std::memcpy(&f, &b32, 4);
                made(out, double(f));
            } else {
                double d;
                std::memcpy(&d, &bits, 8);
                made(out, d);
            }
            return true;
        }
        case 0x3: {
            if (marker != 0x33 || offset + 9 > m_tableOffset)
                return fail(TCPropertyList::BadBinaryObject, offset, QStringLiteral("malformed date"));
            const std::uint64_t bits = readBigEndian(m_data + offset + 1, 8);
            double d;
            std::memcpy(&d, &bits, 8);
            made(out, TCDate{d});
            return true;
        }
        case 0x4: {
            std::uint64_t count = 0;
            size_t start = 0;
            if (!readCount(offset, &count, &start) || !fits(start, count, 1, offset))
                return false;
            made(out, QByteArray(reinterpret_cast<const char *>(m_data + start), qsizetype(count)));
            return true;
        }
        case 0x5:
        case 0x6: {
            QString text;
            if (!readString(offset, &text, object))
                return false;
            made(out, std::move(text));
            return true;
        }
        case 0x8:
            return fail(TCPropertyList::BadBinaryObject, offset,
                QStringLiteral("UID objects (keyed archives) are not supported"));
        case 0xA:
        case 0xD: {
            std::uint64_t count = 0;
            size_t start = 0;
            if (!readCount(offset, &count, &start))
                return false;
            const bool isDictionary = high == 0xD;
            if (!fits(start, count, m_refSize * (isDictionary ? 2 : 1), offset))
                return false;
            *isContainer = true;
            m_pendingCount = count;
            m_pendingRefs = start;
            m_pendingIsDictionary = isDictionary;
            return true;
        }
        case 0xC:
            return fail(TCPropertyList::BadBinaryObject, offset, QStringLiteral("sets are not supported"));
        default:
            return fail(TCPropertyList::BadBinaryObject, offset,
                QStringLiteral("unknown object marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
        }
    }

    bool readKey(std::uint64_t object, size_t at, TCKey *key)
    {
        if (m_state[size_t(object)] & KeyKnown) {
            *key = m_keysRead[m_keyAt.get()[size_t(object)]];
            if (!(m_state[size_t(object)] & KeyShared))
                m_keysShared = false;
            return true;
        }
        size_t offset = 0;
        if (!objectOffset(object, &offset))
            return false;
        const unsigned high = m_data[offset] >> 4;
        if (high != 0x5 && high != 0x6)
            return fail(TCPropertyList::BadDictionary, at,
                QStringLiteral("dictionary key (object %1) is not a string").arg(object));
        QString text;
        if (!readString(offset, &text))
            return false;
        *key = m_keys.forText(std::move(text));
        const bool shared = m_keys.lastWasShared() || key->isInterned();
        if (!shared)
            m_keysShared = false;
        if (!m_keyAt) {
            // Zeroed pages from the system: only those of key objects are ever touched.
            m_keyAt.reset(static_cast<std::uint32_t *>(std::calloc(size_t(m_objectCount), sizeof(std::uint32_t))));
            if (!m_keyAt)
                throw std::bad_alloc();
        }
        m_keyAt.get()[size_t(object)] = std::uint32_t(m_keysRead.size());
        m_keysRead.push_back(*key);
        m_state[size_t(object)] |= KeyKnown | (shared ? KeyShared : 0);
        return true;
    }

    void setState(std::uint64_t object, State state)
    {
        std::uint8_t &slot = m_state[size_t(object)];
        slot = std::uint8_t((slot & ~StateMask) | state);
    }

    bool openFrame(std::uint64_t object, size_t offset)
    {
        if (m_depth >= m_maximumDepth)
            return fail(
                TCPropertyList::TooDeep, offset, QStringLiteral("nesting deeper than %1 levels").arg(m_maximumDepth));
        if (size_t(m_depth) == m_frames.size())
            m_frames.emplace_back();
        Frame &frame = m_frames[size_t(m_depth)];
        frame.object = object;
        frame.isDictionary = m_pendingIsDictionary;
        frame.count = m_pendingCount;
        frame.refs = m_pendingRefs;
        frame.at = offset;
        frame.isLarge = false;
        if (frame.isDictionary) {
            frame.large = TCDictionary();
            if (!readKeys(frame))
                return false;
            const KeyLayout &layout = frame.keyLayout();
            if (layout.distinct && frame.count > 0)
                frame.direct.reset(TCDetail::DictionaryStorage::make(size_t(layout.capacity)));
            else
                frame.entries.reserve(std::min<std::uint64_t>(frame.count, std::uint64_t(collectedEntriesLimit) + 1));
        } else if (frame.count > 0) {
            frame.items.reset(TCDetail::ArrayStorage::make(size_t(frame.count)));
        }
        frame.next = frame.isDictionary ? frame.count : 0; // a dictionary's values follow its keys
        setState(object, Open);
        ++m_depth;
        m_shape.deepestNesting = std::max(m_shape.deepestNesting, m_depth);
        return true;
    }

    /// Keys are strings (no recursion): all of a dictionary's are read when it opens, unless they are
    /// those of the last dictionary at its depth or of a layout met before (the same references name
    /// the same keys).
    bool readKeys(Frame &frame)
    {
        const unsigned char *references = m_data + frame.refs;
        const size_t referenceBytes = size_t(frame.count) * m_refSize;
        if (frame.count == 0) {
            frame.layout = &m_emptyLayout;
            return true;
        }
        const auto names = [&](const KeyLayout &layout) { return layout.names(references, referenceBytes); };
        if (names(frame.keyLayout()))
            return true;
        const bool kept = frame.count <= keptLayoutKeys;
        const std::uint64_t hash
            = kept ? KeyCache::hashBytes(reinterpret_cast<const char *>(references), referenceBytes) : 0;
        if (kept) {
            if (const KeyLayout *known = m_layouts.find(hash, names)) {
                frame.layout = known;
                return true;
            }
            if (const KeyLayout *known = m_division ? layoutOfDivision(hash, names) : nullptr) {
                m_layouts.borrow(hash, known);
                frame.layout = known;
                return true;
            }
        }
        KeyLayout *layout = kept ? m_layouts.add(hash) : nullptr;
        if (!layout) {
            frame.layout = nullptr;
            layout = &frame.own;
        }
        layout->keys.clear();
        layout->forgetReferences();
        m_keysShared = true;
        for (std::uint64_t i = 0; i < frame.count; ++i) {
            std::uint64_t keyObject = 0;
            const size_t at = frame.refs + size_t(i) * m_refSize;
            TCKey key;
            if (!readReference(at, &keyObject) || !readKey(keyObject, at, &key)) {
                return false; // a layout kept is only found once whole
            }
            layout->keys.push_back(std::move(key));
        }
        layout->shared = m_keysShared;
        layout->interned
            = std::all_of(layout->keys.begin(), layout->keys.end(), [](const TCKey &key) { return key.isInterned(); });
        layout->distinct = keysAreDistinct(*layout);
        layout->capacity = frame.count;
        if (m_dictionaryCapacity)
            layout->capacity = std::max<std::uint64_t>(
                frame.count, std::uint64_t(m_dictionaryCapacity(layout->keys.data(), qsizetype(frame.count))));
        layout->setReferences(references, referenceBytes);
        if (layout != &frame.own) {
            frame.layout = layout;
            if (m_division && layout->interned)
                m_division->layouts.add(hash, layout);
        }
        return true;
    }

    /// A layout another reader of the division learnt (the main one's before the division, which it
    /// does not change meanwhile, or any one's since, each whole once found there).
    template <typename Names> const KeyLayout *layoutOfDivision(std::uint64_t hash, const Names &names)
    {
        if (m_main) {
            if (const KeyLayout *known = m_main->m_layouts.find(hash, names); known && known->interned)
                return known;
        }
        return m_division->layouts.find(hash, names);
    }

    /// Whether a dictionary collected in one step names no key twice (the last value of a repeated
    /// key wins, which needs a search for every value).
    static bool keysAreDistinct(const KeyLayout &layout)
    {
        const size_t count = layout.keys.size();
        if (qsizetype(count) > collectedEntriesLimit)
            return false;
        for (size_t i = 1; i < count; ++i) {
            for (size_t j = 0; j < i; ++j) {
                if (layout.shared ? layout.keys[i].sharesTextWith(layout.keys[j]) : layout.keys[i] == layout.keys[j])
                    return false;
            }
        }
        return true;
    }

    [[gnu::always_inline]] void deliver(Frame &frame, TCValue &&value)
    {
        if (!frame.isDictionary) {
            frame.items->items.push_back(std::move(value));
            return;
        }
        const KeyLayout &layout = frame.keyLayout();
        const TCKey &key = layout.keys[size_t(frame.next - frame.count)];
        if (frame.direct) {
            frame.direct->entries.push_back({key, std::move(value)});
            return;
        }
        // The last value of a repeated key wins; the earlier one may be remembered, so it is kept aside.
        if (frame.isLarge) {
            TCValue &slot = frame.large[key];
            if (!slot.isNull())
                m_replaced.push_back(std::move(slot));
            slot = std::move(value);
            return;
        }
        for (TCDictionaryEntry &entry : frame.entries) {
            if (layout.shared ? entry.key.sharesTextWith(key) : entry.key == key) {
                m_replaced.push_back(std::move(entry.value));
                entry.value = std::move(value);
                return;
            }
        }
        frame.entries.push_back({key, std::move(value)});
        if (qsizetype(frame.entries.size()) > collectedEntriesLimit) {
            frame.large = TCDetail::ContainerAccess::adoptDictionary(frame.entries.data(), frame.entries.size());
            frame.entries.clear();
            frame.isLarge = true;
        }
    }

    static constexpr std::uint64_t sharedArrayLimit = 16;

    /// A short array recently closed at the depth of the array about to open, with its references.
    const BorrowedValue *recentArrayLikePending()
    {
        if (m_pendingIsDictionary || m_pendingCount == 0 || m_pendingCount > sharedArrayLimit
            || size_t(m_depth) >= m_frames.size())
            return nullptr;
        const size_t referenceBytes = size_t(m_pendingCount) * m_refSize;
        for (Frame::RecentArray &recent : m_frames[size_t(m_depth)].recentArrays) {
            if (recent.met && recent.references.size() == referenceBytes
                && std::memcmp(recent.references.data(), m_data + m_pendingRefs, referenceBytes) == 0) {
                recent.met = ++m_arraysMet;
                return &recent.value;
            }
        }
        return nullptr;
    }

    TCValue closeFrame(Frame &frame)
    {
        if (!frame.isDictionary) {
            TCValue value(
                frame.items ? TCDetail::ContainerAccess::adoptArrayStorage(frame.items.release()) : TCArray());
            if (frame.count > 0 && frame.count <= sharedArrayLimit) {
                Frame::RecentArray &oldest = *std::min_element(frame.recentArrays.begin(), frame.recentArrays.end(),
                    [](const Frame::RecentArray &a, const Frame::RecentArray &b) { return a.met < b.met; });
                const unsigned char *references = m_data + frame.refs;
                oldest.references.assign(references, references + size_t(frame.count) * m_refSize);
                oldest.value.borrow(value);
                oldest.met = ++m_arraysMet;
            }
            return value;
        }
        if (frame.direct)
            return TCValue(TCDetail::ContainerAccess::adoptDictionaryStorage(frame.direct.release()));
        if (frame.isLarge) {
            TCValue value(std::move(frame.large));
            frame.large = TCDictionary();
            return value;
        }
        TCValue value(TCDetail::ContainerAccess::adoptDictionary(frame.entries.data(), frame.entries.size()));
        frame.entries.clear();
        return value;
    }

    /// Resolves one object: from the cache, decoded as a scalar, or opened as a container (then
    /// `*opened` is true and the value arrives when the frame closes).
    [[gnu::always_inline]] bool resolve(std::uint64_t object, size_t referenceAt, TCValue *out, bool *opened)
    {
        *opened = false;
        const std::uint8_t state = m_state[size_t(object)] & StateMask;
        if (state == Done) {
            made(out, m_cache[size_t(object)].value());
            if (out->isArray() || out->isDictionary())
                m_shape.sharesContainers = true;
            return true;
        }
        if (state == Open)
            return fail(TCPropertyList::ReferenceCycle, referenceAt,
                QStringLiteral("reference cycle: object %1 contains itself").arg(object));
        size_t offset = 0;
        if (!objectOffset(object, &offset))
            return false;
        bool isContainer = false;
        if (!readScalar(object, offset, out, &isContainer))
            return false;
        if (isContainer) {
            if (const BorrowedValue *recent = recentArrayLikePending()) {
                made(out, recent->value());
                m_cache[size_t(object)].borrow(*out);
                setState(object, Done);
                noteContainerMade(object);
                return true;
            }
            *opened = true;
            return openFrame(object, offset);
        }
        // Texts and data are remembered so that every reference shares one copy; numbers are
        // cheaper to decode again than to remember.
        if (out->isText() || out->isData()) {
            m_cache[size_t(object)].borrow(*out);
            setState(object, Done);
        }
        return true;
    }

    /// Reads the run of booleans, integers, reals and dates an array made for its count starts
    /// with, in one loop (the frames of an envelope): true when the array is then full. Stops at
    /// anything else, and at anything the general path would refuse, which is left to it.
    [[gnu::noinline]] bool readNumbers(Frame &frame, std::uint64_t total)
    {
        const unsigned char *const data = m_data;
        const unsigned char *const table = data + m_tableOffset;
        const unsigned char *const references = data + frame.refs;
        const unsigned refSize = m_refSize;
        const unsigned offsetSize = m_offsetSize;
        const std::uint8_t *const state = m_state.data();
        TCDetail::StorageItems<TCValue> &items = frame.items->items;
        std::uint64_t next = frame.next;
        for (; next < total; ++next) {
            const std::uint64_t child = readBigEndian(references + size_t(next) * refSize, refSize);
            // Numbers are never remembered (texts and data are, containers open frames).
            if (child >= m_objectCount || state[size_t(child)] != Unvisited)
                break;
            const std::uint64_t offset = readBigEndian(table + size_t(child) * offsetSize, offsetSize);
            if (offset < headerSize || offset + 9 > m_tableOffset)
                break;
            const unsigned char *p = data + offset;
            TCValue *slot = items.spare();
            const unsigned char marker = p[0];
            if (marker == 0x23 || marker == 0x33) {
                const std::uint64_t bits = readBigEndian(p + 1, 8);
                double d;
                std::memcpy(&d, &bits, 8);
                if (marker == 0x23)
                    made(slot, d);
                else
                    made(slot, TCDate{d});
            } else if (marker >= 0x10 && marker <= 0x13) {
                made(slot, static_cast<long long>(readBigEndian(p + 1, 1u << (marker & 0x0F))));
            } else if (marker == 0x22) {
                const std::uint32_t bits = std::uint32_t(readBigEndian(p + 1, 4));
                float f;
                std::memcpy(&f, &bits, 4);
                made(slot, double(f));
            } else if (marker == 0x08 || marker == 0x09) {
                made(slot, marker == 0x09);
            } else {
                break;
            }
            items.countSpare();
        }
        frame.next = next;
        return next >= total;
    }

    /// Reads the values of a dictionary made for its count (keys distinct) in one loop, as far as they
    /// are numbers, booleans, texts or values read before (an object's form mostly holds nothing
    /// else): true when the dictionary is then full. The values' objects are looked up a run at a
    /// time before any is decoded: in forms of scattered key sets each value's kind is a surprise,
    /// and decoded one after the other, every value waited for its own look-ups after the surprise
    /// of the last. Stops at anything else, and at anything the general path would refuse, which is
    /// left to it; what it reads, it reads as that path does (the same values, remembered alike).
    [[gnu::noinline]] bool readScalarValues(Frame &frame, std::uint64_t total)
    {
        constexpr size_t run = 16;
        const unsigned char *const data = m_data;
        const unsigned char *const table = data + m_tableOffset;
        const unsigned char *const references = data + frame.refs;
        const unsigned refSize = m_refSize;
        const unsigned offsetSize = m_offsetSize;
        const std::uint64_t tableOffset = m_tableOffset;
        const TCKey *const keys = frame.keyLayout().keys.data() - frame.count;
        TCDetail::StorageItems<TCDictionaryEntry> &entries = frame.direct->entries;
        std::uint64_t next = frame.next;
        while (next < total) {
            const size_t count = size_t(std::min<std::uint64_t>(run, total - next));
            std::uint64_t objects[run];
            std::uint64_t offsets[run];
            for (size_t i = 0; i < count; ++i) {
                const std::uint64_t child = readBigEndian(references + size_t(next + i) * refSize, refSize);
                objects[i] = child;
                offsets[i] = readBigEndian(table + size_t(child < m_objectCount ? child : 0) * offsetSize, offsetSize);
                __builtin_prefetch(data + std::min<std::uint64_t>(offsets[i], tableOffset));
            }
            for (size_t i = 0; i < count; ++i, ++next) {
                const std::uint64_t child = objects[i];
                if (child >= m_objectCount) {
                    frame.next = next;
                    return false;
                }
                TCValue *const slot = &entries.spare()->value;
                const std::uint8_t state = m_state[size_t(child)] & StateMask;
                if (state == Done) {
                    made(slot, m_cache[size_t(child)].value());
                    if (slot->isArray() || slot->isDictionary())
                        m_shape.sharesContainers = true;
                } else if (state != Unvisited || !readScalarValue(child, offsets[i], slot)) {
                    frame.next = next;
                    return false;
                }
                std::construct_at(&entries.spare()->key, keys[next]);
                entries.countSpare();
            }
        }
        frame.next = next;
        return true;
    }

    /// One value for `readScalarValues`, where `null` is: false (nothing made) for anything else.
    [[gnu::always_inline]] bool readScalarValue(std::uint64_t object, std::uint64_t offset, TCValue *null)
    {
        const std::uint64_t tableOffset = m_tableOffset;
        if (offset < headerSize || offset >= tableOffset)
            return false;
        const unsigned char *const p = m_data + offset;
        const unsigned char marker = p[0];
        switch (marker >> 4) {
        case 0x0:
            if (marker != 0x08 && marker != 0x09)
                return false;
            made(null, marker == 0x09);
            return true;
        case 0x1: {
            const unsigned low = marker & 0x0F;
            if (low > 3 || offset + 1 + (1u << low) > tableOffset)
                return false;
            made(null, static_cast<long long>(readBigEndian(p + 1, 1u << low)));
            return true;
        }
        case 0x2: {
            if (marker == 0x23) {
                if (offset + 9 > tableOffset)
                    return false;
                const std::uint64_t bits = readBigEndian(p + 1, 8);
                double d;
                std::memcpy(&d, &bits, 8);
                made(null, d);
                return true;
            }
            if (marker != 0x22 || offset + 5 > tableOffset)
                return false;
            const std::uint32_t bits = std::uint32_t(readBigEndian(p + 1, 4));
            float f;
            std::memcpy(&f, &bits, 4);
            made(null, double(f));
            return true;
        }
        case 0x3: {
            if (marker != 0x33 || offset + 9 > tableOffset)
                return false;
            const std::uint64_t bits = readBigEndian(p + 1, 8);
            double d;
            std::memcpy(&d, &bits, 8);
            made(null, TCDate{d});
            return true;
        }
        case 0x5:
        case 0x6: {
            // What readCount and fits accept, without their refusals.
            std::uint64_t count = marker & 0x0F;
            size_t start = size_t(offset) + 1;
            if (count == 0x0F) {
                if (offset + 2 > tableOffset || (p[1] & 0xF0) != 0x10)
                    return false;
                const unsigned width = 1u << (p[1] & 0x0F);
                if (width > 8 || offset + 2 + width > tableOffset)
                    return false;
                count = readBigEndian(p + 2, width);
                start = size_t(offset) + 2 + width;
            }
            const bool isLatin1 = (marker >> 4) == 0x5;
            if (start > tableOffset || count > (tableOffset - start) >> (isLatin1 ? 0 : 1))
                return false;
            QString text;
            if (!(m_texts && count >= TextMaker::longTextUnits && m_texts->take(object, &text)))
                text = decodedText(m_data + start, size_t(count), isLatin1);
            made(null, std::move(text));
            m_cache[size_t(object)].borrow(*null);
            setState(object, Done);
            return true;
        }
        default:
            return false;
        }
    }

    /// Reads `top` into `result` (a null value), the frames open below the depth at which it
    /// starts left as they are.
    bool readObject(std::uint64_t top, size_t referenceAt, TCValue *result)
    {
        const int base = m_depth;
        bool opened = false;
        if (!resolve(top, referenceAt, result, &opened))
            return false;
        while (m_depth > base) {
            Frame &frame = m_frames[size_t(m_depth - 1)];
            const std::uint64_t total = frame.isDictionary ? frame.count * 2 : frame.count;
            if (frame.next >= total) {
                TCValue value = closeFrame(frame);
                m_cache[size_t(frame.object)].borrow(value);
                setState(frame.object, Done);
                noteContainerMade(frame.object);
                --m_depth;
                if (m_depth == base) {
                    *result = std::move(value);
                    return true;
                }
                Frame &parent = m_frames[size_t(m_depth - 1)];
                deliver(parent, std::move(value));
                ++parent.next;
                continue;
            }
            if (frame.next == 0 && frame.items && m_mayDivide && worthDividing(frame)) {
                if (!readDivided(frame))
                    return false;
                continue;
            }
            // An array that starts with a number is mostly one of numbers.
            if (frame.next == 0 && frame.items && readNumbers(frame, total))
                continue;
            if (frame.next == frame.count && frame.direct && readScalarValues(frame, total))
                continue;
            const size_t at = frame.refs + size_t(frame.next) * m_refSize;
            std::uint64_t child = 0;
            if (!readReference(at, &child))
                return false;
            // A container made for its count takes the value where it goes (a value made aside and
            // moved waits for its own bytes to be written first); the slot counts once it is whole.
            if (frame.items || frame.direct) {
                TCDictionaryEntry *entry = frame.direct ? frame.direct->entries.spare() : nullptr;
                TCValue *slot = entry ? &entry->value : frame.items->items.spare();
                if (!resolve(child, at, slot, &opened))
                    return false;
                if (opened)
                    continue;
                if (entry) {
                    std::construct_at(&entry->key, frame.keyLayout().keys[size_t(frame.next - frame.count)]);
                    frame.direct->entries.countSpare();
                } else {
                    frame.items->items.countSpare();
                }
                ++frame.next;
                continue;
            }
            TCValue value;
            if (!resolve(child, at, &value, &opened))
                return false;
            if (opened)
                continue; // `frame` may have moved; the child frame is on top now
            deliver(frame, std::move(value));
            ++frame.next;
        }
        return true;
    }

    /// Whether the elements of the list open in `frame` are worth reading on several threads: many
    /// containers (in files of other writers and ours, an element's objects follow it, so the
    /// distance between the first and the last element is about what the list holds).
    bool worthDividing(const Frame &frame) const
    {
        if (frame.count < 2)
            return false;
        const unsigned char *const references = m_data + frame.refs;
        const std::uint64_t first = readBigEndian(references, m_refSize);
        const std::uint64_t last = readBigEndian(references + size_t(frame.count - 1) * m_refSize, m_refSize);
        if (first >= m_objectCount || last >= m_objectCount)
            return false;
        const unsigned char *const table = m_data + m_tableOffset;
        const std::uint64_t from = readBigEndian(table + size_t(first) * m_offsetSize, m_offsetSize);
        const std::uint64_t to = readBigEndian(table + size_t(last) * m_offsetSize, m_offsetSize);
        if (from < headerSize || from >= m_tableOffset || to < headerSize || to >= m_tableOffset)
            return false;
        const unsigned kind = m_data[from] >> 4;
        return (kind == 0xA || kind == 0xD) && (to > from ? to - from : from - to) >= dividedListBytes;
    }

    /// Reads every element of the list open in `frame` (none read yet) on several threads, each
    /// thread's reader remembering the objects it made, as this one does. False (the division
    /// failed) at whatever any of them refused: each made objects another had made before it, so
    /// what one reader alone would have refused first is for such a reader to find out.
    bool readDivided(Frame &frame)
    {
        if (!m_ownDivision) {
            m_ownDivision = std::make_unique<Division>();
            m_ownDivision->containersMade.reset(static_cast<std::uint8_t *>(std::calloc(size_t(m_objectCount), 1)));
            if (!m_ownDivision->containersMade)
                throw std::bad_alloc();
            m_division = m_ownDivision.get();
        }
        // The text maker follows the objects in order, which the list's readers do not.
        m_texts.reset();
        std::vector<std::uint64_t> open;
        open.reserve(size_t(m_depth));
        for (int depth = 0; depth < m_depth; ++depth)
            open.push_back(m_frames[size_t(depth)].object);
        const int depth = m_depth;
        const size_t count = size_t(frame.count);
        const size_t refs = frame.refs;
        TCValue *const elements = frame.items->items.data();
        std::atomic<bool> failed{false};
        std::vector<std::pair<size_t, size_t>> whole; // the element ranges read
        // Each thread has a reader of its own and takes its elements in their order: what a reader
        // finds made, one reader alone would have made before it too (and checked as deep, or
        // shallower). It makes some that another made first, all checked again where it meets them.
        TCParallelChunks(
            count, 1,
            [&](size_t begin, size_t end) {
                if (failed.load(std::memory_order_relaxed))
                    return;
                size_t built = begin; // [begin, built) hold values
                bool read = true;
                bool reading = false; // the slot at `built` holds a value
                Reader *reader = nullptr;
                try {
                    reader = readerOfThread();
                    reader->enter(open, depth);
                    for (; read && built < end; ++built) {
                        TCValue *const slot = std::construct_at(elements + built);
                        reading = true;
                        const size_t at = refs + built * m_refSize;
                        std::uint64_t child = 0;
                        read = !failed.load(std::memory_order_relaxed) && reader->readReference(at, &child)
                            && reader->readObject(child, at, slot);
                        if (!read)
                            break;
                        reading = false;
                    }
                } catch (...) {
                    // Out of memory here: the read on one thread meets it too, or gets by with less.
                    read = false;
                }
                if (!read) {
                    // The reader, its frames perhaps still open, is not used again: every later
                    // part finds the division failed.
                    failed.store(true, std::memory_order_relaxed);
                    std::destroy(elements + begin, elements + built + (reading ? 1 : 0));
                    return;
                }
                reader->leave(open);
                const std::lock_guard lock(m_division->mutex);
                whole.emplace_back(begin, end);
            },
            dividedReadThreads);
        for (const std::unique_ptr<Reader> &reader : m_division->readers) {
            m_shape.sharesContainers = m_shape.sharesContainers || reader->m_shape.sharesContainers;
            m_shape.deepestNesting = std::max(m_shape.deepestNesting, reader->m_shape.deepestNesting);
        }
        if (failed.load(std::memory_order_relaxed)) {
            for (const auto &[begin, end] : whole)
                std::destroy(elements + begin, elements + end);
            m_divisionFailed = true;
            return fail(TCPropertyList::MalformedBinary, frame.at, QStringLiteral("a list read in parts"));
        }
        frame.items->items.countBuilt(count);
        frame.next = frame.count;
        m_shape.readInParts = true;
        return true;
    }

    /// The division's reader for this thread, made on its first part.
    Reader *readerOfThread()
    {
        const std::thread::id thread = std::this_thread::get_id();
        {
            const std::lock_guard lock(m_division->mutex);
            for (size_t i = 0; i < m_division->threads.size(); ++i) {
                if (m_division->threads[i] == thread)
                    return m_division->readers[i].get();
            }
        }
        std::unique_ptr<Reader> reader(new Reader(*this, m_division));
        const std::lock_guard lock(m_division->mutex);
        m_division->readers.push_back(std::move(reader));
        m_division->threads.push_back(thread);
        return m_division->readers.back().get();
    }

    /// A division's reader starts at the main reader's `depth`, the objects `open` there open.
    void enter(const std::vector<std::uint64_t> &open, int depth)
    {
        if (m_frames.size() < size_t(depth))
            m_frames.resize(size_t(depth));
        m_depth = depth;
        m_openBefore.clear();
        for (const std::uint64_t object : open) {
            m_openBefore.push_back(std::uint8_t(m_state[size_t(object)] & StateMask));
            setState(object, Open);
        }
    }
    void leave(const std::vector<std::uint64_t> &open)
    {
        for (size_t i = 0; i < open.size(); ++i)
            setState(open[i], State(m_openBefore[i]));
    }

    /// Once a list was read on several threads, a container made by more than one reader is one
    /// that a reader alone would have met again.
    void noteContainerMade(std::uint64_t object)
    {
        if (!m_division)
            return;
        std::atomic_ref<std::uint8_t> met(m_division->containersMade.get()[size_t(object)]);
        if (met.exchange(1, std::memory_order_relaxed) || (m_main && m_main->madeContainer(object)))
            m_shape.sharesContainers = true;
    }
    /// Whether the main reader made `object` as a container before the list was divided.
    bool madeContainer(std::uint64_t object) const
    {
        if ((m_state[size_t(object)] & StateMask) != Done)
            return false;
        const TCValue &value = m_cache[size_t(object)].value();
        return value.isArray() || value.isDictionary();
    }

    const unsigned char *m_data;
    size_t m_size;
    int m_maximumDepth;
    qsizetype (*m_dictionaryCapacity)(const TCKey *, qsizetype);
    const bool m_mayDivide;
    bool m_divisionFailed = false;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_tableOffset = 0;
    std::unique_ptr<BorrowedValue[]> m_cache; // of objects in state Done
    // The keys read, by object, for every dictionary whose key layout is new to the read (the
    // objects of other writers mostly name layouts of their own): an index made with the first.
    struct FreeBytes
    {
        void operator()(void *bytes) const noexcept { std::free(bytes); }
    };
    std::unique_ptr<std::uint32_t, FreeBytes> m_keyAt; // into m_keysRead, for objects read as keys
    std::vector<TCKey> m_keysRead;
    std::vector<TCValue> m_replaced;
    std::vector<std::uint8_t> m_state;
    const Reader *const m_main = nullptr; // of a division's reader
    Division *m_division = nullptr; // once a list was divided, the readers'
    std::unique_ptr<Division> m_ownDivision; // the main reader's
    std::vector<std::uint8_t> m_openBefore; // a division's reader's: the states `enter` replaced
    std::vector<Frame> m_frames;
    KeyLayouts m_layouts;
    const KeyLayout m_emptyLayout;
    bool m_keysShared = true;
    std::uint64_t m_arraysMet = 0;
    TCPropertyListShape m_shape;
    int m_depth = 0;
    KeyCache m_keys;

    std::uint64_t m_pendingCount = 0;
    size_t m_pendingRefs = 0;
    bool m_pendingIsDictionary = false;

    int m_errorCode = 0;
    size_t m_errorAt = 0;
    QString m_errorText;
    std::optional<TextMaker> m_texts; // last: its thread stops before anything it reads goes
};

} // namespace

TCValue readBinaryPropertyList(QByteArrayView bytes, TesselError *error, const TCPropertyListReadOptions &options)
{
    const auto data = reinterpret_cast<const unsigned char *>(bytes.data());
    const int maximumDepth = std::max(1, options.maximumDepth);
    std::optional<Reader> reader;
    reader.emplace(data, size_t(bytes.size()), maximumDepth, options.dictionaryCapacity, !options.onOneThread);
    TCValue value = reader->read(error);
    if (reader->divisionFailed()) {
        reader.reset();
        reader.emplace(data, size_t(bytes.size()), maximumDepth, options.dictionaryCapacity, false);
        value = reader->read(error);
    }
    if (options.shape)
        *options.shape = reader->shape();
    return value;
}

} // namespace TCPropertyListInternal
