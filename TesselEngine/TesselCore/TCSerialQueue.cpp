#include "TCSerialQueue.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <pthread.h>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(serialQueueLog, "de.dravolt.tessel.core")

struct Delayed
{
    TCSerialQueue::Clock::time_point deadline;
    quint64 sequence;
    TCSerialQueue::Work work;
};

// Orders the heap so that its front is the earliest deadline, earliest submission first.
struct LaterFirst
{
    bool operator()(const Delayed &a, const Delayed &b) const
    {
        return a.deadline != b.deadline ? a.deadline > b.deadline : a.sequence > b.sequence;
    }
};

} // namespace

struct TCSerialQueue::State
{
    QString label;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Work> ready;
    std::vector<Delayed> delayed;
    quint64 nextSequence = 0;
    bool stopping = false;
};

namespace {

thread_local const TCSerialQueue::State *currentQueue = nullptr;

void runLogged(const TCSerialQueue::State &state, const TCSerialQueue::Work &work)
{
    try {
        work();
    } catch (const std::exception &exception) {
        qCCritical(serialQueueLog).noquote()
            << QStringLiteral("%1: a work item failed: %2").arg(state.label, QString::fromLocal8Bit(exception.what()));
    } catch (...) {
        qCCritical(serialQueueLog).noquote() << QStringLiteral("%1: a work item failed").arg(state.label);
    }
}

void workerLoop(const std::shared_ptr<TCSerialQueue::State> &state)
{
    currentQueue = state.get();
    // Thread names are limited to 15 bytes.
    pthread_setname_np(pthread_self(), state->label.toUtf8().left(15).constData());

    std::unique_lock lock(state->mutex);
    for (;;) {
        const auto now = TCSerialQueue::Clock::now();
        while (!state->delayed.empty() && state->delayed.front().deadline <= now) {
            std::pop_heap(state->delayed.begin(), state->delayed.end(), LaterFirst());
            state->ready.push_back(std::move(state->delayed.back().work));
            state->delayed.pop_back();
        }
        if (!state->ready.empty()) {
            TCSerialQueue::Work work = std::move(state->ready.front());
            state->ready.pop_front();
            lock.unlock();
            runLogged(*state, work);
            // Captured objects are destroyed outside the lock: their destructors may use the queue.
            work = nullptr;
            lock.lock();
            continue;
        }
        if (state->stopping)
            break;
        if (state->delayed.empty())
            state->wake.wait(lock);
        else {
            // By value: wait_until reads its deadline again while the lock is free, and work
            // added meanwhile may move the heap it stands in.
            const TCSerialQueue::Clock::time_point deadline = state->delayed.front().deadline;
            state->wake.wait_until(lock, deadline);
        }
    }
    std::vector<Delayed> dropped = std::move(state->delayed);
    state->delayed.clear();
    lock.unlock();
    dropped.clear();
    currentQueue = nullptr;
}

} // namespace

TCSerialQueue::TCSerialQueue(QString label)
    : m_state(std::make_shared<State>())
{
    m_state->label = std::move(label);
    m_thread = std::thread([state = m_state] { workerLoop(state); });
}

TCSerialQueue::~TCSerialQueue()
{
    shutdown();
}

QString TCSerialQueue::label() const
{
    return m_state->label;
}

bool TCSerialQueue::async(Work work)
{
    // Held apart from the queue: the work may destroy the queue as soon as the lock is let go.
    const std::shared_ptr<State> state = m_state;
    {
        std::lock_guard lock(state->mutex);
        if (state->stopping)
            return false;
        state->ready.push_back(std::move(work));
    }
    state->wake.notify_one();
    return true;
}

bool TCSerialQueue::asyncAfter(Clock::time_point deadline, Work work)
{
    if (deadline <= Clock::now())
        return async(std::move(work));
    const std::shared_ptr<State> state = m_state;
    {
        std::lock_guard lock(state->mutex);
        if (state->stopping)
            return false;
        state->delayed.push_back(Delayed{deadline, state->nextSequence++, std::move(work)});
        std::push_heap(state->delayed.begin(), state->delayed.end(), LaterFirst());
    }
    state->wake.notify_one();
    return true;
}

bool TCSerialQueue::sync(const Work &work)
{
    if (isCurrent()) {
        work();
        return true;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    std::exception_ptr failure;
    const bool queued = async([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Notified under the lock: once the caller sees `done` it may return and destroy all this.
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    });
    if (!queued)
        return false;
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

bool TCSerialQueue::isCurrent() const
{
    return currentQueue == m_state.get();
}

void TCSerialQueue::shutdown()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    std::lock_guard joinLock(m_joinMutex);
    if (!m_thread.joinable())
        return;
    if (isCurrent())
        m_thread.detach(); // the worker owns the shared state and finishes on its own
    else
        m_thread.join();
}

bool TCSerialQueue::isShutDown() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->stopping;
}
