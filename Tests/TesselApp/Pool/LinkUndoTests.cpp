/*
 * Checks that edits to the parameter link, the automation link or the plain value of one key undo
 * and redo as a single step. record runs an edit through recordingLinkUndo for A, B and C, and
 * scene reads the state of all three, so a case compares complete states. An edit that leaves the
 * state equal must register nothing, which shows as the earlier step staying on top of the undo
 * stack. The single tests after the cases cover a deletion before the undo, the order of refreshes
 * and a locked object.
 */
#include "PoolTestSupport.h"

#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/ParameterLinkWriting.h"

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

// All cases work on this key. Its automation link is stored beside it, under volumeAutomationLink.
const QString key = QStringLiteral("volume");

/// One object's link state of `key`, readable in a failure message.
struct Shown
{
    // A dash stands for absent, so an absent part can be compared and printed like any other.
    std::string link = "-";
    std::string automation = "-";
    std::string value = "-";
    friend bool operator==(const Shown &, const Shown &) = default;
    friend void PrintTo(const Shown &s, std::ostream *out)
    {
        *out << "{link " << s.link << ", automation " << s.automation << ", value " << s.value << "}";
    }
};
using Scene = std::map<std::string, Shown>;

std::string shownValue(const std::optional<TCValue> &value)
{
    return value ? value->debugDescription().toStdString() : "-";
}

TCDictionary automationRecord(const QString &source, const QString &curve)
{
    return linkValue(source, curve);
}

// The mode is always additive, so two links made here differ only in source, source key and
// transfer.
ParameterLink link(const QString &source, const QString &sourceKey, std::optional<QString> transfer = std::nullopt)
{
    return ParameterLink{source, sourceKey, std::move(transfer), AutomationLinkMode::additive};
}

/// Three top-level objects A, B and C, and the two objects links read from.
class LinkUndoTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        for (const char *id : {"A", "B", "C", "SRC", "AUTO"})
            addRoot(makeObject(QString::fromLatin1(id), QString::fromLatin1(id).toLower()));
        // SRC and AUTO are left out of the list, so their state is not part of what is recorded.
        for (const char *id : {"A", "B", "C"})
            objects.push_back(object(id));
    }

public:
    // What the edit cases call.
    TesselObjectPtr object(const char *id) { return doc.objectIndex().value(QString::fromLatin1(id)); }
    // Objects are looked up afresh on each call. One that is no longer in the index gets no entry
    // at all, rather than an entry full of dashes.
    Scene scene()
    {
        Scene shown;
        for (const char *id : {"A", "B", "C"}) {
            if (const TesselObjectPtr o = object(id)) {
                const LinkState state = doc.links().linkState(*o, key);
                Shown s;
                // Written as source, key and optional transfer: a link to pitch of A with the
                // transfer x*2 reads A.pitch|x*2, and without a transfer it reads A.pitch.
                if (state.parameterLink)
                    s.link = (state.parameterLink->sourceID + u'.' + state.parameterLink->sourceKey
                        + (state.parameterLink->transfer ? u'|' + *state.parameterLink->transfer : QString()))
                                 .toStdString();
                s.automation = shownValue(state.automationLink);
                s.value = shownValue(state.value);
                shown[id] = s;
            }
        }
        return shown;
    }
    // Writes the record straight into the object, whereas parameter links go through
    // ParameterLinkWriting.
    void setAutomationLink(const char *id)
    {
        object(id)->setValueForKey(TCValue(automationRecord("AUTO", "curve")), TCKey("volumeAutomationLink"));
    }
    void setLink(const char *id, const ParameterLink &l)
    {
        ASSERT_TRUE(ParameterLinkWriting::setParameterLink(doc, *object(id), key, l));
    }
    void removeLink(const char *id)
    {
        ASSERT_TRUE(ParameterLinkWriting::setParameterLink(doc, *object(id), key, std::nullopt));
    }

protected:
    /// Runs `edit` through the link undo as one grouped step.
    void record(const QString &name, const std::function<void()> &edit)
    {
        // Only the listed objects are covered. The surrounding step groups whatever gets
        // registered, so one undo takes back the whole edit.
        step([&] { doc.links().recordingLinkUndo(name, key, objects, edit); });
    }
    /// A step of another edit, so that "no step" shows as that step staying on top.
    void earlierStep()
    {
        step([&] {
            // The action does nothing when undone; only its name matters, as a marker below the
            // step under test.
            undo.registerUndo(&doc, [] {});
            undo.setActionName(QStringLiteral("Earlier"));
        });
    }

    TesselObjectList objects;
};

