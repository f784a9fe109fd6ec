#pragma once

#include <QtCore/QtGlobal>

#include <cstddef>
#include <initializer_list>

class TCValue;

namespace TCDetail {
struct ArrayStorage;
struct ContainerAccess;
} // namespace TCDetail

/// An ordered list of values, implicitly shared: copies share one storage and a write detaches
/// the written copy when the storage is shared (see TCValue.h for the sharing rules). An empty
/// array holds no storage at all.
class TCArray
{
public:
    TCArray() noexcept
        : m_storage(nullptr)
    { }
    TCArray(std::initializer_list<TCValue> values);
    TCArray(const TCArray &other) noexcept;
    TCArray(TCArray &&other) noexcept
        : m_storage(other.m_storage)
    {
        other.m_storage = nullptr;
    }
    TCArray &operator=(const TCArray &other) noexcept;
    TCArray &operator=(TCArray &&other) noexcept;
    ~TCArray();

    qsizetype size() const noexcept;
    bool isEmpty() const noexcept { return size() == 0; }
    /// Bounds are the caller's duty (asserted in debug builds).
    const TCValue &at(qsizetype index) const noexcept;
    const TCValue &operator[](qsizetype index) const noexcept { return at(index); }
    /// The stored element, for editing in place; detaches a shared storage first.
    TCValue &operator[](qsizetype index);
    /// The element or null when the index is outside the array.
    TCValue value(qsizetype index) const;

    const TCValue *begin() const noexcept;
    const TCValue *end() const noexcept;
    /// Mutable iteration; detaches a shared storage first.
    TCValue *mutableBegin();
    TCValue *mutableEnd();

    void append(const TCValue &value);
    void append(TCValue &&value);
    void insert(qsizetype index, TCValue value);
    void removeAt(qsizetype index);
    void clear() noexcept;
    void reserve(qsizetype capacity);

    /// A copy that shares nothing with this one: every nested array and dictionary is copied.
    TCArray deepCopy() const;
    /// Whether both arrays share one storage (so an edit through one shows in the other).
    bool sharesStorageWith(const TCArray &other) const noexcept { return m_storage == other.m_storage; }

    /// Exact equality of every element in order (see TCValue::operator==).
    friend bool operator==(const TCArray &a, const TCArray &b) noexcept;
    size_t hash() const noexcept;

private:
    void detach();
    friend class TCValue;
    friend struct TCDetail::ContainerAccess;
    TCDetail::ArrayStorage *m_storage;
};

#include "TCValue.h"
