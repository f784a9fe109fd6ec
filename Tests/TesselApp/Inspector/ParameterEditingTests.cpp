/*
 * Drives the inspector's typed edits, from the raw text through to the stored value, the undo
 * stack and the message shown on refusal. The first test checks the pure text conversion; the rest
 * use a fixture with three events, select one or more by id, and run the edit inside step so that
 * it can be undone as a unit. An accepted edit is checked by its stored value, and in several
 * tests by its undo name too. A refused one must leave the value and the edit revision as they
 * were, and gives its reason through refusalFor or through the function notice. Later tests cover
 * edits with side effects: stretched children, a derived pitch range and cleared links.
 */
#include "../Pool/AliasTestSupport.h"
#include "../Pool/PoolTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/EditRevisionTicker.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/ParameterLinkWriting.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/TCUndoManager.h>

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

// The conversion depends on the text and on what the key holds now. Text that reads as a finite
// number becomes a real unless the key already holds text: "12" over "old" stays the string "12",
// while "440" for an absent key becomes 440.0. Spaces around a number are ignored, but a newline
// is not, so "7\n" stays text. Blank text under an absent key gives the integer 0, not an empty
// string.
TEST(TypedValueTest, TextBecomesTheKindTheKeyHolds)
{
    struct Case
    {
        QString typed;
        // What the key holds before the edit; a default-built value stands for a key that is not
        // there.
        TCValue current;
        TCValue stored;
    };
    const TCValue absent;
    const TCValue number(1.0);
    const TCValue text(QStringLiteral("old"));
    const Case cases[] = {
        {QStringLiteral("440"), absent, TCValue(440.0)},
        {QStringLiteral("  "), absent, TCValue(qint64(0))},
        {QString(), absent, TCValue(qint64(0))},
        {QStringLiteral("abc"), number, TCValue(QStringLiteral("abc"))},
        {QStringLiteral("12"), text, TCValue(QStringLiteral("12"))},
        {QStringLiteral(" 7 "), number, TCValue(7.0)},
        {QStringLiteral(" 7 "), text, TCValue(QStringLiteral(" 7 "))},
        {QStringLiteral("1e3"), number, TCValue(1000.0)},
        {QStringLiteral("-0.5"), absent, TCValue(-0.5)},
        {QStringLiteral("1,5"), absent, TCValue(QStringLiteral("1,5"))},
        {QStringLiteral("0x10"), number, TCValue(16.0)},
        {QStringLiteral("7\n"), number, TCValue(QStringLiteral("7\n"))},
        {QStringLiteral("\n"), absent, TCValue(QStringLiteral("\n"))},
        // Non-finite spellings never become numbers.
        {QStringLiteral("nan"), number, TCValue(QStringLiteral("nan"))},
        {QStringLiteral("inf"), absent, TCValue(QStringLiteral("inf"))},
        {QStringLiteral("1e999"), number, TCValue(QStringLiteral("1e999"))},
    };
    for (const Case &c : cases) {
        const TCValue stored = DocumentInspector::typedValue(c.typed, c.current);
        EXPECT_EQ(stored, c.stored) << c.typed.toStdString();
        // The kind is compared as well as the value, so the result does not rest on whether
        // equality tells the real 16.0 from an integer 16. Blank input is the one case here that
        // must come out as an integer.
        EXPECT_EQ(stored.isInteger(), c.stored.isInteger()) << c.typed.toStdString();
    }
}

// Gives every test three root events, E1 to E3, each with a volume of 0.0 and otherwise only what
// makeObject and addRoot give them. Tests that need further keys set them directly on the object,
// outside step, so that this preparation is not part of the edit being undone.
class ParameterEditingTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        for (const char *id : {"E1", "E2", "E3"}) {
            const TesselObjectPtr event = addRoot(makeObject(QString::fromLatin1(id), QString::fromLatin1(id)));
            event->setValueForKey(TCValue(0.0), TCKey("volume"));
            events.push_back(event);
        }
        // Reset once the three roots are in place, so that a later selection by id does not work
        // from an index made before they existed.
        doc.resetObjectIndex();
    }

    void select(const QSet<QString> &ids) { doc.inspector().setSelection(ids); }

    // In id order: events[0] is E1, events[1] is E2 and events[2] is E3.
    std::vector<TesselObjectPtr> events;
};

