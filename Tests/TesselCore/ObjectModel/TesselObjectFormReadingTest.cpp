// Reading a form in the order the model writes it shares the form's dictionary, and a form lacking
// initial keys is placed by its layout; these cases pin that the result is the one reading key by
// key gives (the reversed form takes that path).
#include "ObjectModelTestSupport.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/Pot.h>
#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCIdentifier.h>
#include <TesselCore/TCPropertyList.h>

#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

using namespace ObjectModelTest;

namespace {

// Inserts the pairs from last to first into a new dictionary, so {a, b, c} comes out as {c, b, a}
// with the same values. The comparisons below lean on the dictionary keeping the order in which
// its keys were inserted.
TCDictionary reversed(const TCDictionary &form)
{
    TCDictionary out;
    // The index is signed, so an empty form starts it at -1 and the loop does not run at all; an
    // unsigned index would wrap around instead of going below zero.
    for (qsizetype i = form.size() - 1; i >= 0; --i)
        out.insert(form.keyAt(i), form.valueAt(i));
    return out;
}

// Takes the form by value, so the caller's dictionary stays as it was. That lets many cases start
// from one written form and differ from it in a single key.
TCDictionary withValue(TCDictionary form, const char *key, const TCValue &value)
{
    form.insert(TCKey(key), value);
    return form;
}

/// Stores the value under the key in one child's form of the list.
void editChild(TCArray &forms, qsizetype child, const char *key, const TCValue &value)
{
    // The element is replaced whole by a changed copy of its form. The index has to lie within the
    // list, since nothing here checks it.
    forms.mutableBegin()[child] = TCValue(withValue(forms.at(child).dictionary(), key, value));
}

} // namespace

