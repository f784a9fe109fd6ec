/*
 * Exercises a queue that runs its items one by one on a single worker thread. The tests follow
 * items from submission through immediate, delayed and blocking calls to shutdown and destruction.
 * A gate parks the worker while items are lined up, which makes the expected order independent of
 * timing, and steps that might deadlock run under a time limit. Plain variables written by items
 * are read only after a sync, a shutdown or a lock has ordered the accesses.
 */
#include <TesselCore/TCSerialQueue.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Runs `body` on a helper thread and fails instead of hanging when it deadlocks.
void withinSeconds(int seconds, std::function<void()> body)
{
    auto finished = std::async(std::launch::async, std::move(body));
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(seconds)), std::future_status::ready) << "deadlocked";
    // Rethrows on the test's thread whatever the body threw.
    finished.get();
}

// Holds the worker in its current item until opened, so that later items pile up behind it.
class Gate
{
public:
    void wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers spurious wake-ups and a gate that was opened before anyone waited.
        m_signal.wait(lock, [&] { return m_open; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_signal.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_open = false;
};

TEST(TCSerialQueue, RunsItemsInOrderOnOneNamedWorker)
{
    TCSerialQueue queue(QStringLiteral("tessel.test-queue"));
    EXPECT_EQ(queue.label(), QStringLiteral("tessel.test-queue"));
    EXPECT_FALSE(queue.isCurrent());

    // Needs no lock: the items run one at a time on the worker, and the sync below returns only
    // after they have finished.
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 1000; ++i)
        queue.async([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    std::string threadName;
    bool current = false;
    ASSERT_TRUE(queue.sync([&] {
        // Linux limits a thread name to 16 bytes with the closing NUL, so the 17-character label
        // loses its last two.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        threadName = name;
        current = queue.isCurrent();
    }));

    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    for (const auto &id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
    EXPECT_EQ(threadName, "tessel.test-que") << "the label, cut to the 15 bytes a thread name holds";
    EXPECT_TRUE(current);
}

TEST(TCSerialQueue, DelayedItemsRunByDeadlineAfterTheQueuedOnes)
{
    TCSerialQueue queue(QStringLiteral("tessel.test"));
    std::mutex mutex;
    std::vector<std::string> order;
    // Wraps a name in an item that logs it. An item run before its time logs "c (early)" instead
    // of "c", so the final comparison checks deadlines as well as order. The default time point is
    // the clock's epoch, which has long passed.
    auto record = [&](std::string name, TCSerialQueue::Clock::time_point notBefore = {}) {
        return [&, name, notBefore] {
            std::lock_guard lock(mutex);
            order.push_back(TCSerialQueue::Clock::now() >= notBefore ? name : name + " (early)");
        };
    };

    // Holds the worker so that all six submissions are in place before the first one runs.
    Gate gate;
    queue.async([&] { gate.wait(); });
    const auto base = TCSerialQueue::Clock::now();
    queue.asyncAfter(base + 120ms, record("c", base + 120ms));
    queue.asyncAfter(base + 60ms, record("a1", base + 60ms));
    queue.asyncAfter(base + 90ms, record("b", base + 90ms));
    queue.asyncAfter(base + 60ms, record("a2", base + 60ms)); // same deadline: submission order
    queue.asyncAfter(base - 1s, record("past")); // already due: queued at once
    queue.async(record("now"));
    gate.open();

    // Polls under the mutex because the worker may still be appending; the sleep comes before the
    // lock, so the worker is not held up.
    withinSeconds(5, [&] {
        for (;;) {
            std::this_thread::sleep_for(5ms);
            std::lock_guard lock(mutex);
            if (order.size() == 6)
                break;
        }
    });
    EXPECT_EQ(order, (std::vector<std::string>{"past", "now", "a1", "a2", "b", "c"}));
}

TEST(TCSerialQueue, SyncWaitsRunsInlineOnTheWorkerAndRethrows)
{
    TCSerialQueue queue(QStringLiteral("tessel.test"));
    std::atomic<int> counter = 0;
    for (int i = 0; i < 100; ++i)
        queue.async([&] { ++counter; });
    ASSERT_TRUE(queue.sync([&] { EXPECT_EQ(counter, 100) << "sync runs after what was queued before it"; }));

    // A sync issued by the queue's own work must not wait for itself.
    withinSeconds(5, [&] {
        bool inner = false;
        queue.sync([&] { queue.sync([&] { inner = queue.isCurrent(); }); });
        EXPECT_TRUE(inner);
    });

    EXPECT_THROW(queue.sync([] { throw std::runtime_error("failed"); }), std::runtime_error);
    // A throwing async item is logged; the queue keeps working.
    queue.async([] { throw std::runtime_error("failed in the background"); });
    bool after = false;
    // Completing this sync shows that the worker survived the exception.
    ASSERT_TRUE(queue.sync([&] { after = true; }));
    EXPECT_TRUE(after);
}

TEST(TCSerialQueue, ShutdownRunsQueuedWorkAndDropsWhatIsNotDue)
{
    auto queue = std::make_unique<TCSerialQueue>(QStringLiteral("tessel.test"));
    Gate gate;
    std::atomic<int> ran = 0;
    bool dueRan = false;
    // The delayed item will own a copy, so the weak pointer tells when that item's captures have
    // been destroyed.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> dropped = token;

    queue->async([&] { gate.wait(); });
    for (int i = 0; i < 50; ++i)
        queue->async([&] { ++ran; });
    queue->asyncAfter(TCSerialQueue::Clock::now() + 20ms, [&] { dueRan = true; });
    queue->asyncAfter(TCSerialQueue::Clock::now() + 1h, [&, token] { ran += 1000; });
    // Leaves the queued item as the only owner.
    token.reset();

    // The gate must be opened from another thread, since shutdown waits for the worker and the
    // worker waits at the gate.
    std::thread opener([&] {
        std::this_thread::sleep_for(50ms); // the 20 ms item is due by the time the gate opens
        gate.open();
    });
    withinSeconds(5, [&] { queue->shutdown(); });
    opener.join();

    EXPECT_EQ(ran, 50) << "queued work ran, the item an hour away did not";
    EXPECT_TRUE(dueRan) << "an item due before the end still runs";
    EXPECT_TRUE(dropped.expired()) << "a dropped item's captures are released";
    EXPECT_TRUE(queue->isShutDown());
    // After shutdown, submissions are refused with false and their bodies do not run, so the count
    // stays at 50. A second shutdown changes nothing.
    EXPECT_FALSE(queue->async([&] { ++ran; }));
    EXPECT_FALSE(queue->asyncAfter(1ms, [&] { ++ran; }));
    EXPECT_FALSE(queue->sync([&] { ++ran; }));
    queue->shutdown();
    queue.reset();
    EXPECT_EQ(ran, 50);
}

TEST(TCSerialQueue, MayBeDestroyedByItsOwnWork)
{
    auto queue = std::make_shared<TCSerialQueue>(QStringLiteral("tessel.test"));
    std::promise<void> released;
    auto done = released.get_future();
    // The capture below moves the shared pointer out of `queue`, so the call has to go through a
    // pointer taken beforehand.
    TCSerialQueue *raw = queue.get();
    raw->async([queue = std::move(queue), &released]() mutable {
        queue.reset(); // the last owner: the destructor runs on the worker
        released.set_value();
    });
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
}

} // namespace
