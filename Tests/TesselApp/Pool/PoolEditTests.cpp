/*
 * Checks the pool's node forest, its refreshes, the adding of new objects with undo and redo, and
 * the subtree snapshot. The node tests mostly edit model objects, call treeRefresh and compare
 * roots, which reuses and patches earlier nodes, with TesselNodeBuilder::forest, which builds from
 * nothing. The order matters: roots answers from a cache, so an edit shows only after a refresh.
 * The refresh tests record steps and counters through a probe, the redo tests compare what the
 * pool took back with a fresh reading of the tree, and the snapshot tests change the source object
 * afterwards to show that the restored one does not follow it.
 */
#include "PoolTestSupport.h"

#include "TesselApp/Document/SubtreeSnapshot.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Pool/TesselNodeBuilder.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/PitchContour.h>

#include <QtCore/QFile>

#include <chrono>
#include <functional>
#include <string_view>
#include <vector>

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

using PoolEditTest = PoolTest;

// Packs the numbers as raw bytes in the machine's own layout, with no header, so three floats make
// a block of 3 * sizeof(float) bytes. QByteArray copies them, which matters because the
// initializer list's storage ends with the calling expression.
TCByteBlock floats(std::initializer_list<float> values)
{
    QByteArray bytes(reinterpret_cast<const char *>(std::data(values)), qsizetype(values.size() * sizeof(float)));
    return TCByteBlock::fromByteArray(bytes);
}

TCArray numbers(std::initializer_list<double> values)
{
    TCArray array;
    for (const double v : values)
        array.append(TCValue(v));
    return array;
}

/// The counters the refreshes move.
struct Counters
{
    // The order of these fields is fixed by their users: the cases write changes as bare lists of
    // seven numbers, and the counters lambda fills them by position. Moving a field silently
    // changes what those numbers mean.
    qint64 tree, scheduled, edit, tick, prewarm, structure, epoch;
    friend bool operator==(const Counters &, const Counters &) = default;
    // Cases state changes and not absolute values, because the counters keep what earlier cases
    // and the set-up added.
    Counters operator-(const Counters &o) const
    {
        return {tree - o.tree, scheduled - o.scheduled, edit - o.edit, tick - o.tick, prewarm - o.prewarm,
            structure - o.structure, epoch - o.epoch};
    }
    // GoogleTest finds this through the argument's type and uses it when a comparison fails. The
    // seven numbers then appear in field order, "1/1/0/0/0/0/0", instead of as raw bytes.
    friend void PrintTo(const Counters &c, std::ostream *out)
    {
        *out << c.tree << "/" << c.scheduled << "/" << c.edit << "/" << c.tick << "/" << c.prewarm << "/" << c.structure
             << "/" << c.epoch;
    }
};

// MARK: Node snapshots

TEST_F(PoolEditTest, RootsAreBuiltOncePerTreeRefreshAndReuseUntouchedSubtrees)
{
    const TesselObjectPtr first = addRoot(makeObject(QStringLiteral("A"), QStringLiteral("first")));
    child(first, QStringLiteral("A1"));
    const TesselObjectPtr second = addRoot(makeObject(QStringLiteral("B"), QStringLiteral("second")));
    const TesselObjectPtr leaf = child(second, QStringLiteral("B1"), QStringLiteral("leaf"));

    // Holding the list has two uses. QList shares its storage, so equal addresses mean the second
    // call handed back the same cached forest. And as this copy keeps the storage alive, a
    // different address after the edit really means a new list, not memory used again.
    const QList<TesselNode> once = pool().roots();
    const quint64 revisionA = first->subtreeRevision();
    const QList<TesselNode> twice = pool().roots();
    EXPECT_EQ(once.constData(), twice.constData());
    ASSERT_EQ(once.size(), 2);
    EXPECT_EQ(pool().treeNode(QStringLiteral("B1"))->name, QStringLiteral("leaf"));
    EXPECT_FALSE(pool().treeNode(QStringLiteral("nothing")));

    // The edit lies below B alone. A keeps its subtree revision, which is what allows its node to
    // be taken over unbuilt.
    leaf->setValueForKey(TCValue(QStringLiteral("edited")), TCKey("name"));
    pool().treeRefresh();
    const QList<TesselNode> rebuilt = pool().roots();
    EXPECT_EQ(first->subtreeRevision(), revisionA);
    // The build cache pairs a node with the subtree revision it was built at. An unchanged
    // revision here means the entry still stands for A as it is.
    EXPECT_EQ(pool().nodeBuildCache.value(QStringLiteral("A")).first, revisionA);
    EXPECT_NE(rebuilt.constData(), once.constData());
    EXPECT_EQ(rebuilt.at(1).children.at(0).name, QStringLiteral("edited"));
    EXPECT_EQ(pool().treeNode(QStringLiteral("B1"))->name, QStringLiteral("edited"));
    // The untouched sequence is handed on as it was, its children list shared.
    EXPECT_TRUE(rebuilt.at(0).children.isSharedWith(once.at(0).children));

    // A deleted object leaves the build cache with its subtree.
    top().erase(top().begin());
    pool().treeRefresh();
    EXPECT_EQ(pool().roots().size(), 1);
    EXPECT_FALSE(pool().nodeBuildCache.contains(QStringLiteral("A")));
    EXPECT_FALSE(pool().nodeBuildCache.contains(QStringLiteral("A1")));
    EXPECT_TRUE(pool().nodeBuildCache.contains(QStringLiteral("B1")));
}

