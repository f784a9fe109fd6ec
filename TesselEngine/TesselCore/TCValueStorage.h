#pragma once

// Storage behind TCKey, TCValue, TCArray and TCDictionary. Private to libTesselCore.

#include "TCValue.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace TCDetail {

/// Whether the processor takes a line for writing when asked ahead (PREFETCHW): every AMD64
/// processor of AMD's, Intel's since 2014.
extern const bool prefetchesForWriting;

/// Asks for the line at `address` to be written soon: a line that another core wrote last (a
/// reader's output taken on by the object model's threads, memory freed on another thread) then
/// comes over once, where asking for it to be read brings it over shared and writing it asks again.
[[gnu::always_inline]] inline void prefetchForWriting(const void *address) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (prefetchesForWriting) {
        asm volatile("prefetchw (%0)" : : "r"(address));
        return;
    }
#endif
    __builtin_prefetch(address, 1);
}

struct KeyAccess
{
    static KeyBox *boxOf(const TCKey &key) noexcept { return key.m_box; }
};

/// The elements of a container storage: a vector whose first buffer is allocated with the storage
/// itself, right after it, so that a container read whole costs one allocation. It outgrows that
/// buffer into one of its own. Elements are moved by copying their bytes (values and entries are
/// owning pointers with no self-reference).
template <typename T> class StorageItems
{
public:
    StorageItems() = default;
    StorageItems(const StorageItems &) = delete;
    StorageItems &operator=(const StorageItems &) = delete;
    ~StorageItems()
    {
        for (std::uint32_t i = 0; i < m_size; ++i)
            m_data[i].~T();
        if (m_data != inlineBuffer())
            ::operator delete(m_data);
    }

    size_t size() const noexcept { return m_size; }
    size_t capacity() const noexcept { return m_capacity; }
    bool empty() const noexcept { return m_size == 0; }
    T *data() noexcept { return m_data; }
    const T *data() const noexcept { return m_data; }
    T *begin() noexcept { return m_data; }
    T *end() noexcept { return m_data + m_size; }
    const T *begin() const noexcept { return m_data; }
    const T *end() const noexcept { return m_data + m_size; }
    T &operator[](size_t index) noexcept { return m_data[index]; }
    const T &operator[](size_t index) const noexcept { return m_data[index]; }
    T &back() noexcept { return m_data[m_size - 1]; }

    void reserve(size_t capacity)
    {
        if (capacity <= m_capacity)
            return;
        T *grown = static_cast<T *>(::operator new(capacity * sizeof(T)));
        if (m_size)
            std::memcpy(static_cast<void *>(grown), static_cast<const void *>(m_data), m_size * sizeof(T));
        if (m_data != inlineBuffer())
            ::operator delete(m_data);
        m_data = grown;
        m_capacity = std::uint32_t(capacity);
    }
    void push_back(T &&item)
    {
        if (m_size == m_capacity)
            reserve(std::max<size_t>(4, size_t(m_capacity) * 2));
        new (m_data + m_size) T(std::move(item));
        ++m_size;
    }
    void insert(size_t index, T &&item)
    {
        if (m_size == m_capacity)
            reserve(std::max<size_t>(4, size_t(m_capacity) * 2));
        std::memmove(static_cast<void *>(m_data + index + 1), static_cast<const void *>(m_data + index),
            (m_size - index) * sizeof(T));
        new (m_data + index) T(std::move(item));
        ++m_size;
    }
    void erase(size_t index) noexcept
    {
        m_data[index].~T();
        std::memmove(static_cast<void *>(m_data + index), static_cast<const void *>(m_data + index + 1),
            (m_size - index - 1) * sizeof(T));
        --m_size;
    }

    /// Takes `count` elements by their bytes into room that holds them, leaving the sources zeroed
    /// (null values and keys, which destroy as nothing).
    void relocateFrom(T *source, size_t count) noexcept
    {
        if (count == 0)
            return;
        std::memcpy(static_cast<void *>(m_data + m_size), static_cast<const void *>(source), count * sizeof(T));
        std::memset(static_cast<void *>(source), 0, count * sizeof(T));
        m_size += std::uint32_t(count);
    }

    /// For readers that build the next element where it goes: the room past the last element
    /// (there must be some), and the step that counts what was built there.
    T *spare() noexcept { return m_data + m_size; }
    void countSpare() noexcept { ++m_size; }
    /// The first `count` elements of the room (there must be that many) were built in place.
    void countBuilt(size_t count) noexcept { m_size = std::uint32_t(count); }
    /// Forgets every element without destroying it: the caller took them by their bytes.
    void forgetElements() noexcept { m_size = 0; }

    /// The storage that ends in `items` is followed by room for `capacity` elements.
    void useInlineBuffer(size_t capacity) noexcept
    {
        m_data = capacity ? inlineBuffer() : nullptr;
        m_capacity = std::uint32_t(capacity);
    }

private:
    T *inlineBuffer() noexcept { return reinterpret_cast<T *>(this + 1); }

    T *m_data = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 0;
};

