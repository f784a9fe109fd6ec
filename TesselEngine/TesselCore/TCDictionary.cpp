/*
 * Implements an insertion-ordered map as a shared, reference-counted array of entries, with a hash
 * index added once the count exceeds HashedIndexThreshold. Lookups go through findPosition(),
 * which probes the index if there is one and scans the entries otherwise. Writers call detach() to
 * get a storage of their own, then keep the index in step with the entries: appends add a slot,
 * removals rebuild or drop the table. Positions, not pointers, link the index to the entries, so
 * an index stays valid when the entries are copied in the same order.
 */
#include "TCDictionary.h"

#include "TCValueStorage.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

using TCDetail::DictionaryIndex;
using TCDetail::DictionaryStorage;

namespace {

// UTF-16 keys are compared as raw bytes once the lengths match. Other encodings go through
// QAnyStringView::equal with no length check first, because lengths may differ for equal text: "é"
// is one UTF-16 unit but two UTF-8 bytes.
bool keyEquals(const TCKey &stored, QAnyStringView key) noexcept
{
    return key.visit([&](auto view) {
        if constexpr (std::is_same_v<decltype(view), QStringView>) {
            const QStringView text = stored.view();
            return text.size() == view.size()
                && std::memcmp(text.utf16(), view.utf16(), size_t(view.size()) * sizeof(char16_t)) == 0;
        } else {
            return QAnyStringView::equal(stored.view(), view);
        }
    });
}

/// Enters every entry into the (empty) index table.
void fillIndex(DictionaryStorage &storage)
{
    // Open addressing with linear probing. A slot holds the entry's position plus one, so that 0
    // can mean free. With mask 63, a hash of 71 starts at slot 7 and moves on to 8 if 7 is taken.
    DictionaryIndex &index = *storage.index;
    for (size_t i = 0; i < storage.entries.size(); ++i) {
        std::uint32_t slot = std::uint32_t(storage.entries[i].key.hash()) & index.mask;
        while (index.at(slot))
            slot = (slot + 1) & index.mask;
        index.set(slot, std::uint32_t(i + 1));
    }
}

void buildIndex(DictionaryStorage &storage)
{
    const size_t count = storage.entries.size();
    std::uint32_t size = 64;
    // The size stays a power of two, so that size - 1 works as the mask, and at least twice the
    // count, so that probing always meets a free slot. 32 entries fit in 64 slots; 33 need 128.
    while (size < count * 2)
        size *= 2;
    storage.index = std::make_unique<DictionaryIndex>(size);
    fillIndex(storage);
}

/// Keeps the index in step after an append (or builds it once the dictionary outgrows a scan).
void indexAppended(DictionaryStorage &storage)
{
    const size_t count = storage.entries.size();
    if (!storage.index) {
        if (qsizetype(count) > TCDictionary::HashedIndexThreshold)
            buildIndex(storage);
        return;
    }
    DictionaryIndex &index = *storage.index;
    // The table would be more than half full. With 64 slots this happens at the 33rd entry (66 >
    // 64), and the rebuild enters the new entry along with the others.
    if (count * 2 > size_t(index.mask) + 1) {
        buildIndex(storage);
        return;
    }
    std::uint32_t slot = std::uint32_t(storage.entries.back().key.hash()) & index.mask;
    while (index.at(slot))
        slot = (slot + 1) & index.mask;
    index.set(slot, std::uint32_t(count));
}

// Returns the entry's position, or -1 for a missing key or a null storage. The index path relies
// on TCKey::hashOf() giving a text the same hash as the stored key, whatever its encoding; the
// scan needs no hash at all.
qsizetype findPosition(const DictionaryStorage *storage, QAnyStringView key) noexcept
{
    if (!storage)
        return -1;
    if (storage->index) {
        const DictionaryIndex &index = *storage->index;
        const size_t hash = TCKey::hashOf(key);
        for (std::uint32_t slot = std::uint32_t(hash) & index.mask;; slot = (slot + 1) & index.mask) {
            const std::uint32_t entry = index.at(slot);
            // A free slot ends the probe: had the key been present, it would have been entered
            // here or earlier. This holds because removals rebuild the table and leave no gaps in
            // a probe run.
            if (!entry)
                return -1;
            const TCKey &stored = storage->entries[entry - 1].key;
            // Different hashes can lead to the same slot, so the full hash is compared first and
            // the text only when it agrees.
            if (stored.hash() == hash && keyEquals(stored, key))
                return qsizetype(entry - 1);
        }
    }
    const size_t count = storage->entries.size();
    for (size_t i = 0; i < count; ++i) {
        if (keyEquals(storage->entries[i].key, key))
            return qsizetype(i);
    }
    return -1;
}

qsizetype findPosition(const DictionaryStorage *storage, const TCKey &key) noexcept
{
    if (!storage)
        return -1;
    const size_t hash = key.hash();
    if (storage->index) {
        const DictionaryIndex &index = *storage->index;
        for (std::uint32_t slot = std::uint32_t(hash) & index.mask;; slot = (slot + 1) & index.mask) {
            const std::uint32_t entry = index.at(slot);
            if (!entry)
                return -1;
            const TCKey &stored = storage->entries[entry - 1].key;
            // Keys that share their text match at once; the hash then spares most other keys a
            // text comparison.
            if (stored.sharesTextWith(key) || (stored.hash() == hash && stored.string() == key.string()))
                return qsizetype(entry - 1);
        }
    }
    // One pass: a dictionary holds each text once, so the entry that shares the key's text is the
    // only one with that text. A key most objects lack (a lock, a file) is then ruled out in one
    // walk of the entries rather than two.
    const size_t count = storage->entries.size();
    for (size_t i = 0; i < count; ++i) {
        const TCKey &stored = storage->entries[i].key;
        if (stored.sharesTextWith(key) || (stored.hash() == hash && stored.string() == key.string()))
            return qsizetype(i);
    }
    return -1;
}

} // namespace

