/*
 * Checks the questions asked of an object tree and its values: walks up to the root, effective
 * muting, instruments, end times, missing phases, selection conditions and tests on whole sets of
 * ids. Each test builds a small tree, then changes the same objects between checks, so the order
 * of those edits matters. A recurring rule is that text does not stand in for a number or a
 * boolean, even when it looks like one.
 */
#include "../Pool/AliasTestSupport.h"
#include "../Pool/PoolTestSupport.h"

#include "TesselApp/Document/ObjectTreeQueries.h"
#include "TesselApp/Pool/LayersShowing.h"
#include "TesselApp/Strips/Strip.h"

#include <TesselCore/ObjectModel/FFT.h>

using namespace DocumentTesting;
using namespace PoolTesting;
using namespace AliasTesting;

namespace {

class ObjectTreeQueriesTest : public PoolTest
{ };

TEST_F(ObjectTreeQueriesTest, UpwardWalks)
{
    const TesselObjectPtr piece = addRoot(makeObject(QStringLiteral("P"), QStringLiteral("Piece")));
    const TesselObjectPtr sequence = child(piece, QStringLiteral("S"));
    // The name is a number and not text, so the path below shows this object as "untitled".
    sequence->setValueForKey(TCValue(4), TCKey("name"));
    const TesselObjectPtr event = child(sequence, QStringLiteral("E"), QStringLiteral("a"));
    // An object without a parent is its own top-level root.
    EXPECT_EQ(&ObjectTreeQueries::topLevelRoot(*piece), piece.get());
    EXPECT_EQ(&ObjectTreeQueries::topLevelRoot(*event), piece.get());
    EXPECT_EQ(ObjectTreeQueries::poolPath(*event), (QStringList{"Piece", "untitled", "a"}));
    sequence->setValueForKey(TCValue(QStringLiteral("take.wav")), TCKey("audioFile"));
    // The audio file is set on the parent only, so the walk has to leave the event to find it.
    // When no ancestor has the key, as for videoFile, the result is null.
    EXPECT_EQ(ObjectTreeQueries::nearestAncestor(QStringLiteral("audioFile"), *event), sequence);
    EXPECT_EQ(ObjectTreeQueries::nearestAncestor(QStringLiteral("videoFile"), *event), nullptr);
    const std::vector<ValueChainEntry> chain = ObjectTreeQueries::valueChain(*event);
    // The chain runs from the object itself up to its root: E, S, P. Each entry pairs an object
    // with its value revision.
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0], (ValueChainEntry{event.get(), event->valueRevision()}));
    EXPECT_EQ(chain[2].object, piece.get());

    // Muting: a number or the pool's boolean, on the object or above; texts never.
    struct Row
    {
        TCValue eventMuted;
        TCValue sequenceMuted;
        bool muted;
    };
    // In the fourth row the event's text does not end the search, so the 1.0 on the sequence still
    // mutes it. In the last row 0.0 is a number but does not mute.
    const Row rows[] = {
        {TCValue(false), TCValue(true), true},
        {TCValue(qint64(1)), TCValue(), true},
        {TCValue(QStringLiteral("yes")), TCValue(), false},
        {TCValue(QStringLiteral("yes")), TCValue(1.0), true},
        {TCValue(), TCValue(0.0), false},
    };
    for (const Row &row : rows) {
        // A null value stands for an absent key, so it removes the key. Both objects are set or
        // cleared for each row, which keeps a row from seeing the values of the one before.
        for (const auto &[object, value] : {std::pair{event, row.eventMuted}, std::pair{sequence, row.sequenceMuted}})
            value.isNull() ? object->removeObjectForKey(TCKey("muted")) : object->setValueForKey(value, TCKey("muted"));
        EXPECT_EQ(ObjectTreeQueries::isEffectivelyMuted(*event), row.muted)
            << row.eventMuted.debugDescription().toStdString() << " "
            << row.sequenceMuted.debugDescription().toStdString();
    }
}

