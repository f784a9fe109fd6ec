// Edits of every child of a sequence too large to walk on one thread: the list written in one call
// and the in-place restore give what the same edits one child at a time give.
#include "ObjectModelTestSupport.h"

#include <TesselCore/ObjectModel/TOPreparedChildValues.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCParallelChunks.h>

#include <QtCore/QHash>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <string_view>
#include <thread>
#include <vector>

using namespace ObjectModelTest;

namespace {

constexpr int Large = 6000;

/// A sequence of `count` events; every 97th carries a glissando whose slope follows its duration,
/// and every 89th is itself a sequence of two (with "resizingX" when `resizing`).
TesselObjectPtr largeSequence(int count, bool resizing = false)
{
    std::vector<TesselObjectPtr> children;
    children.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        TesselObjectPtr child;
        if (i % 89 == 88) {
            child = makeSequence(i * 0.25, {makeEvent(0, 0.1), makeEvent(0.1, 0.1)});
            if (resizing)
                child->setValueForKey(TCValue(true), "resizingX");
        } else {
            child = makeEvent(i * 0.25, 0.2);
        }
        child->setValueForKey(TCValue(double(i % 7)), "volume");
        if (i % 97 == 3) {
            child->setValueForKey(TCValue(440), "frequency");
            child->setValueForKey(TCValue(2), "pitchRange");
            child->setValueForKey(TCValue(0.5), "pitchSlope");
        }
        children.push_back(std::move(child));
    }
    return makeSequence(0, children);
}

/// The forms of the whole tree: equal forms, equal trees (ids included).
TCValue formOf(const TesselObject &object)
{
    return TCValue(object.xmlDictionary());
}

/// Each change notification as (the index of its sender among `order`, key).
struct Posted
{
    std::vector<std::pair<std::ptrdiff_t, QString>> entries;
};

/// Where each object stands in `order`.
QHash<const void *, std::ptrdiff_t> placesIn(const TesselObjectList &order)
{
    QHash<const void *, std::ptrdiff_t> places;
    for (std::size_t i = 0; i < order.size(); ++i)
        places.insert(order[i].get(), std::ptrdiff_t(i));
    return places;
}

Posted postedBy(const NotificationRecorder &recorder, const TesselObjectList &order)
{
    const QHash<const void *, std::ptrdiff_t> places = placesIn(order);
    Posted posted;
    for (const NotificationRecorder::Entry &entry : recorder.entries())
        posted.entries.emplace_back(places.value(entry.sender, -1), entry.key);
    return posted;
}

/// The sequence's children and each of their children, in order.
TesselObjectList everyObject(const TesselObject &sequence)
{
    TesselObjectList all;
    for (const TesselObjectPtr &child : sequence.subObjects()) {
        all.push_back(child);
        for (const TesselObjectPtr &grandchild : child->subObjects())
            all.push_back(grandchild);
    }
    return all;
}

TEST(LargeSequenceEdits, ChunksCoverEveryIndexOnceAndNestedCallsFinish)
{
    for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(1500), std::size_t(100000)}) {
        std::vector<std::atomic<int>> visits(count);
        const auto visit = [&](std::size_t begin, std::size_t end) {
            ASSERT_LE(begin, end);
            ASSERT_LE(end, count);
            for (std::size_t i = begin; i < end; ++i)
                visits[i].fetch_add(1);
        };
        TCParallelChunks(count, 1000, visit);
        TCParallelPass(count, visit);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(visits[i].load(), 2) << "index " << i << " of " << count;
    }
    // Every chunk of an outer call makes calls of its own, on whatever thread runs it: each caller
    // takes the chunks no helper has begun, so none waits on a helper that waits in turn.
    std::atomic<std::size_t> inner = 0;
    TCParallelChunks(64, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            TCParallelChunks(4000, 100, [&](std::size_t b, std::size_t e) { inner.fetch_add(e - b); });
    });
    EXPECT_EQ(inner.load(), 64u * 4000u);
}