TEST_F(ParameterEditingTest, OneObjectEditIsOneNamedStep)
{
    DocumentInspector &inspector = doc.inspector();
    select({QStringLiteral("E1")});
    const TesselObjectPtr &e1 = events[0];
    step([&] { inspector.setParameter(QStringLiteral("gain"), QStringLiteral("440")); });
    EXPECT_EQ(e1->valueForKey(u"gain"), TCValue(440.0));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Edit gain"));
    ASSERT_TRUE(undo.undo());
    // The key was absent before the edit, so undo has to take it away again; leaving it behind
    // with a zero or null value would fail here.
    EXPECT_FALSE(e1->hasValueForKey(u"gain"));
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(e1->valueForKey(u"gain"), TCValue(440.0));

    // Read-only keys and "type" are refused silently.
    const qint64 revision = doc.editRevision;
    step([&] { inspector.setParameter(QStringLiteral("type"), QStringLiteral("x")); });
    step([&] { inspector.setParameter(QStringLiteral("sampleRate"), QStringLiteral("1")); });
    // An unchanged revision shows that neither refused edit counted as a change to the document.
    EXPECT_EQ(doc.editRevision, revision);

    step([&] { inspector.removeParameter(QStringLiteral("absentKey")); });
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Remove absentKey")) << "an absent key still records a step";
    // Unlike the absent key above, "name" is protected: the call returns normally and the key
    // stays.
    step([&] { inspector.removeParameter(QStringLiteral("name")); });
    EXPECT_TRUE(e1->hasValueForKey(u"name")) << "not removable";
}

// Runs each refusal twice, first for E1 alone and then for E1 and E2 together, because the two
// paths keep their reason under different owners. Four grounds are told apart: text that is no
// number, a number that is not finite, a number out of range, and a fraction where a whole number
// is needed.
TEST_F(ParameterEditingTest, TextThatIsNoFiniteNumberIsRefusedUnderNumericKeys)
{
    DocumentInspector &inspector = doc.inspector();
    const TesselObjectPtr &e1 = events[0];
    // Valid starting values, so that comparing with the value before the edit would show a refused
    // text replacing a real number.
    e1->setValueForKey(TCValue(2.0), TCKey("start"));
    e1->setValueForKey(TCValue(1.0), TCKey("duration"));
    e1->setValueForKey(TCValue(440.0), TCKey("frequency"));
    struct Case
    {
        const char *key;
        const char *typed;
        /// The reason beside the field; none where the text is taken.
        const char *reason;
    };
    // The reason quotes the text without its outer spaces, so " inf " is reported as “inf”. Bounds
    // differ by key: duration accepts 0 but frequency does not. Pitch is judged by the frequency
    // it stands for, which is why 1e6 is refused although it is itself a finite number.
    const Case cases[] = {
        {"start", "abc", "\u201Cabc\u201D is not a number: start takes a finite number"},
        {"start", "nan", "\u201Cnan\u201D is not a finite number: start takes a finite number"},
        {"start", " inf ", "\u201Cinf\u201D is not a finite number: start takes a finite number"},
        {"duration", "1e999", "\u201C1e999\u201D is not a finite number: duration takes a finite number of 0 or more"},
        {"duration", "", "\u201C\u201D is not a number: duration takes a finite number of 0 or more"},
        {"duration", "-0.5", "\u201C-0.5\u201D is out of range: duration takes a finite number of 0 or more"},
        {"frequency", "-inf", "\u201C-inf\u201D is not a finite number: frequency takes a finite number above 0"},
        {"frequency", "-440", "\u201C-440\u201D is out of range: frequency takes a finite number above 0"},
        {"frequency", "0", "\u201C0\u201D is out of range: frequency takes a finite number above 0"},
        {"volume", "loud", "\u201Cloud\u201D is not a number: volume takes a finite number"},
        {"pitchF", "abc", "\u201Cabc\u201D is not a number: pitchF takes a finite number"},
        {"pitch", "1e6", "\u201C1e6\u201D is out of range: pitch takes a number whose frequency is a finite number "
                         "above 0"},
        // The standard output setup is a line of two channels.
        {"pan", "6.5", "\u201C6.5\u201D is out of range: pan takes a number from 1 to 2, a place among the output "
                       "setup\u2019s channels"},
        {"pan", "0", "\u201C0\u201D is out of range: pan takes a number from 1 to 2, a place among the output "
                     "setup\u2019s channels"},
        {"midiChannel", "2.5", "\u201C2.5\u201D is not a whole number: midiChannel takes a whole number from 1 to 16"},
        {"midiChannel", "17", "\u201C17\u201D is out of range: midiChannel takes a whole number from 1 to 16"},
        {"midiChannel", "abc", "\u201Cabc\u201D is not a number: midiChannel takes a whole number from 1 to 16"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " \"" + c.typed + "\"");
        select({QStringLiteral("E1")});
        // Read anew for each case. Some keys, such as midiChannel, were not set by this test, and
        // the comparison then shows that the refusal did not create them.
        const TCValue before = e1->valueForKey(QString::fromLatin1(c.key));
        const qint64 revision = doc.editRevision;
        const bool couldUndo = undo.canUndo();
        // The name is kept along with canUndo, because a stray step on top of an existing one
        // would leave canUndo true and show up only in the name.
        const QString undoName = undo.undoActionName();
        step([&] { inspector.setParameter(QString::fromLatin1(c.key), QString::fromUtf8(c.typed)); });
        EXPECT_EQ(e1->valueForKey(QString::fromLatin1(c.key)), before);
        EXPECT_EQ(doc.editRevision, revision);
        EXPECT_EQ(undo.canUndo(), couldUndo);
        EXPECT_EQ(undo.undoActionName(), undoName) << "no step";
        // With one object selected, the reason is filed under that object's uuid and the key.
        EXPECT_EQ(inspector.refusalFor(e1->uuid(), QString::fromLatin1(c.key)), QString::fromUtf8(c.reason));
        // The same text refused for several selected events at once.
        select({QStringLiteral("E1"), QStringLiteral("E2")});
        step([&] { inspector.setParameterForSelection(QString::fromLatin1(c.key), QString::fromUtf8(c.typed)); });
        EXPECT_EQ(e1->valueForKey(QString::fromLatin1(c.key)), before);
        EXPECT_EQ(doc.editRevision, revision);
        // With several selected there is no single owner, so the reason is looked up with no uuid.
        EXPECT_EQ(inspector.refusalFor(std::nullopt, QString::fromLatin1(c.key)), QString::fromUtf8(c.reason));
    }
    // A finite number goes through and clears the reason; a key that may hold text keeps its rule.
    select({QStringLiteral("E1")});
    // The loop ended on a refused edit, so the empty refusedEdit below also shows that an old
    // reason does not outlive an accepted value.
    step([&] { inspector.setParameter(QStringLiteral("start"), QStringLiteral("3.5")); });
    EXPECT_EQ(e1->valueForKey(u"start"), TCValue(3.5));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Edit start"));
    EXPECT_FALSE(inspector.refusedEdit());
    // "remark" has no numeric rule, so the same "nan" that start refuses is stored as plain text.
    step([&] { inspector.setParameter(QStringLiteral("remark"), QStringLiteral("nan")); });
    EXPECT_EQ(e1->valueForKey(u"remark"), TCValue(QStringLiteral("nan")));
    EXPECT_FALSE(inspector.refusedEdit());
}