// A large sequence of which a few children changed takes their nodes again and keeps the others:
// the forest is the one a fresh build makes, children in order of start (equal starts in list order).
TEST_F(PoolEditTest, AFewEditedChildrenOfALargeSequenceGiveTheFreshlyBuiltForest)
{
    // The edits below run one after another on this same sequence, so each meets the values, the
    // order and the cached nodes that the one before left. Moving or dropping a row changes what
    // later rows cover.
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("large")));
    std::vector<TesselObjectPtr> events;
    // The halving is a whole-number division, so neighbours share a start: E6 and E7 both get 3 *
    // 0.5 = 1.5.
    for (int e = 0; e < 300; ++e) {
        events.push_back(child(sequence, QStringLiteral("E%1").arg(e)));
        // Pairs of equal starts.
        events.back()->setValueForKey(TCValue((e / 2) * 0.5), TCKey("start"));
        events.back()->setValueForKey(TCValue(0.25), TCKey("duration"));
    }
    // Takes the object from the list of events at each call and not from a kept pointer, because
    // standIn puts another object in that place.
    const auto start = [&](int e, double at) { events[std::size_t(e)]->setValueForKey(TCValue(at), TCKey("start")); };
    // Another object with the event's id in its place, as a function's result takes it.
    const auto standIn = [&](int e, double at) {
        TesselObjectPtr &place = sequence->mutableSubObjects()[std::size_t(e)];
        TesselObjectPtr result = DocumentTesting::makeObject(place->uuid(), QStringLiteral("result"));
        result->setValueForKey(TCValue(at), TCKey("start"));
        result->setValueForKey(TCValue(0.5), TCKey("duration"));
        // The old child lets go of its parent while the place still refers to it; one line later
        // that reference leads to the new object.
        place->setSuperObject(nullptr);
        place = result;
        result->setSuperObject(sequence);
        // Later rows edit through this list. Without the entry they would change the object that
        // was taken out, and the sequence would see nothing.
        events[std::size_t(e)] = result;
        // The child was exchanged inside the list and not by a value edit, so the sequence is
        // marked as changed by hand.
        sequence->update();
    };
    // Ties are the delicate part. In the first real edit E10 goes from 2.5 to 20.0, where E80 and
    // E81 already start, and as it stands earlier in the list it must come before both of them.
    const struct
    {
        const char *edit;
        std::function<void()> apply;
    } edits[] = {
        {"as made", [] {}},
        {"one later, onto an equal start", [&] { start(10, 20.0); }},
        {"one to the very start", [&] { start(250, 0.0); }},
        {"one to the very end", [&] { start(3, 500.0); }},
        {"a length only", [&] { events[40]->setValueForKey(TCValue(3.0), TCKey("duration")); }},
        {"that length again", [&] { events[40]->setValueForKey(TCValue(4.0), TCKey("duration")); }},
        {"that length once more, and a name far on",
            [&] {
                events[40]->setValueForKey(TCValue(5.0), TCKey("duration"));
                events[290]->setValueForKey(TCValue(QStringLiteral("late")), TCKey("name"));
            }},
        {"the sequence's own name",
            [&] { sequence->setValueForKey(TCValue(QStringLiteral("longer")), TCKey("name")); }},
        {"two crossing each other",
            [&] {
                // E100 goes from 25 to 60 and E120 from 30 to 49, so E100 now follows E120 where
                // it used to come before it. Each has to be placed with the other's new start in
                // mind.
                start(100, 60.0);
                start(120, 49.0);
            }},
        {"a name", [&] { events[7]->setValueForKey(TCValue(QStringLiteral("renamed")), TCKey("name")); }},
        {"all back",
            [&] {
                for (int e = 0; e < 300; ++e)
                    start(e, (e / 2) * 0.5);
            }},
        {"every child stood in for by another with its id",
            [&] {
                for (int e = 0; e < 300; ++e)
                    standIn(e, (e / 2) * 0.5);
            }},
        {"a few stood in for, two of them moved",
            [&] {
                standIn(2, 400.0);
                standIn(9, 1.0);
                standIn(11, 5.5);
            }},
        // A container's duration follows from its children: its write counts apart from value edits.
        {"the sequence's duration", [&] { sequence->setValueForKey(TCValue(900.0), TCKey("duration")); }},
        {"its duration again, and one moved",
            [&] {
                sequence->setValueForKey(TCValue(901.0), TCKey("duration"));
                start(60, 70.0);
            }},
        {"its duration, and two children trading places",
            [&] {
                sequence->setValueForKey(TCValue(902.0), TCKey("duration"));
                // No start changes here, only the list order. E20 shared the start 5.0 with E21
                // and came first; from place 200 it now comes second, so a patch that looks at
                // starts alone would keep the wrong order.
                std::swap(sequence->mutableSubObjects()[20], sequence->mutableSubObjects()[200]);
            }},
        {"a new child", [&] { events.push_back(child(sequence, QStringLiteral("N"))); }},
        {"the sequence locked", [&] { sequence->setValueForKey(TCValue(true), TCKey("locked")); }},
        {"one moved under the lock", [&] { start(5, 33.0); }},
        {"every length",
            [&] {
                for (const TesselObjectPtr &event : events)
                    event->setValueForKey(TCValue(0.4), TCKey("duration"));
            }},
        {"every start reversed, pairs kept",
            [&] {
                // The child added above makes 301 events, which shifts the pairs. E0 gets 150 *
                // 0.5 = 75, while E1 and E2 both get 149 * 0.5 = 74.5, so equal starts now join
                // other neighbours and must still keep list order.
                for (int e = 0; e < int(events.size()); ++e)
                    start(e, ((int(events.size()) - 1 - e) / 2) * 0.5);
            }},
        {"one given a child", [&] { child(events[30], QStringLiteral("C")); }},
        {"that child gone again", [&] { events[30]->removeSubObject(events[30]->subObjects().front(), false); }},
        // A large child of a large object: its own track is made and patched inside the parent's patch.
        {"one given 300 children of its own",
            [&] {
                for (int g = 0; g < 300; ++g)
                    child(events[31], QStringLiteral("G%1").arg(g));
            }},
        {"one of those renamed, one moved",
            [&] {
                events[31]->subObjects()[5]->setValueForKey(TCValue(QStringLiteral("grand")), TCKey("name"));
                events[31]->subObjects()[6]->setValueForKey(TCValue(2.0), TCKey("start"));
            }},
        {"one taken out, another renamed",
            [&] {
                // The removed event's node has to go while a neighbour's is made again in the same
                // patch, so positions shift by one in the middle of the work.
                sequence->removeSubObject(events[8], false);
                events[9]->setValueForKey(TCValue(QStringLiteral("after")), TCKey("name"));
            }},
    };
    // Every node compared with its own values, not only its children's ids.
    const auto everyNode = [](const QList<TesselNode> &roots) {
        QList<TesselNode> all;
        for (const TesselNode &root : roots)
            root.appendFlattened(all);
        return all;
    };
    // The first row edits nothing and builds the nodes; from then on a row starts from what the
    // patch before it left, so an error in the cache carries on into later rows.
    for (const auto &edit : edits) {
        edit.apply();
        pool().treeRefresh();
        EXPECT_EQ(everyNode(pool().roots()), everyNode(TesselNodeBuilder::forest(doc.model()))) << edit.edit;
    }
    // What lay below a child that lost its children left the build cache.
    EXPECT_FALSE(pool().nodeBuildCache.contains(QStringLiteral("C")));
}

// An edit of thousands of a sequence's children makes their nodes again on several threads: the
// forest is still the fresh build's, locks and order included.
TEST_F(PoolEditTest, ThousandsOfEditedChildrenGiveTheFreshlyBuiltForest)
{
    // All the starts made here differ, so the order has no ties and a node put in a wrong place is
    // plain to see.
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("large")));
    constexpr int count = 6000;
    const auto put = [](const TesselObjectPtr &object, const char *key, const TCValue &value) {
        object->setValueForKey(value, TCKey(key));
    };
    for (int e = 0; e < count; ++e) {
        const TesselObjectPtr event = child(sequence, QStringLiteral("E%1").arg(e), QStringLiteral("note"));
        event->setValueForKey(TCValue(e * 0.5), TCKey("start"));
        event->setValueForKey(TCValue(0.25), TCKey("duration"));
    }
    // Takes the children by their place in the sequence, which none of these edits changes, so the
    // number passed on is also the one in the child's id.
    const auto everyChild = [&](const std::function<void(int, const TesselObjectPtr &)> &edit) {
        for (int e = 0; e < count; ++e)
            edit(e, sequence->subObjects()[std::size_t(e)]);
    };
    const struct
    {
        const char *edit;
        std::function<void()> apply;
    } edits[] = {
        {"as made", [] {}},
        {"every length", [&] { everyChild([&](int, const auto &event) { put(event, "duration", TCValue(0.4)); }); }},
        {"every tenth locked, every seventh with a locked key, and every length",
            [&] {
                everyChild([&](int e, const auto &event) {
                    if (e % 10 == 0)
                        put(event, "locked", TCValue(true));
                    // Multiples of 70 get both kinds of lock, so a node that is locked as a whole
                    // and has a locked key is covered as well.
                    if (e % 7 == 0)
                        put(event, "lockedKeys", TCValue(TCArray{TCValue(QStringLiteral("pan"))}));
                    put(event, "duration", TCValue(0.3));
                });
            }},
        {"the sequence's keys locked, then every length",
            [&] {
                put(sequence, "lockedKeys", TCValue(TCArray{TCValue(QStringLiteral("volume"))}));
                // The refresh, and the roots taken after it, put the sequence's locked key into
                // the children's nodes first. The lengths are edited afterwards, so nodes made
                // again on their own must still pick up the lock from above.
                pool().treeRefresh();
                (void)pool().roots();
                everyChild([&](int, const auto &event) { put(event, "duration", TCValue(0.2)); });
            }},
        {"every start reversed",
            [&] { everyChild([&](int e, const auto &event) { put(event, "start", TCValue((count - e) * 0.5)); }); }},
        {"every name",
            [&] { everyChild([&](int e, const auto &event) { put(event, "name", TCValue(QString::number(e))); }); }},
    };
    // Two lists of roots count as equal when the children's ids match, so a wrong value further
    // down would pass. Flattening brings every node into the comparison itself.
    const auto everyNode = [](const QList<TesselNode> &roots) {
        QList<TesselNode> all;
        for (const TesselNode &root : roots)
            root.appendFlattened(all);
        return all;
    };
    (void)pool().roots();
    for (const auto &edit : edits) {
        edit.apply();
        pool().treeRefresh();
        EXPECT_EQ(everyNode(pool().roots()), everyNode(TesselNodeBuilder::forest(doc.model()))) << edit.edit;
    }
}