// Reads each form twice, as it stands and with its keys reversed, and expects the same object from
// both. Each case changes the written form in one respect that could tempt an ordered reading to
// go wrong: a value equal to the default but held separately, a renamed or dropped key, a legacy
// type, children, another kind.
TEST(TesselObjectFormReading, InWrittenOrderReadsAsKeyByKey)
{
    TesselObjectPtr event = makeEvent(0.5, 1, "note");
    // Frequency is not among the keys a plain object starts with, so the written form also holds a
    // key beyond the initial ones.
    event->setValueForKey(TCValue(440), "frequency");
    const TCDictionary written = event->xmlDictionary();
    TesselObjectPtr envelope = TesselObject::make<Envelope>();
    envelope->setValueForKey(TCValue("env"), "name");
    TesselObjectPtr sequence = makeSequence(2, {makeEvent(0, 1, "a"), makeEvent(1, 1, "b")});

    struct Case
    {
        const char *what;
        TCDictionary form;
        // True where the object must end up with exactly the form's keys. It is false for forms
        // whose keys the reading drops, renames or may add to; false merely skips the check and
        // does not demand a difference.
        bool keepsTheFormsKeys;
    };
    // The type text is joined at run time and the offset list is built anew, so both equal the
    // defaults in content without being the same stored value. A reading that recognised defaults
    // by identity alone would treat these two forms differently.
    const Case cases[] = {
        {"as written", written, true},
        {"an own type text", withValue(written, "type", TCValue(QStringLiteral("Tessel") + QStringLiteral("Object"))),
            true},
        {"an own default offset list",
            withValue(written, "offsetKeys",
                TCValue(TCArray{TCValue("start"), TCValue("volume"), TCValue("pitch"), TCValue("frequency")})),
            true},
        {"other offset keys", withValue(written, "offsetKeys", TCValue(TCArray{TCValue("start")})), true},
        {"an offset key", withValue(written, "startOffset", TCValue(3)), false},
        {"a legacy key", withValue(written, "audioFileName", TCValue("a.wav")), false},
        {"a legacy type", withValue(written, "type", TCValue("PitchCurve")), true},
        {"a legacy direction", withValue(written, "glissandoDirection", TCValue(1)), false},
        {"children", sequence->xmlDictionary(), true},
        {"another kind", envelope->xmlDictionary(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set up before the readings, so that a change notification sent while an object is being
        // read would be recorded.
        NotificationRecorder recorder;
        const TesselObjectPtr read = TesselObject::objectFromXMLDictionary(c.form);
        const TesselObjectPtr keyByKey = TesselObject::objectFromXMLDictionary(reversed(c.form));
        EXPECT_EQ(read->getType(), keyByKey->getType());
        EXPECT_EQ(read->dictionary(), keyByKey->dictionary());
        EXPECT_TRUE(read->isStructurallyEqualTo(keyByKey.get()));
        // The children live in the object's own list. Asking for the key therefore gives a null
        // value, while the dictionary keeps an empty array in that place, even for the case whose
        // form has children.
        EXPECT_EQ(read->valueForKey("subObjects"), TCValue());
        EXPECT_EQ(read->dictionary().value("subObjects"), TCValue(TCArray()));
        if (c.keepsTheFormsKeys) {
            EXPECT_EQ(read->allKeys(), c.form.keys());
        }
        // Reading is not editing: the revision stays at 0 and no key is announced as changed.
        EXPECT_EQ(read->valueRevision(), 0u);
        EXPECT_TRUE(recorder.changedKeys().isEmpty());
        // A write to the object reaches neither the form nor another object read from it.
        const TesselObjectPtr again = TesselObject::objectFromXMLDictionary(c.form);
        // One write goes through the setter and one straight into the dictionary, because storage
        // shared with the form has to be separated on both routes. The second object is read
        // before these writes, so it would show a leak from either.
        read->setValueForKey(TCValue("edited"), "name");
        read->dictionary().insert("added", TCValue(1));
        EXPECT_EQ(again->valueForKey("name"), c.form.value("name"));
        EXPECT_FALSE(c.form.contains(u"added"));
        EXPECT_FALSE(again->hasValueForKey("added"));
    }
}

// Two children with the id "same" must become two objects. A reading that looked children up by
// id, or took an equal form for one already read, would lose a twin or put one object in the list
// twice.
TEST(TesselObjectFormReading, ChildrenSharingAnIdAreAllKeptAndAnnounced)
{
    // Used twice in the list below, so the twins agree in their name as well as their id.
    const TCDictionary child{{"id", TCValue("same")}, {"name", TCValue("twin")}};
    const TCDictionary form{{"id", TCValue("parent")},
        {"subObjects",
            TCValue(TCArray{TCValue(child), TCValue(child), TCValue(TCDictionary{{"name", TCValue("c")}})})}};
    NotificationRecorder recorder;
    const TesselObjectPtr parent = TesselObject::objectFromXMLDictionary(form);
    ASSERT_EQ(parent->subObjectsCount(), 3u);
    // Compares the pointers and not the contents: the twins are equal in value but have to be
    // separate objects.
    EXPECT_NE(parent->subObjects()[0], parent->subObjects()[1]);
    EXPECT_EQ(parent->subObjects()[0]->uuid(), QStringLiteral("same"));
    EXPECT_EQ(parent->subObjects()[1]->uuid(), QStringLiteral("same"));
    for (const TesselObjectPtr &c : parent->subObjects())
        EXPECT_EQ(c->superObject(), parent);
    // The announcements match the child list in number and order, so the second twin is reported
    // as well.
    EXPECT_EQ(recorder.addedChildren(), parent->subObjects());
}

namespace {

/// The same objects: kinds, values, revisions, children and their parent links.
void expectSameTree(const TesselObjectPtr &read, const TesselObjectPtr &expected)
{
    // A fatal check here leaves this call alone; the caller goes on with the next child. It has to
    // come first, since the lines below dereference both pointers.
    ASSERT_TRUE(read && expected);
    EXPECT_EQ(read->getType(), expected->getType());
    EXPECT_EQ(read->dictionary(), expected->dictionary());
    EXPECT_EQ(read->allKeys(), expected->allKeys());
    EXPECT_EQ(read->valueRevision(), expected->valueRevision());
    EXPECT_EQ(read->subtreeRevision(), expected->subtreeRevision());
    // Has to be fatal: the loop indexes both lists by the count of the first.
    ASSERT_EQ(read->subObjectsCount(), expected->subObjectsCount());
    for (std::size_t i = 0; i < read->subObjectsCount(); ++i) {
        SCOPED_TRACE(testing::Message() << "child " << i);
        // The link is checked against the parent actually reached on the way down, so a child that
        // is in the right list but points to another parent is caught.
        EXPECT_EQ(read->subObjects()[i]->superObject(), read);
        expectSameTree(read->subObjects()[i], expected->subObjects()[i]);
    }
}

/// Opens the bytes, unobserved and then observed, and checks the one top object read.
void checkOpenedObservedAndNot(
    const QByteArray &bytes, const std::function<void(const TesselObjectPtr &, NotificationRecorder *)> &check)
{
    // The bytes are opened afresh in each pass, so the check runs on two separate models. A fatal
    // failure in the first pass returns from the helper, and the observed pass is then not run.
    for (const bool observed : {false, true}) {
        SCOPED_TRACE(observed ? "observed" : "unobserved");
        // Empty in the first pass. In the second it is filled before the opening, so it sees the
        // announcements made during it, and it goes away at the end of the pass.
        std::optional<NotificationRecorder> recorder;
        if (observed)
            recorder.emplace();
        const std::unique_ptr<TesselDocumentModel> model = TesselDocumentModel::fromData(bytes);
        ASSERT_TRUE(model);
        ASSERT_EQ(model->objects().size(), 1u);
        // The recorder is null in the unobserved pass, so a check has to test the pointer before
        // using it. The model outlives the call but not the loop pass; objects must not be
        // expected to have it later.
        check(model->objects().front(), recorder ? &*recorder : nullptr);
    }
}

} // namespace

// Opens a document and compares its tree with the one that reading the same form directly gives,
// revisions and parent links included. The top sequence has ten children: seven plain events at 0
// to 6, a sequence at 7, an automation at 8 and an envelope at 9. The checks below use these
// positions.
TEST(TesselObjectFormReading, AnOpenedDocumentHoldsWhatReadingItsFormsGives)
{
    // Forms of one key layout, so that the later ones are read by what the first ones taught:
    // among them numbers that are not finite under checked keys, and a legacy kind.
    std::vector<TesselObjectPtr> events;
    // Seven events with the same keys in the same order, so that the edits to children 3 to 6 fall
    // on forms whose layout has already been met.
    for (int i = 0; i < 7; ++i) {
        TesselObjectPtr event = makeEvent(i, 1, QStringLiteral("e%1").arg(i));
        event->setValueForKey(TCValue(1.5), "autoExp");
        events.push_back(event);
    }
    TesselObjectPtr inner = makeSequence(10, {makeEvent(0, 1, "deep")});
    events.push_back(inner);
    // A kind with children of its own, and one with none.
    auto automation = TesselObject::make<Automation>();
    for (int p = 0; p < 3; ++p)
        automation->addSubObject(makeEvent(p * 0.5, 0, QStringLiteral("point %1").arg(p)), false);
    // The starts rise through the list (0 to 6, then 10, 20 and 30). Forms are written sorted by
    // start, so a child's index in the form equals its index in the events.
    automation->setValueForKey(TCValue(20), "start");
    events.push_back(automation);
    auto envelope = TesselObject::make<Envelope>();
    envelope->setValueForKey(TCValue(30), "start");
    events.push_back(envelope);
    const TesselObjectPtr sequence = makeSequence(0, events);
    TCDictionary form = sequence->xmlDictionary();
    TCArray children = form.value("subObjects").array();
    const auto edit
        = [&](qsizetype child, const char *key, const TCValue &value) { editChild(children, child, key, value); };
    // The edits go into the form and not the objects, so the values reach the reading just as a
    // file would hold them. They cover not-a-number and both infinities, under three different
    // keys.
    edit(3, "start", TCValue(std::nan("")));
    edit(4, "autoExp", TCValue(std::numeric_limits<double>::infinity()));
    edit(5, "type", TCValue("PitchCurve"));
    edit(6, "duration", TCValue(-std::numeric_limits<double>::infinity()));
    // The edited list is a copy taken out of the form, so it has to be stored back or the edits
    // would be lost.
    form.insert(TCKey("subObjects"), TCValue(children));
    const QByteArray bytes
        = TCPropertyList::writeBinary(TCValue(TCDictionary{{"objects", TCValue(TCArray{TCValue(form)})}}));

    checkOpenedObservedAndNot(bytes, [&](const TesselObjectPtr &read, NotificationRecorder *recorder) {
        // The expected tree is made from the same bytes, read as a plain property list and handed
        // to the object reading. Both sides thus start from values that went through the binary
        // format.
        const TCValue root = TCPropertyList::read(bytes);
        const TesselObjectPtr expected
            = TesselObject::objectFromXMLDictionary(root.dictionary().value("objects").array().at(0).dictionary());
        expectSameTree(read, expected);
        EXPECT_EQ(read->subObjects()[5]->getType(), expected->subObjects()[5]->getType());
        // Equal types alone would also hold if both readings fell back to a plain object. This
        // makes sure that the legacy name really led to another kind.
        EXPECT_NE(read->subObjects()[5]->getType(), QStringLiteral("TesselObject"));
        if (recorder) {
            // Every child is announced, a child's own children before the child.
            std::vector<TesselObjectPtr> announced = recorder->addedChildren();
            // Ten children of the top, one event inside the inner sequence and three automation
            // points: 10 + 1 + 3 = 14. The top object is nobody's child and is not counted.
            const std::size_t each = events.size() + 1 + 3;
            // Twice 14, since the expected tree was read while the recorder was listening too. The
            // model's announcements came first, so the later half is cut off before the order is
            // compared.
            ASSERT_EQ(announced.size(), 2 * each);
            announced.erase(announced.begin() + qsizetype(each), announced.end());
            const TesselObjectList &children = read->subObjects();
            // Builds the expected order by hand: children 0 to 6, the inner event, its sequence
            // (7), the three points, their automation (8), and the envelope (9).
            std::vector<TesselObjectPtr> readOrder(children.begin(), children.begin() + 7);
            readOrder.push_back(children[7]->subObjects()[0]);
            readOrder.push_back(children[7]);
            readOrder.insert(readOrder.end(), children[8]->subObjects().begin(), children[8]->subObjects().end());
            readOrder.push_back(children[8]);
            readOrder.push_back(children[9]);
            EXPECT_EQ(announced, readOrder);
        }
    });
}

// Two kinds with data of their own, six pots and then three envelopes, are opened from one
// document and compared with their forms read in reverse. The fixed values at the end guard
// against both readings being wrong in the same way.
TEST(TesselObjectFormReading, FormsOfAKindInOneLayoutReadAsKeyByKey)
{
    // The later forms of a layout are read by what the first ones taught: among them numbers that
    // are not finite under checked keys, a legacy kind, and frames of every kind of number.
    std::vector<TesselObjectPtr> children;
    for (int i = 0; i < 6; ++i) {
        auto pot = TesselObject::make<Pot>();
        // Pots start at 0, 2, up to 10 and envelopes at 20, 21 and 22, so sorting by start keeps
        // pots at 0 to 5 and envelopes at 6 to 8.
        pot->setValueForKey(TCValue(i * 2.0), "start");
        pot->setValueForKey(TCValue(1.5), "duration");
        pot->replaceParameters(TCDictionary{{"gain", TCValue(0.5 * i)}, {"label", TCValue("ppp")}});
        children.push_back(pot);
    }
    for (int i = 0; i < 3; ++i) {
        auto envelope = TesselObject::make<Envelope>();
        envelope->setValueForKey(TCValue(20.0 + i), "start");
        children.push_back(envelope);
    }
    TCDictionary form = makeSequence(0, children)->xmlDictionary();
    TCArray forms = form.value("subObjects").array();
    const auto edit
        = [&](qsizetype child, const char *key, const TCValue &value) { editChild(forms, child, key, value); };
    edit(2, "start", TCValue(std::nan("")));
    edit(4, "duration", TCValue(std::numeric_limits<double>::infinity()));
    // One frame each as a real, an integer, a text and a truth value. They are to be read as 0.5,
    // 2, 0.25 and 1, which the sample checks at the end confirm for the last three.
    const TCArray frames{TCValue(0.5), TCValue(2), TCValue("0.25"), TCValue(true)};
    for (qsizetype e = 6; e < 9; ++e)
        edit(e, "envelope", TCValue(frames));
    // An envelope's form under a legacy type name, after two of the same layout without it: the
    // kind has to come from this form's type and not from the layout.
    edit(8, "type", TCValue("PitchCurve"));
    form.insert(TCKey("subObjects"), TCValue(forms));
    const std::unique_ptr<TesselDocumentModel> model = TesselDocumentModel::fromData(
        TCPropertyList::writeBinary(TCValue(TCDictionary{{"objects", TCValue(TCArray{TCValue(form)})}})));
    ASSERT_TRUE(model);
    const TesselObjectList &read = model->objects().front()->subObjects();
    // Fatal, because the loop and the fixed checks index up to child 8.
    ASSERT_EQ(read.size(), 9u);
    for (qsizetype i = 0; i < forms.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "child " << i);
        const TesselObjectPtr keyByKey = TesselObject::objectFromXMLDictionary(reversed(forms.at(i).dictionary()));
        EXPECT_EQ(read[i]->getType(), keyByKey->getType());
        EXPECT_EQ(read[i]->dictionary(), keyByKey->dictionary());
        // Null for the pots, which have no samples to compare. The cast of the other object is to
        // a reference and would throw if the two readings disagreed on the kind.
        const auto *envelope = dynamic_cast<const Envelope *>(read[i].get());
        if (envelope) {
            EXPECT_EQ(envelope->sampleData(), dynamic_cast<const Envelope &>(*keyByKey).sampleData());
        }
    }
    // Not-a-number and infinity both give way to zero under these keys. Pot 5 follows the pot
    // whose duration was replaced and still has its own 1.5, so a replacement does not carry over
    // to the next form of the layout.
    EXPECT_EQ(read[2]->valueForKey("start"), TCValue(0));
    EXPECT_EQ(read[4]->valueForKey("duration"), TCValue(0.0));
    EXPECT_EQ(read[5]->valueForKey("duration"), TCValue(1.5));
    EXPECT_EQ(read[8]->getType(), QStringLiteral("PitchContour"));
    const auto &envelope = dynamic_cast<const Envelope &>(*read[6]);
    ASSERT_EQ(envelope.sampleCount(), 4u);
    EXPECT_EQ(envelope.sampleAtIndex(1), 2.0f);
    EXPECT_EQ(envelope.sampleAtIndex(2), 0.25f);
    EXPECT_EQ(envelope.sampleAtIndex(3), 1.0f);
    // The frames are taken into the samples and not also left stored under their key.
    EXPECT_FALSE(envelope.hasValueForKey("envelope"));
}

namespace {

/// The values with the identifier and date the reading made itself taken out, where the form had
/// none: no two readings make the same.
TCDictionary withoutMadeValues(TCDictionary values, const TCDictionary &form)
{
    // The two keys are judged apart: a form with an id but no date loses just the date, so its
    // stored id is still compared.
    for (const char16_t *key : {u"id", u"date"}) {
        if (!form.contains(key))
            values.remove(key);
    }
    return values;
}

/// The object against its form read key by key, then its children: the identifiers a reading
/// made itself are canonical and distinct (`madeIDs`), its dates this reading's.
void expectAsKeyByKey(const TesselObjectPtr &read, const TCDictionary &form, QSet<QString> &madeIDs)
{
    // The children are taken out so that this reading covers the one object; the recursion below
    // compares them in turn. It also means that the comparison announces no children, which keeps
    // a recorder's count to those of the opening.
    TCDictionary childless = form;
    childless.remove(u"subObjects");
    const TesselObjectPtr keyByKey = TesselObject::objectFromXMLDictionary(childless);
    EXPECT_EQ(read->getType(), keyByKey->getType());
    EXPECT_EQ(read->allKeys(), keyByKey->allKeys());
    EXPECT_EQ(withoutMadeValues(read->dictionary(), form), withoutMadeValues(keyByKey->dictionary(), form));
    EXPECT_EQ(read->valueRevision(), 0u);
    // The set is passed by reference through the whole recursion, so an identifier made twice is
    // found even if the two objects sit in different branches.
    if (!form.contains(u"id")) {
        EXPECT_TRUE(TCIsIdentifier(read->uuid())) << read->uuid().toStdString();
        EXPECT_FALSE(madeIDs.contains(read->uuid()));
        madeIDs.insert(read->uuid());
    }
    if (!form.contains(u"date")) {
        const TCValue date = read->dictionary().value("date");
        ASSERT_TRUE(date.isDate());
        // The tolerance is 600 seconds either way. It leaves room for a slow run and still rejects
        // a default or zero date.
        EXPECT_NEAR(date.date().secondsSinceReferenceDate, TCDate::now().secondsSinceReferenceDate, 600);
    }
    const TCArray children = form.value("subObjects").array();
    // Expects a child for each entry, so forms with entries that are no dictionaries do not fit
    // this helper. A form without the key gives an empty list and ends the recursion.
    ASSERT_EQ(read->subObjectsCount(), std::size_t(children.size()));
    for (qsizetype i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "child " << i);
        EXPECT_EQ(read->subObjects()[std::size_t(i)]->superObject(), read);
        expectAsKeyByKey(read->subObjects()[std::size_t(i)], children.at(i).dictionary(), madeIDs);
    }
}

} // namespace