// A key typed into the add-key row has no row to show its reason beside: the notice says it.
TEST_F(ParameterEditingTest, ARefusedNewKeySaysWhyInTheNotice)
{
    // Covers both edit paths with a key that none of the selected events holds. The value breaks
    // the rule for spread, which takes 0 or more, so the key must not be created either.
    DocumentInspector &inspector = doc.inspector();
    const QString reason = QStringLiteral("\u201C-2\u201D is out of range: spread takes a finite number of 0 or more");
    select({QStringLiteral("E1")});
    step([&] { inspector.setParameter(QStringLiteral("spread"), QStringLiteral("-2")); });
    EXPECT_FALSE(events[0]->hasValueForKey(u"spread"));
    EXPECT_EQ(doc.notices().functionNotice(), reason);
    // Cleared between the two halves; otherwise the notice left by the first edit would satisfy
    // the second check.
    doc.notices().setFunctionNotice(std::nullopt);
    select({QStringLiteral("E1"), QStringLiteral("E2")});
    step([&] { inspector.setParameterForSelection(QStringLiteral("spread"), QStringLiteral("-2")); });
    EXPECT_EQ(doc.notices().functionNotice(), reason);
    // A key a row shows says it beside the row only.
    doc.notices().setFunctionNotice(std::nullopt);
    select({QStringLiteral("E1")});
    // E1 has held volume since SetUp, so the inspector shows a row for it and the notice must stay
    // empty.
    step([&] { inspector.setParameter(QStringLiteral("volume"), QStringLiteral("loud")); });
    EXPECT_EQ(doc.notices().functionNotice(), std::nullopt);
}

