/*
 * Checks what creating an event on the canvas leaves behind: the objects, their stored start,
 * duration and value, the layer's link, the selection, the notice and the undo stack. A test puts
 * a sequence, or an empty layer, on the active strip, then creates through a gesture in an
 * explicit undo group or by a tap during playback. The result is read back from the model, and
 * again after undo and redo where the step itself is the subject. Rows of a table share one
 * document, canvas and undo manager, so each row starts with reset().
 */
#include "EventCreationTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Links/GestureState.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "Values/ContainerTextEditRequest.h"

#include <TesselCore/ObjectModel/Automation.h>

#include <cmath>
#include <limits>

using namespace EventCardsTesting;
using namespace EventCreationTesting;

namespace {

// Adds a one-call set-up of an edited sequence and short readers of stored values; the readers
// dereference their object, so it must not be null.
class EventCreationTest : public EventEditTest
{
protected:
    /// A top-level sequence shown on a new active strip of `containerType`.
    TesselObjectPtr shownSequence(const QString &containerType, const QString &id = QStringLiteral("seq"),
        const QString &name = QStringLiteral("Seq"))
    {
        const TesselObjectPtr sequence = addRoot(make(id));
        sequence->setValueForKey(TCValue(name), TCKey("name"));
        // The strip finds its sequence by id, so the id handed to addStrip has to be the one the
        // root was made with. Activating the strip directs the next creation at this sequence.
        activate(addStrip(containerType, id));
        return sequence;
    }

    // A created event is appended, so right after a creation the last child is the new one. Null
    // for a sequence without children.
    TesselObjectPtr lastChild(const TesselObjectPtr &sequence)
    {
        return sequence->subObjects().empty() ? nullptr : sequence->subObjects().back();
    }

    static double number(const TesselObjectPtr &object, const char *key)
    {
        return object->valueForKey(QString::fromLatin1(key)).realValue();
    }