// A repeated key keeps its first position and takes its last value: a=1, b=2, a=3 gives a=3, b=2.
TCDictionary::TCDictionary(std::initializer_list<std::pair<TCKey, TCValue>> entries)
    : m_storage(nullptr)
{
    reserve(qsizetype(entries.size()));
    for (const auto &[key, value] : entries)
        insert(key, value);
}

TCDictionary::TCDictionary(const TCDictionary &other) noexcept
    : m_storage(other.m_storage)
{
    TCDetail::retain(m_storage);
}

TCDictionary &TCDictionary::operator=(const TCDictionary &other) noexcept
{
    if (m_storage != other.m_storage) {
        TCDetail::retain(other.m_storage);
        TCDetail::releaseDictionaryStorage(m_storage);
        m_storage = other.m_storage;
    }
    return *this;
}

TCDictionary &TCDictionary::operator=(TCDictionary &&other) noexcept
{
    if (this != &other) {
        // Take `other` first: it may live inside the storage released here.
        auto *taken = other.m_storage;
        // Cleared before the release, so that `other`, if destroyed with the old storage, does not
        // release `taken` as well.
        other.m_storage = nullptr;
        TCDetail::releaseDictionaryStorage(m_storage);
        m_storage = taken;
    }
    return *this;
}

TCDictionary::~TCDictionary()
{
    TCDetail::releaseDictionaryStorage(m_storage);
}

// After this the storage is non-null and has no other owner. Entries keep their order in the copy,
// so a position found before the call still holds after it; findMutable(), remove() and take()
// depend on that.
void TCDictionary::detach()
{
    if (!m_storage) {
        m_storage = DictionaryStorage::make(0);
        return;
    }
    if (m_storage->ref.load(std::memory_order_acquire) == 1)
        return;
    auto *copy = DictionaryStorage::make(m_storage->entries.size());
    for (const TCDictionaryEntry &entry : m_storage->entries)
        copy->entries.push_back(TCDictionaryEntry(entry));
    // The slots hold positions, which are the same in the copy, so the table is copied without
    // hashing again.
    if (m_storage->index)
        copy->index = std::make_unique<DictionaryIndex>(*m_storage->index);
    TCDetail::releaseDictionaryStorage(m_storage);
    m_storage = copy;
}

qsizetype TCDictionary::size() const noexcept
{
    return m_storage ? qsizetype(m_storage->entries.size()) : 0;
}

// A missing key and a stored null value look alike here; find() tells them apart.
TCValue TCDictionary::value(QAnyStringView key) const
{
    const TCValue *found = find(key);
    return found ? *found : TCValue();
}

const TCValue *TCDictionary::find(QAnyStringView key) const noexcept
{
    const qsizetype position = findPosition(m_storage, key);
    return position < 0 ? nullptr : &m_storage->entries[size_t(position)].value;
}

const TCValue *TCDictionary::findKey(const TCKey &key) const noexcept
{
    const qsizetype position = findPosition(m_storage, key);
    return position < 0 ? nullptr : &m_storage->entries[size_t(position)].value;
}

// Searches before detaching, so that a miss neither copies a shared storage nor creates one.
TCValue *TCDictionary::findMutable(QAnyStringView key)
{
    const qsizetype position = findPosition(m_storage, key);
    if (position < 0)
        return nullptr;
    detach();
    return &m_storage->entries[size_t(position)].value;
}

TCValue &TCDictionary::operator[](const TCKey &key)
{
    // Detaches even when the key turns out to exist, since the caller gets a reference it can
    // write through. It also makes m_storage non-null for the append below.
    detach();
    const qsizetype position = findPosition(m_storage, key);
    if (position >= 0)
        return m_storage->entries[size_t(position)].value;
    m_storage->entries.push_back({key, TCValue()});
    indexAppended(*m_storage);
    return m_storage->entries.back().value;
}