// Each thread keeps a few freed blocks of every small size for itself until it ends: blocks of a
// closed document, scattered through the freed heap, each holding a page. Idle helpers end when
// asked, and take what they kept with them.
TEST(LargeSequenceEdits, IdleHelpersEndWhenAsked)
{
    static std::atomic<int> made = 0;
    static std::atomic<int> ended = 0;
    struct Kept
    {
        Kept() { made.fetch_add(1); }
        ~Kept() { ended.fetch_add(1); }
    };
    const std::thread::id caller = std::this_thread::get_id();
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    TCParallelChunks(256, 1, [caller, patience](std::size_t, std::size_t) {
        if (std::this_thread::get_id() == caller) {
            // Leaves the chunks to the helpers until one has run.
            while (made.load() == 0 && std::chrono::steady_clock::now() < patience)
                std::this_thread::yield();
            return;
        }
        thread_local Kept kept;
        (void)kept;
    });
    if (made.load() == 0)
        GTEST_SKIP() << "no helper thread ran a chunk";
    // A helper may still be leaving its last chunk.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!TCParallelChunksEndIdleThreads() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(ended.load(), made.load()) << "helpers still running";
}

TEST(LargeSequenceEdits, WritingAKeyOfManyObjectsGivesWhatWritingEachInTurnGives)
{
    struct Case
    {
        const char *what;
        const char *key;
        bool resizing;
        std::function<TCValue(const TesselObject &, std::size_t index)> value;
    };
    const Case cases[] = {
        // The slope follows on the glissandi; the nested sequences (not resizing) take it as given.
        {"a duration", "duration", false, [](const TesselObject &, std::size_t) { return TCValue(0.4); }},
        // Resizing sequences rescale their children, which the list also holds: one by one.
        {"a duration beside resizing sequences", "duration", true,
            [](const TesselObject &, std::size_t) { return TCValue(0.4); }},
        // Refused (not finite) and removed (none) values among the others.
        {"durations refused and removed", "duration", false,
            [](const TesselObject &, std::size_t i) {
                return i % 5 == 0 ? TCValue(std::numeric_limits<double>::quiet_NaN())
                                  : (i % 11 == 0 ? TCValue() : TCValue(0.1 + double(i % 3)));
            }},
        // Clamped where the rules say, read from each object's own value.
        {"a start from each one's own", "start", false,
            [](const TesselObject &object, std::size_t) {
                return TCValue(object.valueForKey(u"start").realValue() - 100);
            }},
        {"a key none holds yet", "gain", false, [](const TesselObject &, std::size_t i) { return TCValue(double(i)); }},
        // A key whose write couples others goes one by one all through.
        {"a frequency", "frequency", false, [](const TesselObject &, std::size_t) { return TCValue(220); }},
    };
    for (const Case &c : cases) {
        const TesselObjectPtr together = largeSequence(Large, c.resizing);
        const TesselObjectPtr inTurn = TesselObject::objectFromXMLDictionary(together->xmlDictionary());
        ASSERT_EQ(formOf(*together), formOf(*inTurn)) << c.what;
        const TesselObjectList both[] = {everyObject(*together), everyObject(*inTurn)};
        const TCKey key(QString::fromLatin1(c.key));
        const QHash<const void *, std::ptrdiff_t> places[] = {placesIn(both[0]), placesIn(both[1])};
        const auto valueFor = [&](int tree) {
            return [&c, &places, tree](const TesselObject &object) {
                return c.value(object, std::size_t(places[tree].value(&object)));
            };
        };
        const auto togetherRevision = together->subtreeRevision();
        (void)together->xmlDictionary(); // a cached form, which the write must drop
        NotificationRecorder seenTogether;
        TesselObject::setValuesForKey(both[0], key, valueFor(0));
        const Posted postedTogether = postedBy(seenTogether, both[0]);
        seenTogether.clear();

        NotificationRecorder seenInTurn;
        const auto inTurnValue = valueFor(1);
        for (const TesselObjectPtr &object : both[1])
            object->setValueForKey(inTurnValue(*object), key);
        const Posted postedInTurn = postedBy(seenInTurn, both[1]);

        EXPECT_EQ(formOf(*together), formOf(*inTurn)) << c.what;
        EXPECT_EQ(postedTogether.entries, postedInTurn.entries) << c.what;
        EXPECT_NE(together->subtreeRevision(), togetherRevision) << c.what;
    }
}