// The patch of a large object's node goes a share of a turn at a time, a large one within another
// too: each share stops at the deadline, the next goes on where it stopped, and the forest in the end
// is the freshly built one. Every deadline here has passed, so each call makes one share.
TEST_F(PoolEditTest, ALargeNodePatchedInSharesGivesTheFreshlyBuiltForest)
{
    // A large sequence at the top, and one inside a folder.
    const TesselObjectPtr large = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("large")));
    // The folder puts the second large sequence one level down, with a small child on either side.
    // A share can then stop inside G while F2 is still to come, and the next one has to find its
    // way back in.
    const TesselObjectPtr folder = addRoot(makeObject(QStringLiteral("F"), QStringLiteral("folder")));
    child(folder, QStringLiteral("F1"), QStringLiteral("before"));
    const TesselObjectPtr inner = child(folder, QStringLiteral("G"), QStringLiteral("inner"));
    child(folder, QStringLiteral("F2"), QStringLiteral("after"));
    const std::pair<TesselObjectPtr, int> sequences[] = {{large, 20000}, {inner, 9000}};
    for (const auto &[sequence, count] : sequences)
        for (int e = 0; e < count; ++e) {
            // The parent's id goes in front of the number, giving S0 and G0, since ids must differ
            // across the whole document and both sequences count from zero.
            const TesselObjectPtr event
                = child(sequence, sequence->uuid() + QString::number(e), QStringLiteral("note"));
            event->setValueForKey(TCValue(e * 0.5), TCKey("start"));
            event->setValueForKey(TCValue(0.25), TCKey("duration"));
        }
    // Passes the count along with the number, because the two sequences differ in size and some
    // edits reckon from the end.
    const auto each = [&](const std::function<void(int, int, const TesselObjectPtr &)> &edit) {
        for (const auto &[sequence, count] : sequences)
            for (int e = 0; e < count; ++e)
                edit(e, count, sequence->subObjects()[std::size_t(e)]);
    };
    const auto put = [](const TesselObjectPtr &object, const char *key, const TCValue &value) {
        object->setValueForKey(value, TCKey(key));
    };
    const auto everyNode = [](const QList<TesselNode> &roots) {
        QList<TesselNode> all;
        for (const TesselNode &root : roots)
            root.appendFlattened(all);
        return all;
    };
    // The shares until the forest is whole.
    const auto inShares = [&] {
        // Starts at 1 because the call that returns true ends the loop without being counted:
        // three calls giving false and one giving true make 4 shares.
        int shares = 1;
        while (!pool().buildRootsUntil(std::chrono::steady_clock::now()))
            ++shares;
        return shares;
    };
    (void)pool().roots();

    const struct
    {
        const char *edit;
        std::function<void()> apply;
    } edits[] = {
        {"every length", [&] { each([&](int, int, const auto &event) { put(event, "duration", TCValue(0.4)); }); }},
        {"every length again, as an undo would", [&] {
             each([&](int, int, const auto &event) { put(event, "duration", TCValue(0.25)); });
         }},
        {"every start reversed",
            [&] { each([&](int e, int count, const auto &event) { put(event, "start", TCValue((count - e) * 0.5)); }); }},
        {"a few far along moved, one renamed",
            [&] {
                each([&](int e, int count, const auto &event) {
                    // Few but far: the row before left S19997 at 3 * 0.5 = 1.5, and it now goes to
                    // 19997 * 0.25 = 4999.25, from near the front to the middle of the sequence.
                    // The same happens in G, so both patches have to move rows across long
                    // stretches.
                    if (e == count - 3 || e == count - 700)
                        put(event, "start", TCValue(e * 0.25));
                });
                put(large->subObjects()[15000], "name", TCValue(QStringLiteral("renamed")));
            }},
        {"every tenth muted", [&] {
             each([&](int e, int, const auto &event) {
                 if (e % 10 == 0)
                     put(event, "muted", TCValue(true));
             });
         }},
    };
    for (const auto &edit : edits) {
        edit.apply();
        pool().treeRefresh();
        // The lower bound proves that the work is really divided; one call doing everything would
        // still give the right forest. By the time roots is asked below, the shares have finished
        // it.
        EXPECT_GE(inShares(), 4) << edit.edit;
        EXPECT_EQ(everyNode(pool().roots()), everyNode(TesselNodeBuilder::forest(doc.model()))) << edit.edit;
    }

    // What comes while a patch is under way: the rows asked for at once finish it, an edit the pool
    // is told of begins the build again, and one it is not told of yet begins that patch again.
    const struct
    {
        const char *meanwhile;
        std::function<void()> apply;
    } midway[] = {
        {"the rows asked for", [] {}},
        {"an edit with its refresh",
            [&] {
                put(large->subObjects()[19000], "start", TCValue(1.0));
                pool().treeRefresh();
            }},
        {"an edit before its refresh", [&] { put(large->subObjects()[100], "name", TCValue(QStringLiteral("x"))); }},
    };
    for (const auto &meanwhile : midway) {
        // Lengths of 0.1, 0.2 and 0.3 in turn touch the children of both sequences, which gives a
        // patch long enough to be unfinished after two shares.
        each([&](int e, int, const auto &event) { put(event, "duration", TCValue(0.1 + (e % 3) * 0.1)); });
        pool().treeRefresh();
        // Two shares must both leave work over, otherwise what follows would not fall in the
        // middle of a patch and the row would prove nothing.
        ASSERT_FALSE(pool().buildRootsUntil(std::chrono::steady_clock::now())) << meanwhile.meanwhile;
        ASSERT_FALSE(pool().buildRootsUntil(std::chrono::steady_clock::now())) << meanwhile.meanwhile;
        meanwhile.apply();
        // In the first row roots itself has to finish the half-made patch. Counting shares there
        // would complete it beforehand and leave nothing to test.
        if (meanwhile.meanwhile != std::string_view("the rows asked for")) {
            EXPECT_GE(inShares(), 2) << meanwhile.meanwhile;
        }
        EXPECT_EQ(everyNode(pool().roots()), everyNode(TesselNodeBuilder::forest(doc.model()))) << meanwhile.meanwhile;
    }
    // The tracks went with their nodes: an edit after it all is patched as well.
    put(inner->subObjects()[10], "duration", TCValue(3.0));
    pool().treeRefresh();
    EXPECT_EQ(everyNode(pool().roots()), everyNode(TesselNodeBuilder::forest(doc.model())));
}

