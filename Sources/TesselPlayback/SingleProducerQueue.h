#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <utility>

/// A fixed ring for handing values from one thread to one other without locks or allocation.
/// `push` fails while the ring is full; `pop` fails while it is empty. Capacity is a power of two.
template <typename T, std::size_t Capacity> class SingleProducerQueue
{
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    bool push(T value)
    {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail - m_head.load(std::memory_order_acquire) == Capacity)
            return false;
        m_slots[tail & (Capacity - 1)] = std::move(value);
        m_tail.store(tail + 1, std::memory_order_release);
        return true;
    }
    /// The slot the next push writes, for values too large to copy twice; `commit` publishes it.
    T *reserve()
    {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail - m_head.load(std::memory_order_acquire) == Capacity)
            return nullptr;
        return &m_slots[tail & (Capacity - 1)];
    }
    void commit() { m_tail.store(m_tail.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    bool pop(T &out)
    {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        if (head == m_tail.load(std::memory_order_acquire))
            return false;
        out = std::move(m_slots[head & (Capacity - 1)]);
        m_head.store(head + 1, std::memory_order_release);
        return true;
    }
    /// The oldest value without taking it, for consumers that read large values in place.
    T *front()
    {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        if (head == m_tail.load(std::memory_order_acquire))
            return nullptr;
        return &m_slots[head & (Capacity - 1)];
    }
    void dropFront() { m_head.store(m_head.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    bool isEmpty() const { return m_head.load(std::memory_order_acquire) == m_tail.load(std::memory_order_acquire); }

private:
    std::array<T, Capacity> m_slots{};
    alignas(64) std::atomic<std::size_t> m_head{0};
    alignas(64) std::atomic<std::size_t> m_tail{0};
};
