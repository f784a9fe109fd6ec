// The next-turn runner: requests coalesce into one run, quick runs share a turn, and once a turn has
// run for its budget the rest wait for the following turn, in the order they were asked for.
#include "Layout/NextTurn.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

TEST(NextTurn, QuickRunsShareATurnAndALongOneLetsTheRestWait)
{
    QObject owner;
    QStringList ran;
    const auto slow = [] { std::this_thread::sleep_for(NextTurn::turnBudget + std::chrono::milliseconds(5)); };
    NextTurn first(&owner, [&] { ran << "first"; });
    NextTurn long1(&owner, [&] {
        ran << "long";
        slow();
    });
    NextTurn second(&owner, [&] { ran << "second"; });
    NextTurn third(&owner, [&] { ran << "third"; });

    first.request();
    first.request();
    second.request();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, QStringList({"first", "second"})) << "asked twice, run once; both in one turn";

    ran.clear();
    long1.request();
    second.request();
    third.request();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, QStringList({"long"}));
    first.request(); // asked for after the others, it comes after them
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, QStringList({"long", "second", "third", "first"}));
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
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, QStringList({"kept"}));
}

} // namespace