// Results standing in their events' places keep the events' nodes where they show what those showed,
// so the chunks of children stay shared; one that shows anything else, its mute state too, is made again.
TEST_F(PoolEditTest, StandInsShowingWhatTheirEventsShowedKeepTheirNodes)
{
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("large")));
    for (int e = 0; e < 300; ++e) {
        const TesselObjectPtr event = child(sequence, QStringLiteral("E%1").arg(e), QStringLiteral("note"));
        event->setValueForKey(TCValue(e * 0.5), TCKey("start"));
        event->setValueForKey(TCValue(0.25), TCKey("duration"));
        event->setValueForKey(TCValue(440.0), TCKey("frequency"));
    }
    const QList<TesselNode> before = pool().roots();
    // Starts rise with the number, so an event's number is also its row in the node list. That is
    // why these two serve both to pick the object and to find its node and chunk.
    constexpr int muted = 10;
    constexpr int renamed = 200;
    for (int e = 0; e < 300; ++e) {
        TesselObjectPtr &place = sequence->mutableSubObjects()[std::size_t(e)];
        TesselObjectPtr result = makeObject(place->uuid(), e == renamed ? QStringLiteral("other") : nameOf(place));
        result->setValueForKey(place->valueForKey(u"start"), TCKey("start"));
        result->setValueForKey(place->valueForKey(u"duration"), TCKey("duration"));
        result->setValueForKey(TCValue(660.0), TCKey("frequency"));
        if (e == muted)
            result->setValueForKey(TCValue(true), TCKey("muted"));
        // The event gives up its parent before its place is overwritten, as the place is the
        // reference it is reached through. The result gets the parent once it stands there.
        place->setSuperObject(nullptr);
        place = result;
        result->setSuperObject(sequence);
    }
    // Marked as changed once for the whole exchange, as the children were replaced inside the list
    // and not through value edits.
    sequence->update();
    pool().treeRefresh();

    const QList<TesselNode> after = pool().roots();
    const TesselNodeList &was = before.at(0).children;
    const TesselNodeList &is = after.at(0).children;
    ASSERT_EQ(is.size(), 300);
    // A chunk can be shared only if all its children kept their nodes. Dividing the row by the
    // chunk size gives its chunk, so exactly those holding rows 10 and 200 must be new.
    for (qsizetype c = 0; c < is.chunkCount(); ++c)
        EXPECT_EQ(is.sharesChunkWith(was, c),
            c != muted / TesselNodeList::chunkSize && c != renamed / TesselNodeList::chunkSize)
            << "chunk " << c;
    const TesselNodeList fresh = TesselNodeBuilder::forest(doc.model()).at(0).children;
    for (qsizetype i = 0; i < is.size(); ++i) {
        EXPECT_EQ(is.at(i), fresh.at(i)) << i;
        // Checked on its own, because equality of nodes does not take the mute state in and the
        // line above would not notice a wrong one.
        EXPECT_EQ(is.at(i).isMuted, i == muted) << i;
    }
    EXPECT_EQ(is.at(renamed).name, QStringLiteral("other"));
}

// The first lookups after a refresh go down the object's parents, the later ones read the index of
// every row: both answer the same rows, before and after an edit.
TEST_F(PoolEditTest, ARowLookedUpAlongItsParentsIsTheIndexedRow)
{
    // A2 is made before A1 and lies one level above A2a, so the lookups cover a root, a parent, a
    // leaf two levels down and a root without children. The last id belongs to nothing and must
    // give no row either way.
    const TesselObjectPtr outer = addRoot(makeObject(QStringLiteral("A"), QStringLiteral("outer")));
    const TesselObjectPtr inner = child(outer, QStringLiteral("A2"), QStringLiteral("inner"));
    const TesselObjectPtr deep = child(inner, QStringLiteral("A2a"), QStringLiteral("deep"));
    child(outer, QStringLiteral("A1"), QStringLiteral("early"));
    addRoot(makeObject(QStringLiteral("B"), QStringLiteral("alone")));
    const QStringList ids{"A", "A1", "A2", "A2a", "B", "nothing"};
    // With six ids, 20 / 6 + 1 = 4 passes make 24 lookups, a little more than this count.
    const int lookups = 20;
    const struct
    {
        const char *deepName;
        QStringList rows;
    } cases[] = {
        {"deep", {"outer/2", "early/0", "inner/1", "deep/0", "alone/0", "-"}},
        {"moved", {"outer/2", "early/0", "inner/1", "moved/0", "alone/0", "-"}},
    };
    for (const auto &c : cases) {
        deep->setValueForKey(TCValue(QString::fromLatin1(c.deepName)), TCKey("name"));
        pool().treeRefresh();
        // Enough lookups that the later ones read the index.
        for (int pass = 0; pass < lookups / int(ids.size()) + 1; ++pass) {
            QStringList rows;
            for (const QString &id : ids) {
                const std::optional<TesselNode> node = pool().treeNode(id);
                // Name and number of children stand for the row, as in "inner/1". The dash keeps
                // an unknown id visible in the list, so positions still match the ids.
                rows << (node ? node->name + u'/' + QString::number(node->childCount()) : QStringLiteral("-"));
            }
            EXPECT_EQ(rows, c.rows) << c.deepName << ", pass " << pass;
        }
        // The index is there only once the lookups have gone over to it, so this shows that the
        // passes really compared both ways.
        EXPECT_TRUE(pool().cachedNodeIndex) << c.deepName;
    }
}

TEST_F(PoolEditTest, ARowLookedUpAgainAfterItMovedAmongManyIsFoundInItsNewPlace)
{
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("SEQ")));
    std::vector<TesselObjectPtr> events;
    for (int e = 0; e < 300; ++e) {
        events.push_back(child(sequence, QStringLiteral("E%1").arg(e), QStringLiteral("e%1").arg(e)));
        events.back()->setValueForKey(TCValue(double(e)), TCKey("start"));
    }
    // The other events start at whole numbers, so a half puts E150 between two of them: 152.5
    // behind E152, 290.5 behind E290 and 0.5 between E0 and E1. Together the moves go a short way,
    // a long way forward and a long way back.
    const struct
    {
        const char *move;
        double start;
    } moves[] = {
        {"as made", 150},
        {"two places on", 152.5},
        {"far on", 290.5},
        {"back near the first", 0.5},
        {"to the middle", 120.5},
    };
    for (const auto &move : moves) {
        // The row was found at another position in the round before. A lookup that relied on the
        // old position would now hand back a neighbour, which is why the name is checked and not
        // just that something was found.
        events[150]->setValueForKey(TCValue(move.start), TCKey("start"));
        pool().treeRefresh();
        const std::optional<TesselNode> moved = pool().treeNode(QStringLiteral("E150"));
        ASSERT_TRUE(moved) << move.move;
        EXPECT_EQ(moved->name, QStringLiteral("e150")) << move.move;
        EXPECT_EQ(moved->start, move.start) << move.move;
        // A neighbour it passed is its own row.
        EXPECT_EQ(pool().treeNode(QStringLiteral("E151"))->name, QStringLiteral("e151")) << move.move;
    }
    sequence->removeSubObject(events[150], false);
    // The event was removed directly on the sequence and the list above still holds the object, so
    // an index from before could still lead to it.
    doc.resetObjectIndex();
    pool().treeRefresh();
    EXPECT_FALSE(pool().treeNode(QStringLiteral("E150"))) << "a removed row is gone";
}

TEST_F(PoolEditTest, AliasOfALockedSequenceShowsLocked)
{
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("SEQ")));
    child(sequence, QStringLiteral("E1"));
    sequence->setValueForKey(TCValue(true), TCKey("locked"));
    const auto alias = TesselObject::make<Alias>();
    alias->adoptIdentity(QStringLiteral("AL"));
    // The alias points at the sequence by id, and that is how the sequence's lock gets to its
    // node.
    alias->setTargetID(TCValue(QStringLiteral("SEQ")));
    addRoot(alias);

    const std::optional<TesselNode> node = pool().treeNode(QStringLiteral("AL"));
    ASSERT_TRUE(node);
    // The lock shows as effective only. The alias's own flag stays off and its dictionary gets no
    // "locked" value, so unlocking the sequence leaves nothing behind on the alias.
    EXPECT_TRUE(node->isEffectivelyLocked);
    EXPECT_FALSE(node->isLocked);
    EXPECT_FALSE(alias->hasValueForKey(u"locked"));
}

