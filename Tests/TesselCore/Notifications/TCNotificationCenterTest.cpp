/*
 * Tests a notification centre that calls handlers by name and, if asked, by sender, in the order
 * they registered. Each registration is owned by a token, and resetting, destroying or removing
 * that token ends it. The tests cover filtering and payloads first, then handlers that post, add,
 * remove or even delete the centre in the middle of a delivery. The last one runs two posting
 * threads against a third that keeps changing the observers, with atomics for the counts and flags
 * they share.
 */
#include <TesselCore/TCNotificationCenter.h>

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QString changed = QStringLiteral("TesselObjectDidChangeValueNotification");
const QString added = QStringLiteral("TesselObjectDidAddSubObjectNotification");

struct Child
{
    int number = 0;
};

TEST(TCNotificationCenter, DeliversByNameAndSenderInRegistrationOrder)
{
    TCNotificationCenter center;
    // Only the addresses matter, as sender identities. Both values are 0, so a match by value
    // would mix the two senders up.
    const int first = 0, second = 0;
    QStringList log;
    auto logger = [&log](const char *who) {
        return [&log, who](const TCNotification &n) {
            log << QStringLiteral("%1:%2").arg(QLatin1String(who), n.userInfo().value("key").text());
        };
    };
    TCObserverToken any1 = center.addObserver(changed, logger("any1"));
    TCObserverToken fromFirst = center.addObserver(changed, &first, logger("first"));
    TCObserverToken any2 = center.addObserver(changed, nullptr, logger("any2"));
    // A null or omitted sender hears posts from anyone. A post without a sender therefore reaches
    // any1 and any2 but neither of the filtered observers.
    TCObserverToken fromSecond = center.addObserver(changed, &second, logger("second"));
    TCObserverToken other = center.addObserver(added, logger("other"));

    center.post(changed, &first, TCDictionary{{"key", TCValue(QStringLiteral("volume"))}});
    center.post(changed, &second, TCDictionary{{"key", TCValue(QStringLiteral("start"))}});
    center.post(changed, nullptr, TCDictionary{{"key", TCValue(QStringLiteral("name"))}});
    EXPECT_EQ(log.join(u' '),
        QStringLiteral("any1:volume first:volume any2:volume any1:start any2:start second:start any1:name any2:name"));

    EXPECT_TRUE(center.hasObservers(changed));
    // True although nobody named &first for this notification: `other` listens to all senders.
    EXPECT_TRUE(center.hasObservers(added, &first));
    EXPECT_FALSE(center.hasObservers(QStringLiteral("Unheard")));
    other.reset();
    EXPECT_FALSE(center.hasObservers(added));
    EXPECT_EQ(center.observerCount(), 4u);
}

TEST(TCNotificationCenter, CarriesATypedObject)
{
    TCNotificationCenter center;
    std::shared_ptr<Child> received;
    bool otherTypeIsNull = false;
    TCObserverToken token = center.addObserver(added, [&](const TCNotification &n) {
        received = n.object<Child>();
        // Asking for a type other than the posted one gives null rather than a reinterpreted
        // pointer.
        otherTypeIsNull = n.object<int>() == nullptr;
    });
    auto child = std::make_shared<Child>(Child{42});
    center.post(added, this, {}, child);
    ASSERT_EQ(received, child);
    EXPECT_TRUE(otherTypeIsNull);

    // Posting without an object makes the handler overwrite `received` with null, which shows that
    // the earlier child does not linger.
    center.post(added, this);
    EXPECT_EQ(received, nullptr);
}

TEST(TCNotificationCenter, ObserversMayReenterDuringAPost)
{
    TCNotificationCenter center;
    QStringList log;
    // Declared ahead of the handlers, which capture these tokens by reference and use them during
    // a post.
    TCObserverToken selfRemoving, victim, late;
    TCObserverToken poster = center.addObserver(changed, [&](const TCNotification &) {
        log << "poster";
        // The inner post completes before the outer one goes on, so "nested" directly follows
        // "poster" in the log.
        center.post(added, nullptr);
    });
    TCObserverToken nested = center.addObserver(added, [&](const TCNotification &) { log << "nested"; });
    selfRemoving = center.addObserver(changed, [&](const TCNotification &) {
        log << "self";
        // Drops the running handler's own registration; "self" is missing from the second post's
        // log.
        selfRemoving.reset();
    });
    TCObserverToken killer = center.addObserver(changed, [&](const TCNotification &) {
        log << "killer";
        // The victim registered last and has not been reached yet, so it is skipped within this
        // same post. An observer added now has to wait for the next post, which is why "late"
        // first shows up in the second log.
        victim.reset();
        // Keeps the second post from registering another one.
        if (!late.isValid())
            late = center.addObserver(changed, [&](const TCNotification &) { log << "late"; });
    });
    victim = center.addObserver(changed, [&](const TCNotification &) { log << "victim"; });

    center.post(changed, nullptr);
    EXPECT_EQ(log.join(u' '), QStringLiteral("poster nested self killer"));
    log.clear();
    center.post(changed, nullptr);
    EXPECT_EQ(log.join(u' '), QStringLiteral("poster nested killer late"));
}