struct EditCase
{
    const char *what;
    // Runs before the first scene is taken and outside the recording, so what it sets up belongs
    // to the state that undo returns to. It may be null.
    std::function<void(LinkUndoTest &)> prepare;
    std::function<void(LinkUndoTest &)> edit;
    bool makesStep;
    // Lets a failure name the case instead of printing the bytes of the struct.
    friend void PrintTo(const EditCase &c, std::ostream *out) { *out << c.what; }
};

class LinkUndoEdits : public LinkUndoTest, public ::testing::WithParamInterface<EditCase>
{ };

TEST_P(LinkUndoEdits, ChangedEditsUndoAsOneStepAndUnchangedOnesLeaveNone)
{
    const EditCase &c = GetParam();
    if (c.prepare)
        c.prepare(*this);
    // Has to come after prepare and before the recorded edit, since this is the state each undo is
    // compared with.
    const Scene before = scene();
    earlierStep();
    const QString name = QStringLiteral("Link volume");

    record(name, [&] { c.edit(*this); });
    const Scene after = scene();

    if (!c.makesStep) {
        // Had the edit registered a step, its own name would be on top here.
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Earlier"));
        EXPECT_EQ(after, before);
        return;
    }
    EXPECT_EQ(undo.undoActionName(), name);
    // Undo, redo, undo: each restores what the opposite step recorded, under the same name.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(scene(), before);
    EXPECT_EQ(undo.redoActionName(), name);
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(scene(), after);
    EXPECT_EQ(undo.undoActionName(), name);
    // The second undo shows that the redo recorded its own way back and did not just replay the
    // edit.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(scene(), before);
    // The earlier step is on top again, so the edit left exactly one step behind.
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Earlier"));
}