TEST(LargeSequenceEdits, RestoringManyChildrenInPlacePutsBackWhatEachRestoreWould)
{
    const TesselObjectPtr sequence = largeSequence(Large);
    const TCDictionary snapshot = sequence->xmlDictionary();
    const TesselObjectList children = sequence->subObjects();
    for (std::size_t i = 0; i < children.size(); i += 2)
        children[i]->setValueForKey(TCValue(-3.0), "volume");
    children.back()->setValueForKey(TCValue(50.0), "duration");
    children[88]->subObjects().front()->setValueForKey(TCValue("inner"), "name");
    const auto untouched = children[1]->valueRevision();
    const auto subtree = sequence->subtreeRevision();
    (void)sequence->xmlDictionary();

    double latestEnd = 0;
    ASSERT_TRUE(sequence->restoreChildrenInPlaceFromXMLDictionary(snapshot, &latestEnd));
    EXPECT_EQ(sequence->subObjects(), children) << "the same objects, in their places";
    EXPECT_EQ(formOf(*sequence), TCValue(snapshot)) << "the sequence's cached form was dropped";
    EXPECT_EQ(children[1]->valueRevision(), untouched) << "a child that stands is not written";
    EXPECT_GT(sequence->subtreeRevision(), subtree);
    EXPECT_DOUBLE_EQ(latestEnd, children.back()->end());

    // Restoring what stands changes nothing, the sequence included.
    const auto standing = sequence->subtreeRevision();
    ASSERT_TRUE(sequence->restoreChildrenInPlaceFromXMLDictionary(snapshot));
    EXPECT_EQ(sequence->subtreeRevision(), standing);

    // A child moved far down the list, and a refusal there, are found wherever the chunk holds them.
    sequence->moveSubObject(children[10], std::size_t(Large - 10));
    children[20]->setValueForKey(TCValue(9.0), "volume");
    ASSERT_TRUE(sequence->restoreChildrenInPlaceFromXMLDictionary(snapshot));
    EXPECT_EQ(sequence->subObjects(), children);
    EXPECT_EQ(children[20]->valueForKey("volume"), TCValue(double(20 % 7)));

    TCDictionary refused = snapshot;
    TCArray entries = snapshot.value("subObjects").array();
    entries[qsizetype(Large - 30)].mutableDictionary().insert("type", TCValue("Alias"));
    refused.insert("subObjects", TCValue(entries));
    children[5]->setValueForKey(TCValue(9.0), "volume");
    const TCValue before = formOf(*sequence);
    EXPECT_FALSE(sequence->canRestoreChildrenInPlaceFrom(refused));
    EXPECT_FALSE(sequence->restoreChildrenInPlaceFromXMLDictionary(refused));
    EXPECT_EQ(formOf(*sequence), before) << "a refusal changes nothing";
}

// The children's values read ahead from a form, on another thread, restore what reading each entry
// in the restore restores: the same values, the same children written (and no others), the same
// latest end; the values each child gave up are left with them.
TEST(LargeSequenceEdits, ValuesReadAheadRestoreWhatReadingEachEntryRestores)
{
    const struct
    {
        const char *what;
        std::function<void(const TesselObjectList &)> edit;
    } cases[] = {
        {"every other child's volume",
            [](const TesselObjectList &children) {
                for (std::size_t i = 0; i < children.size(); i += 2)
                    children[i]->setValueForKey(TCValue(-3.0), "volume");
            }},
        {"keys added and removed, a nested child's name",
            [](const TesselObjectList &children) {
                for (std::size_t i = 0; i < children.size(); i += 5)
                    children[i]->setValueForKey(TCValue(1.0), "extra");
                for (std::size_t i = 1; i < children.size(); i += 7)
                    children[i]->removeObjectForKey(TCKey("volume"));
                children[88]->subObjects().front()->setValueForKey(TCValue("inner"), "name");
                children.back()->setValueForKey(TCValue(50.0), "duration");
            }},
        {"nothing", [](const TesselObjectList &) {}},
    };
    for (const auto &c : cases) {
        const TCDictionary snapshot = largeSequence(Large)->xmlDictionary();
        const TesselObjectPtr reading = TesselObject::objectFromXMLDictionary(snapshot);
        const TesselObjectPtr readAhead = TesselObject::objectFromXMLDictionary(snapshot);
        std::vector<std::vector<std::uint64_t>> revisions;
        for (const TesselObjectPtr &sequence : {reading, readAhead}) {
            c.edit(sequence->subObjects());
            (void)sequence->xmlDictionary();
            revisions.emplace_back();
            for (const TesselObjectPtr &child : sequence->subObjects())
                revisions.back().push_back(child->subtreeRevision());
        }
        std::shared_ptr<TOPreparedChildValues> prepared;
        std::thread([&] { prepared = TOPreparedChildValues::read(snapshot); }).join();
        ASSERT_TRUE(prepared) << c.what;
        const TCValue givenUp = prepared->valuesAt(0) ? prepared->valuesAt(0)->value("volume") : TCValue();

        double readingEnd = 0;
        double readAheadEnd = 0;
        ASSERT_TRUE(reading->restoreChildrenInPlaceFromXMLDictionary(snapshot, &readingEnd)) << c.what;
        {
            const TOPreparedChildValuesInUse inUse(*prepared);
            ASSERT_TRUE(readAhead->restoreChildrenInPlaceFromXMLDictionary(snapshot, &readAheadEnd)) << c.what;
        }
        EXPECT_EQ(formOf(*readAhead), TCValue(snapshot)) << c.what;
        EXPECT_EQ(formOf(*reading), formOf(*readAhead)) << c.what;
        EXPECT_DOUBLE_EQ(readAheadEnd, readingEnd) << c.what;
        for (std::size_t i = 0; i < revisions[0].size(); ++i)
            ASSERT_EQ(reading->subObjects()[i]->subtreeRevision() != revisions[0][i],
                readAhead->subObjects()[i]->subtreeRevision() != revisions[1][i])
                << c.what << ": child " << i;
        if (std::string_view(c.what) == "every other child's volume") {
            EXPECT_EQ(prepared->valuesAt(0)->value("volume"), TCValue(-3.0)) << "what the first child gave up";
        } else if (std::string_view(c.what) == "nothing") {
            EXPECT_EQ(prepared->valuesAt(0)->value("volume"), givenUp) << "no child gave anything up";
        }
    }
}