TEST_F(PoolEditTest, LockReachesEveryNodeBelowAReusedOne)
{
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S")));
    const TesselObjectPtr inner = child(sequence, QStringLiteral("C"));
    child(inner, QStringLiteral("G"));
    child(inner, QStringLiteral("H"));
    // Builds the nodes unlocked first. The cases then edit S alone, so C, G and H are unchanged
    // objects whose nodes could be reused as they are, and the lock from above still has to get
    // into them.
    pool().roots();

    struct Case
    {
        const char *what;
        TCValue locked;
        TCValue lockedKeys;
        bool effective;
        // What the nodes must report: the empty text in the second row's array is dropped, which
        // leaves volume, and an empty array gives no keys.
        QStringList keys;
    };
    const Case cases[] = {
        {"lock", TCValue(true), TCValue(), true, {}},
        {"lock a key", TCValue(false), TCValue(TCArray{TCValue("volume"), TCValue("")}), false, {"volume"}},
        {"unlock", TCValue(false), TCValue(TCArray{}), false, {}},
    };
    for (const Case &c : cases) {
        // Both values are written for every case, so a lock from the case before cannot linger and
        // pass for this one's.
        sequence->setValueForKey(c.locked, TCKey("locked"));
        sequence->setValueForKey(c.lockedKeys, TCKey("lockedKeys"));
        pool().treeRefresh();
        for (const char *id : {"C", "G", "H"}) {
            const std::optional<TesselNode> node = pool().treeNode(QString::fromLatin1(id));
            ASSERT_TRUE(node) << c.what << id;
            EXPECT_EQ(node->isEffectivelyLocked, c.effective) << c.what << " " << id;
            EXPECT_EQ(node->lockedParameters, c.keys) << c.what << " " << id;
            // This flag is the object's own lock, and none of the three has one; what comes from S
            // belongs to the effective state alone.
            EXPECT_FALSE(node->isLocked) << c.what << " " << id;
            // The cache keeps the refreshed node, so the next reuse starts from it.
            EXPECT_EQ(pool().nodeBuildCache.value(QString::fromLatin1(id)).second, *node) << c.what << " " << id;
        }
    }
}

TEST_F(PoolEditTest, NodesReadObjectsAndCompareRowsByChildIDs)
{
    TesselTest::TemporaryFolder folder;
    const QString present = folder.write(QStringLiteral("present.wav"), "RIFF");
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S")));
    // Goes straight into the dictionary to store a text where a number belongs. The node does not
    // read the digits out of it: its start is 0, not 3.
    sequence->dictionary().insert(TCKey("start"), TCValue(QStringLiteral("3")));
    const TesselObjectPtr late = child(sequence, QStringLiteral("late"));
    late->setValueForKey(TCValue(2.0), TCKey("start"));
    // Added before tie and given the same start of 1.0, so it must come first of the two, while
    // late was added first and goes last with its start of 2.0.
    const TesselObjectPtr early = child(sequence, QStringLiteral("early"));
    const TesselObjectPtr tie = child(sequence, QStringLiteral("tie"));
    early->setValueForKey(TCValue(1.0), TCKey("start"));
    tie->setValueForKey(TCValue(1.0), TCKey("start"));
    late->setValueForKey(TCValue(present), TCKey("filePath"));
    early->setValueForKey(TCValue(folder.filePath(QStringLiteral("gone.wav"))), TCKey("filePath"));
    tie->setValueForKey(TCValue(QString()), TCKey("filePath"));
    tie->setValueForKey(TCValue(true), TCKey("muted"));

    const TesselNode node = pool().roots().at(0);
    EXPECT_EQ(node.name, QStringLiteral("untitled"));
    EXPECT_EQ(node.start, 0);
    QStringList order;
    for (const TesselNode &c : node.children)
        order << c.id;
    EXPECT_EQ(order, (QStringList{"early", "tie", "late"}));
    // Missing means that a path is stored and no file is there. The empty path on tie is no link
    // at all, and late points at the file written above, so neither is marked.
    EXPECT_TRUE(node.children.at(0).isMissingLinkedFile);
    EXPECT_FALSE(node.children.at(1).isMissingLinkedFile);
    EXPECT_FALSE(node.children.at(2).isMissingLinkedFile);
    EXPECT_TRUE(node.children.at(1).isMuted);
    // The list counts the node itself: one sequence and three children make 4.
    EXPECT_EQ(node.flattened().size(), 4);
    EXPECT_EQ(node, TesselNodeBuilder::node(*sequence));

    // A reused node notices a file that went away.
    const TesselObjectPtr file = addRoot(makeObject(QStringLiteral("FILE")));
    file->setValueForKey(TCValue(present), TCKey("filePath"));
    pool().treeRefresh();
    EXPECT_FALSE(pool().treeNode(QStringLiteral("FILE"))->isMissingLinkedFile);
    // Nothing in the document changes here, only the disk. The object's revision stays, so its
    // node is a candidate for reuse, and the file has to be looked at again all the same.
    QFile::remove(present);
    pool().treeRefresh();
    EXPECT_TRUE(pool().treeNode(QStringLiteral("FILE"))->isMissingLinkedFile);

    // Neither a child's name nor the node's own mute state takes part in equality, and the hash
    // has to agree with that. The children's ids and their order do take part, so exchanging two
    // of them makes the nodes differ.
    TesselNode renamedChild = node;
    renamedChild.children[0].name = QStringLiteral("other");
    renamedChild.isMuted = true;
    EXPECT_EQ(renamedChild, node);
    EXPECT_EQ(qHash(renamedChild), qHash(node));
    TesselNode reordered = node;
    std::swap(reordered.children[0], reordered.children[1]);
    EXPECT_NE(reordered, node);
}

// MARK: Refreshes

TEST_F(PoolEditTest, RefreshesRunTheirStepsInOrder)
{
    // The values follow the field order of Counters; the cases below rely on it.
    const auto counters = [&] {
        return Counters{pool().poolTreeRevision, pool().scheduleNumberedNameReconcileCount, doc.editRevision,
            doc.editTicker().tick(), pool().scheduleCsoundAutomationPrewarmCount, pool().structureRevision(),
            doc.playback().readinessEditEpoch};
    };
    std::vector<std::string> steps;
    std::vector<Counters> seen;
    bool cachesDroppedFirst = false;
    pool().refreshProbe = [&](const char *step) {
        // The record is empty only at a refresh's first step. By the time the probe hears of
        // dropCaches, the rows, their index and the object index must already be gone, so whatever
        // comes next cannot read old ones.
        if (steps.empty() && std::string(step) == "dropCaches")
            cachesDroppedFirst = !pool().cachedRoots && !pool().cachedNodeIndex && !doc.isObjectIndexBuilt();
        steps.emplace_back(step);
        seen.push_back(counters());
    };
    addRoot(makeObject(QStringLiteral("A")));

    struct Case
    {
        const char *what;
        // A pointer to the member, so one loop can run all three refreshes and also tell which of
        // them is the tree refresh.
        void (DocumentPool::*refresh)();
        std::vector<std::string> steps;
        /// The counters at each step, as changes from before the refresh.
        std::vector<Counters> deltas;
        /// After the last step.
        Counters total;
    };
    // The probe is called after a step has done its work, so the counters seen there include it.
    // The tree refresh schedules the name reconcile after its last probed step, which is why the
    // second 1 appears in the total alone. Both other refreshes end in playbackPreparation, but
    // only the value refresh raises the prewarm count there.
    const Case cases[] = {
        {"tree", &DocumentPool::treeRefresh, {"dropCaches", "poolTreeRevision"},
            {{0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}}, {1, 1, 0, 0, 0, 0, 0}},
        {"value", &DocumentPool::valueRefresh, {"editRevision", "editTicker", "playbackPreparation"},
            {{0, 0, 1, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0, 0}, {0, 0, 1, 1, 1, 0, 0}}, {0, 0, 1, 1, 1, 0, 0}},
        {"structure", &DocumentPool::structureRefresh,
            {"structureRevision", "readinessEditEpoch", "playbackPreparation"},
            {{0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 0, 1, 1}}, {0, 0, 0, 0, 0, 1, 1}},
    };
    for (const Case &c : cases) {
        // Fills the rows and the object index again. With empty caches a refresh that dropped
        // nothing would look the same as one that did, and one that wrongly dropped them would go
        // unnoticed.
        pool().treeNode(QStringLiteral("A"));
        doc.objectIndex();
        steps.clear();
        seen.clear();
        // Taken after the caches are filled, so the differences belong to the refresh alone.
        const Counters before = counters();
        (pool().*c.refresh)();
        EXPECT_EQ(steps, c.steps) << c.what;
        ASSERT_EQ(seen.size(), c.deltas.size()) << c.what;
        for (std::size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i] - before, c.deltas[i]) << c.what << " step " << i;
        EXPECT_EQ(counters() - before, c.total) << c.what;
        // Only the tree refresh drops the caches, and none drops the build cache.
        EXPECT_EQ(!pool().cachedRoots, c.refresh == &DocumentPool::treeRefresh) << c.what;
        EXPECT_FALSE(pool().nodeBuildCache.isEmpty()) << c.what;
    }
    EXPECT_TRUE(cachesDroppedFirst);

    // Renames refresh tree, structure, then value.
    steps.clear();
    // Eight steps in all: two of the tree refresh, three of the structure refresh and three of the
    // value refresh. playbackPreparation comes twice because both later refreshes end in it.
    pool().noteNamesChanged();
    EXPECT_EQ(steps,
        (std::vector<std::string>{"dropCaches", "poolTreeRevision", "structureRevision", "readinessEditEpoch",
            "playbackPreparation", "editRevision", "editTicker", "playbackPreparation"}));
}

