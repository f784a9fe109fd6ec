#pragma once

#include <atomic>
#include <memory>

/// A flag that a cancel handler raises and a worker polls. Copies are handles to one flag, so a
/// copy captured by the handler and one held by the worker see the same state from any thread.
class CancelFlag
{
public:
    /// A new, lowered flag.
    CancelFlag()
        : m_flag(std::make_shared<std::atomic<bool>>(false))
    { }

    /// Raises the flag; it never goes down again.
    void cancel() const { m_flag->store(true, std::memory_order_release); }
    bool isCancelled() const { return m_flag->load(std::memory_order_acquire); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};