    static QString text(const TesselObjectPtr &object, const char *key)
    {
        return object->valueForKey(QString::fromLatin1(key)).text();
    }
};

// On a layer with no object, creation first has to make a sequence and link the layer to it.
// Sequence, link and event must come and go as one undo step, since a partial undo would leave an
// empty sequence or a layer naming an object that is gone.
TEST_F(EventCreationTest, AnEmptyLayerGetsANamedSequenceAndOneUndoRemovesBoth)
{
    struct Case
    {
        const char *containerType;
        const char *existingName; // a root already in the pool, or null
        bool automation;
        const char *sequenceName;
        const char *actionName;
        const char *shapePrefix; // null: no shape keys
    };
    // Numbers go on from the highest one in the pool: with "auto4" present the new automation is
    // "auto5", without it "auto1". The Panning row also gets an automation, but its shape keys
    // start with "pan" instead of "auto".
    const Case cases[] = {
        {"Volume", nullptr, false, "tessel1", "New Sequence", nullptr},
        {"Automation", nullptr, true, "auto1", "New Automation", "auto"},
        {"Automation", "auto4", true, "auto5", "New Automation", "auto"},
        {"Panning", nullptr, true, "auto1", "New Automation", "pan"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.containerType + std::string(" ") + (c.existingName ? c.existingName : "-"));
        reset();
        if (c.existingName)
            addRoot(make(QStringLiteral("existing")))
                ->setValueForKey(TCValue(QString::fromLatin1(c.existingName)), TCKey("name"));
        const std::size_t rootsBefore = doc.model().objects().size();
        const auto [stripID, layerID] = addStrip(QString::fromLatin1(c.containerType), std::nullopt);
        activate({stripID, layerID});

        createInGesture(2, 0);
        expectUniqueIDs("created");
        ASSERT_EQ(doc.model().objects().size(), rootsBefore + 1);
        const TesselObjectPtr sequence = doc.model().objects().back();
        EXPECT_EQ(dynamic_cast<Automation *>(sequence.get()) != nullptr, c.automation);
        EXPECT_EQ(text(sequence, "name"), QString::fromLatin1(c.sequenceName));
        EXPECT_EQ(canvas().layer(stripID, layerID)->objectID, sequence->uuid());
        // An automation's legato points begin at 0, so a point there may join the new one.
        ASSERT_EQ(doc.strips().selection().size(), 1);
        // Creation leaves just the new event selected, so its id leads to it even when the
        // automation holds a second point.
        const TesselObjectPtr event = object(*doc.strips().selection().begin());
        ASSERT_TRUE(event);
        EXPECT_EQ(event->superObject(), sequence);
        EXPECT_TRUE(text(event, "name").startsWith(u"tessel"));
        EXPECT_EQ(event->absoluteStart(), 2);
        // Recorded instead of fixed, as an automation may have one child more; redo has to bring
        // back the same number.
        const std::size_t children = sequence->subObjects().size();
        if (c.shapePrefix) {
            const QString prefix = QString::fromLatin1(c.shapePrefix);
            EXPECT_EQ(event->valueForKey(prefix + QStringLiteral("Shape")).text(), QStringLiteral("power"));
            const TCValue exponent = event->valueForKey(prefix + QStringLiteral("Exp"));
            EXPECT_TRUE(exponent.isInteger());
            EXPECT_EQ(exponent.integerValue(), 1);
        }
        // createInGesture closes the gesture with "New Event", yet the step carries the name of
        // the larger change, the new sequence.
        EXPECT_EQ(undo.undoActionName(), QString::fromLatin1(c.actionName));

        ASSERT_TRUE(undo.undo());
        expectUniqueIDs("undone");
        EXPECT_EQ(doc.model().objects().size(), rootsBefore);
        // The link goes with the sequence; had it stayed, the layer would name a missing object
        // and refuse the next creation.
        EXPECT_FALSE(canvas().layer(stripID, layerID)->objectID);
        EXPECT_FALSE(undo.canUndo());

        // Undo and redo alternate for as long as the user likes.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(undo.redo());
            expectUniqueIDs("redone");
            // Compared with the pointer held since the creation: redo must put back this object,
            // not a copy under the same id.
            ASSERT_EQ(doc.model().objects().back(), sequence);
            EXPECT_EQ(sequence->subObjects().size(), children);
            EXPECT_EQ(canvas().layer(stripID, layerID)->objectID, sequence->uuid());
            ASSERT_TRUE(undo.undo());
            EXPECT_EQ(doc.model().objects().size(), rootsBefore);
            EXPECT_FALSE(canvas().layer(stripID, layerID)->objectID);
        }
    }
}

// The sequence is named before the event and counts towards the next number: an empty pool gives
// tessel1, and with that name taken the event becomes tessel2.
TEST_F(EventCreationTest, OnAnEmptyVolumeLayerTheSequenceAndTheEventTakeTheNextTwoNumbers)
{
    activate(addStrip(QStringLiteral("Volume"), std::nullopt));
    createInGesture(1, -6);
    ASSERT_EQ(doc.model().objects().size(), 1u);
    const TesselObjectPtr sequence = doc.model().objects().front();
    EXPECT_EQ(text(sequence, "name"), QStringLiteral("tessel1"));
    EXPECT_EQ(text(lastChild(sequence), "name"), QStringLiteral("tessel2"));
    EXPECT_EQ(number(lastChild(sequence), "volume"), -6);
}