TEST(TCNotificationCenter, ObserverMayDeleteTheCentre)
{
    auto center = std::make_unique<TCNotificationCenter>();
    int calls = 0;
    TCObserverToken first = center->addObserver(changed, [&](const TCNotification &) {
        ++calls;
        // Destroys the centre while its own post is still going through the observers. The second
        // token was not reset, so its handler is still due, unlike the victim in the test above.
        center.reset();
    });
    TCObserverToken second = center->addObserver(changed, [&](const TCNotification &) { ++calls; });
    center->post(changed, nullptr);
    EXPECT_EQ(calls, 2) << "observers of a post that began are still called";
    first.reset(); // the tokens outlive their centre
    EXPECT_FALSE(first.isValid());
}

TEST(TCNotificationCenter, HandlerCapturesMayRemoveObserversWhenDestroyed)
{
    TCNotificationCenter center;
    auto inner = std::make_shared<TCObserverToken>(center.addObserver(added, [](const TCNotification &) {}));
    // The handler's capture shares ownership of the other token. Once `inner` is reset below,
    // destroying this handler removes a second observer from inside the first removal, so a centre
    // that held a plain mutex while destroying it would lock up here.
    TCObserverToken outer = center.addObserver(changed, [inner](const TCNotification &) {});
    inner.reset();
    EXPECT_EQ(center.observerCount(), 2u);
    outer.reset(); // destroys the last owner of `inner`, which removes itself under the same centre
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(TCNotificationCenter, TokensAndRefusals)
{
    TCNotificationCenter center, other;
    int calls = 0;
    // An empty name or an empty handler is refused, and the returned token is invalid.
    EXPECT_FALSE(center.addObserver(QString(), [&](const TCNotification &) { ++calls; }).isValid());
    EXPECT_FALSE(center.addObserver(changed, TCNotificationCenter::Handler()).isValid());

    TCObserverToken token = center.addObserver(changed, [&](const TCNotification &) { ++calls; });
    TCObserverToken moved = std::move(token);
    // Moving hands over the registration without ending it: the post below still reaches the
    // handler once.
    EXPECT_FALSE(token.isValid());
    center.post(changed, nullptr);
    EXPECT_EQ(calls, 1);

    other.removeObserver(moved); // not that centre's token: left alone
    center.post(changed, nullptr);
    EXPECT_EQ(calls, 2);
    center.removeObserver(moved);
    center.post(changed, nullptr);
    EXPECT_EQ(calls, 2);

    {
        // The token ends with the block, so of the two posts only the first is heard, and the
        // count goes from 2 to 3.
        TCObserverToken scoped
            = TCNotificationCenter::defaultCenter().addObserver(changed, [&](const TCNotification &) { ++calls; });
        TCNotificationCenter::defaultCenter().post(changed, this);
    }
    TCNotificationCenter::defaultCenter().post(changed, this);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(&TCNotificationCenter::defaultCenter(), &TCNotificationCenter::defaultCenter());
}

TEST(TCNotificationCenter, PostsFromTwoThreadsWhileAThirdChangesObservers)
{
    TCNotificationCenter center;
    constexpr int postsPerThread = 20000;
    std::atomic<int> steadyCalls{0};
    std::atomic<int> transientCalls{0};
    const int sender = 0;
    TCObserverToken steady = center.addObserver(changed, &sender, [&](const TCNotification &n) {
        EXPECT_EQ(n.userInfo().value("key").text(), QStringLiteral("duration"));
        // Relaxed order is enough, because the joins before the final reads supply the ordering.
        steadyCalls.fetch_add(1, std::memory_order_relaxed);
    });
    // Copied into each transient handler, so its use count shows how many of those are still
    // alive.
    auto captured = std::make_shared<int>(0);

    std::atomic<bool> posting{true};
    std::atomic<bool> changing{false};
    std::thread changer([&] {
        std::vector<TCObserverToken> tokens;
        for (int round = 0; posting.load(); ++round) {
            // Alternates between listening to any sender and to this one; the posts match both.
            tokens.push_back(center.addObserver(changed, round % 2 ? &sender : nullptr,
                [&, captured](const TCNotification &) { transientCalls.fetch_add(1, std::memory_order_relaxed); }));
            // Nothing posts this name here. It just makes the centre's set of names change during
            // the posts.
            tokens.push_back(center.addObserver(added, [captured](const TCNotification &) {}));
            // Two tokens are added per round: at 18 the oldest eight are destroyed, leaving ten,
            // and the newest registrations stay in place.
            if (tokens.size() > 16)
                tokens.erase(tokens.begin(), tokens.begin() + 8);
            changing.store(true);
        }
    });
    auto poster = [&] {
        // On a loaded machine the changer may not have run yet; from its first round on, some
        // transient observer is always registered.
        while (!changing.load())
            std::this_thread::yield();
        const TCDictionary userInfo{{"key", TCValue(QStringLiteral("duration"))}};
        for (int i = 0; i < postsPerThread; ++i)
            center.post(changed, &sender, userInfo);
    };
    std::thread posterA(poster);
    std::thread posterB(poster);
    posterA.join();
    posterB.join();
    // The changer stops only after both posters are done, so observers keep changing throughout
    // the posting. Joining it also destroys its remaining tokens.
    posting.store(false);
    changer.join();

    // Exactly 40000: the steady observer must neither miss a post nor hear one twice while others
    // come and go.
    EXPECT_EQ(steadyCalls.load(), 2 * postsPerThread);
    EXPECT_GT(transientCalls.load(), 0);
    EXPECT_EQ(center.observerCount(), 1u);
    EXPECT_EQ(captured.use_count(), 1) << "removed observers' handlers were all released";
}

} // namespace