qsizetype TCDictionary::indexOf(QAnyStringView key) const noexcept
{
    return findPosition(m_storage, key);
}

void TCDictionary::insert(const TCKey &key, const TCValue &value)
{
    TCValue copy(value); // `value` may live in this dictionary
    insert(key, std::move(copy));
}

void TCDictionary::insert(const TCKey &key, TCValue &&value)
{
    // Taken out before detach() and any append, because `value` may refer to an entry of this
    // dictionary that those steps move or replace.
    TCValue moved(std::move(value));
    detach();
    const qsizetype position = findPosition(m_storage, key);
    if (position >= 0) {
        // An existing key keeps its position and only the value changes, so the index needs no
        // update.
        m_storage->entries[size_t(position)].value = std::move(moved);
        return;
    }
    m_storage->entries.push_back({key, std::move(moved)});
    indexAppended(*m_storage);
}

// Skips the search that insert() makes. The caller must know the key is new, as the assert checks
// it in debug builds only; equality and lookup both count on each key appearing once.
void TCDictionary::appendUnchecked(TCKey key, TCValue value)
{
    Q_ASSERT(findPosition(m_storage, key) < 0);
    detach();
    m_storage->entries.push_back({std::move(key), std::move(value)});
    indexAppended(*m_storage);
}

bool TCDictionary::remove(QAnyStringView key)
{
    const qsizetype position = findPosition(m_storage, key);
    if (position < 0)
        return false;
    detach();
    m_storage->entries.erase(size_t(position));
    // Erasing moves every later entry down by one, which makes the stored positions wrong. The
    // table is rebuilt, or dropped once the count is back at the threshold, so each removal from
    // an indexed dictionary costs a pass over all its entries.
    if (m_storage->index) {
        if (qsizetype(m_storage->entries.size()) > HashedIndexThreshold)
            buildIndex(*m_storage);
        else
            m_storage->index.reset();
    }
    return true;
}

TCValue TCDictionary::take(QAnyStringView key)
{
    const qsizetype position = findPosition(m_storage, key);
    if (position < 0)
        return {};
    // Must come before the move: moving out of a shared storage would strip the value from the
    // other owners too.
    detach();
    TCValue value = std::move(m_storage->entries[size_t(position)].value);
    // Searches again by key and erases the entry, whose value has already been moved out.
    remove(key);
    return value;
}

void TCDictionary::clear() noexcept
{
    TCDetail::releaseDictionaryStorage(m_storage);
    m_storage = nullptr;
}

void TCDictionary::reserve(qsizetype capacity)
{
    // Also returns for zero and negative capacities, so an empty dictionary gains no storage from
    // them. Beyond that, a shared storage is detached even though no entry changes yet.
    if (capacity <= size())
        return;
    detach();
    m_storage->entries.reserve(size_t(capacity));
}

const TCDictionaryEntry *TCDictionary::begin() const noexcept
{
    return m_storage ? m_storage->entries.data() : nullptr;
}

const TCDictionaryEntry *TCDictionary::end() const noexcept
{
    return m_storage ? m_storage->entries.data() + m_storage->entries.size() : nullptr;
}

const TCKey &TCDictionary::keyAt(qsizetype index) const noexcept
{
    Q_ASSERT(index >= 0 && index < size());
    return m_storage->entries[size_t(index)].key;
}

const TCValue &TCDictionary::valueAt(qsizetype index) const noexcept
{
    Q_ASSERT(index >= 0 && index < size());
    return m_storage->entries[size_t(index)].value;
}

// Gives access to the value alone; the key stays out of reach, since changing it would leave its
// index slot under the old hash.
TCValue &TCDictionary::mutableValueAt(qsizetype index)
{
    Q_ASSERT(index >= 0 && index < size());
    detach();
    return m_storage->entries[size_t(index)].value;
}

QStringList TCDictionary::keys() const
{
    QStringList keys;
    keys.reserve(size());
    for (const TCDictionaryEntry &entry : *this)
        keys.append(entry.key.string());
    return keys;
}

TCDictionary TCDictionary::deepCopy() const
{
    TCDictionary copy;
    if (!m_storage)
        return copy;
    copy.m_storage = DictionaryStorage::make(m_storage->entries.size());
    // The key is copied as it is; only the value is copied in depth, recursing into nested
    // containers.
    for (const TCDictionaryEntry &entry : m_storage->entries)
        copy.m_storage->entries.push_back({entry.key, entry.value.deepCopy()});
    if (m_storage->index)
        buildIndex(*copy.m_storage);
    return copy;
}