TEST_F(EventCreationTest, StartDurationAndValueFollowTheirLimits)
{
    struct Case
    {
        const char *containerType;
        double seconds;
        double value;
        // Absent and zero differ: without a duration the event gets 1 s, while a given 0.0 is
        // raised to the minimum of 0.001 s.
        std::optional<double> duration;
        double start;
        double length;
        const char *key;
        double stored;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A start of -2 is stored as 0, and so is a NaN start. Durations of 0, -4 and NaN become
    // 0.001, while 0.0015 lies above the minimum and is kept. Opacity is held within 0 to 100, so
    // 150 gives 100 and -5 gives 0.
    const Case cases[] = {
        {"Volume", -2, -6, std::nullopt, 0, 1, "volume", -6},
        {"Volume", 3, 0, 0.0, 3, 0.001, "volume", 0},
        {"Volume", 3, 0, 0.001, 3, 0.001, "volume", 0},
        {"Volume", 3, 0, 0.0015, 3, 0.0015, "volume", 0},
        {"Volume", 3, 0, -4.0, 3, 0.001, "volume", 0},
        {"Volume", nan, 0, nan, 0, 0.001, "volume", 0},
        {"Opacity", 1, 150, 2.0, 1, 2, "opacity", 100},
        {"Opacity", 1, -5, 2.0, 1, 2, "opacity", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.containerType) + " " + std::to_string(c.seconds) + " " + std::to_string(c.value));
        reset();
        const TesselObjectPtr sequence = shownSequence(QString::fromLatin1(c.containerType));
        createInGesture(c.seconds, c.value, c.duration);
        const TesselObjectPtr event = lastChild(sequence);
        ASSERT_TRUE(event);
        EXPECT_DOUBLE_EQ(number(event, "start"), c.start);
        EXPECT_DOUBLE_EQ(number(event, "duration"), c.length);
        EXPECT_DOUBLE_EQ(number(event, c.key), c.stored);
    }
}

TEST_F(EventCreationTest, NewEventIsOneStepThatUndoAndRedoTake)
{
    const TesselObjectPtr sequence = shownSequence(QStringLiteral("Volume"));
    adopt(sequence, make(QStringLiteral("old"), 0, 1));
    doc.strips().setSelection({QStringLiteral("old")});
    const qint64 epoch = doc.playback().readinessEditEpoch;
    const qint64 structure = doc.pool().structureRevision();

    createInGesture(4, 0, 2.0);
    expectUniqueIDs("created");
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("New Event"));
    ASSERT_EQ(sequence->subObjects().size(), 2u);
    // Kept to show that redo brings back the same id; a fresh one would break a selection or link
    // that names the event.
    const QString created = sequence->subObjects().back()->uuid();
    EXPECT_GT(doc.playback().readinessEditEpoch, epoch);
    EXPECT_GT(doc.pool().structureRevision(), structure);
    // The sequence grows to the end of its latest event: 4 + 2 = 6.
    EXPECT_DOUBLE_EQ(number(sequence, "duration"), 6);

    ASSERT_TRUE(undo.undo());
    expectUniqueIDs("undone");
    ASSERT_EQ(sequence->subObjects().size(), 1u);
    EXPECT_EQ(doc.strips().selection(), QSet<QString>{QStringLiteral("old")});
    EXPECT_FALSE(undo.canUndo());

    ASSERT_TRUE(undo.redo());
    expectUniqueIDs("redone");
    ASSERT_EQ(sequence->subObjects().size(), 2u);
    EXPECT_EQ(sequence->subObjects().back()->uuid(), created);
}

// Several strips may show one sequence, and an event holds a separate value for each kind of
// strip. The active strip's key gets the given value, the keys of the other strips showing the
// sequence get a default.
TEST_F(EventCreationTest, OtherStripsShowingTheSequenceGetAValueOfTheirOwn)
{
    const TesselObjectPtr sequence = shownSequence(QStringLiteral("Volume"));
    addStrip(QStringLiteral("Opacity"), sequence->uuid());
    addStrip(QStringLiteral("Pitch"), sequence->uuid());
    // This strip shows another object, so its kind must not add a key to the event; hence no
    // positionY below.
    addStrip(QStringLiteral("Annotation"), QStringLiteral("elsewhere"));
    createInGesture(0, -12);
    const TesselObjectPtr event = lastChild(sequence);
    ASSERT_TRUE(event);
    EXPECT_EQ(number(event, "volume"), -12);
    EXPECT_EQ(number(event, "opacity"), 100);
    EXPECT_EQ(number(event, "pitchF"), 0);
    EXPECT_FALSE(event->dictionary().contains(u"positionY"));

    // From the opacity strip's side the volume strip gets 0.
    activate({QStringLiteral("S2"), QStringLiteral("S2L1")});
    // The defaults do not come from the earlier event: its volume was -12, and this one still gets
    // 0.
    createInGesture(1, 40);
    const TesselObjectPtr second = lastChild(sequence);
    EXPECT_EQ(number(second, "opacity"), 40);
    EXPECT_EQ(number(second, "volume"), 0);
}

