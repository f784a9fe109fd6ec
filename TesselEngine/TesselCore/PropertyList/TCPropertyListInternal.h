#pragma once

// Pieces shared by the property-list readers and writers. Private to libTesselCore.

#include <TesselCore/TCPropertyList.h>
#include <TesselCore/TCValueStorage.h>

#include <QtCore/QStringConverter>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace TCPropertyListInternal {

/// Values nested deeper than this are refused by the writers, which recurse.
constexpr int maximumWriteDepth = 10000;
/// XML dates are written and read within about three million years of the reference date.
constexpr double maximumXMLDateSeconds = 1e14;

/// Faults the output's fresh pages in from a second thread, ahead of the writer: here the kernel
/// takes about as long to provide a page as the writer takes to fill it. Stopped before the buffer
/// moves or is freed.
class OutputPrefaulter
{
public:
    /// Large outputs only: a thread costs more than the faults of a few megabytes.
    static constexpr size_t worthwhileCapacity = size_t(8) << 20;

    ~OutputPrefaulter() { stop(); }

    /// Works through [from, end) of `base`, in steps short enough that `stop` returns soon, at most
    /// a few megabytes past the writer's last `progress`: pages past the document's end are wasted work.
    void start(char *base, size_t from, size_t end);

    /// Where the writer is; read by the thread about once a megabyte.
    void progress(size_t written) { m_written.store(written, std::memory_order_relaxed); }

    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_stop.store(true, std::memory_order_relaxed);
        m_thread.join();
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_written{0};
};

/// How far a writer is through its value, from the arrays on the path to what it writes (a
/// document's bulk is lists of like items), so that a large output is given room for the whole
/// of it when it first outgrows its buffer. Growing it again may copy it all: after earlier
/// documents were freed, the heap holds free blocks as large as the output, and the allocator hands
/// out one of those, which cannot be remapped, instead of mapping the output by itself.
class WriteProgress
{
public:
    static constexpr int trackedDepth = 8;

    /// Item `index` of `count` of the array at `depth`; `count` 0 when the array is done.
    void at(int depth, size_t index, size_t count)
    {
        if (depth < trackedDepth)
            m_levels[size_t(depth)] = {index, count};
    }

    /// A capacity for all of the output, of which `written` bytes are written and `aside` more will
    /// follow in proportion, at least `needed`; just `needed` when too little is written to tell.
    size_t capacityFor(size_t written, size_t aside, size_t needed) const
    {
        double done = 0;
        double share = 1;
        for (const Level &level : m_levels) {
            if (level.count == 0)
                continue;
            done += share * double(level.index) / double(level.count);
            share /= double(level.count);
        }
        if (done < 0.01)
            return needed;
        // A margin for items that differ, bounded where the arrays say little about the rest.
        const double estimate = std::min(
            {double(written + aside) * 1.25 / done, double(written) * 64, double(needed) + double(size_t(1) << 30)});
        return std::max(needed, size_t(estimate));
    }

    /// Resizes `out` to `wanted`, or to `needed` where the system will not lend that much at once.
    static size_t resize(QByteArray *out, size_t wanted, size_t needed)
    {
        try {
            out->resize(qsizetype(wanted));
            return wanted;
        } catch (const std::bad_alloc &) {
            out->resize(qsizetype(needed));
            return needed;
        }
    }

private:
    struct Level
    {
        size_t index = 0, count = 0;
    };
    Level m_levels[trackedDepth];
};

/// UTF-8 to text as it stands: Qt's decoder drops a byte order mark that begins its input, but in a
/// value it is a character like any other (the writers write it, plistlib reads it).
inline QString utf8Text(const char *text, qsizetype size)
{
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        return QStringDecoder(QStringConverter::Utf8,
            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom)(QByteArrayView(text, size));
    return QString::fromUtf8(text, size);
}

inline void setError(TesselError *error, int code, const QString &message)
{
    TesselError::set(error, TCPropertyList::errorDomain(), code, message);
}

