#pragma once

#include "TCKey.h"

#include <QtCore/QAnyStringView>
#include <QtCore/QStringList>

#include <cstddef>
#include <initializer_list>
#include <utility>

class TCValue;
struct TCDictionaryEntry;

namespace TCDetail {
struct DictionaryStorage;
struct ContainerAccess;
} // namespace TCDetail

/// Text keys to values, in insertion order, implicitly shared (copies share one storage, a write
/// detaches the written copy when the storage is shared; see TCValue.h for the sharing rules).
///
/// Entries live in one flat vector; lookups scan it while the dictionary is small and use a
/// hashed index once it holds more than `HashedIndexThreshold` entries. Keys are TCKeys, so the
/// keys of many dictionaries share their text. Replacing the value of a present key keeps its
/// position; removing a key closes the gap. An empty dictionary holds no storage at all.
class TCDictionary
{
public:
    /// Above this many entries a hashed index is kept beside the vector. Measured (release build)
    /// with BM_DictionaryLookupScan/Hashed in Benchmarks/TesselCore/ValueBenchmark.cpp: a scan
    /// costs about 5 ns at 4 entries, 8 ns at 8, 12 ns at 16, 15 ns at 20 and 21 ns at 24; the
    /// hashed probe a flat 13-16 ns. They cross between 16 and 20, and an index costs at least
    /// 100 bytes (one-byte slots up to 128 entries), so event dictionaries (14-18 keys, nested
    /// values included) stay scan-only.
    static constexpr qsizetype HashedIndexThreshold = 20;

    TCDictionary() noexcept
        : m_storage(nullptr)
    { }
    TCDictionary(std::initializer_list<std::pair<TCKey, TCValue>> entries);
    TCDictionary(const TCDictionary &other) noexcept;
    TCDictionary(TCDictionary &&other) noexcept
        : m_storage(other.m_storage)
    {
        other.m_storage = nullptr;
    }
    TCDictionary &operator=(const TCDictionary &other) noexcept;
    TCDictionary &operator=(TCDictionary &&other) noexcept;
    ~TCDictionary();

    qsizetype size() const noexcept;
    bool isEmpty() const noexcept { return size() == 0; }

    bool contains(QAnyStringView key) const noexcept { return find(key) != nullptr; }
    /// The stored value, or null when the key is missing.
    TCValue value(QAnyStringView key) const;
    /// The stored value or nullptr; valid until the dictionary is next changed.
    const TCValue *find(QAnyStringView key) const noexcept;
    /// The same by a key object: an interned key is found by identity, without comparing text.
    const TCValue *findKey(const TCKey &key) const noexcept;
    /// The stored value for editing in place (detaches a shared storage first), or nullptr.
    TCValue *findMutable(QAnyStringView key);
    /// The stored value for editing in place; a missing key is appended with a null value.
    TCValue &operator[](const TCKey &key);
    /// Position of the key in insertion order, or -1.
    qsizetype indexOf(QAnyStringView key) const noexcept;

    /// Stores the value; a present key keeps its position.
    void insert(const TCKey &key, const TCValue &value);
    void insert(const TCKey &key, TCValue &&value);
    /// Removes the key; answers whether it was present.
    bool remove(QAnyStringView key);
    /// Removes the key and answers its value (null when missing).
    TCValue take(QAnyStringView key);
    void clear() noexcept;
    void reserve(qsizetype capacity);

    /// Entries in insertion order.
    const TCDictionaryEntry *begin() const noexcept;
    const TCDictionaryEntry *end() const noexcept;
    const TCKey &keyAt(qsizetype index) const noexcept;
    const TCValue &valueAt(qsizetype index) const noexcept;
    /// The value at a position for editing in place; detaches a shared storage first.
    TCValue &mutableValueAt(qsizetype index);
    QStringList keys() const;

    /// A copy that shares nothing with this one: every nested array and dictionary is copied.
    TCDictionary deepCopy() const;
    bool sharesStorageWith(const TCDictionary &other) const noexcept { return m_storage == other.m_storage; }

    /// The same keys with exactly equal values; the order of the keys does not matter (as for the
    /// platform's dictionaries).
    friend bool operator==(const TCDictionary &a, const TCDictionary &b) noexcept;
    /// Independent of the key order.
    size_t hash() const noexcept;

    /// Appends without looking for the key: the caller guarantees it is not present. For readers
    /// that have already checked, and for building from known-distinct keys.
    void appendUnchecked(TCKey key, TCValue value);

private:
    void detach();
    friend class TCValue;
    friend struct TCDetail::ContainerAccess;
    TCDetail::DictionaryStorage *m_storage;
};

#include "TCValue.h"