TEST_F(EventCreationTest, GlissandoAndAnnotationLayersAddTheirOwnParts)
{
    const TesselObjectPtr band = shownSequence(QStringLiteral("Glissando"), QStringLiteral("band"));
    createInGesture(0, 60);
    const TesselObjectPtr note = lastChild(band);
    ASSERT_TRUE(note);
    // A new glissando is flat: both edges of the band start on the same frequency.
    EXPECT_NEAR(number(note, "frequencyB"), number(note, "frequency"), 1e-9);
    EXPECT_GT(number(note, "frequency"), 0);
    EXPECT_FALSE(doc.strips().textEditRequest().isValid());

    const TesselObjectPtr notes = shownSequence(QStringLiteral("Annotation"), QStringLiteral("notes"));
    createInGesture(1, 10);
    const TesselObjectPtr remark = lastChild(notes);
    ASSERT_TRUE(remark);
    EXPECT_EQ(doc.strips().selection(), QSet<QString>{remark->uuid()});
    const auto request = doc.strips().textEditRequest().value<ContainerTextEditRequest>();
    EXPECT_EQ(request.id, remark->uuid());
    EXPECT_TRUE(request.isFresh());
}

TEST_F(EventCreationTest, AliasAndLockedSequencesRefuseWithTheirNotice)
{
    struct Case
    {
        const char *name; // null: nameless
        bool alias;
        const char *notice;
    };
    const Case cases[] = {
        {"Jelly", true, "\"Jelly\" is an alias — create the event in the original instead."},
        {nullptr, true, "\"This alias\" is an alias — create the event in the original instead."},
        {"Kept", false, "\"Kept\" is locked."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.notice);
        reset();
        const TesselObjectPtr sequence
            = c.alias ? TesselObjectPtr(make<AliasSequence>(QStringLiteral("seq"))) : make(QStringLiteral("seq"));
        if (c.name)
            put(sequence, "name", TCValue(QString::fromLatin1(c.name)));
        else
            sequence->dictionary().remove(u"name");
        if (!c.alias)
            put(sequence, "locked", TCValue(true));
        addRoot(sequence);
        activate(addStrip(QStringLiteral("Volume"), sequence->uuid()));

        // Called without a gesture or an undo group around it, so the undo check below sees what
        // createEvent itself registers.
        canvas().createEvent(1, 0);
        // The dash in the notices lies outside Latin-1, so the expected text has to be read as
        // UTF-8.
        EXPECT_EQ(doc.notices().functionNotice(), QString::fromUtf8(c.notice));
        EXPECT_TRUE(sequence->subObjects().empty());
        EXPECT_EQ(doc.model().objects().size(), 1u);
        EXPECT_FALSE(undo.canUndo());
    }
}

// An id that leads nowhere is not the same as no id: the layer counts as taken, so no sequence is
// made for it and its id is not overwritten.
TEST_F(EventCreationTest, ALayerNamingAMissingObjectGetsNoSequence)
{
    activate(addStrip(QStringLiteral("Volume"), QStringLiteral("gone")));
    createInGesture(1, 0);
    EXPECT_TRUE(doc.model().objects().empty());
    EXPECT_EQ(canvas().activeLayer()->objectID, QStringLiteral("gone"));
    EXPECT_FALSE(canvas().bootstrapActiveLayerSequence());
    // The group opened by inEvent stayed empty, and an empty group must not become an undo step.
    EXPECT_FALSE(undo.canUndo());

    // No active layer at all: nothing either.
    doc.strips().setActiveStripID(std::nullopt);
    EXPECT_FALSE(canvas().bootstrapActiveLayerSequence());
}