// Puts 23 short forms under one top object and compares each with its own reading key by key. The
// positions in the list matter: children 4, 9 and 13 are looked at by index below.
TEST(TesselObjectFormReading, FormsLackingInitialKeysReadAsKeyByKey)
{
    // As scripts write them: few keys, sorted, many forms of one layout (the later ones read by
    // what the first taught), then layouts that must be read key by key.
    const auto event = [](double start, std::initializer_list<std::pair<TCKey, TCValue>> more) {
        // Duration and start come first and the further keys follow in the order given, so calls
        // naming the same further keys produce one layout.
        TCDictionary form{{"duration", TCValue(0.5)}, {"start", TCValue(start)}};
        for (const auto &[key, value] : more)
            form.insert(key, value);
        return TCValue(form);
    };
    const double nan = std::nan("");
    const double infinity = std::numeric_limits<double>::infinity();
    const TCArray defaultOffsets{TCValue("start"), TCValue("volume"), TCValue("pitch"), TCValue("frequency")};
    TCArray forms;
    // Children 0 to 3 share a layout; 4 and 5 repeat it with a start and then a frequency that is
    // not finite.
    for (int i = 0; i < 4; ++i)
        forms.append(event(i, {{"frequency", TCValue(440 + i)}}));
    forms.append(event(nan, {{"frequency", TCValue(1)}}));
    forms.append(event(5, {{"frequency", TCValue(infinity)}}));
    // Children 6 to 8 share a second layout with ids of their own; 9 repeats it with an opacity
    // that is not a number.
    for (int i = 0; i < 3; ++i)
        forms.append(event(i, {{"id", TCValue(QStringLiteral("id-%1").arg(i))}, {"opacity", TCValue(0.5)}}));
    forms.append(event(3, {{"id", TCValue("id-3")}, {"opacity", TCValue(nan)}}));
    forms.append(event(4, {{"id", TCValue("id-4")}, {"date", TCValue(TCDate{1000})}, {"autoExp", TCValue(-infinity)}}));
    forms.append(event(5, {{"type", TCValue("TesselObject")}, {"name", TCValue("typed")}}));
    // A type that is a number and, further down, offset keys that are a number: values of the
    // wrong sort have to be read as the reading key by key reads them.
    forms.append(event(6, {{"type", TCValue(3)}, {"name", TCValue("odd type")}}));
    forms.append(event(7, {{"type", TCValue("PitchCurve")}}));
    forms.append(event(8, {{"offsetKeys", TCValue(defaultOffsets)}}));
    forms.append(event(9, {{"offsetKeys", TCValue(TCArray{TCValue("start")})}}));
    forms.append(event(10, {{"offsetKeys", TCValue(2)}}));
    forms.append(event(11, {{"startOffset", TCValue(3)}}));
    forms.append(event(12, {{"audioFileName", TCValue("a.wav")}}));
    forms.append(event(13, {{"glissandoDirection", TCValue(1)}, {"frequency", TCValue(440)}}));
    forms.append(event(14, {{"volume", TCValue(0.25)}, {"compatible", TCValue(false)}, {"name", TCValue("n")}}));
    TCArray bars;
    // Three bars of one layout, each with two events, placed one level below the other forms.
    // Layouts thus recur inside nested lists as well as along one list.
    for (int b = 0; b < 3; ++b)
        bars.append(TCValue(TCDictionary{{"name", TCValue(QStringLiteral("bar %1").arg(b))}, {"start", TCValue(b)},
            {"subObjects", TCValue(TCArray{event(0, {}), event(1, {{"name", TCValue("x")}})})}}));
    forms.append(TCValue(TCDictionary{{"name", TCValue("part")}, {"subObjects", TCValue(bars)}}));
    TCArray points;
    for (int p = 0; p < 3; ++p)
        points.append(TCValue(TCDictionary{{"autoExp", TCValue(2)}, {"start", TCValue(p)}, {"volume", TCValue(0.5)}}));
    forms.append(TCValue(TCDictionary{{"subObjects", TCValue(points)}, {"type", TCValue("Automation")}}));
    const TCDictionary top{{"name", TCValue("top")}, {"subObjects", TCValue(forms)}};
    const QByteArray bytes
        = TCPropertyList::writeBinary(TCValue(TCDictionary{{"objects", TCValue(TCArray{TCValue(top)})}}));

    checkOpenedObservedAndNot(bytes, [&](const TesselObjectPtr &opened, NotificationRecorder *recorder) {
        QSet<QString> madeIDs;
        expectAsKeyByKey(opened, top, madeIDs);
        const TesselObjectList &read = opened->subObjects();
        // A start that is not finite becomes 0, since an object has to have one. An opacity is
        // optional, so in child 9 it is left out altogether.
        EXPECT_EQ(read[4]->valueForKey("start"), TCValue(0));
        EXPECT_FALSE(read[9]->hasValueForKey("opacity"));
        EXPECT_EQ(read[13]->getType(), QStringLiteral("PitchContour"));
        if (recorder) {
            // The 23 forms, three bars, two events in each bar and three points: 23 + 3 + 6 + 3 =
            // 35.
            EXPECT_EQ(recorder->addedChildren().size(), std::size_t(forms.size() + 3 + 3 * 2 + 3));
        }
    });
}