// Values read from another form, even an equal one, are not taken; reading stops when cancelled,
// and a sequence too small to restore in chunks is not read ahead.
TEST(LargeSequenceEdits, ValuesReadAheadAreTakenOnlyForTheirOwnForm)
{
    const TCDictionary snapshot = largeSequence(Large)->xmlDictionary();
    TCDictionary equal = snapshot;
    equal.insert("name", snapshot.value("name")); // its own storage, the same values
    ASSERT_FALSE(equal.sharesStorageWith(snapshot));
    const std::shared_ptr<TOPreparedChildValues> prepared = TOPreparedChildValues::read(equal);
    ASSERT_TRUE(prepared);
    EXPECT_TRUE(prepared->isOf(equal));
    EXPECT_FALSE(prepared->isOf(snapshot));

    const TesselObjectPtr sequence = TesselObject::objectFromXMLDictionary(snapshot);
    sequence->subObjects().front()->setValueForKey(TCValue(-3.0), "volume");
    {
        const TOPreparedChildValuesInUse inUse(*prepared);
        ASSERT_TRUE(sequence->restoreChildrenInPlaceFromXMLDictionary(snapshot));
    }
    EXPECT_EQ(formOf(*sequence), TCValue(snapshot));
    EXPECT_EQ(prepared->valuesAt(0)->value("volume"), sequence->subObjects().front()->valueForKey(u"volume"))
        << "left as read";

    const std::atomic<bool> cancelled = true;
    EXPECT_FALSE(TOPreparedChildValues::read(snapshot, &cancelled));
    EXPECT_FALSE(TOPreparedChildValues::read(largeSequence(100)->xmlDictionary()));
}

TEST(LargeSequenceEdits, TheFormOfManyChildrenIsEachChildsFormInStartOrder)
{
    // Plain leaves among nested sequences, their starts out of the children's order: the form
    // lists every child's own form, in start order, each once.
    const TesselObjectPtr sequence = largeSequence(Large);
    std::vector<TesselObjectPtr> children = sequence->subObjects();
    std::vector<TCValue> expected;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const double start = double((i * 7919) % children.size()) * 0.25;
        children[i]->setValueForKey(TCValue(start), "start");
    }
    std::vector<TesselObjectPtr> byStart = children;
    std::stable_sort(byStart.begin(), byStart.end(), [](const TesselObjectPtr &a, const TesselObjectPtr &b) {
        return a->valueForKey(u"start").realValue() < b->valueForKey(u"start").realValue();
    });
    // Written fresh in one call, then each child's again on its own.
    const TCDictionary form = sequence->xmlDictionary();
    for (const TesselObjectPtr &child : byStart) {
        child->setValueForKey(TCValue(1.0), "written");
        child->removeObjectForKey(TCKey("written"));
        expected.push_back(formOf(*child));
    }
    const TCValue *listed = form.findKey(TCKey("subObjects"));
    ASSERT_TRUE(listed && listed->isArray());
    ASSERT_EQ(std::size_t(listed->array().size()), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(listed->array().at(qsizetype(i)), expected[i]) << "child " << i;
}

} // namespace
