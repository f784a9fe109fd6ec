/*
 * Implements a list of values whose copies share one reference-counted storage. Methods that edit
 * elements call detach() first, so the change lands in a storage this array alone owns, while
 * reads use m_storage as it is. A null m_storage means an empty array, but one emptied by
 * removeAt() still has a storage with no items, so emptiness is judged by size(). ContainerAccess
 * wraps storages and raw items into arrays without copying each value.
 */
#include "TCArray.h"

#include "TCDictionary.h"
#include "TCValueStorage.h"

using TCDetail::ArrayStorage;

TCArray::TCArray(std::initializer_list<TCValue> values)
    : m_storage(nullptr)
{
    if (values.size() == 0)
        return;
    m_storage = ArrayStorage::make(values.size());
    for (const TCValue &value : values)
        m_storage->items.push_back(TCValue(value));
}

TCArray::TCArray(const TCArray &other) noexcept
    : m_storage(other.m_storage)
{
    TCDetail::retain(m_storage);
}

TCArray &TCArray::operator=(const TCArray &other) noexcept
{
    // Equal pointers cover self-assignment and two arrays that already share; neither needs a
    // change of count.
    if (m_storage != other.m_storage) {
        TCDetail::retain(other.m_storage);
        TCDetail::releaseArrayStorage(m_storage);
        m_storage = other.m_storage;
    }
    return *this;
}

TCArray &TCArray::operator=(TCArray &&other) noexcept
{
    if (this != &other) {
        // Take `other` first: it may live inside the storage released here.
        auto *taken = other.m_storage;
        // Nulled before the release, so that if `other` is destroyed along with the old storage,
        // its destructor no longer refers to `taken`.
        other.m_storage = nullptr;
        TCDetail::releaseArrayStorage(m_storage);
        m_storage = taken;
    }
    return *this;
}

TCArray::~TCArray()
{
    TCDetail::releaseArrayStorage(m_storage);
}

// Leaves m_storage non-null and owned by this array alone. The values are copied one level deep;
// deepCopy() is the one that also copies nested containers.
void TCArray::detach()
{
    if (!m_storage) {
        m_storage = ArrayStorage::make(0);
        return;
    }
    // Only a count of exactly 1 permits writing in place. The -1 set by keepForever() fails this
    // test too, so such a storage is copied, not edited.
    if (m_storage->ref.load(std::memory_order_acquire) == 1)
        return;
    auto *copy = ArrayStorage::make(m_storage->items.size());
    for (const TCValue &item : m_storage->items)
        copy->items.push_back(TCValue(item));
    TCDetail::releaseArrayStorage(m_storage);
    m_storage = copy;
}

qsizetype TCArray::size() const noexcept
{
    return m_storage ? qsizetype(m_storage->items.size()) : 0;
}

const TCValue &TCArray::at(qsizetype index) const noexcept
{
    Q_ASSERT(index >= 0 && index < size());
    return m_storage->items[size_t(index)];
}

// The reference points into the current storage: a copy of the array made afterwards shares that
// storage and would see writes through it.
TCValue &TCArray::operator[](qsizetype index)
{
    Q_ASSERT(index >= 0 && index < size());
    detach();
    return m_storage->items[size_t(index)];
}

TCValue TCArray::value(qsizetype index) const
{
    if (index < 0 || index >= size())
        return {};
    return m_storage->items[size_t(index)];
}

const TCValue *TCArray::begin() const noexcept
{
    return m_storage ? m_storage->items.data() : nullptr;
}

const TCValue *TCArray::end() const noexcept
{
    return m_storage ? m_storage->items.data() + m_storage->items.size() : nullptr;
}

// Call this and mutableEnd() with no copy of the array made in between. Such a copy raises the
// count, the second call then detaches, and the two pointers end up in different storages.
TCValue *TCArray::mutableBegin()
{
    if (!m_storage)
        return nullptr;
    detach();
    return m_storage->items.data();
}

TCValue *TCArray::mutableEnd()
{
    if (!m_storage)
        return nullptr;
    detach();
    return m_storage->items.data() + m_storage->items.size();
}

void TCArray::append(const TCValue &value)
{
    TCValue copy(value); // `value` may live in this array
    detach();
    m_storage->items.push_back(std::move(copy));
}

void TCArray::append(TCValue &&value)
{
    TCValue moved(std::move(value));
    detach();
    m_storage->items.push_back(std::move(moved));
}

void TCArray::insert(qsizetype index, TCValue value)
{
    // An index equal to size() is allowed and appends. `value` is taken by value, so an element of
    // this array can be passed.
    Q_ASSERT(index >= 0 && index <= size());
    detach();
    m_storage->items.insert(size_t(index), std::move(value));
}

void TCArray::removeAt(qsizetype index)
{
    Q_ASSERT(index >= 0 && index < size());
    detach();
    m_storage->items.erase(size_t(index));
}

void TCArray::clear() noexcept
{
    TCDetail::releaseArrayStorage(m_storage);
    m_storage = nullptr;
}

void TCArray::reserve(qsizetype capacity)
{
    if (capacity <= size())
        return;
    detach();
    m_storage->items.reserve(size_t(capacity));
}

TCArray TCArray::deepCopy() const
{
    TCArray copy;
    if (!m_storage)
        return copy;
    copy.m_storage = ArrayStorage::make(m_storage->items.size());
    for (const TCValue &item : m_storage->items)
        copy.m_storage->items.push_back(item.deepCopy());
    return copy;
}

bool operator==(const TCArray &a, const TCArray &b) noexcept
{
    // Shared storage settles it without a walk. A null storage and one with no items differ here
    // but compare equal through their sizes.
    if (a.m_storage == b.m_storage)
        return true;
    const qsizetype count = a.size();
    if (count != b.size())
        return false;
    for (qsizetype i = 0; i < count; ++i) {
        if (!(a.at(i) == b.at(i)))
            return false;
    }
    return true;
}

size_t TCArray::hash() const noexcept
{
    // Each step folds the next item into the running hash, so the order of the items counts, as it
    // does in operator==.
    size_t h = 0x9e3779b97f4a7c15ull ^ size_t(size());
    for (const TCValue &item : *this)
        h = (h ^ item.hash()) * 0x100000001b3ull + (h >> 29);
    return h;
}

TCArray TCDetail::ContainerAccess::adoptArray(TCValue *items, size_t count)
{
    if (count == 0)
        return TCArray();
    ArrayStorage *storage = ArrayStorage::make(count);
    storage->items.relocateFrom(items, count);
    return adoptArrayStorage(storage);
}

void TCDetail::ContainerAccess::keepForever(const TCArray &array) noexcept
{
    if (array.m_storage)
        array.m_storage->ref.store(-1, std::memory_order_relaxed);
}

void TCDetail::ContainerAccess::keepForever(const TCDictionary &dictionary) noexcept
{
    if (dictionary.m_storage)
        dictionary.m_storage->ref.store(-1, std::memory_order_relaxed);
}

// Takes over the reference the caller holds: nothing is retained here, and the array's destructor
// releases it.
TCArray TCDetail::ContainerAccess::adoptArrayStorage(ArrayStorage *storage) noexcept
{
    TCArray array;
    array.m_storage = storage;
    return array;
}
