#pragma once

// Storage behind TCKey, TCValue, TCArray and TCDictionary. Private to libTesselCore.

#include "TCValue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace TCDetail {

struct KeyAccess
{
    static KeyBox *boxOf(const TCKey &key) noexcept { return key.m_box; }
};

struct TextBox
{
    std::atomic<int> ref{1};
    QString text;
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
struct DictionaryIndex
{
    std::uint32_t mask = 0;
    std::unique_ptr<std::uint32_t[]> table;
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
};

void releaseArrayStorage(ArrayStorage *storage) noexcept;
void releaseDictionaryStorage(DictionaryStorage *storage) noexcept;

/// The hash of a run of UTF-16 code units (what TCKey::hashOf computes for UTF-16 text).
size_t hashUtf16(QStringView text) noexcept;

} // namespace TCDetail