/// Shares one item (a TCKey, or a text TCValue) among all occurrences of a text in one file, so
/// that what is read from it shares storage. Bounded: past `capacityLimit` distinct texts, items are
/// made without caching (a file with millions of distinct texts costs what it costs, no more).
template <typename Item> class TextCache
{
public:
    TextCache()
        : m_slots(256)
    { }

    /// The hash the cache finds bytes by; the binary reader finds key layouts by it too.
    static std::uint64_t hashBytes(const char *text, size_t size) noexcept
    {
        // Eight bytes at a time: keys and short texts take one to three rounds.
        std::uint64_t h = 0xcbf29ce484222325ull ^ (size * 0x9E3779B97F4A7C15ull);
        for (; size >= 8; text += 8, size -= 8) {
            std::uint64_t word;
            std::memcpy(&word, text, 8);
            h = (h ^ word) * 0x100000001b3ull;
            h ^= h >> 32;
        }
        if (size > 0) {
            std::uint64_t word = 0;
            std::memcpy(&word, text, size);
            h = (h ^ word) * 0x100000001b3ull;
        }
        return h ^ (h >> 29);
    }

    /// Whether the last item answered is the one every equal text gets (so equal items share storage).
    bool lastWasShared() const noexcept { return m_lastShared; }

    /// An item for UTF-8 text. ASCII is looked up by its bytes; anything else by its decoded text,
    /// since different byte sequences (invalid ones become U+FFFD) can decode to the same text.
    Item forUtf8(const char *text, size_t size)
    {
        if (!isAscii(text, size))
            return forText(utf8Text(text, qsizetype(size)));
        Slot *slot = find(text, size);
        m_lastShared = slot != nullptr;
        if (slot && slot->used)
            return slot->item;
        Item item(QString::fromUtf8(text, qsizetype(size)));
        if (slot)
            remember(slot, text, size, item);
        return item;
    }

    /// An item for UTF-16 text.
    Item forText(QString &&text)
    {
        const char *bytes = reinterpret_cast<const char *>(text.constData());
        const size_t size = size_t(text.size()) * sizeof(char16_t);
        Slot *slot = find(bytes, size);
        m_lastShared = slot != nullptr;
        if (slot && slot->used)
            return slot->item;
        if (!slot)
            return Item(std::move(text));
        QByteArray copy(bytes, qsizetype(size)); // `text` moves into the item
        Item item(std::move(text));
        remember(slot, copy.constData(), size, item);
        return item;
    }

private:
    struct Slot
    {
        std::uint64_t hash = 0;
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        Item item;
        bool used = false;
    };
    static constexpr size_t capacityLimit = 16384;

    static bool isAscii(const char *text, size_t size) noexcept
    {
        std::uint64_t bits = 0;
        for (; size >= 8; text += 8, size -= 8) {
            std::uint64_t word;
            std::memcpy(&word, text, 8);
            bits |= word;
        }
        for (size_t i = 0; i < size; ++i)
            bits |= static_cast<unsigned char>(text[i]);
        return (bits & 0x8080808080808080ull) == 0;
    }

    /// The matching slot, or the free slot where the text would go, or nullptr when the cache is
    /// full and the text is not in it.
    Slot *find(const char *text, size_t size)
    {
        m_hash = hashBytes(text, size);
        const size_t mask = m_slots.size() - 1;
        size_t i = m_hash & mask;
        for (; m_slots[i].used; i = (i + 1) & mask) {
            Slot &slot = m_slots[i];
            if (slot.hash == m_hash && slot.size == size && std::memcmp(m_arena.data() + slot.offset, text, size) == 0)
                return &slot;
        }
        if (m_count >= capacityLimit || m_arena.size() + size > 0xffffffffu)
            return nullptr;
        return &m_slots[i];
    }

    void remember(Slot *slot, const char *text, size_t size, const Item &item)
    {
        slot->used = true;
        slot->hash = m_hash;
        slot->offset = std::uint32_t(m_arena.size());
        slot->size = std::uint32_t(size);
        slot->item = item;
        m_arena.append(text, size);
        if (++m_count * 2 > m_slots.size())
            grow();
    }

    void grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots = std::vector<Slot>(old.size() * 2);
        const size_t mask = m_slots.size() - 1;
        for (Slot &slot : old) {
            if (!slot.used)
                continue;
            size_t i = slot.hash & mask;
            while (m_slots[i].used)
                i = (i + 1) & mask;
            m_slots[i] = std::move(slot);
        }
    }

    std::vector<Slot> m_slots;
    std::string m_arena;
    size_t m_count = 0;
    std::uint64_t m_hash = 0;
    bool m_lastShared = false;
};

