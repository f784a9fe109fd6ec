#pragma once

#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

/// A serial work queue: one worker thread runs the submitted work items one at a time, in order.
///
/// Immediate items run first in, first out. A delayed item joins the end of the line when its
/// deadline passes; items with equal deadlines keep their submission order, and a deadline already
/// past counts as immediate. An exception thrown by an async item is logged and the queue goes on;
/// one thrown by a sync item reaches the caller of sync.
///
/// Shutting down (explicitly or in the destructor) refuses new work, runs every immediate item
/// already submitted and every delayed item already due, drops the delayed items not yet due
/// without running them, and waits for the worker to finish. Submitting after that answers false.
class TCSerialQueue
{
public:
    using Clock = std::chrono::steady_clock;
    using Work = std::function<void()>;

    /// `label` names the queue in logs and in the worker thread's name ("tessel.dmx-player").
    explicit TCSerialQueue(QString label);
    ~TCSerialQueue();
    TCSerialQueue(const TCSerialQueue &) = delete;
    TCSerialQueue &operator=(const TCSerialQueue &) = delete;

    QString label() const;

    /// Queues `work`; false when the queue is shut down.
    bool async(Work work);
    /// Queues `work` to run once `deadline` has passed; false when the queue is shut down.
    bool asyncAfter(Clock::time_point deadline, Work work);
    /// Queues `work` to run once `delay` has passed.
    bool asyncAfter(Clock::duration delay, Work work) { return asyncAfter(Clock::now() + delay, std::move(work)); }

    /// Runs `work` on the worker after everything queued before it and waits for it. Called from the
    /// worker itself, runs `work` at once instead of deadlocking. False (and `work` not run) when
    /// the queue is shut down.
    bool sync(const Work &work);

    /// Whether the calling thread is this queue's worker.
    bool isCurrent() const;

    /// Orderly shutdown as described above; returns once the worker has finished (at once when
    /// called from the worker itself, which then finishes after the current item). Idempotent.
    void shutdown();
    bool isShutDown() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::thread m_thread;
    std::mutex m_joinMutex;
};
