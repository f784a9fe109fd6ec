#pragma once

#include <QtCore/QEvent>

#include <coroutine>

class ScriptTask;

/// Where a script handler's coroutine runs and how it waits, without blocking any thread. Each
/// awaiter resumes the coroutine on the application's main thread (through its event queue, so it
/// also runs inside nested event loops such as menus and modal dialogs).
class ScriptThreads
{
public:
    struct MainThreadHop
    {
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle) const;
        void await_resume() const noexcept { }
    };
    struct ReplyThreadHop
    {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const;
        void await_resume() const noexcept { }
    };
    struct Pause
    {
        int milliseconds = 0;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const;
        void await_resume() const noexcept { }
    };

    /// Goes on on the main thread (at once when already there).
    static MainThreadHop mainThread() { return {}; }
    /// Goes on on a thread kept for replies, away from the main thread and from the pool that
    /// long runs hold: for the work on values alone that ends a command (sorting, encoding a reply).
    static ReplyThreadHop replyThread() { return {}; }
    /// Goes on on the main thread after a precise single-shot timer of `milliseconds`.
    static Pause sleepFor(int milliseconds) { return {milliseconds}; }
    /// Posts one empty event of `settleEventType()` to the application, so that everything queued
    /// before it has run, then pauses 30 ms; goes on on the main thread.
    static ScriptTask settle();
    /// The application-defined event type that settling posts.
    static QEvent::Type settleEventType();
    static bool isMainThread();
};