TEST_F(ObjectTreeQueriesTest, PoolPathsStopAt500Objects)
{
    TesselObjectPtr deepest = addRoot(makeObject(QStringLiteral("D0"), QStringLiteral("n0")));
    // Builds one chain of 600 nested objects, n0 at the top and n599 at the bottom.
    for (int i = 1; i < 600; ++i)
        deepest = child(deepest, QStringLiteral("D") + QString::number(i), QStringLiteral("n") + QString::number(i));
    const QStringList path = ObjectTreeQueries::poolPath(*deepest);
    ASSERT_EQ(path.size(), 500);
    // The limit drops the far end at the root and keeps the nearest 500 objects: 599 - 499 = 100,
    // so the path begins at n100.
    EXPECT_EQ(path.front(), u"n100");
    EXPECT_EQ(path.back(), u"n599");
}

TEST_F(ObjectTreeQueriesTest, InstrumentsSpectraAndEnds)
{
    const TesselObjectPtr parent = addRoot(makeObject(QStringLiteral("P")));
    const TesselObjectPtr event = child(parent, QStringLiteral("E"));
    // The event has its own instrument and the parent only a number, so the event's "flute" wins.
    event->setValueForKey(TCValue(QStringLiteral("flute")), TCKey("csoundInstrument"));
    parent->setValueForKey(TCValue(3), TCKey("csoundInstrumentNumber"));
    EXPECT_EQ(ObjectTreeQueries::csoundInstrumentID(*event), CsoundInstrumentID::name(QStringLiteral("flute")));
    event->removeObjectForKey(TCKey("csoundInstrument"));
    // Now the parent has both keys, and csoundInstrument with 7 goes before csoundInstrumentNumber
    // with 3. The 3 is used only when no csoundInstrument is left on either object.
    parent->setValueForKey(TCValue(7), TCKey("csoundInstrument"));
    EXPECT_EQ(ObjectTreeQueries::csoundInstrumentID(*event), CsoundInstrumentID::number(7));
    parent->removeObjectForKey(TCKey("csoundInstrument"));
    EXPECT_EQ(ObjectTreeQueries::csoundInstrumentID(*event), CsoundInstrumentID::number(3));

    event->setValueForKey(TCValue(1.5), TCKey("start"));
    event->setValueForKey(TCValue(2), TCKey("duration"));
    // Start plus duration: 1.5 + 2 = 3.5. With the duration as the text "2" there is no end at
    // all, since the text is not converted.
    EXPECT_EQ(ObjectTreeQueries::inspectorEnd(*event), std::optional<double>(3.5));
    event->setValueForKey(TCValue(QStringLiteral("2")), TCKey("duration"));
    EXPECT_EQ(ObjectTreeQueries::inspectorEnd(*event), std::nullopt);

    const auto fft = TesselObject::make<FFT>();
    // The magnitudes are present in all three checks, so the answer changes only with the audio
    // file name and then with the phases.
    fft->setMagnitudeData(TCByteBlock::fromByteArray(QByteArray(16, '\1')));
    EXPECT_FALSE(ObjectTreeQueries::needsPhaseOnly(*fft)) << "no audio file name";
    fft->setValueForKey(TCValue(QStringLiteral("take1")), TCKey("audioFile"));
    EXPECT_TRUE(ObjectTreeQueries::needsPhaseOnly(*fft));
    fft->setPhaseData(TCByteBlock::fromByteArray(QByteArray(16, '\2')));
    EXPECT_FALSE(ObjectTreeQueries::needsPhaseOnly(*fft)) << "the phases are there";

    QSet<QString> keys;
    // Keys are added to the caller's set. Only the child was given a duration, so finding it shows
    // that the walk goes down the tree.
    ObjectTreeQueries::collectKeys(*parent, keys);
    EXPECT_TRUE(keys.contains(QStringLiteral("csoundInstrumentNumber")));
    EXPECT_TRUE(keys.contains(QStringLiteral("duration"))) << "the child's keys too";
}