// MARK: New objects

TEST_F(PoolEditTest, GeneratedResultIsAnnouncedOnceUnderItsName)
{
    struct Case
    {
        const char *what;
        // A notice already showing is left alone: "busy" stays, although the new object is added
        // all the same.
        std::optional<QString> noticeBefore;
        bool announcing;
        TCValue name;
        std::optional<QString> noticeAfter;
    };
    const Case cases[] = {
        {"empty notice", std::nullopt, true, TCValue("tessel4"), QStringLiteral("\"tessel4\" added to the pool.")},
        {"notice showing", QStringLiteral("busy"), true, TCValue("tessel4"), QStringLiteral("busy")},
        {"not announcing", std::nullopt, false, TCValue("tessel4"), std::nullopt},
        {"name not a string", std::nullopt, true, TCValue(12), QStringLiteral("\"Add Data File\" added to the pool.")},
    };
    for (const Case &c : cases) {
        // A document of its own for each case, so notice, selection and counters cannot carry over
        // from the one before.
        TesselDocument document;
        document.notices().setFunctionNotice(c.noticeBefore);
        // An older selection has to be there, or the check below could not tell replacing it from
        // adding to it.
        document.pool().setSelectedTreeNodeIDs({QStringLiteral("older")});
        document.model().objects().push_back(makeObject(QStringLiteral("older")));
        const TesselObjectPtr result = makeObject(QStringLiteral("R"));
        // A name that is not a text cannot be quoted. With 12 stored, the notice takes the action
        // name passed in: "Add Data File" added to the pool.
        result->setValueForKey(c.name, TCKey("name"));
        const qint64 structure = document.pool().structureRevision();
        const qint64 tree = document.pool().poolTreeRevision;
        document.pool().addGeneratedResult(result, QStringLiteral("Add Data File"), c.announcing);
        EXPECT_EQ(document.notices().functionNotice(), c.noticeAfter) << c.what;
        EXPECT_EQ(document.model().objects().back(), result) << c.what;
        EXPECT_EQ(document.pool().selectedTreeNodeIDs(), QSet<QString>{QStringLiteral("R")}) << c.what;
        // Each addition must refresh structure and tree exactly once, whether or not it is
        // announced.
        EXPECT_EQ(document.pool().structureRevision(), structure + 1) << c.what;
        EXPECT_EQ(document.pool().poolTreeRevision, tree + 1) << c.what;
    }
}

TEST_F(PoolEditTest, GeneratedResultUndoesAndRedoesWithTheSameObject)
{
    addRoot(makeObject(QStringLiteral("A"), QStringLiteral("tessel1")));
    const TesselObjectPtr result = makeObject(QStringLiteral("R"), QStringLiteral("tessel2"));
    // A link inside the new subtree takes effect with it.
    child(result, QStringLiteral("RC"))
        ->setValueForKey(TCValue(linkValue(QStringLiteral("A"), QStringLiteral("volume"))), TCKey("panLink"));
    step([&] { pool().addGeneratedResult(result, QStringLiteral("Envelope"), true); });
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Envelope"));
    const int cacheDrops = doc.strips().cachedSequenceDropCount;
    // Selects an event inside the new subtree, so the undo has something to clear: an id left in
    // the selection would point at an object that is no longer in the document.
    doc.strips().setSelection({QStringLiteral("RC")});

    ASSERT_TRUE(undo.undo());
    // The undo takes the object out together with everything that refers to it: the index entry,
    // both selections and the row. The strips' cached sequences are dropped once, as the link
    // inside the subtree goes with it.
    EXPECT_EQ(top().size(), 1u);
    EXPECT_FALSE(doc.objectIndex().contains(QStringLiteral("R")));
    EXPECT_TRUE(pool().selectedTreeNodeIDs().isEmpty());
    EXPECT_TRUE(doc.strips().selection().isEmpty());
    EXPECT_EQ(doc.strips().cachedSequenceDropCount, cacheDrops + 1);
    EXPECT_FALSE(pool().treeNode(QStringLiteral("R")));
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Envelope"));

    ASSERT_TRUE(undo.redo());
    // Compares pointers: the redo brings back the very object, not a copy with the same id, so
    // whoever still holds it goes on working with the live one.
    EXPECT_EQ(top().back(), result);
    EXPECT_EQ(doc.objectIndex().value(QStringLiteral("R")), result);
    EXPECT_TRUE(pool().treeNode(QStringLiteral("RC")));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Envelope"));
    // Another round shows that the redo registered an undo of its own, and that this one can be
    // redone in turn.
    ASSERT_TRUE(undo.undo());
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(top().back()->uuid(), QStringLiteral("R"));
}