using KeyCache = TextCache<TCKey>;
/// Texts up to this many bytes are shared among equal strings of one file (type names, key lists,
/// enumerated values); longer ones are mostly unique (names, identifiers) and not worth a probe.
constexpr size_t sharedTextLimit = 24;

/// Readers collect the entries of a dictionary up to this many in a plain list (a repeated key is
/// found by scanning it, mostly by pointer) and make the dictionary in one step; past it, entries
/// go into a dictionary with its own index as they are read.
constexpr qsizetype collectedEntriesLimit = 64;

/// Texts a thread makes ahead of a reader, handed over in the order they are made, each under the
/// key at which the reader meets it (keys ascend in reading order); `Extra` travels with a text.
/// Each side touches the other's counter only when it must: each touch costs a cache line that the
/// other side writes.
template <typename Key, typename Extra> class MadeTexts
{
public:
    enum class Taken {
        Found, // moved out
        Later, // the next text waiting is for a later key
        Passed, // every text waiting was for an earlier key (the reader passed them): dropped
        None, // none was waiting
    };

    /// The reader's side.
    Taken take(const Key &key, QString *out, Extra *extra)
    {
        if (m_taken == m_ready) {
            m_ready = m_head.load(std::memory_order_acquire);
            if (m_taken == m_ready)
                return Taken::None;
        }
        Taken taken = Taken::Passed;
        const size_t before = m_taken;
        for (; m_taken != m_ready; ++m_taken) {
            Item &item = m_items[m_taken % capacity];
            if (item.key > key) {
                taken = Taken::Later;
                break;
            }
            if (item.key == key) {
                *out = std::move(item.text);
                *extra = item.extra;
                ++m_taken;
                taken = Taken::Found;
                break;
            }
            item.text = QString();
        }
        if (m_taken != before)
            m_tail.store(m_taken, std::memory_order_release);
        return taken;
    }

    /// The reader's side: whether texts were made since it last looked.
    bool madeSince() const { return m_head.load(std::memory_order_acquire) != m_ready; }

    /// The maker's side: waits until there is room, or `stop` is set (then false).
    bool waitForRoom(const std::atomic<bool> &stop)
    {
        while (m_made - m_tailSeen >= capacity) {
            m_tailSeen = m_tail.load(std::memory_order_acquire);
            if (m_made - m_tailSeen < capacity)
                break;
            if (stop.load(std::memory_order_relaxed))
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return true;
    }

    /// The maker's side, once there is room.
    void put(const Key &key, const Extra &extra, QString text)
    {
        Item &item = m_items[m_made % capacity];
        item.key = key;
        item.extra = extra;
        item.text = std::move(text);
        m_head.store(++m_made, std::memory_order_release);
    }

private:
    // Each on a cache line of its own: one side writes what the other reads.
    struct alignas(64) Item
    {
        Key key{};
        Extra extra{};
        QString text;
    };
    static constexpr size_t capacity = 256;

    Item m_items[capacity];
    alignas(64) std::atomic<size_t> m_head{0};
    alignas(64) std::atomic<size_t> m_tail{0};
    // The maker's own: how many it has made, and how many it last saw taken.
    alignas(64) size_t m_made = 0;
    size_t m_tailSeen = 0;
    // The reader's own: how many it has taken, and how many it last saw made.
    alignas(64) size_t m_taken = 0;
    size_t m_ready = 0;
};

/// The platform's date fields for seconds since the reference date (floored to whole seconds).
struct CivilTime
{
    std::int64_t year;
    int month, day, hour, minute, second;
};
CivilTime civilTimeFromReferenceSeconds(double seconds);
/// Seconds since the reference date, or false when a field is out of range.
bool referenceSecondsFromCivilTime(const CivilTime &time, double *seconds);

/// The shortest text that reads back as the same double, in the layout of the platform's "%.17g"
/// (scientific below 1e-4 and from 1e17), with its spellings "0.0", "+infinity", "-infinity", "nan".
size_t formatReal(double value, char *buffer); // buffer of at least 32 bytes

/// Line and column (1-based, columns in characters) of a byte offset in UTF-8 text.
void lineAndColumn(const char *begin, const char *at, qsizetype *line, qsizetype *column);

} // namespace TCPropertyListInternal