/// Made with `make` and freed with `free`: the first `capacity` elements live in the same allocation.
template <typename Storage> struct InlineItemsAllocation
{
    static Storage *make(size_t capacity)
    {
        using Item = std::remove_reference_t<decltype(*std::declval<Storage &>().elements().data())>;
        static_assert(sizeof(Storage) % alignof(Item) == 0);
        const size_t bytes = sizeof(Storage) + capacity * sizeof(Item);
        void *memory = ::operator new(bytes);
        // The block mostly comes from memory freed long ago, out of the cache: its first lines are
        // asked for now, to be written, so that filling them does not wait for each in turn.
        for (size_t line = 64; line < std::min<size_t>(bytes, 512); line += 64)
            prefetchForWriting(static_cast<const char *>(memory) + line);
        auto *storage = new (memory) Storage;
        storage->elements().useInlineBuffer(capacity);
        return storage;
    }
    static void free(Storage *storage) noexcept
    {
        storage->~Storage();
        ::operator delete(static_cast<void *>(storage));
    }
};

struct ArrayStorage : InlineItemsAllocation<ArrayStorage>
{
    std::atomic<int> ref{1};
    // Last: the inline elements follow it.
    StorageItems<TCValue> items;
    StorageItems<TCValue> &elements() noexcept { return items; }
};
static_assert(sizeof(ArrayStorage) == 24);

/// Open addressing over positions in the entry vector; a slot holds position + 1, 0 is empty.
/// Tables of up to 256 slots (dictionaries of up to 128 entries) take one byte per slot.
struct DictionaryIndex
{
    std::uint32_t mask = 0;
    std::unique_ptr<std::uint8_t[]> narrow;
    std::unique_ptr<std::uint32_t[]> wide;

    /// An empty table of `size` slots (a power of two).
    explicit DictionaryIndex(std::uint32_t size)
        : mask(size - 1)
    {
        if (size <= 256)
            narrow = std::make_unique<std::uint8_t[]>(size);
        else
            wide = std::make_unique<std::uint32_t[]>(size);
    }
    DictionaryIndex(const DictionaryIndex &other)
        : DictionaryIndex(other.mask + 1)
    {
        if (narrow)
            std::memcpy(narrow.get(), other.narrow.get(), size_t(mask) + 1);
        else
            std::memcpy(wide.get(), other.wide.get(), (size_t(mask) + 1) * sizeof(std::uint32_t));
    }
    std::uint32_t at(std::uint32_t slot) const noexcept { return narrow ? narrow[slot] : wide[slot]; }
    void set(std::uint32_t slot, std::uint32_t entry) noexcept
    {
        if (narrow)
            narrow[slot] = std::uint8_t(entry);
        else
            wide[slot] = entry;
    }
    void clear() noexcept
    {
        if (narrow)
            std::memset(narrow.get(), 0, size_t(mask) + 1);
        else
            std::memset(wide.get(), 0, (size_t(mask) + 1) * sizeof(std::uint32_t));
    }
};