TEST_F(PoolEditTest, NewObjectRedoComesBackAsAFreshReadingOfTheTreeWouldShowIt)
{
    // The redo takes back the nodes, index entries and numbering records the undo let go of; what
    // changed meanwhile must still come out as from scratch.
    struct Case
    {
        const char *what;
        std::function<void(const TesselObjectPtr &result)> meanwhile;
        QList<std::pair<QString, QString>> names; ///< (id, name) after the redo
    };
    // The numbers follow from the set-up: R is tessel2, RC0 to RC299 are tessel3 to tessel302 and
    // RG is tessel303. The next free one is therefore 304, which goes to the event that came
    // without a name, and to R itself when another object has taken tessel2.
    const Case cases[] = {
        {"nothing", [](const TesselObjectPtr &) {},
            {{"R", "tessel2"}, {"RC0", "tessel3"}, {"RC299", "tessel302"}, {"RG", "tessel303"}}},
        {"the index dropped meanwhile", [this](const TesselObjectPtr &) { doc.resetObjectIndex(); },
            {{"R", "tessel2"}, {"RC299", "tessel302"}}},
        {"a child renamed while out",
            [](const TesselObjectPtr &result) {
                // The new name must survive the redo, and the others must not move up to fill the
                // number it gave up: RC6 stays 3 + 6 = tessel9.
                result->subObjects().at(5)->setValueForKey(TCValue(QStringLiteral("violin")), TCKey("name"));
            },
            {{"R", "tessel2"}, {"RC5", "violin"}, {"RC6", "tessel9"}}},
        {"an unnamed event added while out",
            [](const TesselObjectPtr &result) {
                const TesselObjectPtr event = TesselObject::make<TesselObject>();
                event->adoptIdentity(QStringLiteral("RU"));
                // Without any name value the event gets a number when it comes back, which an
                // empty or made-up name might prevent.
                event->removeObjectForKey(TCKey("name"));
                result->addSubObject(event, false);
            },
            {{"R", "tessel2"}, {"RU", "tessel304"}}},
        {"its number taken meanwhile",
            [this](const TesselObjectPtr &) {
                addRoot(makeObject(QStringLiteral("H"), QStringLiteral("tessel2")));
                // Puts H into the numbering records before the redo, so that tessel2 counts as
                // taken when R returns with it.
                pool().establishNumberedNames();
            },
            {{"H", "tessel2"}, {"R", "tessel304"}, {"RC0", "tessel3"}}},
        {"a child's id taken meanwhile",
            [this](const TesselObjectPtr &) {
                // Two objects now claim one id. The index must answer with the child of R, whose
                // name is 3 + 7 = tessel10, and not with the cello, just as a fresh reading of the
                // tree does.
                addRoot(makeObject(QStringLiteral("RC7"), QStringLiteral("cello")));
                pool().establishNumberedNames();
                doc.objectIndex();
            },
            {{"R", "tessel2"}, {"RC7", "tessel10"}}},
    };
    for (const Case &c : cases) {
        top().clear();
        doc.resetObjectIndex();
        // The next number is kept with the session and not with the objects, so clearing the tree
        // does not reset it. Left over from the case before, it would give new names beyond 304.
        doc.model().setSessionValueForKey(TCValue(), TCKey("nextTesselNumber"));
        undo.removeAllActions();
        addRoot(makeObject(QStringLiteral("A"), QStringLiteral("tessel1")));
        pool().establishNumberedNames();
        // Past the size at which a sequence's leaves are tracked rather than given entries.
        const TesselObjectPtr result = makeObject(QStringLiteral("R"), QStringLiteral("tessel2"));
        for (int i = 0; i < 300; ++i)
            child(result, QStringLiteral("RC") + QString::number(i), QStringLiteral("tessel") + QString::number(3 + i))
                ->setValueForKey(TCValue(i * 0.25), TCKey("start"));
        // Lies one level deeper, below RC0, so the subtree is not just one flat list of leaves.
        child(result->subObjects().at(0), QStringLiteral("RG"), QStringLiteral("tessel303"));
        step([&] { pool().addGeneratedResult(result, QStringLiteral("Transpose"), false); });
        turn();
        // Rows and index are asked for here and once more after the undo, so both are filled
        // whenever something is taken out or put back. Otherwise they would simply be built afresh
        // later, and the taking back would not be tested.
        pool().roots();
        doc.objectIndex();
        ASSERT_TRUE(undo.undo()) << c.what;
        turn();
        pool().roots();
        doc.objectIndex();
        c.meanwhile(result);
        ASSERT_TRUE(undo.redo()) << c.what;
        turn();

        EXPECT_EQ(top().back(), result) << c.what;
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Transpose")) << c.what;
        EXPECT_FALSE(undo.canRedo()) << c.what;
        // A copy, taken before the reset below. The document then reads the whole tree again, and
        // the two must agree entry for entry.
        const TesselDocument::ObjectIndex kept = doc.objectIndex();
        for (const auto &[id, name] : c.names) {
            ASSERT_TRUE(kept.value(id)) << c.what << " " << id.toStdString();
            EXPECT_EQ(nameOf(kept.value(id)), name) << c.what << " " << id.toStdString();
        }
        EXPECT_EQ(pool().roots(), TesselNodeBuilder::forest(doc.model())) << c.what;
        doc.resetObjectIndex();
        EXPECT_EQ(kept, doc.objectIndex()) << c.what;
        // The records are those of a fresh reading, so the next reconcile has nothing to do.
        const QHash<QString, QString> recorded = pool().knownNumberedNames;
        const qsizetype recordedIDs = pool().knownObjectIDs.size();
        // A second numbering on the same document starts without records and reads everything
        // itself. What the redo put back has to match it in names and in the number of ids.
        ObjectNumbering fresh(doc);
        fresh.establish(false);
        EXPECT_EQ(recorded, fresh.knownNumberedNames) << c.what;
        EXPECT_EQ(recordedIDs, fresh.knownObjectIDs.size()) << c.what;
        for (const QString &id : doc.objectIndex().keys())
            EXPECT_TRUE(pool().knownObjectIDs.contains(id)) << c.what << " " << id.toStdString();
        // An empty answer means that no name had to be corrected, so the redo left nothing half
        // done for later.
        EXPECT_TRUE(pool().reconcileNumberedNames().isEmpty()) << c.what;
    }
}

TEST_F(PoolEditTest, NewObjectUndoEmptiesAndRefillsItsLayer)
{
    const TesselObjectPtr object = makeObject(QStringLiteral("N"), QStringLiteral("shown"));
    QString stripID;
    step([&] { stripID = doc.strips().addStrip(); });
    const QString layerID = doc.strips().strip(stripID)->layers.at(0).id;
    // Adding the strip registered a step of its own. It is cleared away so that the undo below
    // concerns the new object alone.
    undo.removeAllActions();
    top().push_back(object);
    // The layer is filled before the undo is registered; the strip and layer ids passed along tell
    // the undo which layer to empty.
    pool().setLayerObject(QStringLiteral("N"), stripID, layerID);
    step([&] { pool().registerNewObjectUndo(object, std::pair{stripID, layerID}, QStringLiteral("New Object")); });

    ASSERT_TRUE(undo.undo());
    const StripLayer *layer = &doc.strips().strip(stripID)->layers.at(0);
    // The undo empties the layer as well as the pool: it holds no id and reads "empty", where
    // otherwise it would go on naming an object that is gone.
    EXPECT_EQ(layer->objectID, std::nullopt);
    EXPECT_EQ(layer->name, QStringLiteral("empty"));
    EXPECT_TRUE(top().empty());
    ASSERT_TRUE(undo.redo());
    // Looked up again and not reused, because undo and redo write the strips and the earlier
    // pointer leads into their old state.
    layer = &doc.strips().strip(stripID)->layers.at(0);
    EXPECT_EQ(layer->objectID, QStringLiteral("N"));
    EXPECT_EQ(layer->name, QStringLiteral("shown"));
    EXPECT_EQ(top().size(), 1u);
}

TEST_F(PoolEditTest, NoUndoManagerRegistersNothing)
{
    // Without an undo manager the edit itself must still go through: the object is added and
    // merely no step is registered.
    doc.undoManager = nullptr;
    pool().addGeneratedResult(makeObject(QStringLiteral("R")), QStringLiteral("Add"), false);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(top().size(), 1u);
}

TEST_F(PoolEditTest, SetLayerObjectWritesStraightIntoTheStrips)
{
    // The name follows the object only if there is one to read. No id gives "empty", a named
    // object gives its name, and an unknown id or an object without a name is stored while the
    // layer keeps the name it had. An unknown strip or layer changes nothing.
    addRoot(makeObject(QStringLiteral("NAMED"), QStringLiteral("violin")));
    addRoot(makeObject(QStringLiteral("NONAME")))->removeObjectForKey(TCKey("name"));
    struct Case
    {
        const char *what;
        std::optional<QString> objectID;
        bool knownStrip;
        bool knownLayer;
        std::optional<QString> storedID;
        QString name;
    };
    const Case cases[] = {
        {"no id", std::nullopt, true, true, std::nullopt, QStringLiteral("empty")},
        {"named object", QStringLiteral("NAMED"), true, true, QStringLiteral("NAMED"), QStringLiteral("violin")},
        {"object without a name", QStringLiteral("NONAME"), true, true, QStringLiteral("NONAME"),
            QStringLiteral("before")},
        {"unknown id", QStringLiteral("GHOST"), true, true, QStringLiteral("GHOST"), QStringLiteral("before")},
        {"unknown strip", QStringLiteral("NAMED"), false, true, QStringLiteral("OLD"), QStringLiteral("before")},
        {"unknown layer", QStringLiteral("NAMED"), true, false, QStringLiteral("OLD"), QStringLiteral("before")},
    };
    QString stripID;
    step([&] { stripID = doc.strips().addStrip(); });
    undo.removeAllActions();
    for (const Case &c : cases) {
        // Works on a copy of the strips and writes it back, so every case starts from the same
        // layer with the id "OLD" and the name "before".
        QList<Strip> strips = doc.strips().strips();
        strips[0].layers[0].name = QStringLiteral("before");
        strips[0].layers[0].objectID = QStringLiteral("OLD");
        doc.strips().setStrips(strips);
        // Noted after the strips were reset, so the comparison covers the one call below.
        const qint64 structure = pool().structureRevision();
        const qint64 tree = pool().poolTreeRevision;
        pool().setLayerObject(c.objectID, c.knownStrip ? stripID : QStringLiteral("nope"),
            c.knownLayer ? strips[0].layers[0].id : QStringLiteral("nope"));
        const StripLayer &layer = doc.strips().strips().at(0).layers.at(0);
        EXPECT_EQ(layer.objectID, c.storedID) << c.what;
        EXPECT_EQ(layer.name, c.name) << c.what;
        // The call neither refreshes nor registers undo. Whoever uses it for an edit has to do
        // both, as the test before does with registerNewObjectUndo.
        EXPECT_EQ(pool().structureRevision(), structure) << c.what;
        EXPECT_EQ(pool().poolTreeRevision, tree) << c.what;
        EXPECT_FALSE(undo.canUndo()) << c.what;
    }
}