// Generates 400 mixed forms and 9000 with a key of their own, then opens them from binary and from
// XML. Each object is compared with its own form, so a layout taken for another shows up at the
// child concerned.
TEST(TesselObjectFormReading, FormsInEverChangingLayoutsReadAsKeyByKey)
{
    // As other writers leave them: each form names a subset of its own, every fifth all the initial
    // keys (read in place, reordered), sorted or in the order drawn, with numbers that are not
    // finite, other kinds and keys read only key by key among them; then more keys and layouts
    // than the readers keep for a file (a key of its own per form).
    static const char *const pool[] = {"autoExp", "comment", "compatible", "date", "duration", "frequency", "id",
        "lane", "name", "offsetKeys", "opacity", "pan", "start", "type", "volume"};
    static const QSet<QString> initial{
        "id", "type", "name", "date", "duration", "start", "volume", "compatible", "offsetKeys"};
    // A fixed start value makes each run produce the same forms, so a failing child index can be
    // found again.
    std::uint64_t state = 0x853C49E6748FEA9Bull;
    // Unsigned arithmetic wraps, which the generator relies on. The low bits of such a sequence
    // repeat quickly, so the upper 31 are used; the result lies in 0 to below - 1, and below must
    // not be 0.
    const auto draw = [&state](std::uint64_t below) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % below;
    };
    const double nan = std::nan("");
    TCArray forms;
    for (int i = 0; i < 400; ++i) {
        std::vector<const char *> keys;
        for (const char *key : pool) {
            // In every fifth form an initial key is taken without a draw. Changing the condition
            // or the pool shifts the sequence and so alters the later forms as well.
            if ((i % 5 == 0 && initial.contains(QString::fromLatin1(key))) || draw(3) == 0)
                keys.push_back(key);
        }
        if (i % 3 == 0) {
            // Shuffles from the back, swapping each place with one at or before it. With no keys
            // or a single one the loop does not run; the other forms keep the alphabetical order
            // of the pool.
            for (std::size_t k = keys.size(); k > 1; --k)
                std::swap(keys[k - 1], keys[draw(k)]);
        }
        TCDictionary form;
        for (const char *name : keys) {
            // A view compares the text; comparing the bare pointers with literals would compare
            // addresses.
            const std::string_view key = name;
            // Numbers are eighths from 0 to 124.875, which a double holds exactly. Where i is a
            // multiple of 23, the keys that fall to the last branch all become not-a-number.
            TCValue value;
            if (key == "id" || key == "name" || key == "comment")
                value = TCValue(QStringLiteral("%1 %2").arg(QLatin1StringView(name)).arg(i));
            else if (key == "type")
                value = TCValue(i % 40 == 7 ? QStringLiteral("PitchCurve") : QStringLiteral("TesselObject"));
            else if (key == "date")
                value = TCValue(TCDate{double(i)});
            else if (key == "compatible")
                value = TCValue(i % 2 == 0);
            else if (key == "lane")
                value = TCValue(i % 8);
            else if (key == "offsetKeys")
                value = i % 7 == 0
                    ? TCValue(TCArray{TCValue("start")})
                    : TCValue(TCArray{TCValue("start"), TCValue("volume"), TCValue("pitch"), TCValue("frequency")});
            else
                value = TCValue(i % 23 == 0 ? nan : double(draw(1000)) / 8);
            form.insert(TCKey(QString::fromLatin1(name)), value);
        }
        if (i % 37 == 0)
            form.insert(TCKey("audioFileName"), TCValue("a.wav"));
        if (i % 41 == 0)
            form.insert(TCKey("startOffset"), TCValue(2));
        forms.append(TCValue(form));
    }
    // Each of these forms has a first key found in no other, so none of the 9000 layouts comes
    // back.
    for (int i = 0; i < 9000; ++i) {
        forms.append(
            TCValue(TCDictionary{{TCKey(QStringLiteral("key %1").arg(i)), TCValue(i)}, {"start", TCValue(i)}}));
    }
    const TCDictionary top{{"name", TCValue("top")}, {"subObjects", TCValue(forms)}};
    const TCValue root(TCDictionary{{"objects", TCValue(TCArray{TCValue(top)})}});
    for (const TCPropertyListFormat format : {TCPropertyListFormat::Binary, TCPropertyListFormat::XML}) {
        SCOPED_TRACE(format == TCPropertyListFormat::XML ? "XML" : "binary");
        // Against the forms as the file holds them: the XML writer sorts their keys.
        const QByteArray bytes = TCPropertyList::write(root, format);
        const TCDictionary written
            = TCPropertyList::read(bytes).dictionary().value("objects").array().at(0).dictionary();
        checkOpenedObservedAndNot(bytes, [&](const TesselObjectPtr &opened, NotificationRecorder *) {
            QSet<QString> madeIDs;
            expectAsKeyByKey(opened, written, madeIDs);
        });
    }
}