// The counterpart of the refusals: values on or inside the limits go in, and the key's own rule
// picks integer or real. The edges are included, such as duration 0, pan 2 on two channels and
// midiChannel 16.
TEST_F(ParameterEditingTest, ATypedValueWithinItsKeysRuleIsStoredInTheKeysKind)
{
    DocumentInspector &inspector = doc.inspector();
    const TesselObjectPtr &e1 = events[0];
    // A key's rule decides the kind, not what the object held: a damaged text becomes a number.
    e1->setValueForKey(TCValue(QStringLiteral("loud")), TCKey("volume"));
    struct Case
    {
        const char *key;
        const char *typed;
        TCValue stored;
    };
    // The cases run in order on the same E1, so its volume is -6.0 by the end of the loop and no
    // longer the text it began with.
    const Case cases[] = {
        {"volume", "-6", TCValue(-6.0)},
        {"duration", "0", TCValue(0.0)},
        {"frequency", "0x10", TCValue(16.0)},
        {"pan", " 1.5 ", TCValue(1.5)},
        {"pan", "2", TCValue(2.0)},
        {"midiChannel", "16", TCValue(qint64(16))},
        {"ctlId", "0", TCValue(qint64(0))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " \"" + c.typed + "\"");
        select({QStringLiteral("E1")});
        step([&] { inspector.setParameter(QString::fromLatin1(c.key), QString::fromUtf8(c.typed)); });
        const TCValue stored = e1->valueForKey(QString::fromLatin1(c.key));
        EXPECT_EQ(stored, c.stored);
        // midiChannel and ctlId must be stored as integers, the other keys as reals, even where
        // the typed text has no decimal point: "2" for pan becomes 2.0.
        EXPECT_EQ(stored.isInteger(), c.stored.isInteger());
        EXPECT_FALSE(inspector.refusedEdit());
    }
    // A ring of loudspeakers goes round: any finite pan is a place on it.
    doc.viewState().setOutputSetup(OutputSetup(4, true));
    // The same 6.5 is refused on the two-channel line. On the ring of four it is stored as typed,
    // not folded back into the range of the channels.
    step([&] { inspector.setParameter(QStringLiteral("pan"), QStringLiteral("6.5")); });
    EXPECT_EQ(e1->valueForKey(u"pan"), TCValue(6.5));
    // Several selected objects take one typed value, whatever each held.
    select({QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3")});
    // Makes the selection mixed: E1 holds -6.0, E2 holds text and E3 still has its 0.0. One typed
    // -3 must replace all three with the same real.
    events[1]->setValueForKey(TCValue(QStringLiteral("odd")), TCKey("volume"));
    step([&] { inspector.setParameterForSelection(QStringLiteral("volume"), QStringLiteral("-3")); });
    for (const TesselObjectPtr &event : events)
        EXPECT_EQ(event->valueForKey(u"volume"), TCValue(-3.0));
}

// Typing a duration for an object with children scales their times by new over old. The whole
// change is one undo step, and typing the same number again is none.
TEST_F(ParameterEditingTest, ASequencesTypedDurationStretchesItsChildrenAndRetypingIsNoStep)
{
    DocumentInspector &inspector = doc.inspector();
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("SEQ"), QStringLiteral("seq")));
    const TesselObjectPtr first = child(sequence, QStringLiteral("C1"));
    const TesselObjectPtr second = child(sequence, QStringLiteral("C2"));
    first->setValueForKey(TCValue(1.0), TCKey("duration"));
    second->setValueForKey(TCValue(0.5), TCKey("start"));
    second->setValueForKey(TCValue(1.5), TCKey("duration"));
    // Takes the sequence's length from its children. C2 ends last, at 0.5 + 1.5 = 2.0, which the
    // assertion below confirms before the edit relies on it.
    sequence->updateDuration();
    doc.resetObjectIndex();
    ASSERT_EQ(sequence->valueForKey(u"duration").realValue(), 2.0);
    select({QStringLiteral("SEQ")});

    step([&] { inspector.setParameter(QStringLiteral("duration"), QStringLiteral("4")); });
    turn();
    EXPECT_EQ(sequence->valueForKey(u"duration").realValue(), 4.0);
    // The factor is 4 / 2 = 2, so C1 grows from 1 to 2, while C2 moves from 0.5 to 1 and grows
    // from 1.5 to 3. Starts scale as well as durations, which keeps the children's layout in
    // proportion.
    EXPECT_EQ(first->valueForKey(u"duration").realValue(), 2.0);
    EXPECT_EQ(second->valueForKey(u"start").realValue(), 1.0);
    EXPECT_EQ(second->valueForKey(u"duration").realValue(), 3.0);
    // The edit must not leave this key behind on the sequence.
    EXPECT_FALSE(sequence->hasValueForKey(u"resizingX"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Edit duration"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(sequence->valueForKey(u"duration").realValue(), 2.0);
    // One undo brings back the children together with the sequence.
    EXPECT_EQ(second->valueForKey(u"duration").realValue(), 1.5);

    // Retyping what the row shows registers nothing and leaves the redo.
    const qint64 revision = doc.editRevision;
    // After the undo the row holds 2.0 again, and all three spellings read as that number.
    // Comparing the text instead would treat "2.0" or " 2 " as a change.
    for (const char *typed : {"2", "2.0", " 2 "})
        step([&] { inspector.setParameter(QStringLiteral("duration"), QString::fromLatin1(typed)); });
    EXPECT_EQ(doc.editRevision, revision);
    // Registering a new step would discard the redo of the stretch, so its survival shows that
    // nothing was registered.
    EXPECT_TRUE(undo.canRedo());
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(sequence->valueForKey(u"duration").realValue(), 4.0);
}

// Typing pitchSlope also sets pitchRange and glissDir. The test looks at the rows while the change
// signal is being delivered, not only afterwards, because a view that refreshes on that signal
// would otherwise show the old range.
TEST_F(ParameterEditingTest, ASlopeEditDerivesBeforeViewsRefresh)
{
    DocumentInspector &inspector = doc.inspector();
    const TesselObjectPtr &e1 = events[0];
    e1->setValueForKey(TCValue(2.0), TCKey("duration"));
    e1->setValueForKey(TCValue(440.0), TCKey("frequency"));
    e1->setValueForKey(TCValue(440.0), TCKey("frequencyB"));
    select({QStringLiteral("E1")});
    // Kept as found, whatever it is, for the comparison after undo.
    const TCValue rangeBefore = e1->valueForKey(u"pitchRange");
    std::optional<QString> seen;
    // Reads the rows inside the signal handler. If the range were derived after the tick, seen
    // would hold the old text even though the checks on the object itself passed.
    QObject::connect(&doc.editTicker(), &EditRevisionTicker::tickChanged, [&] {
        for (const InspectorRow &row : inspector.inspectorRows())
            if (row.key == u"pitchRange")
                seen = row.value;
    });
    step([&] { inspector.setParameter(QStringLiteral("pitchSlope"), QStringLiteral("3")); });
    // Slope times duration: 3 × 2 = 6. The positive slope also gives glissDir the integer 1.
    EXPECT_EQ(e1->valueForKey(u"pitchRange"), TCValue(6.0));
    EXPECT_EQ(seen, QStringLiteral("6"));
    EXPECT_EQ(e1->valueForKey(u"glissDir"), TCValue(qint64(1)));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(e1->valueForKey(u"pitchRange"), rangeBefore) << "the derivation is part of the one step";
}

// Two links read volume, one by its plain name and one as "absolute:volume". Removing the key must
// clear the first and leave the second.
TEST_F(ParameterEditingTest, RemovingAKeyClearsTheLinksThatReadIt)
{
    DocumentInspector &inspector = doc.inspector();
    const TesselObjectPtr &e1 = events[0];
    e1->setValueForKey(TCValue(0.5), TCKey("pan"));
    e1->setValueForKey(TCValue(1.0), TCKey("start"));
    ASSERT_TRUE(ParameterLinkWriting::setParameterLink(doc, *e1, QStringLiteral("pan"),
        ParameterLink{QStringLiteral("E1"), QStringLiteral("volume"), std::nullopt, {}}));
    ASSERT_TRUE(ParameterLinkWriting::setParameterLink(doc, *e1, QStringLiteral("gain"),
        ParameterLink{QStringLiteral("E1"), QStringLiteral("absolute:volume"), std::nullopt, {}}));
    select({QStringLiteral("E1")});
    step([&] { inspector.removeParameter(QStringLiteral("volume")); });
    EXPECT_FALSE(e1->hasValueForKey(u"volume"));
    EXPECT_FALSE(e1->hasValueForKey(u"panLink"));
    EXPECT_TRUE(e1->hasValueForKey(u"gainLink")) << "a link reading the absolute value stays";
    // The cleared link belongs to the same step as the removed key, so a single undo brings
    // panLink back.
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(e1->hasValueForKey(u"panLink"));
}

} // namespace
