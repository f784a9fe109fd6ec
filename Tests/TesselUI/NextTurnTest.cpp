// The next-turn runner: requests coalesce into one run, quick runs share a turn, and once a turn has
// run for its budget the rest wait for the following turn, in the order they were asked for. What a
// pass of the event loop asks for runs after the events that came in while it ran.
#include "Layout/NextTurn.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QObject>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

/// Counts the passes of the event loop, as the turns are taken.
class Passes
{
public:
    explicit Passes(QObject *owner)
    {
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, owner,
            [this] { ++m_count; });
    }
    quint64 count() const { return m_count; }

private:
    quint64 m_count = 0;
};

/// Runs the event loop until `done` holds (ten seconds at most).
template <class Done> bool spinUntil(Done done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

TEST(NextTurn, QuickRunsShareATurnAndALongOneLetsTheRestWait)
{
    QObject owner;
    const Passes passes(&owner);
    QStringList ran;
    QList<quint64> ranIn;
    const auto note = [&](const char *name) {
        ran << name;
        ranIn << passes.count();
    };
    const auto slow = [] { std::this_thread::sleep_for(NextTurn::turnBudget + std::chrono::milliseconds(5)); };
    NextTurn first(&owner, [&] { note("first"); });
    NextTurn long1(&owner, [&] {
        note("long");
        slow();
    });
    NextTurn second(&owner, [&] { note("second"); });
    NextTurn third(&owner, [&] { note("third"); });

    first.request();
    first.request();
    second.request();
    ASSERT_TRUE(spinUntil([&] { return ran.size() >= 2; }));
    EXPECT_EQ(ran, QStringList({"first", "second"})) << "asked twice, run once";
    EXPECT_EQ(ranIn.at(0), ranIn.at(1)) << "both in one turn";

    ran.clear();
    ranIn.clear();
    long1.request();
    second.request();
    third.request();
    ASSERT_TRUE(spinUntil([&] { return !ran.isEmpty(); }));
    first.request(); // asked for after the others, it comes after them
    ASSERT_TRUE(spinUntil([&] { return ran.size() >= 4; }));
    EXPECT_EQ(ran, QStringList({"long", "second", "third", "first"}));
    EXPECT_LT(ranIn.at(0), ranIn.at(1)) << "the rest waited for the turn after the long one";
}

TEST(NextTurn, NothingRunsForAnOwnerOrARunnerThatIsGone)
{
    QStringList ran;
    auto owner = std::make_unique<QObject>();
    QObject other;
    NextTurn ofGoneOwner(owner.get(), [&] { ran << "gone owner"; });
    auto gone = std::make_unique<NextTurn>(&other, [&] { ran << "gone runner"; });
    NextTurn kept(&other, [&] { ran << "kept"; });
    ofGoneOwner.request();
    gone->request();
    kept.request();
    owner.reset();
    gone.reset();
    ASSERT_TRUE(spinUntil([&] { return !ran.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, QStringList({"kept"}));
}

TEST(NextTurn, WhatAPassAsksForRunsAfterTheEventsThatCameMeanwhile)
{
    // A byte that arrives while a handler runs stands for a key or a ping: it is answered in the next
    // pass, and the refresh the handler asked for waits behind it, even when timers are due in the
    // handler's own pass.
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    QObject owner;
    QStringList ran;
    QSocketNotifier notifier(fds[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &owner, [&] {
        char byte = 0;
        if (read(fds[0], &byte, 1) == 1)
            ran << "input";
    });
    NextTurn refresh(&owner, [&] { ran << "refresh"; });
    for (const bool fromTimer : {false, true}) {
        SCOPED_TRACE(fromTimer ? "asked in a timer" : "asked in a posted event");
        ran.clear();
        const auto handler = [&] {
            refresh.request();
            const char byte = 1;
            ASSERT_EQ(write(fds[1], &byte, 1), 1);
        };
        // A timer due in the same pass as the handler.
        QTimer::singleShot(0, &owner, [&] { ran << "due timer"; });
        if (fromTimer)
            QTimer::singleShot(0, &owner, handler);
        else
            QMetaObject::invokeMethod(&owner, handler, Qt::QueuedConnection);
        ASSERT_TRUE(spinUntil([&] { return ran.contains("refresh") && ran.contains("input"); }));
        EXPECT_LT(ran.indexOf("input"), ran.indexOf("refresh")) << ran.join(", ").toStdString();
    }
    close(fds[0]);
    close(fds[1]);
}

TEST(NextTurn, ARunThatFilledATurnBeforeWaitsForAPassOfItsOwn)
{
    // Each of these took most of a turn the last time: after the first, the next waits for the
    // following pass rather than start past the budget (a slower machine only makes them longer).
    QObject owner;
    const Passes passes(&owner);
    const auto busy = [] { std::this_thread::sleep_for(NextTurn::turnBudget * 3 / 4); };
    QList<quint64> ranIn;
    NextTurn one(&owner, [&] {
        ranIn << passes.count();
        busy();
    });
    NextTurn two(&owner, [&] {
        ranIn << passes.count();
        busy();
    });
    // A first round learns how long they take; then both are asked for in one turn.
    for (NextTurn *turn : {&one, &two}) {
        turn->request();
        ASSERT_TRUE(spinUntil([&] { return ranIn.size() == (turn == &one ? 1 : 2); }));
    }
    ranIn.clear();
    one.request();
    two.request();
    ASSERT_TRUE(spinUntil([&] { return ranIn.size() == 2; }));
    EXPECT_LT(ranIn.at(0), ranIn.at(1)) << "the second ran in the pass the first filled";
}

TEST(EventLoopPass, ASliceEndsEarlyInAPassThatSpentItsBudgetAndIsWholeOutsideAPass)
{
    using namespace std::chrono_literals;
    using Clock = EventLoopPass::Clock;
    // Where a slice's end lies from just before and just after the call that gave it: bounds that
    // hold however long the thread is held between them on a busy machine.
    struct Span
    {
        Clock::duration fromBefore, fromAfter;
    };
    const auto slice = [](std::chrono::milliseconds length, std::chrono::milliseconds least = 2ms) {
        const Clock::time_point before = Clock::now();
        const Clock::time_point end = EventLoopPass::sliceEnd(length, least);
        return Span{end - before, end - Clock::now()};
    };
    EXPECT_GE(slice(12ms).fromBefore, 12ms) << "outside a pass the slice is whole";
    // The turn source keeps the pass's start once it is made.
    NextTurn::anyWaiting();
    QEventLoop loop;
    Span spent{}, whole{};
    QTimer::singleShot(0, [&] {
        std::this_thread::sleep_for(EventLoopPass::budget + 5ms);
        spent = slice(12ms);
        // A least as long as the slice leaves it whole.
        whole = slice(12ms, 30ms);
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_LE(spent.fromAfter, 2ms) << "a pass past its budget gives a slice the least";
    EXPECT_GE(spent.fromBefore, 2ms) << "the least is given all the same, so that the work goes on";
    EXPECT_GE(whole.fromBefore, 12ms);
    // Called directly after the passes (a test's own call), long after the last began.
    std::this_thread::sleep_for(EventLoopPass::budget);
    EXPECT_GE(slice(12ms).fromBefore, 12ms) << "a call made outside any pass is not cut short";
}

} // namespace