// Every form brings its own id, so two openings of the document can be compared value by value.
// The dates are made anew by each opening and are therefore kept apart and checked on their own.
TEST(TesselObjectFormReading, FormsLackingKeysReadAlikeFromEitherFormAndTheirDocumentDatesThemOnce)
{
    // Read from binary, the forms come with room for the keys they lack and are completed there;
    // from XML they have none. Plain layouts that take turns, one with offset keys of its own, a
    // kind's form and its points, and a form with its own date.
    const TCValue ownDate(TCDate{1000});
    TCArray points;
    for (int p = 0; p < 3; ++p)
        points.append(TCValue(TCDictionary{
            {"id", TCValue(QStringLiteral("p%1").arg(p))}, {"start", TCValue(p)}, {"volume", TCValue(0.5)}}));
    TCArray forms;
    // The list alternates a0, b0, a1, b1, a2, b2, so the layout changes at each step and yet both
    // come back.
    for (int i = 0; i < 3; ++i) {
        forms.append(TCValue(TCDictionary{{"id", TCValue(QStringLiteral("a%1").arg(i))}, {"start", TCValue(i)}}));
        forms.append(TCValue(TCDictionary{{"duration", TCValue(0.5)}, {"id", TCValue(QStringLiteral("b%1").arg(i))},
            {"opacity", TCValue(0.25)}, {"start", TCValue(i)}}));
    }
    forms.append(TCValue(TCDictionary{{"id", TCValue("c")}, {"offsetKeys", TCValue(TCArray{TCValue("start")})}}));
    forms.append(TCValue(TCDictionary{{"date", ownDate}, {"id", TCValue("d")}}));
    forms.append(
        TCValue(TCDictionary{{"id", TCValue("e")}, {"subObjects", TCValue(points)}, {"type", TCValue("Automation")}}));
    const TCDictionary top{{"id", TCValue("top")}, {"subObjects", TCValue(forms)}};
    const TCValue root(TCDictionary{{"objects", TCValue(TCArray{TCValue(top)})}});

    // Each tree's values in order, with its dates apart.
    struct Read
    {
        std::vector<TCDictionary> values;
        std::vector<TCValue> dates;
    };
    // Held in a std::function so that the lambda can call itself by name. A parent is stored
    // before its children, and the same index in both lists belongs to the same object.
    std::function<void(const TesselObject &, Read &)> collect = [&](const TesselObject &object, Read &read) {
        TCDictionary values = object.dictionary();
        read.dates.push_back(values.value("date"));
        values.remove(u"date");
        read.values.push_back(values);
        for (const TesselObjectPtr &child : object.subObjects())
            collect(*child, read);
    };
    std::optional<Read> first;
    for (const TCPropertyListFormat format : {TCPropertyListFormat::Binary, TCPropertyListFormat::XML}) {
        SCOPED_TRACE(format == TCPropertyListFormat::XML ? "XML" : "binary");
        // Taken just around the opening, so the date that the reading gives must lie between the
        // two.
        const TCDate before = TCDate::now();
        const std::unique_ptr<TesselDocumentModel> model
            = TesselDocumentModel::fromData(TCPropertyList::write(root, format));
        const TCDate after = TCDate::now();
        ASSERT_TRUE(model);
        Read read;
        collect(*model->objects().front(), read);
        // The top, its nine forms and the three points make 13 objects.
        ASSERT_EQ(read.values.size(), std::size_t(1 + forms.size() + points.size()));
        const TCValue &readingDate = read.dates.front();
        ASSERT_TRUE(readingDate.isDate());
        EXPECT_GE(readingDate.date().secondsSinceReferenceDate, before.secondsSinceReferenceDate);
        EXPECT_LE(readingDate.date().secondsSinceReferenceDate, after.secondsSinceReferenceDate);
        // The first date is the top object's, made by the reading. All the others must equal it
        // exactly, apart from object d, which brings its own.
        for (std::size_t i = 0; i < read.dates.size(); ++i)
            EXPECT_EQ(read.dates[i], read.values[i].value("id") == TCValue("d") ? ownDate : readingDate) << i;
        if (first) {
            EXPECT_EQ(read.values, first->values);
        } else {
            // Keeps the binary reading for the XML pass to compare with. It stays the last use of
            // this reading, because the date reference above points into it.
            first = std::move(read);
        }
    }
}

