#pragma once

// Storage behind TCKey, TCValue, TCArray and TCDictionary. Private to libTesselCore.

#include "TCValue.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace TCDetail {

struct KeyAccess
{
    static KeyBox *boxOf(const TCKey &key) noexcept { return key.m_box; }
};

struct DataBox
{
    std::atomic<int> ref{1};
    QByteArray data;
};

struct ArrayStorage
{
    std::atomic<int> ref{1};
    std::vector<TCValue> items;
};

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

struct DictionaryStorage
{
    std::atomic<int> ref{1};
    std::vector<TCDictionaryEntry> entries;
    std::unique_ptr<DictionaryIndex> index;
};

template <typename Box> inline void retain(Box *box) noexcept
{
    if (box)
        box->ref.fetch_add(1, std::memory_order_relaxed);
}

/// True when the caller held the last reference.
template <typename Box> inline bool dropReference(Box *box) noexcept
{
    return box->ref.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

/// For readers: containers made in one step from elements collected beforehand, with exactly the
/// capacity they need.
struct ContainerAccess
{
    /// Moves `count` values out of `items`.
    static TCArray adoptArray(TCValue *items, size_t count);
    /// Moves `count` entries out of `entries`; the keys must be distinct.
    static TCDictionary adoptDictionary(TCDictionaryEntry *entries, size_t count);
    static const DictionaryStorage *storage(const TCDictionary &dictionary) noexcept { return dictionary.m_storage; }
    /// Puts the entries in the given order (`order[i]` is the old position of the new i-th entry),
    /// in place; detaches a shared storage first. False, unchanged, for more entries than
    /// `maximumReorderedEntries`.
    static bool reorderDictionary(TCDictionary &dictionary, const std::uint32_t *order);
    static constexpr qsizetype maximumReorderedEntries = 64;
};

void releaseArrayStorage(ArrayStorage *storage) noexcept;
void releaseDictionaryStorage(DictionaryStorage *storage) noexcept;

/// The hash of a run of UTF-16 code units (what TCKey::hashOf computes for UTF-16 text).
size_t hashUtf16(QStringView text) noexcept;

} // namespace TCDetail