// Order does not matter. The counts are equal and keys are unique, so finding every entry of `a`
// in `b` with an equal value is enough.
bool operator==(const TCDictionary &a, const TCDictionary &b) noexcept
{
    if (a.m_storage == b.m_storage)
        return true;
    const qsizetype count = a.size();
    if (count != b.size())
        return false;
    for (qsizetype i = 0; i < count; ++i) {
        const TCDictionaryEntry &entry = a.m_storage->entries[size_t(i)];
        const TCDictionaryEntry &sameSlot = b.m_storage->entries[size_t(i)];
        const TCValue *other = nullptr;
        // Dictionaries filled in the same order match slot by slot, which saves a lookup for each
        // entry.
        if (entry.key == sameSlot.key) {
            other = &sameSlot.value;
        } else {
            const qsizetype position = findPosition(b.m_storage, entry.key);
            if (position < 0)
                return false;
            other = &b.m_storage->entries[size_t(position)].value;
        }
        if (!(entry.value == *other))
            return false;
    }
    return true;
}

size_t TCDictionary::hash() const noexcept
{
    // A sum, so that the key order does not matter.
    size_t h = 0x51ed270b27d2f1a3ull ^ size_t(size());
    for (const TCDictionaryEntry &entry : *this) {
        // Key and value are mixed into one number before it joins the sum, so exchanging the
        // values of two keys normally changes the result.
        size_t e = entry.key.hash() * 0x9e3779b97f4a7c15ull ^ entry.value.hash();
        e ^= e >> 31;
        h += e * 0xbf58476d1ce4e5b9ull;
    }
    return h;
}

// Puts the entry from old position order[i] at position i: order 2, 0, 1 turns a, b, c into c, a,
// b. `order` must name each position exactly once, or one entry would be owned twice and another
// lost. Returns false, with nothing changed, when the count exceeds the fixed buffer.
bool TCDetail::ContainerAccess::reorderDictionary(TCDictionary &dictionary, const std::uint32_t *order)
{
    const qsizetype count = dictionary.size();
    if (count > maximumReorderedEntries)
        return false;
    if (count == 0)
        return true;
    dictionary.detach();
    DictionaryStorage &storage = *dictionary.m_storage;
    // Entries are owning pointers: they are moved by their bytes, with no entry made or destroyed.
    alignas(TCDictionaryEntry) unsigned char moved[maximumReorderedEntries * sizeof(TCDictionaryEntry)];
    auto *entries = reinterpret_cast<unsigned char *>(storage.entries.data());
    std::memcpy(moved, entries, size_t(count) * sizeof(TCDictionaryEntry));
    for (qsizetype i = 0; i < count; ++i)
        std::memcpy(entries + size_t(i) * sizeof(TCDictionaryEntry), moved + order[i] * sizeof(TCDictionaryEntry),
            sizeof(TCDictionaryEntry));
    if (storage.index) {
        // Same count, same table size: the slots are filled again in place.
        storage.index->clear();
        // The keys are the same but their positions are not, so each slot has to be entered anew.
        fillIndex(storage);
    }
    return true;
}

// Moves the entries' bytes into `moved`, which needs room for size() entries, and hands the
// emptied storage to the caller, who now owns both. The dictionary is left empty. A null result
// means it was empty or too large, and is unchanged.
DictionaryStorage *TCDetail::ContainerAccess::takeEntries(TCDictionary &dictionary, TCDictionaryEntry *moved)
{
    const qsizetype count = dictionary.size();
    if (count == 0 || count > maximumReorderedEntries)
        return nullptr;
    dictionary.detach();
    DictionaryStorage *storage = std::exchange(dictionary.m_storage, nullptr);
    std::memcpy(static_cast<void *>(moved), static_cast<const void *>(storage->entries.data()),
        size_t(count) * sizeof(TCDictionaryEntry));
    // The entries now belong to the bytes in `moved`; if the storage still counted them, they
    // would be destroyed twice.
    storage->entries.forgetElements();
    storage->index.reset();
    return storage;
}

// The keys must be distinct, as nothing here checks for duplicates.
TCDictionary TCDetail::ContainerAccess::adoptDictionary(TCDictionaryEntry *entries, size_t count)
{
    if (count == 0)
        return TCDictionary();
    DictionaryStorage *storage = DictionaryStorage::make(count);
    storage->entries.relocateFrom(entries, count);
    return adoptDictionaryStorage(storage);
}

TCDictionary TCDetail::ContainerAccess::adoptDictionaryStorage(DictionaryStorage *storage)
{
    TCDictionary dictionary;
    dictionary.m_storage = storage;
    // The entries were put in without indexAppended(), so a storage above the threshold gets its
    // table here.
    if (qsizetype(storage->entries.size()) > TCDictionary::HashedIndexThreshold)
        buildIndex(*storage);
    return dictionary;
}