// What counts is whether the state differs at the end, not whether something was written. Setting
// the same transfer, an equal automation link, or a real 1.0 over an integer 1 makes no step,
// while a change on the last object alone does.
const EditCase editCases[] = {
    {"automation link on three where one already had it", [](LinkUndoTest &t) { t.setAutomationLink("B"); },
        [](LinkUndoTest &t) {
            // B already holds an equal link, so only A and C change. Undo must clear those two and
            // leave B linked.
            for (const char *id : {"A", "B", "C"})
                t.setAutomationLink(id);
        },
        true},
    {"a change on the last object only", nullptr, [](LinkUndoTest &t) { t.setLink("C", link("C", "pitch")); }, true},
    {"the same transfer set again",
        [](LinkUndoTest &t) {
            for (const char *id : {"A", "B", "C"})
                t.setLink(id, link(QString::fromLatin1(id), "pitch", QStringLiteral("x*2")));
        },
        [](LinkUndoTest &t) {
            for (const char *id : {"A", "B", "C"})
                t.setLink(id, link(QString::fromLatin1(id), "pitch", QStringLiteral("x*2")));
        },
        false},
    {"another transfer", [](LinkUndoTest &t) { t.setLink("B", link("B", "pitch", QStringLiteral("x*2"))); },
        [](LinkUndoTest &t) { t.setLink("B", link("B", "pitch", QStringLiteral("x*3"))); }, true},
    {"a link removed", [](LinkUndoTest &t) { t.setLink("A", link("A", "pitch")); },
        [](LinkUndoTest &t) { t.removeLink("A"); }, true},
    // Relinking writes the source's value at once; the recorded value must still win.
    {"an absolute link removed after its value was overwritten",
        [](LinkUndoTest &t) {
            // The link is made while pan is -3; then pan moves to -5 and volume is overwritten
            // with -7. Undoing the removal links again and brings in -5, so -7 has to be written
            // back after that.
            t.object("A")->setValueForKey(TCValue(-3.0), TCKey("pan"));
            t.setLink("A", link("A", "absolute:pan"));
            t.object("A")->setValueForKey(TCValue(-5.0), TCKey("pan"));
            t.object("A")->setValueForKey(TCValue(-7.0), TCKey("volume"));
        },
        [](LinkUndoTest &t) { t.removeLink("A"); }, true},
    {"only the value changes", [](LinkUndoTest &t) { t.object("B")->setValueForKey(TCValue(-3.0), TCKey("volume")); },
        [](LinkUndoTest &t) { t.object("B")->setValueForKey(TCValue(-6.0), TCKey("volume")); }, true},
    {"a value appears", nullptr, [](LinkUndoTest &t) { t.object("A")->setValueForKey(TCValue(-6.0), TCKey("volume")); },
        true},
    {"an integer 1 written again as a real 1.0",
        [](LinkUndoTest &t) { t.object("A")->setValueForKey(TCValue(qint64(1)), TCKey("volume")); },
        [](LinkUndoTest &t) { t.object("A")->setValueForKey(TCValue(1.0), TCKey("volume")); }, false},
    {"an automation link written again as an equal copy", [](LinkUndoTest &t) { t.setAutomationLink("A"); },
        [](LinkUndoTest &t) { t.setAutomationLink("A"); }, false},
    {"an edit that does nothing", nullptr, [](LinkUndoTest &) {}, false},
};

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkUndoEdits, ::testing::ValuesIn(editCases), [](const ::testing::TestParamInfo<EditCase> &info) {
        std::string name;
        // GoogleTest allows no spaces or punctuation in these names: "a link removed" becomes
        // alinkremoved. The descriptions must therefore differ in their letters and digits. The
        // cast is needed because isalnum is undefined for negative char values.
        for (const char *p = info.param.what; *p != '\0'; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

TEST_F(LinkUndoTest, UndoAfterADeletionRestoresTheOthersAndItsRedoLeavesTheDeletedOneOut)
{
    const Scene before = scene();
    record(QStringLiteral("Link volume"), [&] {
        for (const char *id : {"A", "B", "C"})
            setAutomationLink(id);
    });
    // Holds the object past its removal, so that the same one can be put back later.
    const TesselObjectPtr b = object("B");
    // Taken out of the list directly, so no undo step is registered for the deletion. The index
    // must then be reset, as lookups would still find B.
    std::erase(top(), b);
    doc.resetObjectIndex();

    ASSERT_TRUE(undo.undo());
    Scene restored = before;
    // The undo has to skip B without failing and still restore A and C.
    restored.erase("B");
    EXPECT_EQ(scene(), restored);

    // B comes back with a value of its own; the redo must not touch it.
    b->removeObjectForKey(TCKey("volumeAutomationLink"));
    b->setValueForKey(TCValue(-12.0), TCKey("volume"));
    addRoot(b);
    // Taken after B is back, so it holds B's value of -12 and no automation link.
    const Scene withB = scene();
    ASSERT_TRUE(undo.redo());
    Scene expected = withB;
    // The redo was recorded while B was gone and therefore knows only A and C. They get their
    // automation link again, and B stays as it is.
    for (const char *id : {"A", "C"})
        expected[id].automation = shownValue(TCValue(automationRecord("AUTO", "curve")));
    EXPECT_EQ(scene(), expected);
}

TEST_F(LinkUndoTest, RestoreRefreshesTheTreeThenTheValuesWithoutAStructureRefresh)
{
    record(QStringLiteral("Link volume"), [&] { setAutomationLink("A"); });
    QStringList steps;
    // The probe is called with the name of each refresh as it happens, which makes the order
    // visible.
    pool().refreshProbe = [&](const char *s) { steps.append(QString::fromLatin1(s)); };
    ASSERT_TRUE(undo.undo());
    // The probe refers to the local list, so it must not outlive this test.
    pool().refreshProbe = nullptr;
    // The whole list is compared, so an additional structure refresh would fail the test as surely
    // as a wrong order.
    EXPECT_EQ(steps,
        (QStringList{QStringLiteral("dropCaches"), QStringLiteral("poolTreeRevision"), QStringLiteral("editRevision"),
            QStringLiteral("editTicker"), QStringLiteral("playbackPreparation")}));
}

TEST_F(LinkUndoTest, ALockedObjectKeepsItsLinkButGetsItsValuesBack)
{
    // The edit wrote around the lock; the undo may not relink a locked object, the values go back.
    object("A")->setValueForKey(TCValue(-3.0), TCKey("volume"));
    const Scene before = scene();
    record(QStringLiteral("Link volume"), [&] {
        setLink("A", link("A", "pan"));
        object("A")->setValueForKey(TCValue(-9.0), TCKey("volume"));
        setAutomationLink("A");
        // The lock comes last, so the link and value edits before it work on an unlocked object
        // and only the undo meets the lock.
        object("A")->setValueForKey(TCValue(true), TCKey("locked"));
    });
    ASSERT_TRUE(object("A")->isEffectivelyLocked());
    ASSERT_TRUE(undo.undo());
    Scene expected = before;
    // The link stays on pan as the edit left it, while volume goes back to -3 and the automation
    // link disappears again.
    expected["A"].link = "A.pan";
    EXPECT_EQ(scene(), expected);
    // The user is told why the link stayed. The message uses the object's name, a, and not its id,
    // A.
    EXPECT_EQ(notice(), std::optional<QString>(QStringLiteral("\"a\" is locked.")));
}

} // namespace