// The tap time is on the document's axis and the stored start on the sequence's, so the start is
// max(0, tap - sequence start): 12 - 5 = 7, 3.5 - 0 = 3.5, and 2 - 5 = -3 is raised to 0.
TEST_F(EventCreationTest, ReturnTapLandsOnTheSequenceAxisAtThePlayhead)
{
    struct Case
    {
        double sequenceStart;
        double tap;
        double localStart;
    };
    const Case cases[] = {{5, 12, 7}, {0, 3.5, 3.5}, {5, 2, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.sequenceStart) + " " + std::to_string(c.tap));
        reset();
        const TesselObjectPtr sequence = shownSequence(QStringLiteral("Volume"));
        put(sequence, "start", TCValue(c.sequenceStart));
        adopt(sequence, make(QStringLiteral("first"), 0, 1));
        doc.playback().setIsPlaying(true);

        bool added = false;
        // No gesture goes round the tap, so it has to name the undo step itself.
        inEvent([&] { added = canvas().tapEventDuringPlayback(c.tap, 0.5); });
        EXPECT_TRUE(added);
        expectUniqueIDs("tapped");
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("New Event"));
        const TesselObjectPtr event = lastChild(sequence);
        ASSERT_EQ(sequence->subObjects().size(), 2u);
        EXPECT_DOUBLE_EQ(number(event, "start"), c.localStart);
        EXPECT_DOUBLE_EQ(number(event, "duration"), 0.5);
        // Where the layer draws it: the playhead, unless that lay before the sequence.
        const ContainerEvent *card = this->card(canvas().events(), event->uuid());
        ASSERT_TRUE(card);
        // Card starts are relative to the sequence: 7 + 5 gives back the tap at 12, and the early
        // tap is drawn at 0 + 5 = 5, not at 2.
        EXPECT_DOUBLE_EQ(
            card->start + canvas().loadedObjectAbsoluteStart(sequence->uuid()), std::max(c.tap, c.sequenceStart));
        // reset() does not touch playback, so the row stops it itself.
        doc.playback().setIsPlaying(false);
    }
}

TEST_F(EventCreationTest, ReturnTapIsRefusedWhenStoppedWithoutSequenceOrIntoAnAlias)
{
    // Stopped.
    const TesselObjectPtr sequence = shownSequence(QStringLiteral("Opacity"));
    EXPECT_FALSE(canvas().tapEventDuringPlayback(1, 1));
    EXPECT_TRUE(sequence->subObjects().empty());

    // Playing onto an empty layer: no sequence is made for a tap.
    doc.playback().setIsPlaying(true);
    activate(addStrip(QStringLiteral("Volume"), std::nullopt));
    EXPECT_FALSE(canvas().tapEventDuringPlayback(1, 1));
    EXPECT_EQ(doc.model().objects().size(), 1u);

    // Into an alias sequence: the notice, and no empty step.
    const TesselObjectPtr jelly = addRoot(make<AliasSequence>(QStringLiteral("jelly")));
    put(jelly, "name", TCValue(QStringLiteral("Jelly")));
    activate(addStrip(QStringLiteral("Volume"), jelly->uuid()));
    bool added = true;
    inEvent([&] { added = canvas().tapEventDuringPlayback(1, 1); });
    EXPECT_FALSE(added);
    EXPECT_EQ(doc.notices().functionNotice(),
        QStringLiteral("\"Jelly\" is an alias — create the event in the original instead."));
    EXPECT_FALSE(undo.canUndo());

    // The opacity strip's taps carry full opacity.
    activate({QStringLiteral("S1"), QStringLiteral("S1L1")});
    EXPECT_TRUE(canvas().tapEventDuringPlayback(1, 1));
    EXPECT_EQ(number(lastChild(sequence), "opacity"), 100);

    // A tap during a drag joins the drag's step rather than closing it as "New Event".
    undo.removeAllActions();
    inEvent([&] {
        canvas().beginGesture();
        EXPECT_TRUE(canvas().tapEventDuringPlayback(2, 1));
        // The tap must leave the open gesture open; closing it would split the drag into two
        // steps.
        EXPECT_TRUE(doc.gesture().isUnderWay());
        canvas().endGesture(QStringLiteral("Move"));
    });
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Move"));
    ASSERT_TRUE(undo.undo());
    // Undo takes the event tapped during the drag and keeps the one tapped before it.
    EXPECT_EQ(sequence->subObjects().size(), 1u);
}