// Numbers the objects in their names, so that order, loss and duplication can be told from the
// names alone. Of the 40 trees most have 150 children, tree 17 has 9000 and tree 23 has none,
// which gives 14740 objects in all.
TEST(TesselObjectFormReading, ALargeDocumentReadOnSeveralThreadsIsOneReading)
{
    // Large enough that its trees are read at once, and its long sequence in chunks at once: forms
    // without a date or an identifier, some with a start that is not finite, in many layouts; a
    // tree of another kind and an element that is no form among the trees.
    const auto form = [](int n) {
        // The number settles the layout: a duration for multiples of 3 and one of eleven extra
        // keys for multiples of 5. The start is not a number where n leaves 5 when divided by 97,
        // as for 5, 102 and 199.
        TCDictionary made{{"name", TCValue(QStringLiteral("n%1").arg(n))}};
        if (n % 3 == 0)
            made.insert("duration", TCValue(0.25 * (n % 7)));
        made.insert("start", TCValue(n % 97 == 5 ? std::nan("") : double(n)));
        if (n % 5 == 0)
            made.insert(TCKey(QStringLiteral("own %1").arg(n % 11)), TCValue(n));
        return TCValue(made);
    };
    int next = 0;
    // The numbers of the forms as one thread reading the file meets them: each tree before its children.
    std::vector<int> readOrder;
    TCArray trees;
    for (int t = 0; t < 40; ++t) {
        TCArray children;
        const int first = next;
        for (int c = 0; c < (t == 17 ? 9000 : t == 23 ? 0 : 150); ++c)
            children.append(form(next++));
        // The children take their numbers first and the tree the next one, but the tree is read
        // first. Tree 0 is number 150 and its children are 0 to 149, so the order begins 150, 0,
        // 1.
        readOrder.push_back(next);
        for (int n = first; n < next; ++n)
            readOrder.push_back(n);
        TCDictionary tree = form(next++).dictionary();
        if (t == 23)
            tree.insert("type", TCValue("Envelope"));
        else
            tree.insert("subObjects", TCValue(children));
        trees.append(TCValue(tree));
        // The element that is no form comes after tree 30, so it does not shift the position of
        // tree 23 checked below.
        if (t == 30)
            trees.append(TCValue(3));
    }
    const QByteArray bytes = TCPropertyList::writeBinary(TCValue(TCDictionary{{"objects", TCValue(trees)}}));

    std::vector<TesselObject::ReplacedNonFiniteNumber> replaced;
    TesselObject::noteReplacedNonFiniteNumbersIn(&replaced);
    const TCDate before = TCDate::now();
    const std::unique_ptr<TesselDocumentModel> model = TesselDocumentModel::fromData(bytes);
    const TCDate after = TCDate::now();
    // Taken back before the first fatal check: a return from the test with the list still set
    // would leave a pointer to a local that is gone.
    TesselObject::noteReplacedNonFiniteNumbersIn(nullptr);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->objects().size(), std::size_t(trees.size() - 1));
    EXPECT_EQ(model->objects()[23]->getType(), QStringLiteral("Envelope"));

    // The trees in file order, each child of its own; one date for all; the numbers that gave way
    // noted in file order, as one thread reading it notes them.
    std::vector<QString> names;
    std::optional<TCValue> date;
    QSet<QString> ids;
    // Visits the children before the object itself, which is how the numbers were given out. The
    // names must therefore come out as n0, n1, n2 and so on.
    std::function<void(const TesselObjectPtr &)> walk = [&](const TesselObjectPtr &object) {
        for (const TesselObjectPtr &child : object->subObjects()) {
            EXPECT_EQ(child->superObject(), object);
            walk(child);
        }
        names.push_back(object->valueForKey("name").text());
        const TCValue own = object->valueForKey("date");
        if (!date)
            date = own;
        EXPECT_EQ(own, *date);
        ids.insert(object->valueForKey("id").text());
    };
    for (const TesselObjectPtr &tree : model->objects())
        walk(tree);
    ASSERT_EQ(names.size(), std::size_t(next));
    // Fatal, so one misplaced object does not produce thousands of failures.
    for (int n = 0; n < next; ++n)
        ASSERT_EQ(names[std::size_t(n)], QStringLiteral("n%1").arg(n));
    ASSERT_TRUE(date && date->isDate());
    EXPECT_GE(date->date().secondsSinceReferenceDate, before.secondsSinceReferenceDate);
    EXPECT_LE(date->date().secondsSinceReferenceDate, after.secondsSinceReferenceDate);
    // A set drops repeats, so a full count means that no identifier was made twice, not even on
    // different threads.
    EXPECT_EQ(ids.size(), std::size_t(next));
    std::vector<QString> expected;
    // Tree 32 shows that the order matters: it is number 13682 and has a replaced start itself, as
    // has its child 13585. The tree has to be noted before the child although its number is
    // higher.
    for (const int n : readOrder) {
        if (n % 97 == 5)
            expected.push_back(QStringLiteral("n%1").arg(n));
    }
    std::vector<QString> noted;
    for (const TesselObject::ReplacedNonFiniteNumber &number : replaced)
        noted.push_back(number.object);
    EXPECT_EQ(noted, expected);
}