struct DictionaryStorage : InlineItemsAllocation<DictionaryStorage>
{
    std::atomic<int> ref{1};
    std::unique_ptr<DictionaryIndex> index;
    // Last: the inline entries follow it.
    StorageItems<TCDictionaryEntry> entries;
    StorageItems<TCDictionaryEntry> &elements() noexcept { return entries; }
};
static_assert(sizeof(DictionaryStorage) == 32);

// A storage whose count is negative is kept for the whole run and never counted: the default
// values that every object of a document holds, which readers on several threads copy at once,
// would otherwise have each copy write the one cache line that all those threads then wait for.
template <typename Box> inline void retain(Box *box) noexcept
{
    if (box && box->ref.load(std::memory_order_relaxed) >= 0)
        box->ref.fetch_add(1, std::memory_order_relaxed);
}

/// True when the caller held the last reference.
template <typename Box> inline bool dropReference(Box *box) noexcept
{
    return box->ref.load(std::memory_order_relaxed) >= 0 && box->ref.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

/// For readers: containers made in one step from elements collected beforehand, with exactly the
/// capacity they need.
struct ContainerAccess
{
    /// Moves `count` values out of `items`.
    static TCArray adoptArray(TCValue *items, size_t count);
    /// Moves `count` entries out of `entries`; the keys must be distinct.
    static TCDictionary adoptDictionary(TCDictionaryEntry *entries, size_t count);
    /// Containers filled in their own storage (made with `make` for exactly the elements read, so
    /// that no element is moved again): the container takes the storage over. A dictionary's keys
    /// must be distinct.
    static TCArray adoptArrayStorage(ArrayStorage *storage) noexcept;
    static TCDictionary adoptDictionaryStorage(DictionaryStorage *storage);
    static const DictionaryStorage *storage(const TCDictionary &dictionary) noexcept { return dictionary.m_storage; }
    /// Keeps the container's storage for the whole run, uncounted (see `retain`): for a value made
    /// once and held by a static, before any other thread can see it.
    static void keepForever(const TCArray &array) noexcept;
    static void keepForever(const TCDictionary &dictionary) noexcept;
    /// Puts the entries in the given order (`order[i]` is the old position of the new i-th entry),
    /// in place; detaches a shared storage first. False, unchanged, for more entries than
    /// `maximumReorderedEntries`.
    static bool reorderDictionary(TCDictionary &dictionary, const std::uint32_t *order);
    static constexpr qsizetype maximumReorderedEntries = 64;
    /// For readers that build a dictionary's entries anew where they were (a form completed in
    /// place): moves its entries by their bytes into `moved` (room for `maximumReorderedEntries`)
    /// and hands over its storage, empty and unindexed, with its room kept; the dictionary is then
    /// empty. Detaches a shared storage first. Null, and the dictionary unchanged, when it is empty
    /// or holds more entries than that. `adoptDictionaryStorage` takes the storage back once built.
    static DictionaryStorage *takeEntries(TCDictionary &dictionary, TCDictionaryEntry *moved);
    /// Asks the cache for the first entries of a dictionary value that is read soon: the forms of
    /// a long list are read one after another, each first met cold.
    static void prefetchDictionary(const TCValue &value) noexcept;
};

void releaseArrayStorage(ArrayStorage *storage) noexcept;
void releaseDictionaryStorage(DictionaryStorage *storage) noexcept;

inline void ContainerAccess::prefetchDictionary(const TCValue &value) noexcept
{
    if (!value.isDictionary())
        return;
    const DictionaryStorage *storage = value.dictionary().m_storage;
    if (!storage)
        return;
    // Without loading the storage (that would wait for the miss): a dictionary read whole holds
    // its entries right after it. For writing: the readers of forms make the values in the form's
    // own storage, which the file's reader wrote on another thread.
    const char *bytes = reinterpret_cast<const char *>(storage);
    for (int line = 0; line < 6; ++line)
        prefetchForWriting(bytes + 64 * line);
}

/// The hash of a run of UTF-16 code units (what TCKey::hashOf computes for UTF-16 text).
size_t hashUtf16(QStringView text) noexcept;

} // namespace TCDetail