// Layers are emptied by the object they show, wherever they sit, and layers showing something else
// are left alone.
TEST_F(EventCreationTest, EmptyingLayersIsUndoneAndRedoneAndNothingToEmptyRegistersNothing)
{
    const TesselObjectPtr shown = addRoot(make(QStringLiteral("shown")));
    const TesselObjectPtr other = addRoot(make(QStringLiteral("other")));
    const auto first = addStrip(QStringLiteral("Volume"), shown->uuid(), QStringLiteral("shown"));
    const auto second = addStrip(QStringLiteral("Pitch"), other->uuid(), QStringLiteral("other"));
    // The same object on a second strip, next to a layer with another one: emptying has to find
    // both places and spare the neighbour.
    const QString third = addLayer(second.first, QStringLiteral("Pitch"), shown->uuid(), QStringLiteral("shown"));

    inEvent([&] { canvas().emptyLayers({QStringLiteral("nobody"), QStringLiteral("")}); });
    EXPECT_FALSE(undo.canUndo());

    inEvent([&] {
        canvas().emptyLayers({shown->uuid()});
        undo.setActionName(QStringLiteral("Unfold"));
    });
    const auto shows
        = [&](const std::pair<QString, QString> &at) { return canvas().layer(at.first, at.second)->objectID; };
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(shows(first));
        EXPECT_FALSE(shows({second.first, third}));
        EXPECT_EQ(canvas().layer(first.first, first.second)->name, QStringLiteral("empty"));
        EXPECT_EQ(shows(second), other->uuid());
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Unfold"));

        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(shows(first), shown->uuid());
        EXPECT_EQ(shows({second.first, third}), shown->uuid());
        EXPECT_EQ(shows(second), other->uuid());
        ASSERT_TRUE(undo.redo());
    }
}

// What follows the prefix must be a whole number to count, and 0 stands for none found. "-3" does
// not raise the highest above 0, "+5" reads as 5, and "12x" and " 7" are passed over, which leaves
// 4 in the last row.
TEST_F(EventCreationTest, HighestNumberCountsOnlyWholeNumbersAfterThePrefix)
{
    struct Case
    {
        QStringList names;
        qint64 highest;
    };
    const Case cases[] = {
        {{QStringLiteral("tessel")}, 0},
        {{QStringLiteral("tesselA2")}, 0},
        {{QStringLiteral("tessel-3")}, 0},
        {{QStringLiteral("tessel+5")}, 5},
        {{QStringLiteral("tessel4"), QStringLiteral("tessel12x"), QStringLiteral("tessel 7")}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names.join(u',').toStdString());
        reset();
        const TesselObjectPtr root = addRoot(make(QStringLiteral("root")));
        for (qsizetype i = 0; i < c.names.size(); ++i) {
            // The names sit on children, so the search has to go below the roots.
            const TesselObjectPtr child = adopt(root, make(QStringLiteral("c%1").arg(i)));
            put(child, "name", TCValue(c.names[i]));
        }
        EXPECT_EQ(doc.pool().highestExistingNumber(QStringLiteral("tessel")), c.highest);
    }
}

} // namespace