TEST_F(ObjectTreeQueriesTest, SelectionConditionsCompareWithinATolerance)
{
    const TesselObjectPtr event = addRoot(makeObject(QStringLiteral("E")));
    // Writes the volume and then asks a single condition about it, so each call replaces the value
    // left by the one before.
    const auto passes = [&](const TCValue &volume, SelectionComparator comparator, double threshold) {
        event->setValueForKey(volume, TCKey("volume"));
        return ObjectTreeQueries::passes(*event, {SelectionCondition{QStringLiteral("volume"), comparator, threshold}});
    };
    using C = SelectionComparator;
    // The value is below -6 by 1e-10, yet counts as equal to it and passes. In the same way
    // 1.0000000005 equals 1, so it is neither greater than 1 nor different from it, while 1.1 is
    // clearly greater.
    EXPECT_TRUE(passes(TCValue(-6.0000000001), C::greaterOrEqual, -6));
    // As a number -3 would pass, but a text fails the condition.
    EXPECT_FALSE(passes(TCValue(QStringLiteral("-3")), C::greaterOrEqual, -6));
    EXPECT_TRUE(passes(TCValue(1.0000000005), C::equal, 1));
    EXPECT_FALSE(passes(TCValue(1.0000000005), C::notEqual, 1));
    EXPECT_FALSE(passes(TCValue(1.0000000005), C::greater, 1));
    EXPECT_TRUE(passes(TCValue(1.1), C::greater, 1));
    EXPECT_FALSE(passes(TCValue(0.9999999995), C::less, 1));
    EXPECT_TRUE(passes(TCValue(1.0000000005), C::lessOrEqual, 1));
    EXPECT_TRUE(ObjectTreeQueries::passes(*event, {})) << "no conditions";
}

TEST_F(ObjectTreeQueriesTest, AllMutedAndAllLockedSets)
{
    const TesselObjectPtr a = addRoot(makeObject(QStringLiteral("A")));
    const TesselObjectPtr b = addRoot(makeObject(QStringLiteral("B")));
    const TesselObjectPtr inner = child(b, QStringLiteral("BI"));
    // With no ids there is no object to fail the test, so both answers are true.
    EXPECT_TRUE(ObjectTreeQueries::allMuted(doc, {}));
    EXPECT_TRUE(ObjectTreeQueries::allLocked(doc, {}));
    a->setValueForKey(TCValue(true), TCKey("muted"));
    b->setValueForKey(TCValue(qint64(1)), TCKey("muted"));
    EXPECT_TRUE(ObjectTreeQueries::allMuted(doc, {QStringLiteral("A"), QStringLiteral("B")}));
    // BI sits below the muted B but has no value of its own. This differs from isEffectivelyMuted,
    // which also looks at the ancestors.
    EXPECT_FALSE(ObjectTreeQueries::allMuted(doc, {QStringLiteral("A"), QStringLiteral("BI")})) << "own value only";
    // An id that belongs to no object makes the answer false and is not skipped.
    EXPECT_FALSE(ObjectTreeQueries::allMuted(doc, {QStringLiteral("A"), QStringLiteral("NONE")}));
    b->setValueForKey(TCValue(QStringLiteral("1")), TCKey("muted"));
    EXPECT_FALSE(ObjectTreeQueries::allMuted(doc, {QStringLiteral("B")})) << "text never counts";
    b->setValueForKey(TCValue(true), TCKey("locked"));
    EXPECT_TRUE(ObjectTreeQueries::allLocked(doc, {QStringLiteral("B")}));
    EXPECT_FALSE(ObjectTreeQueries::allLocked(doc, {QStringLiteral("BI")})) << "not through an ancestor";

    Strip strip;
    strip.id = QStringLiteral("S1");
    // X is shown in the strip but not asked for below, so its layer must stay out of the result.
    for (const char *shown : {"A", "X", "BI"}) {
        StripLayer layer;
        layer.id = QStringLiteral("L") + QString::fromLatin1(shown);
        layer.objectID = QString::fromLatin1(shown);
        layer.name = QStringLiteral("Layer ") + QString::fromLatin1(shown);
        strip.layers.append(layer);
    }
    // A layer that shows no object must not be reported either.
    strip.layers.append(StripLayer{});
    // The ids are given as BI, A, but the layers come back in the strip's order, LA before LBI.
    const QList<ClearedLayer> layers = layersShowing(strip, {QStringLiteral("BI"), QStringLiteral("A")});
    // Each with the name it had, for an undo to give back.
    EXPECT_EQ(layers, (QList<ClearedLayer>{{"S1", "LA", "A", "Layer A"}, {"S1", "LBI", "BI", "Layer BI"}}));
}

} // namespace
