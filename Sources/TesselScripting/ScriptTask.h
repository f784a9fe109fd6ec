#pragma once

#include "ScriptValue.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

/// A script command's work as a C++20 coroutine that gives a `ScriptValue`. It starts when it is
/// awaited (`co_await task` inside another task) or started at the top (`start`), and may suspend on
/// the awaiters of `ScriptThreads` (main-thread hop, timed pause, settling) in between.
class [[nodiscard]] ScriptTask
{
public:
    /// The outcome of a top-level task: the value, or (with a null value) the failure it threw.
    using Completion = std::function<void(ScriptValue value, std::exception_ptr failure)>;

    struct promise_type
    {
        ScriptValue value;
        std::exception_ptr failure;
        std::coroutine_handle<> continuation;
        Completion completion;

        ScriptTask get_return_object() { return ScriptTask(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter
        {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> handle) noexcept
            {
                promise_type &promise = handle.promise();
                if (promise.continuation)
                    return promise.continuation;
                // A top-level task: report, then free the frame (nothing touches it afterwards).
                Completion completion = std::move(promise.completion);
                ScriptValue value = std::move(promise.value);
                std::exception_ptr failure = promise.failure;
                handle.destroy();
                if (completion)
                    completion(std::move(value), failure);
                return std::noop_coroutine();
            }
            void await_resume() noexcept { }
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_value(ScriptValue result) { value = std::move(result); }
        void unhandled_exception() noexcept { failure = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    ScriptTask(ScriptTask &&other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
    { }
    ScriptTask &operator=(ScriptTask &&other) noexcept
    {
        if (this != &other) {
            if (m_handle)
                m_handle.destroy();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    ScriptTask(const ScriptTask &) = delete;
    ScriptTask &operator=(const ScriptTask &) = delete;
    ~ScriptTask()
    {
        if (m_handle)
            m_handle.destroy();
    }

    /// Runs the task from the top on the calling thread; `completion` runs once, on whichever thread
    /// the task ends on. The task frees itself when it ends.
    void start(Completion completion) &&
    {
        Handle handle = std::exchange(m_handle, {});
        handle.promise().completion = std::move(completion);
        handle.resume();
    }

    // Awaiting a task inside another one.
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        m_handle.promise().continuation = awaiting;
        return m_handle;
    }
    ScriptValue await_resume()
    {
        promise_type &promise = m_handle.promise();
        if (promise.failure)
            std::rethrow_exception(promise.failure);
        return std::move(promise.value);
    }

    /// A task that gives `value` at once.
    static ScriptTask ready(ScriptValue value) { co_return value; }

private:
    explicit ScriptTask(Handle handle)
        : m_handle(handle)
    { }
    Handle m_handle;
};