// MARK: Subtree snapshot

TEST_F(PoolEditTest, SnapshotBringsBackTheDataTheFormLeavesOut)
{
    const TesselObjectPtr sequence = makeObject(QStringLiteral("SEQ"), QStringLiteral("tessel1"));
    const auto envelope = TesselObject::make<Envelope>();
    envelope->adoptIdentity(QStringLiteral("ENV"));
    envelope->setSampleData(floats({0.25f, 0.5f, 1.0f}));
    sequence->addSubObject(envelope, false);
    // A second envelope that holds frames but was given no sample data, so both ways of filling
    // one have to come back.
    const auto framesOnly = TesselObject::make<Envelope>();
    framesOnly->adoptIdentity(QStringLiteral("FRAMES"));
    framesOnly->setEnvelope(numbers({0.1, 0.2}));
    sequence->addSubObject(framesOnly, false);
    const auto fft = TesselObject::make<FFT>();
    fft->adoptIdentity(QStringLiteral("FFT"));
    fft->setBinCount(2);
    fft->setSampleRate(48000);
    fft->setMagnitudeData(floats({1, 2, 3, 4, 5, 6}));
    fft->setPhaseData(floats({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
    fft->setChannelMagnitudeData({floats({1, 2, 3, 4, 5, 6}), floats({6, 5, 4, 3, 2, 1})});
    // The two channels hold their 1 in different places, so channels that came back exchanged
    // would show.
    fft->setChannelPhaseData({floats({0, 0, 0, 0, 0, 1}), floats({1, 0, 0, 0, 0, 0})});
    fft->setIsEdited(true);
    sequence->addSubObject(fft, false);
    const auto contour = TesselObject::make<PitchContour>();
    contour->adoptIdentity(QStringLiteral("PC"));
    contour->setPitchContour(numbers({60, 61.5, 62}));
    sequence->addSubObject(contour, false);

    const SubtreeSnapshot snapshot = DocumentPool::snapshotBlob(*sequence);
    ASSERT_TRUE(snapshot.isValid());
    // Shared, not copied.
    EXPECT_EQ(snapshot.bulkData().value(QStringLiteral("FFT")).magnitude.data(), fft->magnitudeData().data());

    // The expected values are taken now, because the lines below overwrite them on the source. As
    // the snapshot shares these blocks, giving the source new data must replace its block and not
    // write into the shared one.
    const TCByteBlock samples = envelope->sampleData();
    const TCByteBlock magnitude = fft->magnitudeData();
    const TCByteBlock phase = fft->phaseData();
    const std::vector<TCByteBlock> channelMagnitudes = fft->channelMagnitudeData();
    const std::vector<TCByteBlock> channelPhases = fft->channelPhaseData();
    const std::uint64_t frames = fft->frameCount();
    // Data, bin count, sample rate and name of the source all change, so a restore that reached
    // back to the living objects would bring the wrong values.
    envelope->setSampleData(floats({9}));
    framesOnly->setEnvelope(numbers({7}));
    fft->setMagnitudeData(floats({0}));
    fft->setPhaseData({});
    fft->setChannelMagnitudeData({});
    fft->setChannelPhaseData({});
    fft->setBinCount(1);
    fft->setSampleRate(1);
    contour->setPitchContour(numbers({1}));
    sequence->setValueForKey(TCValue(QStringLiteral("changed")), TCKey("name"));

    const TesselObjectPtr restored = snapshot.restore();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->uuid(), QStringLiteral("SEQ"));
    EXPECT_EQ(restored->valueForKey(u"name").text(), QStringLiteral("tessel1"));
    // Looks the children up by id, so the checks do not depend on the order in which they come
    // back.
    QHash<QString, TesselObjectPtr> byID;
    for (const TesselObjectPtr &c : restored->subObjects())
        byID.insert(c->uuid(), c);
    const auto restoredEnvelope = std::dynamic_pointer_cast<Envelope>(byID.value(QStringLiteral("ENV")));
    const auto restoredFrames = std::dynamic_pointer_cast<Envelope>(byID.value(QStringLiteral("FRAMES")));
    const auto restoredFFT = std::dynamic_pointer_cast<FFT>(byID.value(QStringLiteral("FFT")));
    const auto restoredContour = std::dynamic_pointer_cast<PitchContour>(byID.value(QStringLiteral("PC")));
    // A cast gives null if the object came back as a plain one, so this also proves that the
    // classes were restored, and it keeps the lines below from using a null pointer.
    ASSERT_TRUE(restoredEnvelope && restoredFrames && restoredFFT && restoredContour);
    EXPECT_EQ(restoredEnvelope->sampleData().toByteArray(), samples.toByteArray());
    EXPECT_EQ(restoredFrames->envelope(), TCValue(numbers({0.1, 0.2})));
    EXPECT_EQ(restoredFFT->magnitudeData().toByteArray(), magnitude.toByteArray());
    EXPECT_EQ(restoredFFT->phaseData().toByteArray(), phase.toByteArray());
    // The sizes have to hold before the loop reads two channels by index.
    ASSERT_EQ(restoredFFT->channelMagnitudeData().size(), 2u);
    ASSERT_EQ(restoredFFT->channelPhaseData().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(restoredFFT->channelMagnitudeData()[i].toByteArray(), channelMagnitudes[i].toByteArray());
        EXPECT_EQ(restoredFFT->channelPhaseData()[i].toByteArray(), channelPhases[i].toByteArray());
    }
    EXPECT_EQ(restoredFFT->binCount(), 2u);
    EXPECT_EQ(restoredFFT->sampleRate(), 48000);
    EXPECT_EQ(restoredFFT->frameCount(), frames);
    EXPECT_EQ(restoredFFT->channelCount(), 2u);
    EXPECT_TRUE(restoredFFT->isEdited());
    EXPECT_EQ(restoredContour->pitchContour(), TCValue(numbers({60, 61.5, 62})));
}

TEST_F(PoolEditTest, AnInvalidSnapshotRestoresNothing)
{
    // A snapshot that was never taken is a valid thing to ask: it says it is not valid, and its
    // restore gives null instead of an empty object.
    EXPECT_FALSE(SubtreeSnapshot().isValid());
    EXPECT_EQ(SubtreeSnapshot().restore(), nullptr);
    // A restored form is not touched by edits of the object it came from.
    const TesselObjectPtr object = makeObject(QStringLiteral("O"));
    object->setValueForKey(TCValue(TCArray{TCValue(1)}), TCKey("list"));
    const SubtreeSnapshot snapshot = DocumentPool::snapshotBlob(*object);
    // Appends to the stored array in place. Storing a new list through the setter would merely
    // replace it and could not show whether the snapshot had kept hold of the same one.
    object->dictionary().findMutable(u"list")->mutableArray().append(TCValue(2));
    EXPECT_EQ(snapshot.form().value(u"list"), TCValue(TCArray{TCValue(1)}));
    EXPECT_EQ(snapshot.restore()->valueForKey(u"list"), TCValue(TCArray{TCValue(1)}));
}

} // namespace
